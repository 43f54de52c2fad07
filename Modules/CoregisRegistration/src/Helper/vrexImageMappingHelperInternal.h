#ifndef VREX_IMAGE_MAPPING_HELPER_INTERNAL_H
#define VREX_IMAGE_MAPPING_HELPER_INTERNAL_H

// Internal to the module: the interpolator factory and the conversion of
// padding and error values, shared by the image mapping and the stitching.

#include "vrexImageMappingHelper.h"

#include <itkBSplineInterpolateImageFunction.h>
#include <itkInterpolateImageFunction.h>
#include <itkLinearInterpolateImageFunction.h>
#include <itkNearestNeighborInterpolateImageFunction.h>
#include <itkWindowedSincInterpolateImageFunction.h>

#include <cmath>
#include <limits>
#include <type_traits>

/** A new interpolator of the given type for images of TImage; values outside
 * 1 to 5 give linear interpolation. Windowed sinc interpolators have radius 4
 * and the zero-flux Neumann boundary condition. */
template <class TImage>
typename itk::InterpolateImageFunction<TImage, double>::Pointer generateInterpolator(
  vrex::ImageMappingInterpolator::Type interpolatorType)
{
  using BaseType = itk::InterpolateImageFunction<TImage, double>;
  using BoundaryConditionType = itk::ZeroFluxNeumannBoundaryCondition<TImage, TImage>;
  constexpr unsigned int radius = 4;
  typename BaseType::Pointer interpolator;
  switch (interpolatorType)
  {
    case vrex::ImageMappingInterpolator::Nearest:
      interpolator = itk::NearestNeighborInterpolateImageFunction<TImage, double>::New().GetPointer();
      break;
    case vrex::ImageMappingInterpolator::BSplineCubic:
    {
      auto bSpline = itk::BSplineInterpolateImageFunction<TImage, double, double>::New();
      bSpline->SetSplineOrder(3);
      interpolator = bSpline.GetPointer();
      break;
    }
    case vrex::ImageMappingInterpolator::SincHamming:
      interpolator =
        itk::WindowedSincInterpolateImageFunction<TImage, radius,
                                                  itk::Function::HammingWindowFunction<radius, double, double>,
                                                  BoundaryConditionType, double>::New()
          .GetPointer();
      break;
    case vrex::ImageMappingInterpolator::SincWelch:
      interpolator =
        itk::WindowedSincInterpolateImageFunction<TImage, radius,
                                                  itk::Function::WelchWindowFunction<radius, double, double>,
                                                  BoundaryConditionType, double>::New()
          .GetPointer();
      break;
    default:
      interpolator = itk::LinearInterpolateImageFunction<TImage, double>::New().GetPointer();
      break;
  }
  return interpolator;
}

namespace vrex
{
  namespace detail
  {
    /** Copies the first volume of mapped into time step t of result. A mapped volume that does not
     * fit the step (voxel count or pixel type) is refused with vrex::AccessByItkException, so that
     * nothing is read past its buffer. */
    void copyMappedStep(const Image* mapped, Image* result, TimeStepType t);
  } // namespace detail

  /** A padding or error value (double) as a pixel value of TPixel. Integer
   * types truncate toward zero and saturate to the type's range, NaN gives 0;
   * float rounds to nearest and saturates to the largest finite float; double
   * is unchanged. (A plain cast of an out-of-range double to an integer is
   * undefined.) */
  template <class TPixel>
  TPixel ConvertToPixelValue(double value)
  {
    if constexpr (std::is_same_v<TPixel, double>)
    {
      return value;
    }
    else if constexpr (std::is_floating_point_v<TPixel>)
    {
      if (std::isnan(value))
      {
        return std::numeric_limits<TPixel>::quiet_NaN();
      }
      constexpr double highest = std::numeric_limits<TPixel>::max();
      if (value >= highest)
      {
        return std::numeric_limits<TPixel>::max();
      }
      if (value <= -highest)
      {
        return std::numeric_limits<TPixel>::lowest();
      }
      return static_cast<TPixel>(value);
    }
    else
    {
      static_assert(std::is_integral_v<TPixel>, "pixel values are integers or floating point numbers");
      if (std::isnan(value))
      {
        return TPixel(0);
      }
      const double truncated = std::trunc(value);
      if (truncated >= static_cast<double>(std::numeric_limits<TPixel>::max()))
      {
        return std::numeric_limits<TPixel>::max();
      }
      if (truncated <= static_cast<double>(std::numeric_limits<TPixel>::lowest()))
      {
        return std::numeric_limits<TPixel>::lowest();
      }
      return static_cast<TPixel>(truncated);
    }
  }
} // namespace vrex

#endif
