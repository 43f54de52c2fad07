/*
 * Shows the statistics containers of a data storage as a Qt tree of images, masks, labels and time
 * steps. Setters and storage events go through ResetAndUpdate(), which looks up the containers of
 * the listed images and masks, drops those it cannot place, collects the statistic names as
 * columns and rebuilds the rows, all inside one model reset. Model indexes carry raw pointers to
 * the rows, so the tree may only be replaced during a reset. The names must be collected before
 * the rows are built, because the rows copy them.
 */
#include "QvrexImageStatisticsTreeModel.h"

#include "QvrexImageStatisticsTreeItem.h"

#include <QvrexStyleManager.h>

#include <vrexImageStatisticsConstants.h>
#include <vrexImageStatisticsContainerManager.h>
#include <vrexLabelSetImage.h>
#include <vrexPseudoLogStream.h>
#include <vrexStatisticsToImageRelationRule.h>
#include <vrexStatisticsToMaskRelationRule.h>

#include <QColor>
#include <QIcon>
#include <QPixmap>

#include <algorithm>
#include <exception>
#include <sstream>

namespace
{
using LabelValueType = vrex::ImageStatisticsContainer::LabelValueType;

// The first node of the list that the rule relates the container to.
const vrex::DataNode* FindRelatedNode(const vrex::PropertyRelationRuleBase* rule,
                                      const vrex::ImageStatisticsContainer* container,
                                      const QvrexImageStatisticsTreeModel::NodeVectorType& nodes)
{
  // The rule supplies a predicate that accepts the nodes the container is related to. If several
  // nodes match, list order decides. The result is a raw pointer that relies on the list to keep
  // the node alive.
  const auto detector = rule->GetDestinationsDetector(container, 0);
  for (const auto& node : nodes)
  {
    if (node.IsNotNull() && detector->CheckNode(node))
      return node;
  }
  return nullptr;
}

bool HasFailedStatus(const vrex::ImageStatisticsContainer* container)
{
  // A container without the status property counts as not failed.
  const auto status = container->GetProperty(vrex::STATS_GENERATION_STATUS_PROPERTY_NAME);
  return status.IsNotNull() && status->GetValueAsString() == vrex::STATS_GENERATION_STATUS_VALUE_BASE_DATA_FAILED;
}

unsigned int CountTimeSteps(const vrex::ImageStatisticsContainer* container)
{
  // Without a geometry the container counts as static. A result above 1 therefore implies that a
  // geometry exists, which the time step rows rely on.
  const vrex::TimeGeometry* geometry = container->GetTimeGeometry();
  return geometry != nullptr ? geometry->CountTimeSteps() : 1;
}

// Marks a row of a failed placeholder and hands it back.
QvrexImageStatisticsTreeItem* MarkFailed(QvrexImageStatisticsTreeItem* item, bool failed)
{
  item->SetFailed(failed);
  return item;
}

int ColorComponent(float value)
{
  // Truncates and does not clamp: 1.0 gives 255, 0.5 gives 127 and 1.5 gives 382, so the caller
  // has to check the range.
  return static_cast<int>(value * 255);
}
} // namespace

QvrexImageStatisticsTreeModel::QvrexImageStatisticsTreeModel(QObject* parent)
  : QvrexAbstractDataStorageModel(parent), m_RootItem(std::make_unique<QvrexImageStatisticsTreeItem>())
{
}

QvrexImageStatisticsTreeModel::~QvrexImageStatisticsTreeModel()
{
  // Stop listening to the storage before the tree goes.
  m_Destroying = true;
  // If this leads to DataStorageChanged(), the flag set above makes it return at once, so no
  // rebuild or reset signal starts during destruction.
  SetDataStorage(nullptr);
}

