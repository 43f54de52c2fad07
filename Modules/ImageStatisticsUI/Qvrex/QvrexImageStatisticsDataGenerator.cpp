/*
 * Supplies the statistics steps of a pass: look-up, placeholders, jobs, clean-up and wrapping of
 * results. The steps meet in GetLatestResult, whose flags select a finished current result (true,
 * true), a current node including placeholders (true, false) or the latest node even if outdated
 * (false, false). IndicateFutureResults has to run before GetNextMissingGenerationJob, which
 * returns the placeholder it finds together with the new job. Bin count and zero flag belong to
 * the look-up, so a changed setting makes results count as missing.
 */
#include "QvrexImageStatisticsDataGenerator.h"

#include "QvrexImageStatisticsCalculationRunnable.h"

#include <vrexException.h>
#include <vrexImageStatisticsConstants.h>
#include <vrexImageStatisticsContainer.h>
#include <vrexImageStatisticsContainerManager.h>
#include <vrexNodePredicateAnd.h>
#include <vrexNodePredicateDataProperty.h>
#include <vrexNodePredicateFunction.h>
#include <vrexProperties.h>

#include "vrexStatisticsGenerationHelpers.h"

#include <memory>
#include <sstream>

namespace
{
// Null data stands for the whole image in the look-ups, names and jobs below.
const vrex::BaseData* RoiData(const vrex::DataNode* roiNode)
{
  return roiNode != nullptr ? roiNode->GetData() : nullptr;
}

// Throws instead of returning null, so callers may use the image without a check of their own.
const vrex::Image* CheckedImage(const vrex::DataNode* imageNode)
{
  if (imageNode == nullptr || imageNode->GetData() == nullptr)
  {
    vrexThrow() << "Image node is nullptr";
  }
  const auto* image = dynamic_cast<const vrex::Image*>(imageNode->GetData());
  if (image == nullptr)
  {
    vrexThrow() << "Image node date is nullptr or no image.";
  }
  return image;
}

// With 100 bins, zeros ignored and a ROI the name is statistics_bins-100_noZeros_, the image UID,
// an underscore and the ROI UID. With zeros included and no ROI it is statistics_bins-100_ and the
// image UID.
std::string StatisticsNodeName(const vrex::Image* image,
                               const vrex::BaseData* roi,
                               unsigned int nBins,
                               bool ignoreZeroValueVoxel)
{
  std::ostringstream name;
  name << "statistics_bins-" << nBins << "_";
  if (ignoreZeroValueVoxel)
  {
    name << "noZeros_";
  }
  if (image == nullptr)
  {
    vrexThrow() << "Image is nullptr";
  }
  name << image->GetUID();
  if (roi != nullptr)
  {
    name << "_" << roi->GetUID();
  }
  return name.str();
}
} // namespace

QvrexImageStatisticsDataGenerator::~QvrexImageStatisticsDataGenerator() = default;

void QvrexImageStatisticsDataGenerator::SetIgnoreZeroValueVoxel(bool ignoreZeroValueVoxel)
{
  if (m_IgnoreZeroValueVoxel == ignoreZeroValueVoxel)
  {
    return;
  }
  m_IgnoreZeroValueVoxel = ignoreZeroValueVoxel;
  if (m_AutoUpdate)
  {
    EnsureRecheckingAndGeneration();
  }
}

bool QvrexImageStatisticsDataGenerator::GetIgnoreZeroValueVoxel() const
{
  return m_IgnoreZeroValueVoxel;
}

// Results with the former bin count stay in the storage, because RemoveObsoleteDataNodes only
// matches the current settings. Going from 100 to 200 and back to 100 therefore finds the first
// result again if its sources did not change.
void QvrexImageStatisticsDataGenerator::SetHistogramNBins(unsigned int nBins)
{
  if (m_HistogramNBins == nBins)
  {
    return;
  }
  m_HistogramNBins = nBins;
  if (m_AutoUpdate)
  {
    EnsureRecheckingAndGeneration();
  }
}

unsigned int QvrexImageStatisticsDataGenerator::GetHistogramNBins() const
{
  return m_HistogramNBins;
}

