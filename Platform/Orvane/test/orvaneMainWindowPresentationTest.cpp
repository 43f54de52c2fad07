// The main window presentation's docks against the screen: views opened one
// after the other stack up on the left until the window would outgrow its
// screen, then join the last dock's tabs; FitDocksInto makes a shown window
// of many docks as low as asked; a new view takes the height it asks for
// from its neighbour or opens on the other side of the window.
#include "orvaneMainWindowPresentation.h"

#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace
{
  // The window's height may reach the screen's (no frame offscreen).
  int ScreenHeight(const QMainWindow& window)
  {
    return window.screen()->availableGeometry().height();
  }

  struct Presentation
  {
    Presentation()
    {
      window.resize(700, ScreenHeight(window) * 3 / 4);
      window.show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // A view with a line of text in a dock of its own.
    QDockWidget* Open(int i)
    {
      QWidget* container = presentation.AddPart(orvane::IWorkbenchPresentation::PartKind::View,
                                                QString("org.vrex.test.view%1").arg(i), QString("View %1").arg(i), QIcon());
      container->layout()->addWidget(new QLabel(QString("the view %1").arg(i), container));
      QApplication::processEvents();
      return presentation.GetDock(container);
    }

    QMainWindow window;
    orvane::MainWindowPresentation presentation{ &window };
  };

  TEST(orvaneMainWindowPresentation, ViewsBeyondTheScreensHeightAreTabbedInsteadOfGrowingTheWindow)
  {
    Presentation shown;
    QMainWindow& window = shown.window;
    const int screen = ScreenHeight(window);
    QList<QDockWidget*> docks;
    // Far more docks than their minimum heights let the screen hold.
    int views = 0;
    for (; views < 40; ++views)
    {
      docks.append(shown.Open(views));
      ASSERT_NE(docks.last(), nullptr);
      EXPECT_LE(window.height(), screen) << "after " << views + 1 << " views";
      EXPECT_LE(window.minimumSizeHint().height(), screen) << "after " << views + 1 << " views";
      if (!window.tabifiedDockWidgets(docks.last()).isEmpty())
        break;
    }
    ASSERT_LT(views, 40) << "no dock was tabbed";
    // (The group's tab bar takes room too: the first tabbed view may have
    // needed more than one dock to join it.) The rest join the same tab
    // group, each shown when it opens.
    QDockWidget* firstTabbed = docks.last();
    const int group = window.tabifiedDockWidgets(firstTabbed).size() + 1;
    for (int more = 0; more < 5; ++more)
    {
      QDockWidget* dock = shown.Open(++views);
      docks.append(dock);
      EXPECT_LE(window.height(), screen);
      EXPECT_EQ(window.tabifiedDockWidgets(dock).size(), group + more);
      EXPECT_TRUE(window.tabifiedDockWidgets(dock).contains(firstTabbed));
      // The newest tab is the current one; the others are moved out of sight.
      EXPECT_GE(dock->geometry().top(), 0);
      EXPECT_LT(docks.at(views - 1)->geometry().top(), 0);
    }
    for (QDockWidget* dock : docks)
      EXPECT_EQ(window.dockWidgetArea(dock), Qt::LeftDockWidgetArea);

    // Lower: more docks join the tabs, the window follows.
    const int lower = screen / 2;
    shown.presentation.FitDocksInto(lower);
    QApplication::processEvents();
    EXPECT_LE(window.minimumSizeHint().height(), lower);
    EXPECT_LE(window.height(), lower);
  }

  // A view that asks for a height of its own and can be squeezed to a line.
  class SizedView : public QWidget
  {
  public:
    explicit SizedView(int height) : m_Height(height) {}
    QSize sizeHint() const override { return QSize(200, m_Height); }
    QSize minimumSizeHint() const override { return QSize(100, 20); }

  private:
    int m_Height;
  };

  // The height the view in the dock is shown in (its scroll area's viewport).
  int ShownHeight(const QDockWidget* dock)
  {
    const QWidget* viewport = dock->widget()->findChild<QWidget*>("qt_scrollarea_viewport");
    return viewport ? viewport->height() : -1;
  }

  // A view opened beside another gets the height it asks for from its
  // neighbour, which keeps room for a few rows (200 pixels); where the
  // neighbour cannot spare that much, the new view opens on the other side
  // of the window with the window's height, and the neighbour stays in
  // sight; a second such view joins it there as a tab, in front.
  TEST(orvaneMainWindowPresentation, ANewViewGetsItsHeightFromItsNeighbourOrOpensOnTheOtherSide)
  {
    const struct
    {
      const char* what;
      int neighbour;
      int view;
      bool otherSide;
    } cases[] = { { "room enough beside the neighbour", 300, 250, false },
                  { "less than the neighbour asks for itself", 300, 350, false },
                  { "more than the neighbour can spare", 300, 480, true } };
    for (const auto& c : cases)
    {
      SCOPED_TRACE(c.what);
      QMainWindow window;
      orvane::MainWindowPresentation presentation(&window);
      window.resize(700, 640);
      window.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
      const auto open = [&presentation](const QString& id, int height)
      {
        QWidget* container = presentation.AddPart(orvane::IWorkbenchPresentation::PartKind::View, id, id, QIcon());
        container->layout()->addWidget(new SizedView(height));
        for (int i = 0; i < 5; ++i)
          QApplication::processEvents();
        return presentation.GetDock(container);
      };
      QDockWidget* neighbour = open("org.vrex.test.neighbour", c.neighbour);
      QDockWidget* view = open("org.vrex.test.view", c.view);
      ASSERT_TRUE(neighbour && view);
      EXPECT_TRUE(window.tabifiedDockWidgets(view).isEmpty());
      EXPECT_EQ(window.dockWidgetArea(neighbour), Qt::LeftDockWidgetArea);
      EXPECT_EQ(window.dockWidgetArea(view), c.otherSide ? Qt::RightDockWidgetArea : Qt::LeftDockWidgetArea);
      EXPECT_GE(ShownHeight(view), c.view);
      EXPECT_GE(neighbour->height(), 200);
      if (c.otherSide)
      {
        QDockWidget* second = open("org.vrex.test.second", c.view);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(window.dockWidgetArea(second), Qt::RightDockWidgetArea);
        EXPECT_TRUE(window.tabifiedDockWidgets(second).contains(view));
        EXPECT_GE(second->geometry().top(), 0) << "the newest tab is in front";
        EXPECT_GE(ShownHeight(second), c.view);
      }
    }
  }
} // namespace
