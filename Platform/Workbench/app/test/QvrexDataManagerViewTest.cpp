#include "vrexWorkbenchHostTestSupport.h"

#include "QvrexDataManagerModel.h"
#include "QvrexDataManagerView.h"
#include "QvrexSelectionServiceConnector.h"

#include "orvaneIWorkbenchWindow.h"

#include "vrexDataNodeSelection.h"

#include "vrexDataNode.h"
#include "vrexPointSet.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QTest>
#include <QTreeView>

using namespace vrex::hosttest;

namespace
{
class DataManagerViewTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    host = StartHost(TestOptions());
    view = host->GetDataManager();
    ASSERT_NE(view, nullptr);
    model = view->GetModel();
    storage = host->GetDataStorage();
  }

  vrex::DataNode::Pointer AddNode(const char* name, vrex::DataNode* source = nullptr, bool helper = false)
  {
    auto node = vrex::DataNode::New();
    node->SetName(name);
    node->SetData(vrex::PointSet::New());
    if (helper)
      node->SetBoolProperty("helper object", true);
    storage->Add(node, source);
    return node;
  }

  // The names of the rows below parent, in order.
  QStringList RowNames(const QModelIndex& parent = QModelIndex()) const
  {
    QStringList names;
    for (int row = 0; row < model->rowCount(parent); ++row)
      names.append(model->index(row, 0, parent).data().toString());
    return names;
  }

  std::unique_ptr<vrex::WorkbenchHost> host;
  QvrexDataManagerView* view = nullptr;
  QvrexDataManagerModel* model = nullptr;
  vrex::DataStorage::Pointer storage;
};

TEST_F(DataManagerViewTest, ShowsNodesBelowTheirSourcesAndHidesHelpersUntilAsked)
{
  auto image = AddNode("image");
  AddNode("derived", image);
  AddNode("helper", nullptr, true);
  AddNode("second");
  EXPECT_EQ(RowNames(), QStringList({"image", "second"}));
  EXPECT_EQ(RowNames(model->GetIndex(image)), QStringList({"derived"}));

  view->GetShowHelperObjectsAction()->setChecked(true);
  EXPECT_EQ(RowNames(), QStringList({"image", "helper", "second"}));
  view->GetShowHelperObjectsAction()->setChecked(false);
  EXPECT_EQ(RowNames(), QStringList({"image", "second"}));

  // A node that becomes a helper leaves the tree; its derivation stays shown.
  image->SetBoolProperty("helper object", true);
  EXPECT_EQ(RowNames(), QStringList({"second", "derived"}));
}

