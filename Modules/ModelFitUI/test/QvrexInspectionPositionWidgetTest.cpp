// The inspection position widget: the position line against printf under a decimal-comma C++
// locale, the add button's state, one signal per added bookmark, and changes made elsewhere (the
// point list's remove button, a second widget on the same node) forwarded.

#include "QvrexInspectionPositionWidget.h"
#include "vrexFitJobRecorder.h"
#include "vrexFitTableTestSupport.h"

#include <QvrexPointListWidget.h>

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>

#include <limits>

namespace
{
  using namespace vrex::testing;

  vrex::DataNode::Pointer BookmarkNode(vrex::PointSet* points)
  {
    auto node = vrex::DataNode::New();
    node->SetName("org.vrex.gui.qt.fit.inspector.positions");
    node->SetData(points);
    return node;
  }
} // namespace

TEST(InspectionPosition, ThePositionLineIsFormattedAsPrintfDoesUnderAnyGlobalLocale)
{
  QvrexInspectionPositionWidget widget;
  auto* line = widget.findChild<QLineEdit*>("lineCurrentPos");
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->isReadOnly());
  EXPECT_EQ(line->toolTip(), "Current position in world coordinates");
  const CommaLocale commaLocale;
  widget.SetCurrentPosition(MakePoint(1.5, -2, 1000000));
  EXPECT_EQ(line->text(), "1.5 | -2 | 1e+06");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  // 15.78125 is an exact binary tie at 6 digits: printf rounds it to even ("15.7812").
  for (const double value : { 0.1234567, 1e-5, 123456.0, 1234567.0, 15.78125, nan, infinity })
  {
    widget.SetCurrentPosition(MakePoint(value, 0.5, -value));
    EXPECT_EQ(line->text().toStdString(), Printf("%g", value) + " | 0.5 | " + Printf("%g", -value));
  }
}

TEST(InspectionPosition, AddingABookmarkSignalsOnceAndChangesElsewhereAreForwarded)
{
  const QtWarningsFail warningsFail;
  QvrexInspectionPositionWidget first;
  QvrexInspectionPositionWidget second;
  auto* add = first.findChild<QPushButton*>("btnAdd");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->text(), "Add as bookmark");
  EXPECT_FALSE(add->isEnabled());
  EXPECT_EQ(first.GetPositionBookmarks(), nullptr);

  auto points = vrex::PointSet::New();
  points->InsertPoint(MakePoint(9, 9, 9), 0);
  const auto node = BookmarkNode(points);
  first.SetPositionBookmarkNode(node);
  second.SetPositionBookmarkNode(node);
  EXPECT_TRUE(add->isEnabled());
  EXPECT_EQ(first.GetPositionBookmarkNode(), node.GetPointer());
  EXPECT_EQ(first.GetPositionBookmarks(), points.GetPointer());

  QSignalSpy firstChanged(&first, &QvrexInspectionPositionWidget::PositionBookmarksChanged);
  QSignalSpy secondChanged(&second, &QvrexInspectionPositionWidget::PositionBookmarksChanged);
  first.SetCurrentPosition(MakePoint(1, 2, 3));
  first.SetCurrentPosition(MakePoint(4, 5, 6));
  add->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(firstChanged.count(), 1);
  EXPECT_EQ(secondChanged.count(), 1);
  ASSERT_EQ(points->GetSize(0), 2);
  // The last position set, at the next free id.
  EXPECT_EQ(points->GetPoint(1, 0), MakePoint(4, 5, 6));

  // The remove button of the list removes the selected bookmark; both widgets forward it.
  auto* list = first.findChild<QvrexPointListWidget*>("pointlistWidget");
  ASSERT_NE(list, nullptr);
  list->GetListWidget()->setCurrentRow(0);
  list->GetRemoveButton()->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(points->GetSize(0), 1);
  EXPECT_EQ(firstChanged.count(), 2);
  EXPECT_EQ(secondChanged.count(), 2);

  // No node: the button is off; a node without a point set adds nothing.
  first.SetPositionBookmarkNode(nullptr);
  EXPECT_FALSE(add->isEnabled());
  const auto empty = BookmarkNode(nullptr);
  first.SetPositionBookmarkNode(empty);
  EXPECT_TRUE(add->isEnabled());
  const int before = firstChanged.count();
  add->click();
  EXPECT_EQ(firstChanged.count(), before);
}
