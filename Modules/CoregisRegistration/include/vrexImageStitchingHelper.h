#ifndef VREX_IMAGE_STITCHING_HELPER_H
#define VREX_IMAGE_STITCHING_HELPER_H

#include "itkStitchImageFilter.h"
#include "vrexCRGRegistrationWrapper.h"
#include "vrexCoregisRegistrationExports.h"
#include "vrexImageMappingHelper.h"

#include <crgRegistrationBase.h>
#include <vrexBaseGeometry.h>
#include <vrexImage.h>

#include <ostream>
#include <vector>

namespace vrex
{
  using StitchInputVector = std::vector<Image::ConstPointer>;
  using StitchRegistrationVector = std::vector<crg::core::RegistrationBase::ConstPointer>;
  using StitchWrapperVector = std::vector<CRGRegistrationWrapper::ConstPointer>;

  /** Resamples the 3D single-time-step images (all of the first one's pixel
   * type) onto the grid of resultGeometry and combines overlaps with the
   * strategy. Registration i maps from input i's space into the result space;
   * its inverse kernel, which must be model based, carries result positions
   * into input i. Pixels no input covers get paddingValue (converted to the
   * pixel type, saturating). Throws vrex::Exception for inconsistent
   * arguments and vrex::AccessByItkException for an unsupported dimension or
   * pixel type. Stateless; safe to call from several threads. */
  VREXCOREGISREGISTRATION_EXPORT Image::Pointer StitchImages(StitchInputVector inputs,
                                                             StitchRegistrationVector registrations,
                                                             const BaseGeometry* resultGeometry,
                                                             const double& paddingValue,
                                                             itk::StitchStrategy stitchStrategy,
                                                             ImageMappingInterpolator::Type interpolatorType);

  /** As above, with the registrations of registration data objects. */
  VREXCOREGISREGISTRATION_EXPORT Image::Pointer StitchImages(StitchInputVector inputs,
                                                             StitchWrapperVector registrations,
                                                             const BaseGeometry* resultGeometry,
                                                             const double& paddingValue,
                                                             itk::StitchStrategy stitchStrategy,
                                                             ImageMappingInterpolator::Type interpolatorType);

  /** As above, every input placed with the identity registration. */
  VREXCOREGISREGISTRATION_EXPORT Image::Pointer StitchImages(StitchInputVector inputs,
                                                             const BaseGeometry* resultGeometry,
                                                             const double& paddingValue,
                                                             itk::StitchStrategy stitchStrategy,
                                                             ImageMappingInterpolator::Type interpolatorType);
} // namespace vrex

namespace itk
{
  /** Writes "Mean", "BorderDistance" or, for any other value, "unkown". */
  VREXCOREGISREGISTRATION_EXPORT std::ostream& operator<<(std::ostream& os, const StitchStrategy& strategy);
}

#endif
