/*
 * Serialises a point set by handing its type and the ".vps" extension to SerializeWithFileIO.
 */
#include "vrexPointSetSerializer.h"

#include <vrexPointSet.h>

namespace vrex
{
PointSetSerializer::PointSetSerializer() = default;
PointSetSerializer::~PointSetSerializer() = default;

std::string PointSetSerializer::Serialize()
{
  return SerializeWithFileIO<PointSet>(".vps");
}
} // namespace vrex
