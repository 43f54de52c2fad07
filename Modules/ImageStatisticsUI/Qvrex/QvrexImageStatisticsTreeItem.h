#ifndef QVREXIMAGESTATISTICSTREEITEM_H
#define QVREXIMAGESTATISTICSTREEITEM_H

#include "vrexImageStatisticsUIExports.h"

#include <vrexDataNode.h>
#include <vrexImageStatisticsContainer.h>
#include <vrexLabel.h>
#include <vrexWeakPointer.h>

#include <QList>
#include <QVariant>

#include <boost/variant/static_visitor.hpp>

// Turns one statistic value into what a model cell shows: a double as a
// double, a voxel count as an unsigned 64-bit integer, a position (an integer
// vector) as the text VNL's stream output writes for it.
struct VREXIMAGESTATISTICSUI_EXPORT StatValueVisitor : boost::static_visitor<QVariant>
{
  QVariant operator()(const vrex::ImageStatisticsContainer::RealType& value) const;
  QVariant operator()(const vrex::ImageStatisticsContainer::VoxelCountType& value) const;
  QVariant operator()(const vrex::ImageStatisticsContainer::IndexType& value) const;
};

// One row of the statistics tree: the first column's text and, per statistic
// name, the value of the row's statistics. The references to image node, mask
// node and label are weak: they clear themselves when the object is deleted.
class VREXIMAGESTATISTICSUI_EXPORT QvrexImageStatisticsTreeItem
{
public:
  using ImageStatisticsObject = vrex::ImageStatisticsContainer::ImageStatisticsObject;
  using StatisticNameVector = vrex::ImageStatisticsContainer::StatisticNameVector;

  // A row with values.
  QvrexImageStatisticsTreeItem(const ImageStatisticsObject& statistics,
                               const StatisticNameVector& statisticNames,
                               const QVariant& itemText,
                               bool isWIP,
                               QvrexImageStatisticsTreeItem* parentItem = nullptr,
                               const vrex::DataNode* imageNode = nullptr,
                               const vrex::DataNode* maskNode = nullptr,
                               const vrex::Label* label = nullptr);
  // A row without values; a not-available row shows "N/A" in its cells.
  QvrexImageStatisticsTreeItem(const StatisticNameVector& statisticNames,
                               const QVariant& itemText,
                               bool isWIP,
                               bool isNotAvailable,
                               QvrexImageStatisticsTreeItem* parentItem = nullptr,
                               const vrex::DataNode* imageNode = nullptr,
                               const vrex::DataNode* maskNode = nullptr,
                               const vrex::Label* label = nullptr);
  // The invisible root.
  QvrexImageStatisticsTreeItem();
  ~QvrexImageStatisticsTreeItem();

  QvrexImageStatisticsTreeItem(const QvrexImageStatisticsTreeItem&) = delete;
  QvrexImageStatisticsTreeItem& operator=(const QvrexImageStatisticsTreeItem&) = delete;

  // Takes ownership and appends the item last.
  void appendChild(QvrexImageStatisticsTreeItem* child);
  // Null for a row outside 0 .. childCount() - 1.
  QvrexImageStatisticsTreeItem* child(int row) const;
  int childCount() const;
  // 1 + the number of statistic names.
  int columnCount() const;
  // Column 0: the item text. Column c >= 1: the value of statistic c - 1,
  // "failed" for a failed placeholder, "..." for any other placeholder, "N/A"
  // for a not-available row; invalid beyond the names, for a negative column
  // and for a statistic the row does not hold.
  QVariant data(int column) const;
  // The position in the parent's children; 0 without parent, -1 if absent.
  int row() const;
  QvrexImageStatisticsTreeItem* parentItem() const;
  // The row stands for a placeholder of statistics still being computed (or
  // whose computation failed).
  bool isWIP() const;
  // The row stands for a placeholder whose computation failed.
  bool isFailed() const;
  // Marks the row as standing for a failed computation (its cells read
  // "failed").
  void SetFailed(bool failed);
  bool isNotAvailable() const;

  // A strong reference to the label, null when it is gone or was never set.
  vrex::Label::ConstPointer GetLabelInstance() const;
  vrex::DataNode::ConstPointer GetImageNode() const;
  vrex::DataNode::ConstPointer GetMaskNode() const;

private:
  ImageStatisticsObject m_statistics;
  StatisticNameVector m_statisticNames;
  QVariant m_ItemText;
  QvrexImageStatisticsTreeItem* m_parentItem = nullptr;
  QList<QvrexImageStatisticsTreeItem*> m_childItems;
  vrex::WeakPointer<const vrex::DataNode> m_ImageNode;
  vrex::WeakPointer<const vrex::DataNode> m_MaskNode;
  vrex::WeakPointer<const vrex::Label> m_Label;
  bool m_IsWIP = false;
  bool m_IsNotAvailable = false;
  bool m_IsFailed = false;
};

#endif
