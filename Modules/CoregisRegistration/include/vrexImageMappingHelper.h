#ifndef VREX_IMAGE_MAPPING_HELPER_H
#define VREX_IMAGE_MAPPING_HELPER_H

#include "vrexCRGRegistrationWrapper.h"
#include "vrexCoregisRegistrationExports.h"

#include <crgRegistrationBase.h>
#include <vrexBaseGeometry.h>
#include <vrexImage.h>
#include <vrexTimeGeometry.h>

#include <cstdint>

namespace vrex
{
  namespace ImageMappingInterpolator
  {
    /** The interpolation with which an image is mapped. Any other value maps
     * linearly. */
    enum Type : std::int32_t
    {
      Nearest = 1,
      Linear = 2,
      BSplineCubic = 3,
      SincHamming = 4,
      SincWelch = 5
    };
  } // namespace ImageMappingInterpolator

  namespace ImageMappingHelper
  {
    /** Maps the image through the registration onto the grid of the result geometry (null: the
     * image's own grid). Label sets are mapped layer by layer and stay label sets; time series
     * are mapped step by step, each step onto its own grid when no result geometry is given.
     * Padding and error values are converted to the pixel type with saturation (NaN gives 0
     * for integer types). Throws vrex::Exception for null arguments,
     * vrex::AccessByItkException for unsupported dimensions or pixel types, and what the
     * framework's mapping task throws. Thread-safe for distinct calls. */
    VREXCOREGISREGISTRATION_EXPORT Image::Pointer map(const Image* input,
                                                      const crg::core::RegistrationBase* registration,
                                                      bool throwOnOutOfInputAreaError,
                                                      const double& paddingValue,
                                                      const BaseGeometry* resultGeometry,
                                                      bool throwOnMappingError,
                                                      const double& errorValue,
                                                      ImageMappingInterpolator::Type interpolatorType);

    /** As above, with the registration of the wrapper. */
    VREXCOREGISREGISTRATION_EXPORT Image::Pointer map(const Image* input,
                                                      const CRGRegistrationWrapper* registration,
                                                      bool throwOnOutOfInputAreaError,
                                                      const double& paddingValue,
                                                      const BaseGeometry* resultGeometry,
                                                      bool throwOnMappingError,
                                                      const double& errorValue,
                                                      ImageMappingInterpolator::Type interpolatorType);

    /** A clone of the image whose every time step is placed by the affine transform of the
     * registration's direct kernel (pixels untouched; label sets stay label sets). Null when the
     * registration has no 3D affine direct kernel and throwOnError is false; vrex::Exception
     * when it is true and for null arguments. */
    VREXCOREGISREGISTRATION_EXPORT Image::Pointer refineGeometry(const Image* input,
                                                                 const crg::core::RegistrationBase* registration,
                                                                 bool throwOnError);
    VREXCOREGISREGISTRATION_EXPORT Image::Pointer refineGeometry(const Image* input,
                                                                 const CRGRegistrationWrapper* registration,
                                                                 bool throwOnError);

    /** Whether refineGeometry gives an image for the registration. Throws vrex::Exception for null
     * arguments. */
    VREXCOREGISREGISTRATION_EXPORT bool canRefineGeometry(const crg::core::RegistrationBase* registration);
    VREXCOREGISREGISTRATION_EXPORT bool canRefineGeometry(const CRGRegistrationWrapper* registration);

    /** A clone of the geometry with spacing s / f and bounds b * f per axis: the grid is finer
     * (f > 1) or coarser (f < 1) over the same physical region, with the origin and orientation
     * kept. Throws vrex::Exception for a null geometry or a factor that is not positive and
     * finite. */
    VREXCOREGISREGISTRATION_EXPORT BaseGeometry::Pointer GenerateSuperSampledGeometry(const BaseGeometry* geometry,
                                                                                      double xScaling,
                                                                                      double yScaling,
                                                                                      double zScaling);
  } // namespace ImageMappingHelper
} // namespace vrex

/** A clone of the input's time geometry whose every step carries its own clone of the result
 * geometry; with a null result geometry the clone is returned unchanged. */
VREXCOREGISREGISTRATION_EXPORT vrex::TimeGeometry::Pointer CreateResultTimeGeometry(
  const vrex::Image* input, const vrex::BaseGeometry* resultGeometry);

/** Maps every time step of input (its active layer for a label set) into the same time step of
 * result, which the caller has prepared with the input's pixel type, time steps and the grids
 * the mapping produces. A mapped step that does not fit its result step (voxel count or pixel
 * type) is refused with vrex::AccessByItkException. */
VREXCOREGISREGISTRATION_EXPORT void doMapTimesteps(const vrex::Image* input,
                                                   vrex::Image* result,
                                                   const crg::core::RegistrationBase* registration,
                                                   bool throwOnOutOfInputAreaError,
                                                   double paddingValue,
                                                   const vrex::BaseGeometry* resultGeometry,
                                                   bool throwOnMappingError,
                                                   double errorValue,
                                                   vrex::ImageMappingInterpolator::Type interpolatorType);

#endif
