// The point list follows its point set (also changed in another thread) and
// removes points.
#include "QvrexPointListWidget.h"

#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

namespace
{
TEST(QvrexPointListWidget, ListsFollowsAndRemovesPoints)
{
  auto points = vrex::PointSet::New();
  points->SetPoint(7, vrex::Point3D(1.0, 2.0, 3.0));
  // Set after index 7 but expected first in the list, which is ordered by index and not by
  // insertion.
  points->SetPoint(2, vrex::Point3D(-1.5, 0.0, 4.25));
  auto node = vrex::DataNode::New();
  node->SetData(points);

  QvrexPointListWidget widget;
  QSignalSpy spy(&widget, &QvrexPointListWidget::PointListChanged);
  widget.SetPointSetNode(node);
  EXPECT_EQ(points.GetPointer(), widget.GetPointSet());
  EXPECT_EQ(QStringList({ "2: (-1.500, 0.000, 4.250)", "7: (1.000, 2.000, 3.000)" }), widget.GetListedPoints());
  EXPECT_EQ(1, spy.count());

  // The new point gets the index after the largest one, here 7 + 1 = 8.
  points->InsertPoint(vrex::Point3D(0.0, 0.0, 0.0));
  EXPECT_EQ(3, widget.GetListWidget()->count());
  EXPECT_EQ("8: (0.000, 0.000, 0.000)", widget.GetListedPoints().value(2));
  EXPECT_EQ(2, spy.count());

  // Another time step is not listed.
  points->SetPoint(0, vrex::Point3D(5.0, 5.0, 5.0), 1);
  EXPECT_EQ(3, widget.GetListWidget()->count());

  // The removal is finished when this returns, but the widget may need a turn of the event loop to
  // follow, so its count is polled.
  QtConcurrent::run([&] { points->RemovePointIfExists(7); }).waitForFinished();
  QTRY_COMPARE_WITH_TIMEOUT(widget.GetListWidget()->count(), 2, 5000);
  EXPECT_EQ(QStringList({ "2: (-1.500, 0.000, 4.250)", "8: (0.000, 0.000, 0.000)" }), widget.GetListedPoints());

  // Taken afresh, so that the last check covers the button click alone.
  const int before = spy.count();
  // Row 0 is the point with index 2. The button must remove it from the point set, and the list
  // then follows.
  widget.GetListWidget()->setCurrentRow(0);
  QTest::mouseClick(widget.GetRemoveButton(), Qt::LeftButton);
  EXPECT_FALSE(points->IndexExists(2));
  EXPECT_EQ(QStringList({ "8: (0.000, 0.000, 0.000)" }), widget.GetListedPoints());
  EXPECT_EQ(before + 1, spy.count());

  // Without a node the widget drops the point set and its rows.
  widget.SetPointSetNode(nullptr);
  EXPECT_EQ(nullptr, widget.GetPointSet());
  EXPECT_EQ(0, widget.GetListWidget()->count());
}
} // namespace
