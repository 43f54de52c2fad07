#ifndef QVREXIMAGEANDROIDATAGENERATORBASE_H
#define QVREXIMAGEANDROIDATAGENERATORBASE_H

#include "QvrexDataGeneratorBase.h"

// A data generator over chosen image nodes and ROI nodes: every image with
// every ROI, or every image alone when no ROI is chosen. A change of a chosen
// node whose data was modified after the last complete pass is relevant
// while automatic update is on; a chosen node without data is not.
//
// The setters compare with the current list (same nodes in the same order:
// nothing happens), replace it under the data mutex and, with automatic
// update on, ask for a pass, whose exceptions reach the caller.
// GUI thread, as the base.
class VREXIMAGESTATISTICSUI_EXPORT QvrexImageAndRoiDataGeneratorBase : public QvrexDataGeneratorBase
{
  Q_OBJECT

public:
  using NodeVector = std::vector<vrex::DataNode::Pointer>;
  using ConstNodeVector = std::vector<vrex::DataNode::ConstPointer>;

  using QvrexDataGeneratorBase::QvrexDataGeneratorBase;
  ~QvrexImageAndRoiDataGeneratorBase() override;

  ConstNodeVector GetImageNodes() const;
  ConstNodeVector GetROINodes() const;

  void SetImageNodes(const ConstNodeVector& imageNodes);
  void SetImageNodes(const NodeVector& imageNodes);
  void SetROINodes(const ConstNodeVector& roiNodes);
  void SetROINodes(const NodeVector& roiNodes);

protected:
  bool ChangedNodeIsRelevant(const vrex::DataNode* changedNode) const override;
  InputPairVectorType GetAllImageROICombinations() const override;

  ConstNodeVector m_ImageNodes;
  ConstNodeVector m_ROINodes;

private:
  void ReplaceList(ConstNodeVector& list, const ConstNodeVector& nodes);
};

#endif
