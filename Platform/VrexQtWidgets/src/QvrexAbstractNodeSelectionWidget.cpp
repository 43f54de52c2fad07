/*
 * Keeps a list of selected data nodes consistent with a storage, an optional predicate and a
 * visibility switch. Selections from outside, filter changes and storage events all end in
 * ApplySelection, which filters its candidates through IsSelectable, stores what is left and emits
 * CurrentSelectionChanged if the list differs. Storage events arrive through m_Connection, whose
 * callbacks are set in the constructor.
 */
#include "QvrexAbstractNodeSelectionWidget.h"

#include "QvrexDataStorageConnection.h"

QvrexAbstractNodeSelectionWidget::QvrexAbstractNodeSelectionWidget(QWidget* parent)
  : QWidget(parent)
  , m_InvalidInfo(tr("Error. Select data."))
  , m_EmptyInfo(tr("Empty. Make a selection."))
  , m_PopUpTitel(tr("Select a data node"))
  , m_PopUpHint(tr(""))
{
  vrex::RegisterQtWidgetsMetaTypes();
  // The last callback runs after the storage has died. GetDataStorage then gives null,
  // IsSelectable refuses each node, and re-applying the selection empties it.
  m_Connection = new QvrexDataStorageConnection(
    this,
    { [this](const vrex::DataNode* node) { OnNodeAdded(node); },
      [this](const vrex::DataNode* node) { OnNodeChanged(node); },
      [this](const vrex::DataNode* node) { OnNodeRemoved(node); },
      [this] { ApplySelection(m_Selection); } });
}

QvrexAbstractNodeSelectionWidget::~QvrexAbstractNodeSelectionWidget()
{
  // Deleted here rather than left to the QObject parent, which would free it only after this
  // class's members are gone. Until then a storage event could still call into them.
  delete m_Connection;
}

void QvrexAbstractNodeSelectionWidget::SetDataStorage(vrex::DataStorage* dataStorage)
{
  if (GetDataStorage() == dataStorage)
    return;
  m_Connection->SetDataStorage(dataStorage);
  // Nodes unknown to the new storage drop out here; a null storage clears the selection.
  ApplySelection(m_Selection);
}

vrex::DataStorage::Pointer QvrexAbstractNodeSelectionWidget::GetDataStorage() const
{
  return m_Connection->GetDataStorage();
}

void QvrexAbstractNodeSelectionWidget::SetNodePredicate(const vrex::NodePredicateBase* predicate)
{
  // Compared by pointer, so a predicate altered in place does not lead to a new filtering.
  if (m_Predicate == predicate)
    return;
  m_Predicate = predicate;
  ApplySelection(m_Selection);
}

const vrex::NodePredicateBase* QvrexAbstractNodeSelectionWidget::GetNodePredicate() const
{
  return m_Predicate;
}

QvrexAbstractNodeSelectionWidget::NodeList QvrexAbstractNodeSelectionWidget::GetSelectedNodes() const
{
  return m_Selection;
}

bool QvrexAbstractNodeSelectionWidget::IsSelectable(const vrex::DataNode* node) const
{
  const vrex::DataStorage::Pointer storage = GetDataStorage();
  if (!node || !storage || !storage->Exists(node))
    return false;
  if (m_Predicate && !m_Predicate->CheckNode(node))
    return false;
  return !m_SelectOnlyVisibleNodes || node->IsVisible(nullptr);
}

QvrexAbstractNodeSelectionWidget::NodeList QvrexAbstractNodeSelectionWidget::GetSelectableNodes() const
{
  NodeList nodes;
  if (const vrex::DataStorage::Pointer storage = GetDataStorage())
  {
    const vrex::DataStorage::SetOfObjects::ConstPointer all = storage->GetAll();
    for (const vrex::DataNode::Pointer& node : all->CastToSTLConstContainer())
      if (IsSelectable(node))
        nodes.append(node);
  }
  return nodes;
}

void QvrexAbstractNodeSelectionWidget::SetSelectionIsOptional(bool isOptional)
{
  m_SelectionIsOptional = isOptional;
  UpdateInfo();
}

void QvrexAbstractNodeSelectionWidget::SetSelectOnlyVisibleNodes(bool selectOnlyVisibleNodes)
{
  m_SelectOnlyVisibleNodes = selectOnlyVisibleNodes;
  ApplySelection(m_Selection);
}

void QvrexAbstractNodeSelectionWidget::SetAutoSelectNewNodes(bool autoSelect)
{
  // Takes effect with the next added node; nodes already in the storage are not selected by this
  // call.
  m_AutoSelectNewNodes = autoSelect;
}

void QvrexAbstractNodeSelectionWidget::SetInvalidInfo(QString info)
{
  m_InvalidInfo = info;
  UpdateInfo();
}

void QvrexAbstractNodeSelectionWidget::SetEmptyInfo(QString info)
{
  m_EmptyInfo = info;
  UpdateInfo();
}

void QvrexAbstractNodeSelectionWidget::SetPopUpTitel(QString title)
{
  m_PopUpTitel = title;
}

void QvrexAbstractNodeSelectionWidget::SetPopUpHint(QString hint)
{
  m_PopUpHint = hint;
}

void QvrexAbstractNodeSelectionWidget::SetCurrentSelection(QList<vrex::DataNode::Pointer> selection)
{
  ApplySelection(selection);
}

// The argument may be m_Selection itself, so the result is built in a separate list before
// anything is assigned. Order is kept and duplicates are dropped: A, B, A with B refused by the
// predicate becomes A.
void QvrexAbstractNodeSelectionWidget::ApplySelection(const NodeList& candidates)
{
  NodeList accepted;
  for (const vrex::DataNode::Pointer& node : candidates)
    if (IsSelectable(node) && !accepted.contains(node))
      accepted.append(node);
  // The comparison includes the order, so the same nodes in another order count as a change.
  if (accepted == m_Selection)
  {
    UpdateInfo();
    return;
  }
  m_Selection = accepted;
  UpdateInfo();
  // Emitted last, so a slot that calls GetSelectedNodes gets the new list.
  emit CurrentSelectionChanged(m_Selection);
}

void QvrexAbstractNodeSelectionWidget::OnNodeAdded(const vrex::DataNode* node)
{
  if (m_AutoSelectNewNodes && m_Selection.isEmpty() && IsSelectable(node))
    ApplySelection({ vrex::DataNode::Pointer(const_cast<vrex::DataNode*>(node)) });
}

void QvrexAbstractNodeSelectionWidget::OnNodeChanged(const vrex::DataNode* node)
{
  for (const vrex::DataNode::Pointer& selected : m_Selection)
    if (selected.GetPointer() == node)
    {
      // ApplySelection may replace the list this loop walks over, hence the return right after it.
      ApplySelection(m_Selection);
      return;
    }
}

void QvrexAbstractNodeSelectionWidget::OnNodeRemoved(const vrex::DataNode* node)
{
  // Sent while the node is still in the storage (or re-posted later).
  NodeList remaining = m_Selection;
  // Taken out by hand, because IsSelectable would still accept a node that the storage contains.
  // Going backwards keeps the indices still to be visited valid.
  for (int i = remaining.size() - 1; i >= 0; --i)
    if (remaining[i].GetPointer() == node)
      remaining.removeAt(i);
  if (remaining.size() != m_Selection.size())
    ApplySelection(remaining);
}

void QvrexAbstractNodeSelectionWidget::UpdateInfo()
{
}
