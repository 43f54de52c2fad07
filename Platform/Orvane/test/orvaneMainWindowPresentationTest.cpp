// The main window presentation's docks against the window: views opened one
// after the other fill the left column, then the right one, then join tab
// groups there, and the window keeps its height; FitDocksInto makes a shown
// window of many docks as low as asked; a new view takes the height it asks
// for from its neighbour or opens on the other side of the window; a dock's
// usable height shows the view's buttons.
#include "orvaneMainWindowPresentation.h"

#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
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
    const int height = window.height();
    QList<QDockWidget*> docks;
    // Far more docks than the window's columns hold: the window keeps its
    // height, the views fill the left column, then the right one, then
    // join tab groups there, each shown when it opens.
    for (int views = 0; views < 40; ++views)
    {
      docks.append(shown.Open(views));
      ASSERT_NE(docks.last(), nullptr);
      for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
      EXPECT_LE(window.height(), std::max(height, window.minimumHeight())) << "after " << views + 1 << " views";
      EXPECT_LE(window.minimumSizeHint().height(), screen) << "after " << views + 1 << " views";
      EXPECT_GE(docks.last()->geometry().top(), 0) << "the newest view is in front";
    }
    EXPECT_EQ(window.height(), height);
    EXPECT_TRUE(window.tabifiedDockWidgets(docks.front()).isEmpty()) << "the first view stays in sight";
    int tabbed = 0;
    for (QDockWidget* dock : docks)
      tabbed += !window.tabifiedDockWidgets(dock).isEmpty();
    EXPECT_GT(tabbed, 0);
    EXPECT_EQ(window.dockWidgetArea(docks.last()), Qt::RightDockWidgetArea);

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
  // sight; a second such view stacks below it while each keeps room for a
  // few rows, a third joins one of them as a tab, in front.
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
        // A second such view stacks below it there, each keeping room for
        // a few rows.
        QDockWidget* second = open("org.vrex.test.second", c.view);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(window.dockWidgetArea(second), Qt::RightDockWidgetArea);
        EXPECT_TRUE(window.tabifiedDockWidgets(second).isEmpty());
        EXPECT_GE(ShownHeight(second), 200);
        EXPECT_GE(ShownHeight(view), 200);
        // A third has no room there: it joins one of them as a tab, in
        // front, with room for a few rows too.
        QDockWidget* third = open("org.vrex.test.third", c.view);
        ASSERT_NE(third, nullptr);
        EXPECT_EQ(window.dockWidgetArea(third), Qt::RightDockWidgetArea);
        EXPECT_FALSE(window.tabifiedDockWidgets(third).isEmpty());
        EXPECT_GE(third->geometry().top(), 0) << "the newest tab is in front";
        EXPECT_GE(ShownHeight(third), 200);
        EXPECT_GE(neighbour->height(), 200);
      }
    }
  }

  // A dock given its view's usable height shows the view's push buttons
  // whole: below a tall field, at the bottom of a form in a scroll area of
  // the view's own, and in a short form (which asks for less than a few
  // rows and gets what it asks for).
  TEST(orvaneMainWindowPresentation, ADockOfItsUsableHeightShowsTheViewsButtons)
  {
    const struct
    {
      const char* what;
      int fieldHeight;
      bool innerScrollArea;
    } cases[] = { { "below a tall field", 380, false },
                  { "at the bottom of the view's own scroll area", 380, true },
                  { "in a short form", 40, false } };
    for (const auto& c : cases)
    {
      SCOPED_TRACE(c.what);
      QMainWindow window;
      orvane::MainWindowPresentation presentation(&window);
      window.resize(700, 700);
      window.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
      QWidget* container =
        presentation.AddPart(orvane::IWorkbenchPresentation::PartKind::View, "org.vrex.test.form", "Form", QIcon());
      auto* form = new QWidget;
      auto* layout = new QVBoxLayout(form);
      auto* field = new QLabel("field");
      field->setMinimumHeight(c.fieldHeight);
      layout->addWidget(field);
      auto* button = new QPushButton("Start");
      layout->addWidget(button);
      if (c.innerScrollArea)
      {
        auto* inner = new QScrollArea;
        inner->setWidgetResizable(true);
        inner->setWidget(form);
        container->layout()->addWidget(inner);
      }
      else
        container->layout()->addWidget(form);
      for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
      // A neighbour below it takes the rest of the column.
      QWidget* filler =
        presentation.AddPart(orvane::IWorkbenchPresentation::PartKind::View, "org.vrex.test.filler", "Filler", QIcon());
      filler->layout()->addWidget(new SizedView(200));
      for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
      ASSERT_EQ(window.dockWidgetArea(presentation.GetDock(filler)), Qt::LeftDockWidgetArea);
      QDockWidget* dock = presentation.GetDock(container);
      const int usable = presentation.UsableHeight("org.vrex.test.form");
      EXPECT_EQ(presentation.UsableHeight("org.vrex.test.none"), -1);
      EXPECT_GE(usable, c.fieldHeight + button->sizeHint().height());
      EXPECT_LT(usable, 600);
      const int separator = window.style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, &window);
      window.resizeDocks({ dock, presentation.GetDock(filler) }, { usable, window.centralWidget()->height() - usable - separator }, Qt::Vertical);
      for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
      ASSERT_EQ(dock->height(), usable);
      // Whole inside each widget around it, up to the window.
      QRect at = button->rect();
      for (const QWidget* child = button; !child->isWindow(); child = child->parentWidget())
      {
        at.translate(child->pos());
        EXPECT_TRUE(child->parentWidget()->rect().contains(at)) << child->parentWidget()->metaObject()->className();
      }
    }
  }
} // namespace
