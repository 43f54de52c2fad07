/*
 * Shows the data manager's tree with its context menu and publishes the selected nodes to the
 * workbench. CreateQtPartControl builds the widgets, actions and connections; the storage and the
 * functions for saving, reinit and conversion can be set before or after it. Selection changes,
 * model resets and removed rows all end in OnSelectionChanged, which updates the actions and posts
 * the selection if it differs from the last one. The actions work on GetSelectedNodes; removal
 * goes straight to the storage, while the other node actions call the functions that were set.
 */
#include "QvrexDataManagerView.h"

#include "QvrexDataManagerModel.h"

#include "vrexDataNodeSelection.h"
#include "vrexWorkbenchFileIO.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

QvrexDataManagerView::QvrexDataManagerView() : m_Provider(new orvane::SelectionProvider) {}

QvrexDataManagerView::~QvrexDataManagerView() = default;

void QvrexDataManagerView::CreateQtPartControl(QWidget* parent)
{
  m_Model = new QvrexDataManagerModel(this);
  // Hands over a storage that was set before the control existed.
  m_Model->SetDataStorage(m_Storage);

  m_Tree = new QTreeView(parent);
  m_Tree->setObjectName("org.vrex.views.datamanager.tree");
  m_Tree->setModel(m_Model);
  m_Tree->setHeaderHidden(true);
  // Names are shown whole: the column fits the longest, and the tree
  // scrolls sideways where the dock is narrower.
  m_Tree->header()->setStretchLastSection(false);
  m_Tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  m_Tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_Tree->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_Tree->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked);
  m_Tree->setContextMenuPolicy(Qt::CustomContextMenu);
  // Derived nodes appear below their sources as soon as they are added.
  connect(m_Model, &QAbstractItemModel::rowsInserted, m_Tree.data(),
          [this](const QModelIndex& parentIndex, int, int)
          {
            if (parentIndex.isValid())
              m_Tree->expand(parentIndex);
          });

  // A widget takes only one layout, so one that the parent already has is reused.
  QLayout* layout = parent->layout();
  if (layout == nullptr)
  {
    layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  layout->addWidget(m_Tree);

  m_Remove = new QAction("Remove", this);
  m_Remove->setShortcut(QKeySequence::Delete);
  // Delete works only while the tree itself has the focus. During renaming the focus is in the
  // name editor, where the key must delete text instead. For this the action also has to be added
  // to the tree.
  m_Remove->setShortcutContext(Qt::WidgetShortcut);
  m_Tree->addAction(m_Remove);
  connect(m_Remove, &QAction::triggered, this, &QvrexDataManagerView::OnRemove);
  m_Save = new QAction("Save...", this);
  connect(m_Save, &QAction::triggered, this,
          [this]()
          {
            if (m_SaveFunction)
              m_SaveFunction(GetSelectedNodes());
          });
  m_Reinit = new QAction("Reinit", this);
  connect(m_Reinit, &QAction::triggered, this,
          [this]()
          {
            if (m_ReinitFunction)
              m_ReinitFunction(GetSelectedNodes());
          });
  m_ConvertToSegmentation = new QAction("Convert to segmentation", this);
  m_ConvertToSegmentation->setObjectName("convertToSegmentation");
  m_ConvertToSegmentation->setToolTip("Makes the selected mask or label images segmentations, which the views offer "
                                      "as masks: one label per non-zero value.");
  connect(m_ConvertToSegmentation, &QAction::triggered, this,
          [this]()
          {
            if (!m_ConvertToSegmentationFunction)
              return;
            // A mixed selection is allowed: of an image, a segmentation and a node without data,
            // only the image is passed on.
            QList<vrex::DataNode::Pointer> images;
            for (const vrex::DataNode::Pointer& node : GetSelectedNodes())
            {
              if (vrex::WorkbenchFileIO::CanConvertToSegmentation(node))
                images.append(node);
            }
            m_ConvertToSegmentationFunction(images);
            // Converting leaves the selection as it is, so no selection signal would disable the
            // action for nodes that no longer qualify.
            UpdateActions();
          });
  m_ShowHelpers = new QAction("Show helper objects", this);
  m_ShowHelpers->setCheckable(true);
  connect(m_ShowHelpers, &QAction::toggled, m_Model, &QvrexDataManagerModel::SetShowHelperObjects);

  m_Menu = new QMenu(m_Tree);
  m_Menu->addAction(m_Remove);
  m_Menu->addAction(m_Save);
  m_Menu->addAction(m_Reinit);
  m_Menu->addAction(m_ConvertToSegmentation);
  m_Menu->addSeparator();
  m_Menu->addAction(m_ShowHelpers);
  connect(m_Tree.data(), &QWidget::customContextMenuRequested, this,
          [this](const QPoint& position)
          {
            // A node's data can change while it stays selected, so the enabled states are worked
            // out afresh before the menu opens.
            UpdateActions();
            m_Menu->popup(m_Tree->viewport()->mapToGlobal(position));
          });

  // Must come after setModel, which gives the tree a new selection model; a connection to an
  // earlier one would miss the selections made here.
  connect(m_Tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &QvrexDataManagerView::OnSelectionChanged);
  // A reset (helper objects shown or hidden) drops the selection without a
  // signal; removed rows leave it without one too.
  connect(m_Model, &QAbstractItemModel::modelReset, this, &QvrexDataManagerView::OnSelectionChanged);
  connect(m_Model, &QAbstractItemModel::rowsRemoved, this, &QvrexDataManagerView::OnSelectionChanged);
  UpdateActions();

  // Before anything is selected the view's selection is an empty node selection.
  m_Provider->SetSelection(orvane::ISelection::ConstPointer(new vrex::DataNodeSelection));
  GetSite()->SetSelectionProvider(m_Provider);
}

