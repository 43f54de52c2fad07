#ifndef QVREXIMAGESTATISTICSDATAGENERATOR_H
#define QVREXIMAGESTATISTICSDATAGENERATOR_H

#include "QvrexImageAndRoiDataGeneratorBase.h"

#include <vrexImage.h>

// Keeps image statistics in the data storage: for every chosen image one
// statistics node per chosen ROI (a label set, a mask image or a planar
// figure), or one for the whole image without ROIs, computed with the
// generator's bin count (100 for a new generator) and zero-value setting
// (zeros included) by QvrexImageStatisticsCalculationRunnable.
//
// Nodes: results are named "statistics_bins-<bins>_[noZeros_]<image data
// UID>[_<ROI data UID>]", placeholders the same with "WIP_" in front; both are
// invisible helper objects whose data carries the bin count, the ignore-zero
// flag and relations to the image and ROI data, and they are found again
// through vrex::ImageStatisticsContainerManager. A placeholder's status goes
// from "pending" (added) to "workInProgress" (its job started) and, when the
// job fails, to "failed". Once a valid result exists, every other node of the
// same inputs and settings is removed; nodes of other settings stay.
//
// The jobs read the stored image and ROI data in pool threads without a copy:
// the data must not be changed while a job reads it.
//
// A setter that changes a value asks for a pass when automatic update is on.
// Missing inputs throw vrex::Exception ("Image is nullptr", "Image node is
// nullptr", "Image node date is nullptr or no image."), as does an
// unsupported ROI kind; the exception leaves the pass (see the base).
// GUI thread, as the base.
class VREXIMAGESTATISTICSUI_EXPORT QvrexImageStatisticsDataGenerator : public QvrexImageAndRoiDataGeneratorBase
{
  Q_OBJECT

public:
  using QvrexImageAndRoiDataGeneratorBase::QvrexImageAndRoiDataGeneratorBase;
  ~QvrexImageStatisticsDataGenerator() override;

  void SetIgnoreZeroValueVoxel(bool ignoreZeroValueVoxel);
  bool GetIgnoreZeroValueVoxel() const;
  void SetHistogramNBins(unsigned int nBins);
  unsigned int GetHistogramNBins() const;

protected:
  bool IsValidResultAvailable(const vrex::DataNode* imageNode, const vrex::DataNode* roiNode) const override;
  // The base's test, or a finished statistics container (no status) modified
  // after the last complete pass, whatever the automatic-update flag says.
  bool ChangedNodeIsRelevant(const vrex::DataNode* changedNode) const override;
  void IndicateFutureResults(const vrex::DataNode* imageNode, const vrex::DataNode* roiNode) const override;
  // A job for a missing or "pending" result; no job but the placeholder for
  // one in "workInProgress" or "failed"; nothing for a finished result.
  std::pair<QvrexDataGenerationJobBase*, vrex::DataNode::Pointer> GetNextMissingGenerationJob(
    const vrex::DataNode* imageNode, const vrex::DataNode* roiNode) const override;
  void RemoveObsoleteDataNodes(const vrex::DataNode* imageNode, const vrex::DataNode* roiNode) const override;
  vrex::DataNode::Pointer PrepareResultForStorage(const std::string& label,
                                                  vrex::BaseData* result,
                                                  const QvrexDataGenerationJobBase* job) const override;

  // The newest statistics node of the pair with the current settings.
  vrex::DataNode::Pointer GetLatestResult(const vrex::DataNode* imageNode,
                                          const vrex::DataNode* roiNode,
                                          bool onlyIfUpToDate,
                                          bool noWIP) const;
  std::string GenerateStatisticsNodeName(const vrex::Image* image, const vrex::BaseData* roi) const;

  bool m_IgnoreZeroValueVoxel = false;
  unsigned int m_HistogramNBins = 100;
};

#endif
