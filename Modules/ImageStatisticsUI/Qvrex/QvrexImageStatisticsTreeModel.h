#ifndef QVREXIMAGESTATISTICSTREEMODEL_H
#define QVREXIMAGESTATISTICSTREEMODEL_H

#include "vrexImageStatisticsUIExports.h"

#include <QvrexAbstractDataStorageModel.h>

#include <vrexDataNode.h>
#include <vrexImageStatisticsContainer.h>

#include <itkTimeStamp.h>

#include <QVariant>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QvrexImageStatisticsTreeItem;

// The image statistics in a data storage as a tree: one top-level row per
// image node, below it rows per mask node, per label (value 0 left out) and
// per time step; column 0 names the row, one column per statistic follows.
//
// For every image node (and, when mask nodes are set, every pair of image
// and mask node) the model looks up the stored container with its own
// ignore-zero-voxels setting and bin count. It computes nothing. Every change
// of its inputs or settings and every relevant storage change rebuilds the
// whole tree inside a model reset, followed by modelChanged(). A rebuild
// that found at least one container emits dataAvailable() first.
//
// Failures never cross a reset: a container that none of the image nodes is
// related to is logged at Error and left out. A placeholder reads "..." in
// its cells (with an hourglass while its row has no children); one whose
// generation failed reads "failed". A row of a container without label
// values reads "N/A".
//
// GUI thread only.
class VREXIMAGESTATISTICSUI_EXPORT QvrexImageStatisticsTreeModel : public QvrexAbstractDataStorageModel
{
  Q_OBJECT

public:
  using ContainerConstPointer = vrex::ImageStatisticsContainer::ConstPointer;
  using ContainerVectorType = std::vector<ContainerConstPointer>;
  using NodeVectorType = std::vector<vrex::DataNode::ConstPointer>;

  explicit QvrexImageStatisticsTreeModel(QObject* parent = nullptr);
  ~QvrexImageStatisticsTreeModel() override;

  // Rebuild always, also for an unchanged list.
  void SetImageNodes(const NodeVectorType& nodes);
  void SetMaskNodes(const NodeVectorType& nodes);
  // Rebuild only when the value changes.
  void SetIgnoreZeroValueVoxel(bool ignoreZeroValueVoxel);
  bool GetIgnoreZeroValueVoxel() const;
  void SetHistogramNBins(unsigned int nbins);
  unsigned int GetHistogramNBins() const;
  // Forgets containers, nodes and names; the tree is empty afterwards.
  void Clear();

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
  void dataAvailable();
  void modelChanged();

protected:
  void DataStorageChanged() override;
  void NodePredicateChanged() override;
  void NodeAdded(const vrex::DataNode* node) override;
  void NodeChanged(const vrex::DataNode* node) override;
  void NodeRemoved(const vrex::DataNode* node) override;

  // The containers to show, in order: for each image node the stored
  // container of the image alone, or of the image under each mask node.
  // Empty without a data storage. Subclasses may find them elsewhere.
  virtual ContainerVectorType LookUpStatistics() const;

private:
  // Begins a reset, runs the change, updates, always ends the reset and
  // emits modelChanged().
  template <class Change>
  void ResetAndUpdate(Change change);
  void UpdateByDataStorage();
  void BuildHierarchicalModel();
  void AddTimeStepTreeItems(const vrex::ImageStatisticsContainer* statistic,
                            const vrex::DataNode* imageNode,
                            const vrex::DataNode* maskNode,
                            vrex::ImageStatisticsContainer::LabelValueType labelValue,
                            bool isWIP,
                            QvrexImageStatisticsTreeItem* parentItem,
                            bool& hasMultipleTimesteps) const;
  void AddLabelTreeItems(const vrex::ImageStatisticsContainer* statistic,
                         const vrex::DataNode* imageNode,
                         const vrex::DataNode* maskNode,
                         const std::vector<vrex::ImageStatisticsContainer::LabelValueType>& labelValues,
                         bool isWIP,
                         QvrexImageStatisticsTreeItem* parentItem,
                         bool& hasMultipleTimesteps) const;
  // Rebuilds once more from the event loop, after a removal has completed.
  void ScheduleRebuild();

  ContainerVectorType m_Statistics;
  NodeVectorType m_ImageNodes;
  NodeVectorType m_MaskNodes;
  std::vector<std::string> m_StatisticNames;
  std::mutex m_Mutex;
  std::unique_ptr<QvrexImageStatisticsTreeItem> m_RootItem;
  QVariant m_HeaderFirstColumn;
  itk::TimeStamp m_BuildTime;
  bool m_IgnoreZeroValueVoxel = false;
  unsigned int m_HistogramNBins = 100;
  // The data of a statistics node whose removal is under way: left out of
  // the rebuild the removal starts, while the storage still holds it.
  const vrex::BaseData* m_RemovedContainer = nullptr;
  bool m_RebuildScheduled = false;
  bool m_Destroying = false;
};

#endif
