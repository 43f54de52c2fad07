#ifndef VREX_IMAGE_MAPPING_HELPER_H
#define VREX_IMAGE_MAPPING_HELPER_H

#include "vrexCoregisRegistrationExports.h"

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
} // namespace vrex

#endif
