/*
 * Holds the rows of the statistics tree and turns one cell request into a QVariant. A row keeps
 * its own copy of a statistics object and of the name list that defines its columns, so data()
 * needs no container. Rows form the tree through raw pointers: a parent owns its children, and
 * deleting the root frees the whole tree. The parent given to a constructor sets only the upward
 * link; a row becomes a child when appendChild() is called.
 */
#include "QvrexImageStatisticsTreeItem.h"

#include <boost/variant/apply_visitor.hpp>

#include <sstream>

QVariant StatValueVisitor::operator()(const vrex::ImageStatisticsContainer::RealType& value) const
{
  return QVariant(value);
}

QVariant StatValueVisitor::operator()(const vrex::ImageStatisticsContainer::VoxelCountType& value) const
{
  // The cast names one QVariant constructor; an unsigned long, for example, would match several
  // integer constructors equally well and not compile.
  return QVariant(static_cast<qulonglong>(value));
}

QVariant StatValueVisitor::operator()(const vrex::ImageStatisticsContainer::IndexType& value) const
{
  std::ostringstream text;
  text << value;
  return QVariant(QString::fromStdString(text.str()));
}

QvrexImageStatisticsTreeItem::QvrexImageStatisticsTreeItem(const ImageStatisticsObject& statistics,
                                                           const StatisticNameVector& statisticNames,
                                                           const QVariant& itemText,
                                                           bool isWIP,
                                                           QvrexImageStatisticsTreeItem* parentItem,
                                                           const vrex::DataNode* imageNode,
                                                           const vrex::DataNode* maskNode,
                                                           const vrex::Label* label)
  : m_statistics(statistics),
    m_statisticNames(statisticNames),
    m_ItemText(itemText),
    m_parentItem(parentItem),
    m_ImageNode(imageNode),
    m_MaskNode(maskNode),
    m_Label(label),
    m_IsWIP(isWIP)
{
}

// m_statistics stays default-constructed, so with both flags false the value cells are blank,
// which suits rows that only group others.
QvrexImageStatisticsTreeItem::QvrexImageStatisticsTreeItem(const StatisticNameVector& statisticNames,
                                                           const QVariant& itemText,
                                                           bool isWIP,
                                                           bool isNotAvailable,
                                                           QvrexImageStatisticsTreeItem* parentItem,
                                                           const vrex::DataNode* imageNode,
                                                           const vrex::DataNode* maskNode,
                                                           const vrex::Label* label)
  : m_statisticNames(statisticNames),
    m_ItemText(itemText),
    m_parentItem(parentItem),
    m_ImageNode(imageNode),
    m_MaskNode(maskNode),
    m_Label(label),
    m_IsWIP(isWIP),
    m_IsNotAvailable(isNotAvailable)
{
}

QvrexImageStatisticsTreeItem::QvrexImageStatisticsTreeItem() = default;

QvrexImageStatisticsTreeItem::~QvrexImageStatisticsTreeItem()
{
  // Each child deletes its own children in turn. A child does not take itself out of its parent's
  // list, so it must not be deleted separately while it is listed.
  qDeleteAll(m_childItems);
}

void QvrexImageStatisticsTreeItem::appendChild(QvrexImageStatisticsTreeItem* child)
{
  if (child == nullptr)
    return;
  // Replaces the parent given at construction but leaves a former parent's list alone, so an item
  // may be appended only once; otherwise two lists would delete it.
  child->m_parentItem = this;
  m_childItems.append(child);
}

QvrexImageStatisticsTreeItem* QvrexImageStatisticsTreeItem::child(int row) const
{
  if (row < 0 || row >= m_childItems.size())
    return nullptr;
  return m_childItems.at(row);
}

int QvrexImageStatisticsTreeItem::childCount() const
{
  return m_childItems.count();
}

int QvrexImageStatisticsTreeItem::columnCount() const
{
  return static_cast<int>(m_statisticNames.size()) + 1;
}

QVariant QvrexImageStatisticsTreeItem::data(int column) const
{
  if (column < 0)
    return QVariant();
  if (column == 0)
    return m_ItemText;
  // With three names, column 3 passes (3 > 3 is false) and reads name 2, while column 4 gives an
  // invalid value.
  if (m_statisticNames.empty() || static_cast<std::size_t>(column) > m_statisticNames.size())
    return QVariant();
  // Tested before the WIP flag because a failed placeholder has both set and would otherwise read
  // "...". In the same way, a WIP row that is also not available reads "...".
  if (m_IsFailed)
    return QVariant(QStringLiteral("failed"));
  if (m_IsWIP)
    return QVariant(QStringLiteral("..."));
  if (m_IsNotAvailable)
    return QVariant(QStringLiteral("N/A"));
  const std::string& name = m_statisticNames[column - 1];
  if (!m_statistics.HasStatistic(name))
    return QVariant();
  return boost::apply_visitor(StatValueVisitor(), m_statistics.GetValueNonConverted(name));
}

int QvrexImageStatisticsTreeItem::row() const
{
  if (m_parentItem == nullptr)
    return 0;
  // The const_cast is only needed to match the list's element type; the search compares pointers
  // and changes nothing.
  return m_parentItem->m_childItems.indexOf(const_cast<QvrexImageStatisticsTreeItem*>(this));
}

QvrexImageStatisticsTreeItem* QvrexImageStatisticsTreeItem::parentItem() const
{
  return m_parentItem;
}

bool QvrexImageStatisticsTreeItem::isWIP() const
{
  return m_IsWIP;
}

bool QvrexImageStatisticsTreeItem::isFailed() const
{
  return m_IsFailed;
}

void QvrexImageStatisticsTreeItem::SetFailed(bool failed)
{
  m_IsFailed = failed;
}

bool QvrexImageStatisticsTreeItem::isNotAvailable() const
{
  return m_IsNotAvailable;
}

vrex::Label::ConstPointer QvrexImageStatisticsTreeItem::GetLabelInstance() const
{
  return m_Label.Lock();
}

vrex::DataNode::ConstPointer QvrexImageStatisticsTreeItem::GetImageNode() const
{
  return m_ImageNode.Lock();
}

vrex::DataNode::ConstPointer QvrexImageStatisticsTreeItem::GetMaskNode() const
{
  return m_MaskNode.Lock();
}
