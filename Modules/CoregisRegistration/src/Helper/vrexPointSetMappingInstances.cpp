// The framework's point-set mapping templates (performer, stack, task) for 3D point sets, compiled once
// here (see vrexRegistrationMappingInstances.h).
#include "vrexRegistrationMappingInstances.h"

// The header gave the instances their export attribute.
#undef VREX_MAPPING_INSTANCE_EXPORT
#define VREX_MAPPING_INSTANCE_EXPORT

crgDefineStaticServiceStackMacro(crg::core::PointSetMappingStaticStackType)

VREX_POINT_SET_MAPPING_CLASSES()
