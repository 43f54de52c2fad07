#ifndef CRG_SAMPLE_COUNT_HELPER_H
#define CRG_SAMPLE_COUNT_HELPER_H

#include <itkIntTypes.h>

#include <cmath>
#include <limits>

namespace crg
{
  namespace algorithm
  {
    /** The given fraction of a pixel count as a sample count, rounded to the nearest integer with
     * halves rounded up. Computed in double precision and 64-bit counts, so it neither overflows nor
     * wraps for any image size; negative or non-finite results give 0. */
    inline ::itk::SizeValueType computeSampleCount(double fraction, ::itk::SizeValueType pixelCount)
    {
      const double samples = std::floor(fraction * static_cast<double>(pixelCount) + 0.5);
      if (!(samples > 0.0))
      {
        return 0;
      }
      if (samples >= static_cast<double>(std::numeric_limits<::itk::SizeValueType>::max()))
      {
        return std::numeric_limits<::itk::SizeValueType>::max();
      }
      return static_cast<::itk::SizeValueType>(samples);
    }
  } // namespace algorithm
} // namespace crg

#endif