void QvrexDataManagerView::SetFocus()
{
  if (m_Tree)
    m_Tree->setFocus();
}

void QvrexDataManagerView::SetDataStorage(vrex::DataStorage* storage)
{
  // Kept even without a model, for CreateQtPartControl to hand over later.
  m_Storage = storage;
  if (m_Model)
    m_Model->SetDataStorage(storage);
}

vrex::DataStorage::Pointer QvrexDataManagerView::GetDataStorage() const
{
  return m_Storage;
}

QTreeView* QvrexDataManagerView::GetTreeView() const
{
  return m_Tree;
}

QvrexDataManagerModel* QvrexDataManagerView::GetModel() const
{
  return m_Model;
}

QList<vrex::DataNode::Pointer> QvrexDataManagerView::GetSelectedNodes() const
{
  QList<vrex::DataNode::Pointer> nodes;
  // Before the control is created there is no tree, and the selection counts as empty.
  if (!m_Tree || !m_Tree->selectionModel())
    return nodes;
  for (const QModelIndex& index : m_Tree->selectionModel()->selectedRows())
  {
    if (vrex::DataNode::Pointer node = m_Model->GetNode(index))
      nodes.append(node);
  }
  // In the storage's order, not in the order the rows were clicked.
  if (m_Storage)
  {
    const auto all = m_Storage->GetAll();
    // Looks the node up by a scan of the storage's nodes. One that is not among them gets the
    // number of nodes as its position, and the stable sort keeps nodes of equal position in the
    // order the selection gave them.
    auto position = [&all](const vrex::DataNode::Pointer& node)
    {
      for (auto it = all->Begin(); it != all->End(); ++it)
      {
        if (it->Value() == node)
          return static_cast<long>(it->Index());
      }
      return static_cast<long>(all->Size());
    };
    std::stable_sort(nodes.begin(), nodes.end(),
                     [&position](const vrex::DataNode::Pointer& a, const vrex::DataNode::Pointer& b)
                     { return position(a) < position(b); });
  }
  return nodes;
}

QAction* QvrexDataManagerView::GetShowHelperObjectsAction() const
{
  return m_ShowHelpers;
}

QAction* QvrexDataManagerView::GetRemoveAction() const
{
  return m_Remove;
}

QAction* QvrexDataManagerView::GetSaveAction() const
{
  return m_Save;
}

QAction* QvrexDataManagerView::GetReinitAction() const
{
  return m_Reinit;
}

QMenu* QvrexDataManagerView::GetContextMenu() const
{
  return m_Menu;
}

void QvrexDataManagerView::SetSaveFunction(NodesFunction function)
{
  m_SaveFunction = std::move(function);
  // Whether a function is set is part of what enables its action.
  UpdateActions();
}

void QvrexDataManagerView::SetReinitFunction(NodesFunction function)
{
  m_ReinitFunction = std::move(function);
  UpdateActions();
}

void QvrexDataManagerView::SetConvertToSegmentationFunction(NodesFunction function)
{
  m_ConvertToSegmentationFunction = std::move(function);
  UpdateActions();
}

QAction* QvrexDataManagerView::GetConvertToSegmentationAction() const
{
  return m_ConvertToSegmentation;
}

void QvrexDataManagerView::OnSelectionChanged()
{
  // Comes before the early return because the actions depend on the nodes' data as well, not just
  // on which nodes are selected.
  UpdateActions();
  // Listeners hear of changes only: a reset or a removal that leaves the
  // selected nodes as they were posts nothing.
  const QList<vrex::DataNode::Pointer> nodes = GetSelectedNodes();
  // Both lists are in storage order when a storage is set, so the same nodes clicked in another
  // order compare equal and post nothing.
  if (nodes == m_PostedNodes)
    return;
  // Stored before posting, so that a listener which causes another call with the same nodes does
  // not make it post again.
  m_PostedNodes = nodes;
  m_Provider->SetSelection(orvane::ISelection::ConstPointer(new vrex::DataNodeSelection(nodes)));
  emit SelectedNodesChanged();
}

void QvrexDataManagerView::OnRemove()
{
  if (!m_Storage)
    return;
  // The list is a copy holding its own node pointers. Each Remove can drop rows and change the
  // selection during the loop without disturbing it.
  for (const vrex::DataNode::Pointer& node : GetSelectedNodes())
    m_Storage->Remove(node);
}

void QvrexDataManagerView::UpdateActions()
{
  // The setters call this before the control exists too. The actions are created together, so
  // testing one of them stands for all.
  if (!m_Remove)
    return;
  const QList<vrex::DataNode::Pointer> nodes = GetSelectedNodes();
  m_Remove->setEnabled(!nodes.isEmpty());
  // Saving takes exactly one node with data; two selected nodes disable it, even when both have
  // data.
  m_Save->setEnabled(nodes.size() == 1 && nodes.front()->GetData() != nullptr && m_SaveFunction != nullptr);
  m_Reinit->setEnabled(!nodes.isEmpty() && m_ReinitFunction != nullptr);
  // One convertible node is enough, since the action's handler leaves out the others: three
  // selected nodes with one plain image among them enable it.
  m_ConvertToSegmentation->setEnabled(
    m_ConvertToSegmentationFunction != nullptr &&
    std::any_of(nodes.begin(), nodes.end(),
                [](const vrex::DataNode::Pointer& node) { return vrex::WorkbenchFileIO::CanConvertToSegmentation(node); }));
}
