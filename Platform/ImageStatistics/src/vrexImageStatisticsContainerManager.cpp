/*
 * Finds the statistics that belong to an image and an optional mask among the nodes of a data
 * storage. Sources are matched by the UIDs that the relation rules report, so no pointers to the
 * image or mask need to be stored in the container. The node search and the predicate share this
 * source test; the search also filters by settings, progress and age, and returns the newest
 * match.
 */
#include "vrexImageStatisticsContainerManager.h"

#include "vrexImageStatisticsConstants.h"
#include "vrexStatisticsToImageRelationRule.h"
#include "vrexStatisticsToMaskRelationRule.h"

#include <vrexGenericProperty.h>
#include <vrexNodePredicateFunction.h>

#include <algorithm>

namespace vrex
{
namespace
{
bool Contains(const std::vector<std::string>& uids, const std::string& uid)
{
  return std::find(uids.begin(), uids.end(), uid) != uids.end();
}

// The container of node when it belongs to exactly this image and ROI.
const ImageStatisticsContainer* ContainerOfSources(const DataNode* node,
                                                   const std::string& imageUID,
                                                   const std::string& roiUID)
{
  if (!node)
    return nullptr;
  const auto* container = dynamic_cast<const ImageStatisticsContainer*>(node->GetData());
  if (!container)
    return nullptr;
  // The rules are created once and reused for each node tested; they are stateless, so threads can
  // share them.
  static const auto imageRule = StatisticsToImageRelationRule::New();
  static const auto maskRule = StatisticsToMaskRelationRule::New();
  if (!Contains(imageRule->GetDestinationUIDs(container), imageUID))
    return nullptr;
  const std::vector<std::string> masks = maskRule->GetDestinationUIDs(container);
  // An empty ROI UID asks for statistics without a mask, so a container related to any mask is
  // refused. For a container related to mask "A", the query "A" matches, while "B" and the empty
  // UID do not.
  if (roiUID.empty() ? !masks.empty() : !Contains(masks, roiUID))
    return nullptr;
  return container;
}

bool HasSettings(const ImageStatisticsContainer* container, bool ignoreZeroVoxel, unsigned int histogramNBins)
{
  const auto* bins =
    dynamic_cast<const UIntProperty*>(container->GetProperty(STATS_HISTOGRAM_BIN_PROPERTY_NAME).GetPointer());
  const auto* ignoreZero =
    dynamic_cast<const BoolProperty*>(container->GetProperty(STATS_IGNORE_ZERO_VOXEL_PROPERTY_NAME).GetPointer());
  // A property that is missing or of another type casts to null, so a container without both
  // recorded settings never matches.
  return bins && ignoreZero && bins->GetValue() == histogramNBins && ignoreZero->GetValue() == ignoreZeroVoxel;
}
} // namespace

DataNode::Pointer ImageStatisticsContainerManager::GetImageStatisticsNode(const DataStorage* dataStorage,
                                                                          const BaseData* image,
                                                                          const BaseData* mask,
                                                                          bool ignoreZeroVoxel,
                                                                          unsigned int histogramNBins,
                                                                          bool onlyIfUpToDate,
                                                                          bool noWIP)
{
  if (!dataStorage || !image)
    return nullptr;
  const std::string imageUID = image->GetUID();
  const std::string maskUID = mask ? mask->GetUID() : std::string();
  DataNode::Pointer newest;
  itk::ModifiedTimeType newestTime = 0;
  const auto all = dataStorage->GetAll();
  for (const auto& node : all->CastToSTLConstContainer())
  {
    const ImageStatisticsContainer* container = ContainerOfSources(node, imageUID, maskUID);
    if (!container || !HasSettings(container, ignoreZeroVoxel, histogramNBins))
      continue;
    if (noWIP && container->IsWIP())
      continue;
    const auto time = container->GetMTime();
    // Equal times still count as up to date. With the container at 100 and the image at 120, the
    // container is skipped.
    if (onlyIfUpToDate && (time < image->GetMTime() || (mask && time < mask->GetMTime())))
      continue;
    // The strict comparison keeps the first of several containers with equal times.
    if (!newest || time > newestTime)
    {
      newest = node;
      newestTime = time;
    }
  }
  return newest;
}

ImageStatisticsContainer::ConstPointer ImageStatisticsContainerManager::GetImageStatistics(
  const DataStorage* dataStorage,
  const BaseData* image,
  const BaseData* mask,
  bool ignoreZeroVoxel,
  unsigned int histogramNBins,
  bool onlyIfUpToDate,
  bool noWIP)
{
  const DataNode::Pointer node =
    GetImageStatisticsNode(dataStorage, image, mask, ignoreZeroVoxel, histogramNBins, onlyIfUpToDate, noWIP);
  if (!node)
    return nullptr;
  // The returned smart pointer takes its own reference before the local node is released.
  return dynamic_cast<const ImageStatisticsContainer*>(node->GetData());
}

NodePredicateBase::ConstPointer ImageStatisticsContainerManager::GetStatisticsPredicateForSources(
  const BaseData* image,
  const BaseData* roi)
{
  // Without an image the caller still gets a usable predicate, one that matches no node.
  if (!image)
    return NodePredicateFunction::New([](const DataNode*) { return false; }).GetPointer();
  const std::string imageUID = image->GetUID();
  const std::string roiUID = roi ? roi->GetUID() : std::string();
  // The predicate holds copies of the UIDs, so it stays usable after the image and ROI are gone.
  // It ignores settings, progress and age, so it can accept nodes that GetImageStatisticsNode
  // would skip.
  return NodePredicateFunction::New([imageUID, roiUID](const DataNode* node) {
           return ContainerOfSources(node, imageUID, roiUID) != nullptr;
         })
    .GetPointer();
}
} // namespace vrex