// The change runs inside the reset, so views do not see new inputs combined with old rows. If it
// throws a std::exception, the update is skipped and the error is logged.
template <class Change>
void QvrexImageStatisticsTreeModel::ResetAndUpdate(Change change)
{
  beginResetModel();
  try
  {
    change();
    UpdateByDataStorage();
  }
  catch (const std::exception& error)
  {
    // Nothing may leave a reset unfinished: the attached views rely on its end.
    VREX_ERROR << "Cannot update the statistics tree: " << error.what();
  }
  endResetModel();
  // Sent after the reset has ended, also when the update failed, so a receiver can query the model
  // straight away.
  emit modelChanged();
}

void QvrexImageStatisticsTreeModel::SetImageNodes(const NodeVectorType& nodes)
{
  ResetAndUpdate([&] { m_ImageNodes = nodes; });
}

void QvrexImageStatisticsTreeModel::SetMaskNodes(const NodeVectorType& nodes)
{
  ResetAndUpdate([&] { m_MaskNodes = nodes; });
}

void QvrexImageStatisticsTreeModel::SetIgnoreZeroValueVoxel(bool ignoreZeroValueVoxel)
{
  // An unchanged value returns early because a model reset makes attached views lose their
  // selection and expanded rows.
  if (m_IgnoreZeroValueVoxel == ignoreZeroValueVoxel)
    return;
  ResetAndUpdate([&] { m_IgnoreZeroValueVoxel = ignoreZeroValueVoxel; });
}

bool QvrexImageStatisticsTreeModel::GetIgnoreZeroValueVoxel() const
{
  return m_IgnoreZeroValueVoxel;
}

void QvrexImageStatisticsTreeModel::SetHistogramNBins(unsigned int nbins)
{
  if (m_HistogramNBins == nbins)
    return;
  ResetAndUpdate([&] { m_HistogramNBins = nbins; });
}

unsigned int QvrexImageStatisticsTreeModel::GetHistogramNBins() const
{
  return m_HistogramNBins;
}

// Empties inputs and rows but keeps the storage, the bin count and the zero-value setting, so a
// later SetImageNodes() finds statistics again.
void QvrexImageStatisticsTreeModel::Clear()
{
  beginResetModel();
  {
    // The inner scope releases the mutex before the signals below. A slot that triggers a rebuild
    // would otherwise lock this non-recursive mutex a second time in the same thread.
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Statistics.clear();
    m_ImageNodes.clear();
    m_MaskNodes.clear();
    m_StatisticNames.clear();
    m_RootItem = std::make_unique<QvrexImageStatisticsTreeItem>();
  }
  endResetModel();
  emit modelChanged();
}

QModelIndex QvrexImageStatisticsTreeModel::index(int row, int column, const QModelIndex& parent) const
{
  // hasIndex() checks row and column against rowCount() and columnCount() of the parent, which
  // also rejects children below a column other than 0.
  if (!hasIndex(row, column, parent))
    return QModelIndex();
  // An invalid parent index stands for the hidden root, here and in rowCount().
  const QvrexImageStatisticsTreeItem* parentItem =
    parent.isValid() ? static_cast<const QvrexImageStatisticsTreeItem*>(parent.internalPointer()) : m_RootItem.get();
  QvrexImageStatisticsTreeItem* childItem = parentItem->child(row);
  return childItem != nullptr ? createIndex(row, column, childItem) : QModelIndex();
}

QModelIndex QvrexImageStatisticsTreeModel::parent(const QModelIndex& child) const
{
  if (!child.isValid())
    return QModelIndex();
  const auto* childItem = static_cast<const QvrexImageStatisticsTreeItem*>(child.internalPointer());
  QvrexImageStatisticsTreeItem* parentItem = childItem->parentItem();
  // Top-level rows have the root as their parent item, and the root has no index of its own.
  if (parentItem == nullptr || parentItem == m_RootItem.get())
    return QModelIndex();
  // Parents are reported in column 0, matching rowCount(), which gives children to that column
  // only.
  return createIndex(parentItem->row(), 0, parentItem);
}

