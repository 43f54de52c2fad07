// Node selection over a real storage on the offscreen platform, driven with
// QTest and QSignalSpy.
#include "QvrexNodeDescriptorManager.h"
#include "QvrexSingleNodeSelectionWidget.h"

#include <vrexImage.h>
#include <vrexTNodePredicateDataType.h>
#include <vrexNodePredicateFunction.h>
#include <vrexPointSet.h>
#include <vrexStandaloneDataStorage.h>

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace
{
using NodeList = QList<vrex::DataNode::Pointer>;

// Without data the node stays empty, which is enough for the auto-select test, where the predicate
// looks at the name alone.
vrex::DataNode::Pointer MakeNode(const std::string& name, vrex::BaseData* data = nullptr)
{
  auto node = vrex::DataNode::New();
  node->SetName(name);
  if (data)
    node->SetData(data);
  return node;
}

// The eight pixels are not filled: the tests use the image for its type and never look at its
// values.
vrex::Image::Pointer MakeImage()
{
  auto image = vrex::Image::New();
  const unsigned int size[3] = { 2, 2, 2 };
  image->Initialize(vrex::MakePixelTypeOfPixel<short>(), 3, size);
  return image;
}

// rfind with position 0 can match at the start alone, so "a-" accepts "a-image" and "a-points" but
// not "b-image". The prefix is captured by value because the predicate outlives the argument.
vrex::NodePredicateBase::Pointer NameStartsWith(const std::string& prefix)
{
  return vrex::NodePredicateFunction::New(
    [prefix](const vrex::DataNode* node) { return node && node->GetName().rfind(prefix, 0) == 0; });
}

class NodeSelection : public ::testing::Test
{
public:
  // Also called again for each row of the table test. It makes a new storage and new nodes, but
  // the widget stays the same object and keeps its predicate, which the loop therefore resets.
  void SetUp() override
  {
    m_Storage = vrex::StandaloneDataStorage::New();
    m_A = MakeNode("a-image", MakeImage());
    m_B = MakeNode("b-image", MakeImage());
    m_P = MakeNode("a-points", vrex::PointSet::New());
    for (auto* node : { m_A.GetPointer(), m_B.GetPointer(), m_P.GetPointer() })
      m_Storage->Add(node);
    m_Widget.SetDataStorage(m_Storage);
  }

  vrex::StandaloneDataStorage::Pointer m_Storage;
  vrex::DataNode::Pointer m_A, m_B, m_P;
  // Declared last and so destroyed first, while the fixture still holds the nodes.
  QvrexSingleNodeSelectionWidget m_Widget;
};

// Each row acts on the widget (selection a-image to start with) and says
// how often the signal fires and what is selected afterwards.
TEST_F(NodeSelection, SelectionChangesAsTheRulesSay)
{
  // Both functions take the fixture and read its nodes when they run. SetUp replaces the nodes for
  // each row, so a node captured while the table is built would be an old one.
  struct Row
  {
    const char* name;
    std::function<void(NodeSelection&)> act;
    int emitted;
    std::function<NodeList(NodeSelection&)> selected;
  };
  const auto none = [](NodeSelection&) { return NodeList(); };
  const auto a = [](NodeSelection& t) { return NodeList{ t.m_A }; };
  const auto b = [](NodeSelection& t) { return NodeList{ t.m_B }; };
  const Row rows[] = {
    { "unchanged selection", [](NodeSelection& t) { t.m_Widget.SetCurrentSelection({ t.m_A }); }, 0, a },
    { "changed selection", [](NodeSelection& t) { t.m_Widget.SetCurrentSelection({ t.m_B }); }, 1, b },
    { "null entry", [](NodeSelection& t) { t.m_Widget.SetCurrentSelection({ nullptr }); }, 1, none },
    { "null entry beside a node", [](NodeSelection& t) { t.m_Widget.SetCurrentSelection({ nullptr, t.m_A }); }, 0, a },
    { "node not in the storage",
      [](NodeSelection& t) { t.m_Widget.SetCurrentSelection({ MakeNode("elsewhere", MakeImage()) }); }, 1, none },
    { "non-matching node",
      [](NodeSelection& t) {
        // The image predicate still accepts a-image and signals nothing. The points node that
        // follows is refused, which empties the selection and gives the one signal.
        t.m_Widget.SetNodePredicate(vrex::TNodePredicateDataType<vrex::Image>::New());
        t.m_Widget.SetCurrentSelection({ t.m_P });
      },
      1, none },
    { "predicate still matching",
      [](NodeSelection& t) { t.m_Widget.SetNodePredicate(NameStartsWith("a-")); }, 0, a },
    { "predicate change drops the selection",
      [](NodeSelection& t) { t.m_Widget.SetNodePredicate(NameStartsWith("b-")); }, 1, none },
    { "removal of the selected node", [](NodeSelection& t) { t.m_Storage->Remove(t.m_A); }, 1, none },
    { "removal of another node", [](NodeSelection& t) { t.m_Storage->Remove(t.m_B); }, 0, a },
    { "rename out of the predicate",
      [](NodeSelection& t) {
        // a-image fits this predicate, so the one expected signal comes from the rename below.
        t.m_Widget.SetNodePredicate(NameStartsWith("a-"));
        t.m_A->SetName("c-image");
      },
      1, none },
    { "storage dies",
      [](NodeSelection& t) {
        // The fixture gives up its reference; events are then run so that a queued reaction of the
        // widget is seen as well.
        t.m_Storage = nullptr;
        QCoreApplication::processEvents();
      },
      1, none },
    { "another storage",
      [](NodeSelection& t) { t.m_Widget.SetDataStorage(vrex::StandaloneDataStorage::New()); }, 1, none },
    { "new node without auto-select",
      [](NodeSelection& t) {
        // Clearing gives the one signal. Adding the node must not give a second, as auto-select
        // has not been switched on.
        t.m_Widget.SetCurrentSelection({});
        t.m_Storage->Add(MakeNode("a-new", MakeImage()));
      },
      1, none },
  };
  for (const Row& row : rows)
  {
    SCOPED_TRACE(row.name);
    SetUp();
    // A predicate left by the previous row could reject a-image, so it goes before the selection
    // is made.
    m_Widget.SetNodePredicate(nullptr);
    m_Widget.SetCurrentSelection({ m_A });
    ASSERT_EQ(NodeList({ m_A }), m_Widget.GetSelectedNodes());
    // Created after the preparation, so the signals of the reset and of the first selection are
    // not counted.
    QSignalSpy spy(&m_Widget, &QvrexAbstractNodeSelectionWidget::CurrentSelectionChanged);
    row.act(*this);
    EXPECT_EQ(row.emitted, spy.count());
    EXPECT_EQ(row.selected(*this), m_Widget.GetSelectedNodes());
    // Rows without a signal have no argument to compare; for the others the last one must carry
    // the same list as the getter.
    if (!spy.isEmpty())
      EXPECT_EQ(m_Widget.GetSelectedNodes(), spy.last().at(0).value<NodeList>());
  }
}

TEST_F(NodeSelection, AutoSelectTakesTheFirstMatchingNewNode)
{
  // None of the nodes from SetUp starts with "new", so the selection is empty until new-1 arrives.
  m_Widget.SetNodePredicate(NameStartsWith("new"));
  m_Widget.SetAutoSelectNewNodes(true);
  QSignalSpy spy(&m_Widget, &QvrexAbstractNodeSelectionWidget::CurrentSelectionChanged);
  m_Storage->Add(MakeNode("other"));
  EXPECT_EQ(0, spy.count());
  const auto first = MakeNode("new-1");
  m_Storage->Add(first);
  ASSERT_EQ(1, spy.count());
  EXPECT_EQ(first, m_Widget.GetSelectedNode());
  // It matches too, but a selection already exists and is kept without a signal.
  m_Storage->Add(MakeNode("new-2"));
  EXPECT_EQ(1, spy.count());
  EXPECT_EQ(first, m_Widget.GetSelectedNode());
}

TEST_F(NodeSelection, ConnectedSlotRunsNestedWithinTheCall)
{
  QvrexSingleNodeSelectionWidget second;
  second.SetDataStorage(m_Storage);
  std::vector<std::string> order;
  // All objects live in one thread, so the connections are direct and a slot runs inside the emit.
  // Setting the second widget therefore logs "second changed" before the lambda reaches "second
  // set", and both come before "call returned".
  QObject::connect(&m_Widget, &QvrexAbstractNodeSelectionWidget::CurrentSelectionChanged, &second,
                   [&](NodeList nodes) {
                     order.push_back("first changed");
                     second.SetCurrentSelection(nodes);
                     order.push_back("second set");
                   });
  QObject::connect(&second, &QvrexAbstractNodeSelectionWidget::CurrentSelectionChanged, &second,
                   [&](NodeList) { order.push_back("second changed"); });
  m_Widget.SetCurrentSelection({ m_B });
  order.push_back("call returned");
  EXPECT_EQ(std::vector<std::string>({ "first changed", "second changed", "second set", "call returned" }), order);
  EXPECT_EQ(m_B, second.GetSelectedNode());
}

TEST_F(NodeSelection, ShowsNameAndIconOrTheInfos)
{
  m_Widget.SetEmptyInfo("nothing chosen");
  m_Widget.SetInvalidInfo("choose one");
  m_Widget.SetSelectionIsOptional(true);
  EXPECT_EQ("nothing chosen", m_Widget.GetDisplayedText());
  m_Widget.SetSelectionIsOptional(false);
  EXPECT_EQ("choose one", m_Widget.GetDisplayedText());
  m_Widget.SetCurrentSelection({ m_P });
  EXPECT_EQ("a-points", m_Widget.GetDisplayedText());
  // Copies of a QIcon share their cache key, so equal keys show that it is the descriptor's own
  // icon and not a similar one.
  EXPECT_EQ(QvrexNodeDescriptorManager::GetInstance()->GetDescriptor(m_P)->GetIcon().cacheKey(),
            m_Widget.GetDisplayedIcon().cacheKey());
  EXPECT_EQ("PointSet", QvrexNodeDescriptorManager::GetInstance()->GetDescriptor(m_P)->GetNameOfClass());
  EXPECT_GE(m_Widget.minimumHeight(), 40);

  // A rich info text is drawn as rich text (bold red), not as its tags; a node's name replaces it.
  const auto redPixels = [this] {
    const QImage picture = m_Widget.grab().toImage();
    int red = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
      {
        const QColor c = picture.pixelColor(x, y);
        // The limits leave room for smoothed glyph edges: (255, 0, 0) counts, while a grey such as
        // (128, 128, 128) fails the first test.
        red += c.red() > 200 && c.green() < 60 && c.blue() < 60 ? 1 : 0;
      }
    return red;
  };
  auto* button = m_Widget.findChild<QPushButton*>("NodeSelectionButton");
  ASSERT_NE(button, nullptr);
  m_Widget.resize(300, 40);
  m_Widget.SetCurrentSelection({});
  m_Widget.SetInvalidInfo("<b><font color=\"red\">No node chosen</font></b>");
  EXPECT_EQ("<b><font color=\"red\">No node chosen</font></b>", m_Widget.GetDisplayedText());
  // QPushButton draws its text literally, so markup set on it would appear as tags; the rich text
  // has to be drawn by other means.
  EXPECT_TRUE(button->text().isEmpty());
  EXPECT_GT(redPixels(), 20);
  m_Widget.SetCurrentSelection({ m_P });
  EXPECT_EQ("a-points", button->text());
  EXPECT_EQ("a-points", m_Widget.GetDisplayedText());
  EXPECT_EQ(redPixels(), 0);
  // Plain infos stay on the button itself.
  m_Widget.SetCurrentSelection({});
  m_Widget.SetInvalidInfo("choose one");
  EXPECT_EQ("choose one", button->text());
  EXPECT_EQ(redPixels(), 0);
}

TEST_F(NodeSelection, DialogSelectsTheChosenNode)
{
  m_Widget.SetNodePredicate(vrex::TNodePredicateDataType<vrex::Image>::New());
  m_Widget.SetPopUpTitel("Pick an image");
  m_Widget.SetPopUpHint("Only images");
  m_Widget.show();
  QSignalSpy spy(&m_Widget, &QvrexAbstractNodeSelectionWidget::CurrentSelectionChanged);
  QStringList offered;
  QString title;
  auto* timer = new QTimer(&m_Widget);
  timer->setInterval(10);
  // The click below does not return while the modal dialog is open. This timer fires within the
  // dialog's own event loop and works it from there; ticks before the dialog is up find no modal
  // widget and wait for the next.
  QObject::connect(timer, &QTimer::timeout, [&, timer] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog)
      return;
    timer->stop();
    title = dialog->windowTitle();
    auto* list = dialog->findChild<QListWidget*>("NodeList");
    // Without a list the loop is skipped, and the empty offer fails the comparison after the
    // click.
    for (int i = 0; list && i < list->count(); ++i)
      offered << list->item(i)->text();
    if (list)
      list->setCurrentRow(offered.indexOf("b-image"));
    // Accepted in either case, so that the click can return even when no list was found.
    dialog->accept();
  });
  timer->start();
  QTest::mouseClick(m_Widget.findChild<QPushButton*>("NodeSelectionButton"), Qt::LeftButton);
  EXPECT_EQ("Pick an image", title);
  // a-points is in the storage but fails the image predicate, so it is not offered.
  EXPECT_EQ(QStringList({ "a-image", "b-image" }), offered);
  ASSERT_EQ(1, spy.count());
  EXPECT_EQ(m_B, m_Widget.GetSelectedNode());
}
} // namespace
