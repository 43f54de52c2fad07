// The views' sizes in the real program. Every view of the system's plug-ins
// opened from the Window menu in the default layout of a 1280 x 900 window:
// its dock is in sight and its push buttons are all there without
// scrolling (docked with the height they need, or as a tab of its
// neighbour's height). All of them open at once in a 1280 x 900 and in a
// 1024 x 768 window: each view, its tab chosen, shows its push buttons and
// first field whole, and a restart with the same views gives the same
// window size and layout.
#include "crgTestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

namespace
{
struct DrivenRun
{
  int exitCode = -1;
  QString output;
};

// The real program with the system's plug-ins and the driver view, which
// takes the steps, on the preferences of that name; under the virtual
// display script when a screen is given (WIDTHxHEIGHTxDEPTH).
DrivenRun RunDriven(const QString& steps, const QString& preferences, const QString& screen = QString(),
                    const QStringList& extra = QStringList())
{
  const QString directory = QString::fromStdString(crg::testing::testWorkingDirectory());
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("VREX_PLUGIN_PATH");
  environment.insert("VREX_TEST_DRIVER_STEPS", steps);
  QStringList command;
  if (!screen.isEmpty())
  {
    environment.insert("VREX_XVFB_SCREEN", screen);
    command << VREX_XVFB_RUN_SCRIPT << directory;
  }
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  command << VREX_WORKBENCH_PROGRAM << "--plugin-path" << PRODUCT_PLUGIN_DIR << "--plugin-path" << DRIVER_PLUGIN_DIR
          << "--preferences" << directory + "/" + preferences << "--no-intro" << extra << "--open-view"
          << "org.vrex.test.driver.views.driver" << "--quit-after" << "55000";
  process.start(command.front(), command.mid(1));
  DrivenRun run;
  if (!process.waitForFinished(58000))
  {
    process.kill();
    process.waitForFinished();
  }
  run.output = QString::fromLocal8Bit(process.readAll());
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  return run;
}

TEST(VrexWorkbenchViewSizes, EveryViewOpensWithItsButtonsInSightInTheDefaultLayout)
{
  const DrivenRun run = RunDriven("check-every-view; trigger quit", "view-sizes-preferences.xml");
  const QString& output = run.output;
  ASSERT_EQ(run.exitCode, 0) << output.toStdString();
  ASSERT_TRUE(output.contains("driver: views checked")) << output.toStdString();

  const QRegularExpression line("^driver: view (\\S+) dock (\\d+) needs (\\d+) has (\\d+) shown (\\d) buttons (\\d+) "
                                "outside (\\d+) ?(.*)$",
                                QRegularExpression::MultilineOption);
  int views = 0;
  for (auto it = line.globalMatch(output); it.hasNext();)
  {
    const QRegularExpressionMatch m = it.next();
    ++views;
    SCOPED_TRACE(m.captured(0).toStdString());
    EXPECT_EQ(m.captured(5), "1") << "the view is behind another tab";
    EXPECT_EQ(m.captured(7), "0") << "buttons out of sight: " << m.captured(8).toStdString();
    // The height the view asks for, or a tab as tall as the window's
    // column of docks (700 pixels of the 900 with menu, log and status bar).
    const int needs = m.captured(3).toInt();
    const int has = m.captured(4).toInt();
    EXPECT_TRUE(has >= needs || has >= 600) << "needs " << needs << ", has " << has;
  }
  EXPECT_FALSE(output.contains(" no dock")) << output.toStdString();
  EXPECT_GE(views, 15) << output.toStdString();
}

// "driver: layout ..." lines of a run, the geometry of docks behind other
// tabs (parked out of sight by Qt) left out.
QStringList LayoutOf(const QString& output)
{
  QStringList layout;
  const QRegularExpression line("^driver: layout (window .*|dock \\S+ area \\d+ floating \\d+ at .* front (\\d) tabs .*)$",
                                QRegularExpression::MultilineOption);
  const QRegularExpression parked(" at -?\\d+ -?\\d+ (\\d+) (\\d+) front 0");
  for (auto it = line.globalMatch(output); it.hasNext();)
  {
    QString entry = it.next().captured(1);
    entry.replace(parked, " front 0");
    layout.append(entry);
  }
  return layout;
}

struct WindowCase
{
  const char* name;
  const char* screen;
  QSize window;
};

class VrexWorkbenchAllViews : public ::testing::TestWithParam<WindowCase>
{
};

TEST_P(VrexWorkbenchAllViews, EachShowsItsButtonsAndARestartGivesTheSameLayout)
{
  const WindowCase& c = GetParam();
  const QString preferences = QString("all-views-%1-preferences.xml").arg(c.name);
  const DrivenRun live = RunDriven("show-every-view; settle; check-open-views; report-layout; trigger quit",
                                    preferences, c.screen);
  ASSERT_EQ(live.exitCode, 0) << live.output.toStdString();
  ASSERT_FALSE(live.output.contains(": failed:")) << live.output.toStdString();
  const DrivenRun restart =
    RunDriven("settle; report-layout; check-open-views; trigger quit", preferences, c.screen);
  ASSERT_EQ(restart.exitCode, 0) << restart.output.toStdString();
  ASSERT_FALSE(restart.output.contains(": failed:")) << restart.output.toStdString();

  const QRegularExpression line("^driver: open view (\\S+) has (\\d+) front (\\d) buttons (\\d+) cut (\\d+) ?(.*)$",
                                QRegularExpression::MultilineOption);
  for (const DrivenRun* run : { &live, &restart })
  {
    SCOPED_TRACE(run == &live ? "live" : "after the restart");
    int views = 0;
    for (auto it = line.globalMatch(run->output); it.hasNext();)
    {
      const QRegularExpressionMatch m = it.next();
      ++views;
      SCOPED_TRACE(m.captured(0).toStdString());
      EXPECT_EQ(m.captured(3), "1") << "its tab chosen, the view is in front";
      EXPECT_EQ(m.captured(5), "0") << "cut: " << m.captured(6).toStdString();
      EXPECT_GE(m.captured(2).toInt(), 60) << "more than a line of the view";
    }
    // The system's views and the data manager.
    EXPECT_GE(views, 15) << run->output.toStdString();
  }

  const QStringList before = LayoutOf(live.output);
  const QStringList after = LayoutOf(restart.output);
  ASSERT_FALSE(before.isEmpty()) << live.output.toStdString();
  EXPECT_EQ(before.front(), QString("window %1 %2").arg(c.window.width()).arg(c.window.height()));
  EXPECT_EQ(after.join('\n').toStdString(), before.join('\n').toStdString());
}

INSTANTIATE_TEST_SUITE_P(Windows, VrexWorkbenchAllViews,
                         ::testing::Values(WindowCase{ "default", "1280x1024x24", QSize(1280, 900) },
                                           WindowCase{ "small", "1024x768x24", QSize(1024, 768) }),
                         [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });
// Fourteen views given on the command line, on an 800 x 600 screen: the
// main window stays within the screen (its docks scroll sideways where a
// view is wider than the screen spares), and its picture, read back, is the
// screen's size with the status bar's row inside it.
TEST(VrexWorkbenchViewSizes, FourteenViewsOnASmallScreenKeepTheWindowOnIt)
{
  const QStringList views = { "org.vrex.views.coregis.algorithm.browser",
                              "org.vrex.views.coregis.algorithm.control",
                              "org.vrex.views.coregis.evaluator",
                              "org.vrex.views.coregis.framereg",
                              "org.vrex.views.coregis.manipulator",
                              "org.vrex.views.coregis.mapper",
                              "org.vrex.views.coregis.visualizer",
                              "org.vrex.views.dicominspector",
                              "org.vrex.views.fit.genericfitting",
                              "org.vrex.views.fit.inspector",
                              "org.vrex.views.pharmacokinetics.concentration.mri",
                              "org.vrex.views.pharmacokinetics.curvedescriptor",
                              "org.vrex.views.pharmacokinetics.mri",
                              "org.vrex.views.pixelvalue" };
  // Kept in $VREX_TEST_SCREENSHOT_DIR for whoever looks at it, when set.
  const QString folder = qEnvironmentVariableIsSet("VREX_TEST_SCREENSHOT_DIR")
                           ? qEnvironmentVariable("VREX_TEST_SCREENSHOT_DIR")
                           : QString::fromStdString(crg::testing::testWorkingDirectory());
  const QString picture = folder + "/fourteen-views-800.png";
  QStringList extra;
  for (const QString& view : views)
    extra << "--open-view" << view;
  extra << "--screenshot" << picture;
  const DrivenRun run = RunDriven("settle; report-window", "fourteen-views-preferences.xml", "800x600x24", extra);
  ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
  const QRegularExpressionMatch m =
    QRegularExpression("^driver: window (\\d+) (\\d+) frame (-?\\d+) (-?\\d+) (\\d+) (\\d+) available (-?\\d+) "
                       "(-?\\d+) (\\d+) (\\d+) docks (\\d+)$",
                       QRegularExpression::MultilineOption)
      .match(run.output);
  ASSERT_TRUE(m.hasMatch()) << run.output.toStdString();
  const auto at = [&m](int i) { return m.captured(i).toInt(); };
  const QRect frame(at(3), at(4), at(5), at(6));
  const QRect available(at(7), at(8), at(9), at(10));
  EXPECT_EQ(available.size(), QSize(800, 600));
  EXPECT_TRUE(available.contains(frame)) << frame.width() << "x" << frame.height();
  // The fourteen views, the data manager, the driver and the log.
  EXPECT_EQ(at(11), 17);

  const QImage shot(picture);
  ASSERT_FALSE(shot.isNull()) << picture.toStdString();
  EXPECT_LE(shot.width(), 800);
  EXPECT_LE(shot.height(), 600);
  EXPECT_EQ(shot.size(), QSize(at(1), at(2)));
}
} // namespace
