#include "crgTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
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

  // The editor area, as the program logged it (the display editor's page):
  // the head drawn in grey in each window of the 2x2 display. A window
  // without it has two grey levels (the black background and the white
  // frame); with it each has well over a hundred.
  const QRegularExpressionMatch area =
    QRegularExpression("screenshot written to .* \\(editor area (\\d+) (\\d+) (\\d+) (\\d+)\\)").match(run.output);
  ASSERT_TRUE(area.hasMatch()) << run.output.toStdString();
  const QRect editors(area.captured(1).toInt(), area.captured(2).toInt(), area.captured(3).toInt(),
                      area.captured(4).toInt());
  const auto size = image->GetLargestPossibleRegion().GetSize();
  ASSERT_TRUE(QRect(0, 0, static_cast<int>(size[0]), static_cast<int>(size[1])).contains(editors))
    << editors.x() << " " << editors.y() << " " << editors.width() << " " << editors.height();
  ASSERT_GE(editors.width(), 200);
  ASSERT_GE(editors.height(), 200);
  for (const QRect& quarter : {QRect(editors.topLeft(), editors.size() / 2),
                               QRect(editors.center().x(), editors.y(), editors.width() / 2, editors.height() / 2),
                               QRect(editors.x(), editors.center().y(), editors.width() / 2, editors.height() / 2),
                               QRect(editors.center(), editors.size() / 2)})
  {
    RGBImage::RegionType region;
    region.SetIndex({quarter.x(), quarter.y()});
    region.SetSize({static_cast<itk::SizeValueType>(quarter.width()), static_cast<itk::SizeValueType>(quarter.height())});
    region.Crop(image->GetLargestPossibleRegion());
    std::set<int> greys;
    for (itk::ImageRegionConstIteratorWithIndex<RGBImage> it(image, region); !it.IsAtEnd(); ++it)
    {
      const auto pixel = it.Get();
      if (pixel[0] == pixel[1] && pixel[1] == pixel[2])
        greys.insert(pixel[0]);
    }
    EXPECT_GE(greys.size(), 100u) << greys.size() << " grey levels in the editor quarter at " << quarter.x() << ","
                                  << quarter.y();
  }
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

// A screenshot run fails when a file of the command line does not load (the
// picture is written all the same) or the picture cannot be written.
TEST(VrexWorkbenchSmoke, AScreenshotRunFailsWhenAFileOrThePictureFails)
{
  const QString directory = QString::fromStdString(crg::testing::testWorkingDirectory());
  // The Colin27 head cut inside its compressed data: ITK's reader would fill
  // the lost slices with zeros.
  const QString truncated = directory + "/truncated.nii.gz";
  {
    QFile head("/usr/share/mricron/templates/ch2.nii.gz");
    QFile cut(truncated);
    ASSERT_TRUE(head.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly));
    cut.write(head.read(400000));
  }
  const struct
  {
    QString file;
    QString png;
    QString named;
  } cases[] = {{"/no/such/image.nrrd", directory + "/failed.png", "/no/such/image.nrrd"},
               {"/usr/share/mricron/templates/ch2.nii.gz", "/no/such/folder/out.png", "/no/such/folder/out.png"},
               {truncated, directory + "/truncated.png", truncated}};
  for (const auto& c : cases)
  {
    const ProgramRun run = runWorkbench({"--no-intro", c.file, "--screenshot", c.png, "--quit-after", "3000"});
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(c.named)) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains("node(s) loaded")) << run.output.toStdString();
  }
}
} // namespace
