// The framework's image mapping templates for 2D images of the pixel types below, compiled
// once here (see vrexRegistrationMappingInstances.h).
#include "vrexRegistrationMappingInstances.h"

// The header gave the instances their export attribute.
#undef VREX_MAPPING_INSTANCE_EXPORT
#define VREX_MAPPING_INSTANCE_EXPORT

crgDefineStaticServiceStackMacro(crg::core::ImageMappingStaticStackInt2D)
crgDefineStaticServiceStackMacro(crg::core::ImageMappingStaticStackUInt2D)
crgDefineStaticServiceStackMacro(crg::core::ImageMappingStaticStackShort2D)
crgDefineStaticServiceStackMacro(crg::core::ImageMappingStaticStackUShort2D)

VREX_IMAGE_MAPPING_CLASSES(, int, 2)
VREX_IMAGE_MAPPING_CLASSES(, unsigned int, 2)
VREX_IMAGE_MAPPING_CLASSES(, short, 2)
VREX_IMAGE_MAPPING_CLASSES(, unsigned short, 2)

template class ::crg::core::MappingTaskBase<::crg::core::Registration<2, 2>>;
