// The framework's image mapping templates for 3D images of the pixel types below, compiled
// once here (see vrexRegistrationMappingInstances.h).
#include "vrexRegistrationMappingInstances.h"

// The header gave the instances their export attribute.
#undef VREX_MAPPING_INSTANCE_EXPORT
#define VREX_MAPPING_INSTANCE_EXPORT

crgDefineStaticServiceStackMacro(crg::core::ImageMappingStaticStackInt3D)
crgDefineStaticServiceStackMacro(crg::core::ImageMappingStaticStackUInt3D)
crgDefineStaticServiceStackMacro(crg::core::ImageMappingStaticStackShort3D)
crgDefineStaticServiceStackMacro(crg::core::ImageMappingStaticStackUShort3D)

VREX_IMAGE_MAPPING_CLASSES(, int, 3)
VREX_IMAGE_MAPPING_CLASSES(, unsigned int, 3)
VREX_IMAGE_MAPPING_CLASSES(, short, 3)
VREX_IMAGE_MAPPING_CLASSES(, unsigned short, 3)

template class ::crg::core::MappingTaskBase<::crg::core::Registration<3, 3>>;
