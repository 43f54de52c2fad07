// Every view of the system's plug-ins opened from the Window menu in the
// default layout of a 1280 x 900 window, in the real program: its dock is
// in sight and its push buttons are all there without scrolling (docked
// with the height they need, or as a tab of its neighbour's height).
#include "crgTestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

TEST(VrexWorkbenchViewSizes, EveryViewOpensWithItsButtonsInSightInTheDefaultLayout)
{
  const QString directory = QString::fromStdString(crg::testing::testWorkingDirectory());
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("VREX_PLUGIN_PATH");
  environment.insert("VREX_TEST_DRIVER_STEPS", "check-every-view");
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(VREX_WORKBENCH_PROGRAM,
                { "--plugin-path", PRODUCT_PLUGIN_DIR, "--plugin-path", DRIVER_PLUGIN_DIR, "--preferences",
                  directory + "/view-sizes-preferences.xml", "--no-intro", "--open-view",
                  "org.vrex.test.driver.views.driver", "--screenshot", directory + "/view-sizes.png", "--quit-after",
                  "55000" });
  if (!process.waitForFinished(58000))
  {
    process.kill();
    process.waitForFinished();
  }
  const QString output = QString::fromLocal8Bit(process.readAll());
  ASSERT_EQ(process.exitCode(), 0) << output.toStdString();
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
