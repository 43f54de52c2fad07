#ifndef VREXBUILTINMAPPERS_H
#define VREXBUILTINMAPPERS_H

#include "vrexCoreObjectFactory.h"

#include <string>

namespace vrex
{
// The core's own mappers for the data class name ("Image", "PointSet"); an
// empty function when the core draws no such data.
CoreObjectFactory::MapperCreator BuiltInMapperCreator(const std::string& dataClassName);
} // namespace vrex

#endif
