#ifndef VREXIMAGESTATISTICSCONSTANTS_H
#define VREXIMAGESTATISTICSCONSTANTS_H

#include <string>

namespace vrex
{
// Data properties of statistics containers, shared by everything that stores
// statistics and everything that looks them up (one spelling of each value).
//
// The bin count a container was computed with (UIntProperty).
inline const std::string STATS_HISTOGRAM_BIN_PROPERTY_NAME = "VREX.statistic.histogram_bins";
// Whether zero-valued voxels were left out (BoolProperty).
inline const std::string STATS_IGNORE_ZERO_VOXEL_PROPERTY_NAME = "VREX.statistic.ignore_zero_voxel";
// Only on placeholders of statistics still to be computed (StringProperty);
// finished containers carry no status.
inline const std::string STATS_GENERATION_STATUS_PROPERTY_NAME = "VREX.statistic.generation.status";
// The status values.
inline const std::string STATS_GENERATION_STATUS_VALUE_PENDING = "pending";
inline const std::string STATS_GENERATION_STATUS_VALUE_WORK_IN_PROGRESS = "workInProgress";
inline const std::string STATS_GENERATION_STATUS_VALUE_BASE_DATA_FAILED = "failed";
} // namespace vrex

#endif