int QvrexImageStatisticsTreeModel::rowCount(const QModelIndex& parent) const
{
  if (parent.column() > 0)
    return 0;
  const QvrexImageStatisticsTreeItem* parentItem =
    parent.isValid() ? static_cast<const QvrexImageStatisticsTreeItem*>(parent.internalPointer()) : m_RootItem.get();
  return parentItem->childCount();
}

int QvrexImageStatisticsTreeModel::columnCount(const QModelIndex&) const
{
  // The same for every parent, since all rows share one name list; it is 1 while there are no
  // statistics.
  return static_cast<int>(m_StatisticNames.size()) + 1;
}

QVariant QvrexImageStatisticsTreeModel::data(const QModelIndex& index, int role) const
{
  if (!index.isValid())
    return QVariant();
  const auto* item = static_cast<const QvrexImageStatisticsTreeItem*>(index.internalPointer());
  if (role == Qt::DisplayRole)
    return item->data(index.column());
  if (role == Qt::DecorationRole && index.column() == 0)
  {
    // Placeholder rows are settled in this branch, so they show no label colour. The hourglass
    // goes only to rows without children, which keeps it off the rows that group others.
    if (item->isWIP())
    {
      // A failed placeholder is no longer waiting for anything.
      if (item->childCount() == 0 && !item->isFailed())
        return QVariant(QvrexStyleManager::ThemeIcon(QStringLiteral(":/Qvrex/hourglass-half-solid.svg")));
      return QVariant();
    }
    if (const auto label = item->GetLabelInstance())
    {
      const vrex::Color& color = label->GetColor();
      const int red = ColorComponent(color.GetRed());
      const int green = ColorComponent(color.GetGreen());
      const int blue = ColorComponent(color.GetBlue());
      const auto inRange = [](int component) { return component >= 0 && component <= 255; };
      QColor swatchColor;
      // QColor::setRgb() accepts 0 to 255 only. A label with one component outside that range,
      // such as 1.5 scaled to 382, leaves swatchColor as an invalid colour.
      if (inRange(red) && inRange(green) && inRange(blue))
        swatchColor.setRgb(red, green, blue);
      QPixmap swatch(20, 20);
      swatch.fill(swatchColor);
      return QVariant(QIcon(swatch));
    }
  }
  return QVariant();
}

QVariant QvrexImageStatisticsTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
    return QVariant();
  if (section == 0)
    return m_HeaderFirstColumn;
  // Section 1 is the first name, so the last valid section equals the number of names.
  if (section > 0 && static_cast<std::size_t>(section) <= m_StatisticNames.size())
    return QVariant(QString::fromStdString(m_StatisticNames[section - 1]));
  return QVariant();
}

Qt::ItemFlags QvrexImageStatisticsTreeModel::flags(const QModelIndex& index) const
{
  if (!index.isValid())
    return Qt::NoItemFlags;
  return QAbstractItemModel::flags(index);
}

void QvrexImageStatisticsTreeModel::DataStorageChanged()
{
  if (m_Destroying)
    return;
  // The empty change asks for a rebuild alone; the lookup then reads whichever storage is set now.
  ResetAndUpdate([] {});
}

void QvrexImageStatisticsTreeModel::NodePredicateChanged()
{
  ResetAndUpdate([] {});
}

void QvrexImageStatisticsTreeModel::NodeAdded(const vrex::DataNode* node)
{
  // Only statistics containers matter here: a new image or mask has no rows until a setter lists
  // it.
  if (node == nullptr || dynamic_cast<const vrex::ImageStatisticsContainer*>(node->GetData()) == nullptr)
    return;
  ResetAndUpdate([] {});
}