vrex::DataNode::Pointer QvrexImageStatisticsDataGenerator::GetLatestResult(const vrex::DataNode* imageNode,
                                                                           const vrex::DataNode* roiNode,
                                                                           bool onlyIfUpToDate,
                                                                           bool noWIP) const
{
  // Fetched before the lock, as the mutex also guards the storage reference and is not recursive.
  // For the same reason callers of this method must not hold it.
  const vrex::DataStorage::Pointer storage = GetDataStorage();
  if (imageNode == nullptr || imageNode->GetData() == nullptr)
  {
    vrexThrow() << "Image is nullptr";
  }
  std::lock_guard<std::mutex> lock(m_DataMutex);
  return vrex::ImageStatisticsContainerManager::GetImageStatisticsNode(storage, imageNode->GetData(), RoiData(roiNode),
                                                                       m_IgnoreZeroValueVoxel, m_HistogramNBins,
                                                                       onlyIfUpToDate, noWIP);
}

bool QvrexImageStatisticsDataGenerator::IsValidResultAvailable(const vrex::DataNode* imageNode,
                                                               const vrex::DataNode* roiNode) const
{
  return GetLatestResult(imageNode, roiNode, true, true).IsNotNull();
}

bool QvrexImageStatisticsDataGenerator::ChangedNodeIsRelevant(const vrex::DataNode* changedNode) const
{
  if (QvrexImageAndRoiDataGeneratorBase::ChangedNodeIsRelevant(changedNode))
  {
    return true;
  }
  if (changedNode == nullptr || changedNode->GetProperty(vrex::STATS_GENERATION_STATUS_PROPERTY_NAME) != nullptr)
  {
    // Placeholders never start passes.
    return false;
  }
  // Reached also with automatic update off: a container without a generation status that changed
  // after the last complete pass is relevant either way.
  const auto* statistics = dynamic_cast<const vrex::ImageStatisticsContainer*>(changedNode->GetData());
  return statistics != nullptr && statistics->GetMTime() > m_GenerationTime.GetMTime();
}

void QvrexImageStatisticsDataGenerator::IndicateFutureResults(const vrex::DataNode* imageNode,
                                                              const vrex::DataNode* roiNode) const
{
  const vrex::Image* image = CheckedImage(imageNode);
  // Placeholders count here too, so repeated passes do not add a second one for a pair whose job
  // is still running or has failed.
  if (GetLatestResult(imageNode, roiNode, true, false).IsNotNull())
  {
    return;
  }
  const vrex::BaseData* roi = RoiData(roiNode);
  auto placeholder = vrex::ImageStatisticsContainer::New();
  // The clone gives the placeholder a time geometry of its own, independent of the image's later
  // changes.
  placeholder->SetTimeGeometry(image->GetTimeGeometry()->Clone());
  // Sources and settings make the placeholder match the same look-up as a finished result.
  vrex::statisticsgeneration::ConnectToSources(placeholder, image, roi);
  vrex::statisticsgeneration::SetSettings(placeholder, m_HistogramNBins, m_IgnoreZeroValueVoxel);
  const vrex::DataNode::Pointer node =
    CreateWIPDataNode(placeholder, "WIP_" + GenerateStatisticsNodeName(image, roi));

  const vrex::DataStorage::Pointer storage = GetDataStorage();
  if (storage.IsNotNull())
  {
    // Locked only around the addition, since GetLatestResult above takes the mutex itself.
    std::lock_guard<std::mutex> lock(m_DataMutex);
    storage->Add(node);
  }
}

std::pair<QvrexDataGenerationJobBase*, vrex::DataNode::Pointer>
QvrexImageStatisticsDataGenerator::GetNextMissingGenerationJob(const vrex::DataNode* imageNode,
                                                               const vrex::DataNode* roiNode) const
{
  const vrex::DataNode::Pointer node = GetLatestResult(imageNode, roiNode, true, false);
  std::string status;
  const bool hasStatus = node.IsNotNull() && node->GetStringProperty(vrex::STATS_GENERATION_STATUS_PROPERTY_NAME, status);
  // The node's status decides. Pending, or no node at all, gives a new job; work in progress or
  // failed gives the placeholder without a job; a finished result, which has no status, gives two
  // nulls.
  if (node.IsNull() || (hasStatus && status == vrex::STATS_GENERATION_STATUS_VALUE_PENDING))
  {
    const vrex::Image* image = CheckedImage(imageNode);
    // Initialize throws for unsupported ROI data, and the unique_ptr then deletes the job.
    // release() below passes the ownership to the caller.
    auto job = std::make_unique<QvrexImageStatisticsCalculationRunnable>();
    job->Initialize(image, RoiData(roiNode));
    // The job gets copies of the settings, so a setter called while it runs does not affect it.
    job->SetIgnoreZeroValueVoxel(m_IgnoreZeroValueVoxel);
    job->SetHistogramNBins(m_HistogramNBins);
    return { job.release(), node };
  }
  if (hasStatus && (status == vrex::STATS_GENERATION_STATUS_VALUE_WORK_IN_PROGRESS ||
                    status == vrex::STATS_GENERATION_STATUS_VALUE_BASE_DATA_FAILED))
  {
    return { nullptr, node };
  }
  return { nullptr, nullptr };
}

