// The README's walk "Fit a DCE series with a mask and an AIF" in the real
// program: the README's own commands make the example files (in the test's
// folder instead of /tmp/coregis-demo, with the build's programs), the
// driver does what the walk says, and once the maps listed below Ktrans
// are unticked as the README says, the display and the level window show Ktrans
// (0.05 to 0.35 /min along x).
#include "crgTestSupport.h"
#include "vrexWidgetDumpTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

TEST(VrexWorkbenchReadme, TheFitWalkShowsKtransOnceTheMapsBelowItAreUnticked)
{
  const QString directory = QString::fromStdString(crg::testing::testWorkingDirectory()) + "/readme-demo";
  QFile readme(README_FILE);
  ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
  const QRegularExpressionMatch block =
    QRegularExpression("```sh\\n(.*?)```", QRegularExpression::DotMatchesEverythingOption)
      .match(QString::fromUtf8(readme.readAll()));
  ASSERT_TRUE(block.hasMatch()) << "the README has no shell block of the example files";
  const QString script = block.captured(1)
                           .replace("/tmp/coregis-demo", directory)
                           .replace("install/bin/Fuse3Dto4DImageTool", FUSE_PROGRAM);
  QProcess make;
  make.setProcessChannelMode(QProcess::MergedChannels);
  make.start("sh", { "-c", script });
  ASSERT_TRUE(make.waitForFinished(50000));
  ASSERT_EQ(make.exitCode(), 0) << make.readAll().toStdString();

  const QString steps = "choose comboModel Standard Tofts Model; click radioAIFFile; type aifFilePath " + directory +
                        "/aif.csv; click btnModelling; wait-text infoBox Fitting finished.; settle; untick mask;"
                        " untick Chi^2; untick chi_square; untick kep; untick ve; settle";
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("VREX_PLUGIN_PATH");
  environment.insert("VREX_TEST_DRIVER_STEPS", steps);
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  const QString json = directory + "/walk.json";
  process.start(VREX_WORKBENCH_PROGRAM,
                { "--plugin-path", PRODUCT_PLUGIN_DIR, "--plugin-path", DRIVER_PLUGIN_DIR, "--preferences",
                  directory + "/walk-preferences.xml", "--no-intro", "--open-view", "org.vrex.test.driver.views.driver",
                  "--open-view", "org.vrex.views.pharmacokinetics.mri", directory + "/dce.nrrd", "--segmentation",
                  directory + "/mask.nii.gz", "--dump-widgets", json, "--screenshot", directory + "/walk.png",
                  "--quit-after", "50000" });
  if (!process.waitForFinished(55000))
  {
    process.kill();
    process.waitForFinished();
  }
  const QString output = QString::fromLocal8Bit(process.readAll());
  ASSERT_EQ(process.exitCode(), 0) << output.toStdString();
  EXPECT_FALSE(output.contains(": failed:")) << output.toStdString();
  ASSERT_TRUE(output.contains("driver: done")) << output.toStdString();

  const QJsonArray widgets = vrex::testing::ReadWidgetDump(json);
  const auto text = [&widgets](const char* name)
  { return vrex::testing::FindDumpedWidget(widgets, name).value("text").toString(); };
  EXPECT_EQ(text("levelWindowImageName"), "Ktrans");
  // The window of the bulk of the fitted Ktrans values.
  const double level = text("levelEdit").toDouble();
  const double window = text("windowEdit").toDouble();
  EXPECT_NEAR(level - window / 2, 0.05, 0.01);
  EXPECT_NEAR(level + window / 2, 0.35, 0.01);
}