void QvrexImageStatisticsTreeModel::NodeChanged(const vrex::DataNode* node)
{
  if (node == nullptr)
    return;
  const auto isListed = [node](const NodeVectorType& nodes) {
    return std::find(nodes.begin(), nodes.end(), node) != nodes.end();
  };
  const vrex::BaseData* data = node->GetData();
  // Images and masks count as inputs only if they were passed to the setters; other nodes matter
  // only when they carry statistics.
  const bool isInput = isListed(m_ImageNodes) || isListed(m_MaskNodes);
  if (!isInput && dynamic_cast<const vrex::ImageStatisticsContainer*>(data) == nullptr)
    return;
  // A listed node that lost its data changes what the tree can show.
  if (data != nullptr && m_BuildTime.GetMTime() >= data->GetMTime())
    return;
  // Reached when the data is gone or was modified after the last build. An event that leaves the
  // data untouched, such as a changed node property, ends above and spares the views a reset.
  ResetAndUpdate([] {});
}

void QvrexImageStatisticsTreeModel::NodeRemoved(const vrex::DataNode* node)
{
  if (node == nullptr)
    return;
  const vrex::BaseData* data = node->GetData();
  if (dynamic_cast<const vrex::ImageStatisticsContainer*>(data) == nullptr)
    return;
  // The storage reports the removal while it may still hold the node: this
  // rebuild leaves the container out, and one from the event loop, once the
  // removal is complete, finds what the storage holds then (an older
  // container of the same inputs, say).
  m_RemovedContainer = data;
  ResetAndUpdate([] {});
  // The pointer is only compared, not dereferenced. It is cleared at once so that later rebuilds
  // do not leave out a container that happens to have the same address.
  m_RemovedContainer = nullptr;
  ScheduleRebuild();
}

void QvrexImageStatisticsTreeModel::ScheduleRebuild()
{
  // Several removals before the event loop runs again share one queued rebuild: five removals give
  // five immediate rebuilds and one queued.
  if (m_RebuildScheduled)
    return;
  m_RebuildScheduled = true;
  // Passing this as the context object makes Qt drop the queued call if the model is destroyed
  // first.
  QMetaObject::invokeMethod(
    this,
    [this] {
      // Cleared before the rebuild, so that a removal reported during it can queue another one.
      m_RebuildScheduled = false;
      ResetAndUpdate([] {});
    },
    Qt::QueuedConnection);
}

QvrexImageStatisticsTreeModel::ContainerVectorType QvrexImageStatisticsTreeModel::LookUpStatistics() const
{
  ContainerVectorType statistics;
  const vrex::DataStorage::Pointer dataStorage = GetDataStorage();
  if (dataStorage.IsNull())
    return statistics;
  // Looks up one container for an image and an optional mask with the current settings. The result
  // may be a placeholder, which gets a row too. A pair without a result is skipped.
  const auto append = [&](const vrex::DataNode* image, const vrex::DataNode* mask) {
    auto container = vrex::ImageStatisticsContainerManager::GetImageStatistics(
      dataStorage, image->GetData(), mask != nullptr ? mask->GetData() : nullptr, m_IgnoreZeroValueVoxel,
      m_HistogramNBins, true, false);
    if (container.IsNotNull())
      statistics.push_back(container);
  };
  for (const auto& image : m_ImageNodes)
  {
    if (image.IsNull())
      continue;
    // Without masks the statistics of the whole image are wanted. With masks, each image is paired
    // with each mask: two images and three masks give up to six containers. A list holding only
    // null masks yields nothing, not even whole-image statistics.
    if (m_MaskNodes.empty())
      append(image, nullptr);
    for (const auto& mask : m_MaskNodes)
    {
      if (mask.IsNotNull())
        append(image, mask);
    }
  }
  return statistics;
}