void QvrexImageStatisticsDataGenerator::RemoveObsoleteDataNodes(const vrex::DataNode* imageNode,
                                                                const vrex::DataNode* roiNode) const
{
  if (imageNode == nullptr || imageNode->GetData() == nullptr)
  {
    vrexThrow() << "Image is nullptr";
  }
  // An outdated result is kept as long as it is the latest node, and goes once a placeholder or a
  // newer result takes that place.
  const vrex::DataNode::Pointer latest = GetLatestResult(imageNode, roiNode, false, false);
  const vrex::DataNode* kept = latest.GetPointer();
  const auto sources =
    vrex::ImageStatisticsContainerManager::GetStatisticsPredicateForSources(imageNode->GetData(), RoiData(roiNode));
  // Compares by identity. The smart pointer latest keeps the node alive while the predicate holds
  // the raw pointer.
  const auto notLatest = vrex::NodePredicateFunction::New([kept](const vrex::DataNode* node) { return node != kept; });
  // Restricts the removal to the current settings: with 100 bins set, an older 100-bin result of
  // the pair goes and a 200-bin one stays.
  const auto bins = vrex::NodePredicateDataProperty::New(vrex::STATS_HISTOGRAM_BIN_PROPERTY_NAME,
                                                         vrex::UIntProperty::New(m_HistogramNBins));
  const auto zeros = vrex::NodePredicateDataProperty::New(vrex::STATS_IGNORE_ZERO_VOXEL_PROPERTY_NAME,
                                                          vrex::BoolProperty::New(m_IgnoreZeroValueVoxel));
  const auto obsolete = vrex::NodePredicateAnd::New(sources, vrex::NodePredicateAnd::New(notLatest, bins, zeros));

  const vrex::DataStorage::Pointer storage = GetDataStorage();
  if (storage.IsNotNull())
  {
    // One lock covers search and removal, so no other holder of the mutex can change the storage
    // in between.
    std::lock_guard<std::mutex> lock(m_DataMutex);
    storage->Remove(storage->GetSubset(obsolete));
  }
}

vrex::DataNode::Pointer QvrexImageStatisticsDataGenerator::PrepareResultForStorage(
  const std::string& /*label*/, vrex::BaseData* result, const QvrexDataGenerationJobBase* job) const
{
  // A job of another kind has no settings to name the node with, so the result is null.
  const auto* statisticsJob = dynamic_cast<const QvrexImageStatisticsCalculationRunnable*>(job);
  if (statisticsJob == nullptr)
  {
    return nullptr;
  }
  auto node = vrex::DataNode::New();
  // No generation status is set on the node, which is how the other methods tell a finished result
  // from a placeholder.
  node->SetBoolProperty("helper object", true);
  node->SetVisibility(false);
  node->SetData(result);
  // Named with the settings the job computed with: the generator's may have
  // changed while it ran.
  node->SetName(StatisticsNodeName(statisticsJob->GetStatisticsImage(), statisticsJob->GetMaskData(),
                                   statisticsJob->GetHistogramNBins(), statisticsJob->GetIgnoreZeroValueVoxel()));
  return node;
}

// Uses the generator's current settings and so suits placeholders, which are created for exactly
// these; finished results are named from their job.
std::string QvrexImageStatisticsDataGenerator::GenerateStatisticsNodeName(const vrex::Image* image,
                                                                          const vrex::BaseData* roi) const
{
  return StatisticsNodeName(image, roi, m_HistogramNBins, m_IgnoreZeroValueVoxel);
}
