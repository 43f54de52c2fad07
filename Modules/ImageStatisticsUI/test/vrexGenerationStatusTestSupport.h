#ifndef VREXGENERATIONSTATUSTESTSUPPORT_H
#define VREXGENERATIONSTATUSTESTSUPPORT_H

// What the generation tests read of a result or placeholder node.

#include <vrexDataNode.h>
#include <vrexImageStatisticsConstants.h>

#include <string>

namespace vrex::statsuitest
{
  /** The node's generation status ("workInProgress", "failed", ...); empty when it has none. */
  inline std::string GenerationStatusOf(const DataNode* node)
  {
    std::string status;
    node->GetStringProperty(STATS_GENERATION_STATUS_PROPERTY_NAME, status);
    return status;
  }
} // namespace vrex::statsuitest

#endif
