// The framework's image mapping templates for 2D images of the pixel types below, compiled
// once here (see vrexRegistrationMappingInstances.h).
#include "vrexRegistrationMappingInstances.h"

// The header gave the instances their export attribute.
#undef VREX_MAPPING_INSTANCE_EXPORT
#define VREX_MAPPING_INSTANCE_EXPORT

crgDefineStaticServiceStackMacro(crg::core::ImageMappingStaticStackChar2D)
crgDefineStaticServiceStackMacro(crg::core::ImageMappingStaticStackUChar2D)
crgDefineStaticServiceStackMacro(crg::core::ImageMappingStaticStackDouble2D)
crgDefineStaticServiceStackMacro(crg::core::ImageMappingStaticStackFloat2D)

VREX_IMAGE_MAPPING_CLASSES(, char, 2)
VREX_IMAGE_MAPPING_CLASSES(, unsigned char, 2)
VREX_IMAGE_MAPPING_CLASSES(, double, 2)
VREX_IMAGE_MAPPING_CLASSES(, float, 2)
