#include "crgTestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageRegionConstIteratorWithIndex.h>
#include <itkPNGImageIO.h>
#include <itkRGBPixel.h>

#include <set>

namespace
{
using RGBImage = itk::Image<itk::RGBPixel<unsigned char>, 2>;

struct ProgramRun
{
  int exitCode = -1;
  QString output;
};

// The real program, as a user starts it, with the test plug-in folder.
ProgramRun runWorkbench(const QStringList& arguments)
{
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("VREX_PLUGIN_PATH");
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  const QString preferences = QString::fromStdString(crg::testing::testWorkingDirectory()) + "/smoke-preferences.xml";
  process.start(VREX_WORKBENCH_PROGRAM,
                QStringList({"--plugin-path", HOST_TEST_PLUGIN_DIR, "--preferences", preferences}) + arguments);
  ProgramRun run;
  if (!process.waitForFinished(180000))
  {
    process.kill();
    process.waitForFinished();
  }
  run.output = QString::fromLocal8Bit(process.readAll());
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  return run;
}

TEST(VrexWorkbenchSmoke, ScreenshotShowsTheOpenedViewAndTheLoadedHead)
{
  const QString png = QString::fromStdString(crg::testing::testWorkingDirectory()) + "/workbench.png";
  const ProgramRun run = runWorkbench({"--no-intro", "/usr/share/mricron/templates/ch2.nii.gz", "--open-view",
                                "org.vrex.test.host.views.color", "--screenshot", png, "--quit-after", "20000"});
  ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();

  auto io = itk::PNGImageIO::New();
  auto reader = itk::ImageFileReader<RGBImage>::New();
  reader->SetImageIO(io);
  reader->SetFileName(png.toStdString());
  ASSERT_NO_THROW(reader->Update());
  const RGBImage* image = reader->GetOutput();

  // The colour view: a patch of its colour (the view is at least 120 x 120).
  std::size_t colourPixels = 0;
  for (itk::ImageRegionConstIteratorWithIndex<RGBImage> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd();
       ++it)
  {
    const auto pixel = it.Get();
    colourPixels += pixel[0] == 255 && pixel[1] == 0 && pixel[2] == 255;
  }
  EXPECT_GE(colourPixels, 100u * 100u);
  EXPECT_TRUE(run.output.contains("loaded the node ch2")) << run.output.toStdString();
}

TEST(VrexWorkbenchSmoke, ListPluginsNamesTheTestPluginAndTheBuiltIns)
{
  const ProgramRun run = runWorkbench({"--list-plugins"});
  ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
  EXPECT_TRUE(QRegularExpression("^org\\.vrex\\.test\\.host\\t1\\.0\\tACTIVE\\t.*liborg_vrex_test_host\\.so$",
                                 QRegularExpression::MultilineOption)
                .match(run.output)
                .hasMatch())
    << run.output.toStdString();
  for (const char* builtIn : {"org.vrex.gui.qt.common", "org.vrex.gui.qt.datamanager", "org.vrex.gui.common",
                              "org.vrex.gui.qt.extapplication"})
    EXPECT_TRUE(run.output.contains(QString(builtIn) + "\t-\tACTIVE\tbuilt-in")) << builtIn;
}

TEST(VrexWorkbenchSmoke, AFileThatFailsToLoadMakesTheScreenshotRunFail)
{
  const QString png = QString::fromStdString(crg::testing::testWorkingDirectory()) + "/failed.png";
  const ProgramRun run = runWorkbench({"--no-intro", "/no/such/image.nrrd", "--screenshot", png, "--quit-after", "3000"});
  EXPECT_NE(run.exitCode, 0) << run.output.toStdString();
  EXPECT_TRUE(run.output.contains("/no/such/image.nrrd")) << run.output.toStdString();
}
} // namespace
