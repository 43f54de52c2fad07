#ifndef VREXIMAGESTATISTICSCONTAINERMANAGER_H
#define VREXIMAGESTATISTICSCONTAINERMANAGER_H

#include "vrexImageStatisticsContainer.h"

#include <vrexDataNode.h>
#include <vrexDataStorage.h>
#include <vrexNodePredicateBase.h>

namespace vrex
{
// Finds stored statistics in a data storage.
//
// The candidates for (image, mask, ignoreZero, nBins) are the nodes whose
// data is an ImageStatisticsContainer
// - related to the image by StatisticsToImageRelationRule,
// - related to the mask by StatisticsToMaskRelationRule, or, for a null
//   mask, related to no mask at all (a container with a mask relation never
//   answers a whole-image look-up),
// - whose data properties STATS_HISTOGRAM_BIN_PROPERTY_NAME (UIntProperty)
//   and STATS_IGNORE_ZERO_VOXEL_PROPERTY_NAME (BoolProperty) equal nBins and
//   ignoreZero.
// With onlyIfUpToDate, a candidate counts only when its MTime is at least
// the image's and the mask's data MTime. With noWIP, placeholders (data
// carrying STATS_GENERATION_STATUS_PROPERTY_NAME) are left out. The answer
// is the newest (highest MTime) candidate, the first in storage order among
// equals; null when there is none, or when the storage or the image is null.
//
// Reads the storage; the caller keeps the storage from changing meanwhile
// (the GUI thread's business).
class VREXIMAGESTATISTICS_EXPORT ImageStatisticsContainerManager
{
public:
  ImageStatisticsContainerManager() = delete;

  static ImageStatisticsContainer::ConstPointer GetImageStatistics(const DataStorage* dataStorage,
                                                                   const BaseData* image,
                                                                   const BaseData* mask,
                                                                   bool ignoreZeroVoxel,
                                                                   unsigned int histogramNBins,
                                                                   bool onlyIfUpToDate = true,
                                                                   bool noWIP = false);
  // The node of the container GetImageStatistics answers.
  static DataNode::Pointer GetImageStatisticsNode(const DataStorage* dataStorage,
                                                  const BaseData* image,
                                                  const BaseData* mask,
                                                  bool ignoreZeroVoxel,
                                                  unsigned int histogramNBins,
                                                  bool onlyIfUpToDate = true,
                                                  bool noWIP = false);
  // Accepts the statistics nodes, results and placeholders of any settings,
  // of exactly this image and ROI (a null ROI: whole-image statistics
  // only). The predicate keeps the objects' UIDs, not the objects. A null
  // image gives a predicate that accepts nothing.
  static NodePredicateBase::ConstPointer GetStatisticsPredicateForSources(const BaseData* image,
                                                                          const BaseData* roi = nullptr);
};
} // namespace vrex

#endif