TEST_F(DataManagerViewTest, CheckBoxAndNameEditTheNode)
{
  auto node = AddNode("before");
  const QModelIndex index = model->GetIndex(node);
  EXPECT_EQ(index.data(Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_TRUE(model->setData(index, Qt::Unchecked, Qt::CheckStateRole));
  EXPECT_FALSE(node->IsVisible());
  EXPECT_TRUE(model->flags(index).testFlag(Qt::ItemIsEditable));
  EXPECT_TRUE(model->setData(index, QString("after"), Qt::EditRole));
  EXPECT_EQ(node->GetName(), "after");
  // Changes made elsewhere show up too.
  node->SetVisibility(true);
  EXPECT_EQ(model->GetIndex(node).data(Qt::CheckStateRole).toInt(), Qt::Checked);
  node->SetName("elsewhere");
  EXPECT_EQ(model->GetIndex(node).data().toString(), "elsewhere");
  // An empty name is refused.
  EXPECT_FALSE(model->setData(model->GetIndex(node), QString(), Qt::EditRole));
  EXPECT_EQ(node->GetName(), "elsewhere");
}

TEST_F(DataManagerViewTest, RemoveTakesTheSelectedNodesOutOfTheStorage)
{
  auto first = AddNode("first");
  auto child = AddNode("child", first);
  auto kept = AddNode("kept");
  view->GetTreeView()->selectionModel()->select(model->GetIndex(first),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(view->GetSelectedNodes(), QList<vrex::DataNode::Pointer>({first}));
  ASSERT_TRUE(view->GetRemoveAction()->isEnabled());
  view->GetRemoveAction()->trigger();
  EXPECT_FALSE(storage->Exists(first));
  EXPECT_TRUE(storage->Exists(child));
  // The derivation lost its source and moved to the top.
  EXPECT_EQ(RowNames(), QStringList({"kept", "child"}));
}
// Rows clicked in the tree reach the other parts as node selections, through
// the window's selection service.
TEST_F(DataManagerViewTest, ClickedRowsArePostedAsNodeSelections)
{
  auto first = AddNode("first");
  auto second = AddNode("second");
  auto third = AddNode("third");
  QApplication::processEvents();

  orvane::ISelectionService* service = host->GetWorkbench()->GetActiveWorkbenchWindow()->GetSelectionService();
  ASSERT_NE(service, nullptr);
  QvrexSelectionServiceConnector connector;
  connector.AddPostSelectionListener(service);
  QList<QList<vrex::DataNode::Pointer>> received;
  QObject::connect(&connector, &QvrexSelectionServiceConnector::ServiceSelectionChanged,
                   [&received](const QList<vrex::DataNode::Pointer>& nodes) { received.append(nodes); });

  QTreeView* tree = view->GetTreeView();
  ASSERT_TRUE(tree->isVisible());
  auto click = [tree, this](const vrex::DataNode::Pointer& node, Qt::KeyboardModifiers modifiers)
  {
    const QRect rect = tree->visualRect(model->GetIndex(node));
    ASSERT_TRUE(rect.isValid());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, modifiers, rect.center());
  };
  using Nodes = QList<vrex::DataNode::Pointer>;

  click(third, Qt::NoModifier);
  click(first, Qt::ControlModifier);
  // Each click posts once; the nodes come in the storage's order.
  ASSERT_EQ(received.size(), 2);
  EXPECT_EQ(received[0], Nodes({third}));
  EXPECT_EQ(received[1], Nodes({first, third}));
  // The selection service answers with the same selection for the view.
  const auto* posted =
    dynamic_cast<const vrex::DataNodeSelection*>(service->GetSelection(QvrexDataManagerView::VIEW_ID).GetPointer());
  ASSERT_NE(posted, nullptr);
  EXPECT_EQ(posted->GetSelectedDataNodes(), std::list<vrex::DataNode::Pointer>({first, third}));

  // What leaves the selected nodes as they were posts nothing: a click on the
  // only selected row, a node added, an unselected node removed.
  click(second, Qt::NoModifier);
  ASSERT_EQ(received.size(), 3);
  EXPECT_EQ(received[2], Nodes({second}));
  click(second, Qt::NoModifier);
  AddNode("fourth");
  storage->Remove(first);
  QApplication::processEvents();
  EXPECT_EQ(received.size(), 3);

  // A selected node that leaves the storage leaves the selection.
  click(third, Qt::ControlModifier);
  ASSERT_EQ(received.size(), 4);
  EXPECT_EQ(received[3], Nodes({second, third}));
  storage->Remove(second);
  ASSERT_EQ(received.size(), 5);
  EXPECT_EQ(received[4], Nodes({third}));

  // Once the connector stops listening nothing more arrives (the click
  // empties the selection).
  connector.RemovePostSelectionListener();
  click(third, Qt::ControlModifier);
  EXPECT_EQ(received.size(), 5);
  EXPECT_EQ(view->GetSelectedNodes(), Nodes());
}
} // namespace

TEST_F(DataManagerViewTest, TheNameColumnFitsTheLongestName)
{
  auto* tree = host->GetMainWindow()->findChild<QTreeView*>("org.vrex.views.datamanager.tree");
  ASSERT_NE(tree, nullptr);
  const QString longName = "a rather long name of a derived series, as a DICOM series description gives it 0001";
  auto image = AddNode("image");
  AddNode(longName.toUtf8().constData(), image);
  QCoreApplication::processEvents();
  const QModelIndex index = model->index(0, 0, model->index(0, 0));
  ASSERT_EQ(index.data().toString(), longName);
  // The text is not elided: the row's rectangle holds the whole name after
  // its indentation, check box and icon.
  const int needed = tree->fontMetrics().horizontalAdvance(longName);
  EXPECT_GE(tree->visualRect(index).width(), needed);
  EXPECT_GT(tree->header()->sectionSize(0), tree->viewport()->width()) << "wider than the dock: it scrolls";
}
