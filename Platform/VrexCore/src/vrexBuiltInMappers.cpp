#include "vrexBuiltInMappers.h"

namespace vrex
{
CoreObjectFactory::MapperCreator BuiltInMapperCreator(const std::string&)
{
  return {};
}
} // namespace vrex