void QvrexImageStatisticsTreeModel::UpdateByDataStorage()
{
  ContainerVectorType statistics = LookUpStatistics();
  // Left out: the container whose removal is under way, and containers
  // none of the image nodes belongs to (they would have no row to go under).
  static const auto imageRule = vrex::StatisticsToImageRelationRule::New();
  const auto isLeftOut = [this](const ContainerConstPointer& statistic) {
    if (statistic.IsNull() || statistic.GetPointer() == m_RemovedContainer)
      return true;
    if (FindRelatedNode(imageRule, statistic, m_ImageNodes) != nullptr)
      return false;
    std::ostringstream printout;
    statistic->Print(printout);
    VREX_ERROR << "no image found connected to statistic" << printout.str() << " Aborting.";
    return true;
  };
  // remove_if keeps the order of the rest, so rows follow the image list first and the mask list
  // second.
  statistics.erase(std::remove_if(statistics.begin(), statistics.end(), isLeftOut), statistics.end());

  // Emitted before the mutex is taken and before the new rows exist; a receiver that wants to read
  // rows has to wait for modelChanged().
  if (!statistics.empty())
    emit dataAvailable();

  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Statistics = statistics;
  m_StatisticNames = vrex::GetAllStatisticNames(m_Statistics);
  BuildHierarchicalModel();
  // Stamped last: if the build throws, the older time stays, and the next NodeChanged() for the
  // data is not dismissed as already shown.
  m_BuildTime.Modified();
}

