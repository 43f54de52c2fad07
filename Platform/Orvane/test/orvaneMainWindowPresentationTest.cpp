// The main window presentation's docks against the screen: views opened one
// after the other stack up on the left until the window would outgrow its
// screen, then join the last dock's tabs; FitDocksInto makes a shown window
// of many docks as low as asked.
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
} // namespace
