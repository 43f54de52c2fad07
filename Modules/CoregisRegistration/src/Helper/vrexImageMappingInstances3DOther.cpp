// The framework's image mapping templates for 3D images of the pixel types below, compiled
// once here (see vrexRegistrationMappingInstances.h).
#include "vrexRegistrationMappingInstances.h"

// The header gave the instances their export attribute.
#undef VREX_MAPPING_INSTANCE_EXPORT
#define VREX_MAPPING_INSTANCE_EXPORT

crgDefineStaticServiceStackMacro(crg::core::ImageMappingStaticStackChar3D)
crgDefineStaticServiceStackMacro(crg::core::ImageMappingStaticStackUChar3D)
crgDefineStaticServiceStackMacro(crg::core::ImageMappingStaticStackDouble3D)
crgDefineStaticServiceStackMacro(crg::core::ImageMappingStaticStackFloat3D)

VREX_IMAGE_MAPPING_CLASSES(, char, 3)
VREX_IMAGE_MAPPING_CLASSES(, unsigned char, 3)
VREX_IMAGE_MAPPING_CLASSES(, double, 3)
VREX_IMAGE_MAPPING_CLASSES(, float, 3)