// Expects the mutex to be held and a reset to be open. Levels that would hold a single entry are
// folded into their parent: a static image without mask carries its values itself, as does a
// static mask with one region. Label and time step rows appear only when there are several of
// them.
void QvrexImageStatisticsTreeModel::BuildHierarchicalModel()
{
  // Deletes the old tree, which invalidates the item pointers in existing indexes.
  m_RootItem = std::make_unique<QvrexImageStatisticsTreeItem>();
  std::vector<std::pair<const vrex::DataNode*, QvrexImageStatisticsTreeItem*>> imageRows;
  bool hasMask = false;
  bool hasMultipleTimesteps = false;

  static const auto imageRule = vrex::StatisticsToImageRelationRule::New();
  static const auto maskRule = vrex::StatisticsToMaskRelationRule::New();

  for (const auto& statistic : m_Statistics)
  {
    const bool isWIP = statistic->IsWIP();
    const bool isFailed = isWIP && HasFailedStatus(statistic);
    const vrex::DataNode* imageNode = FindRelatedNode(imageRule, statistic, m_ImageNodes);
    const vrex::DataNode* maskNode = FindRelatedNode(maskRule, statistic, m_MaskNodes);
    if (imageNode == nullptr)
      continue; // left out by the update
    const unsigned int timeSteps = CountTimeSteps(statistic);
    const std::vector<LabelValueType> labelValues = statistic->GetExistingLabelValues();

    // Containers of the same image share one row. With masks A and B, the container of A creates
    // the image row and that of B reuses it, so the row's own state comes from the first
    // container.
    auto imageRow = std::find_if(imageRows.begin(), imageRows.end(),
                                 [imageNode](const auto& entry) { return entry.first == imageNode; });
    QvrexImageStatisticsTreeItem* imageItem = nullptr;
    if (imageRow != imageRows.end())
    {
      imageItem = imageRow->second;
    }
    else
    {
      const QVariant text(QString::fromStdString(imageNode->GetName()));
      if (timeSteps == 1 && maskNode == nullptr)
      {
        if (isWIP)
          imageItem = new QvrexImageStatisticsTreeItem(m_StatisticNames, text, true, false, m_RootItem.get(),
                                                       imageNode);
        else if (labelValues.empty())
          // A finished container without any region: nothing to show.
          imageItem = new QvrexImageStatisticsTreeItem(m_StatisticNames, text, false, true, m_RootItem.get(),
                                                       imageNode);
        else
          imageItem = new QvrexImageStatisticsTreeItem(statistic->GetStatistics(labelValues.front(), 0),
                                                       m_StatisticNames, text, false, m_RootItem.get(), imageNode);
      }
      else
      {
        // This row groups the masks or time steps below it. Its value cells are blank for a
        // finished container and show the placeholder text otherwise.
        imageItem =
          new QvrexImageStatisticsTreeItem(m_StatisticNames, text, isWIP, false, m_RootItem.get(), imageNode);
      }
      MarkFailed(imageItem, isFailed);
      m_RootItem->appendChild(imageItem);
      imageRows.emplace_back(imageNode, imageItem);
    }

    if (maskNode == nullptr)
    {
      // Label value 0 merely fills the argument when there is no region to read. The call adds
      // rows only for several time steps; for one step the image row is already complete.
      const LabelValueType labelValue = isWIP || labelValues.empty() ? 0 : labelValues.front();
      AddTimeStepTreeItems(statistic, imageNode, nullptr, labelValue, isWIP, imageItem, hasMultipleTimesteps);
      continue;
    }

    const QVariant maskText(QString::fromStdString(maskNode->GetName()));
    QvrexImageStatisticsTreeItem* maskItem = nullptr;
    if (timeSteps == 1 && labelValues.size() == 1)
    {
      if (isWIP)
        maskItem =
          new QvrexImageStatisticsTreeItem(m_StatisticNames, maskText, true, false, imageItem, imageNode, maskNode);
      else
        maskItem = new QvrexImageStatisticsTreeItem(statistic->GetStatistics(labelValues.front(), 0),
                                                    m_StatisticNames, maskText, false, imageItem, imageNode, maskNode);
      MarkFailed(maskItem, isFailed);
    }
    else if (labelValues.empty())
    {
      // No label values: both flags can be set here, and since data() tests WIP first, a
      // placeholder reads "..." and a finished container "N/A".
      maskItem =
        new QvrexImageStatisticsTreeItem(m_StatisticNames, maskText, isWIP, true, imageItem, imageNode, maskNode);
      MarkFailed(maskItem, isFailed);
    }
    else
    {
      maskItem =
        new QvrexImageStatisticsTreeItem(m_StatisticNames, maskText, isWIP, false, imageItem, imageNode, maskNode);
      MarkFailed(maskItem, isFailed);
      // One label gets here only with several time steps, as the single-step case was handled
      // above, so the steps go directly below the mask.
      if (labelValues.size() == 1)
        AddTimeStepTreeItems(statistic, imageNode, maskNode, isWIP ? 0 : labelValues.front(), isWIP, maskItem,
                             hasMultipleTimesteps);
      else
        AddLabelTreeItems(statistic, imageNode, maskNode, labelValues, isWIP, maskItem, hasMultipleTimesteps);
    }
    imageItem->appendChild(maskItem);
    hasMask = true;
  }

  // With masks and a time series the header reads "Images/Masks/Timesteps"; label rows do not
  // change it.
  QString header = QStringLiteral("Images");
  if (hasMask)
    header += QStringLiteral("/Masks");
  if (hasMultipleTimesteps)
    header += QStringLiteral("/Timesteps");
  m_HeaderFirstColumn = header;
}

