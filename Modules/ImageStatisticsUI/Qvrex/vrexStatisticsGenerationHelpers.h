#ifndef VREXSTATISTICSGENERATIONHELPERS_H
#define VREXSTATISTICSGENERATIONHELPERS_H

// What placeholders and results of the statistics generation carry alike:
// the relations to their inputs and the settings they are (to be) computed
// with. Internal to the library.

#include <vrexBaseData.h>
#include <vrexImageStatisticsConstants.h>
#include <vrexProperties.h>
#include <vrexStatisticsToImageRelationRule.h>
#include <vrexStatisticsToMaskRelationRule.h>

namespace vrex::statisticsgeneration
{
// Relates statistics to its image and, when there is one, to its ROI data.
inline void ConnectToSources(BaseData* statistics, const BaseData* image, const BaseData* roi)
{
  StatisticsToImageRelationRule::New()->Connect(statistics, image);
  if (roi != nullptr)
  {
    StatisticsToMaskRelationRule::New()->Connect(statistics, roi);
  }
}

inline void SetSettings(BaseData* statistics, unsigned int nBins, bool ignoreZeroValueVoxel)
{
  statistics->SetProperty(STATS_HISTOGRAM_BIN_PROPERTY_NAME, UIntProperty::New(nBins));
  statistics->SetProperty(STATS_IGNORE_ZERO_VOXEL_PROPERTY_NAME, BoolProperty::New(ignoreZeroValueVoxel));
}
} // namespace vrex::statisticsgeneration

#endif