// Adds one child per time step when there are at least two; for a single step it adds nothing,
// because the caller's row stands for that step.
void QvrexImageStatisticsTreeModel::AddTimeStepTreeItems(const vrex::ImageStatisticsContainer* statistic,
                                                         const vrex::DataNode* imageNode,
                                                         const vrex::DataNode* maskNode,
                                                         LabelValueType labelValue,
                                                         bool isWIP,
                                                         QvrexImageStatisticsTreeItem* parentItem,
                                                         bool& hasMultipleTimesteps) const
{
  const unsigned int timeSteps = CountTimeSteps(statistic);
  const bool isFailed = isWIP && HasFailedStatus(statistic);
  // A finished container without label values has nothing for any step.
  const bool hasLabel = isWIP || !statistic->GetExistingLabelValues().empty();
  if (timeSteps > 1)
  {
    const vrex::TimeGeometry* geometry = statistic->GetTimeGeometry();
    for (unsigned int step = 0; step < timeSteps; ++step)
    {
      // Six significant digits: step 2 at 1234.5678 ms reads "[2] 1234.57 ms".
      const QString text = QStringLiteral("[%1] %2 ms")
                             .arg(step)
                             .arg(QString::number(geometry->TimeStepToTimePoint(step), 'g', 6));
      QvrexImageStatisticsTreeItem* item = nullptr;
      // hasLabel is tested first so that the substitute label value 0 is not looked up in a
      // finished container without labels. A step without statistics still gets a row, which keeps
      // the steps complete.
      if (hasLabel && statistic->StatisticsExist(labelValue, step))
        item = new QvrexImageStatisticsTreeItem(statistic->GetStatistics(labelValue, step), m_StatisticNames, text,
                                                isWIP, parentItem, imageNode, maskNode);
      else
        item =
          new QvrexImageStatisticsTreeItem(m_StatisticNames, text, isWIP, true, parentItem, imageNode, maskNode);
      parentItem->appendChild(MarkFailed(item, isFailed));
    }
  }
  // Only ever turned on, so one time series among the containers is enough and a later static one
  // does not reset the header.
  hasMultipleTimesteps = hasMultipleTimesteps || timeSteps > 1;
}

void QvrexImageStatisticsTreeModel::AddLabelTreeItems(const vrex::ImageStatisticsContainer* statistic,
                                                      const vrex::DataNode* imageNode,
                                                      const vrex::DataNode* maskNode,
                                                      const std::vector<LabelValueType>& labelValues,
                                                      bool isWIP,
                                                      QvrexImageStatisticsTreeItem* parentItem,
                                                      bool& hasMultipleTimesteps) const
{
  const bool isFailed = isWIP && HasFailedStatus(statistic);
  // Null when the mask's data is not a label set; its rows then read "unnamed label" and get no
  // colour.
  const auto* labelSet = dynamic_cast<const vrex::LabelSetImage*>(maskNode->GetData());
  const unsigned int timeSteps = CountTimeSteps(statistic);
  for (const LabelValueType labelValue : labelValues)
  {
    // Value 0 gets no row but does count in the caller's choice: values 0 and 1 lead here and give
    // a single row, for label 1.
    if (labelValue == 0)
      continue;
    QString text = QStringLiteral("unnamed label");
    const vrex::Label* label = labelSet != nullptr ? labelSet->GetLabel(labelValue) : nullptr;
    // The two-argument arg() replaces both markers in one pass, so a label name that itself
    // contains "%2" stays as it is.
    if (label != nullptr)
      text = QStringLiteral("%1 [%2]").arg(QString::fromStdString(label->GetName()),
                                           QString::fromStdString(label->GetTrackingID()));
    QvrexImageStatisticsTreeItem* item = nullptr;
    if (timeSteps == 1)
    {
      if (statistic->StatisticsExist(labelValue, 0))
        item = new QvrexImageStatisticsTreeItem(statistic->GetStatistics(labelValue, 0), m_StatisticNames, text,
                                                isWIP, parentItem, imageNode, maskNode, label);
      else
        item = new QvrexImageStatisticsTreeItem(m_StatisticNames, text, isWIP, true, parentItem, imageNode,
                                                maskNode, label);
      MarkFailed(item, isFailed);
    }
    else
    {
      // The label row only groups its time steps. It alone receives the label, so the colour
      // swatch appears here and not on the steps.
      item = new QvrexImageStatisticsTreeItem(m_StatisticNames, text, isWIP, false, parentItem, imageNode, maskNode,
                                              label);
      MarkFailed(item, isFailed);
      AddTimeStepTreeItems(statistic, imageNode, maskNode, labelValue, isWIP, item, hasMultipleTimesteps);
    }
    parentItem->appendChild(item);
  }
}
