#include "crgTestSupport.h"
#include "vrexPythonTestSupport.h"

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

// The real program, as a user starts it, with the test plug-in folder and
// the preferences (which keep the views open at the end) in preferences.
ProgramRun runWorkbench(const QStringList& arguments, const QString& preferencesName = "smoke-preferences.xml",
                        const QStringList& variables = {})
{
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("VREX_PLUGIN_PATH");
  for (const QString& variable : variables)
    environment.insert(variable.section('=', 0, 0), variable.section('=', 1));
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  const QString preferences = QString::fromStdString(crg::testing::testWorkingDirectory()) + "/" + preferencesName;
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
  // Sound gzip streams that hold only the header, and the header with half
  // the data: ITK's reader would fill the rest with zeros.
  const QString headerOnly = directory + "/header-only.nii.gz";
  const QString halfData = directory + "/half-data.nii.gz";
  const vrex::testing::ProgramRun python = vrex::testing::RunPython(
    "import gzip, sys\n"
    "data = gzip.open('/usr/share/mricron/templates/ch2.nii.gz').read()\n"
    "open(sys.argv[1], 'wb').write(gzip.compress(data[:352]))\n"
    "open(sys.argv[2], 'wb').write(gzip.compress(data[:352 + (len(data) - 352) // 2]))\n",
    {headerOnly.toStdString(), halfData.toStdString()});
  ASSERT_EQ(python.exitCode, 0) << python.err;
  const struct
  {
    QString file;
    QString png;
    QString named;
  } cases[] = {{"/no/such/image.nrrd", directory + "/failed.png", "/no/such/image.nrrd"},
               {"/usr/share/mricron/templates/ch2.nii.gz", "/no/such/folder/out.png", "/no/such/folder/out.png"},
               {truncated, directory + "/truncated.png", truncated},
               {headerOnly, directory + "/header-only.png", headerOnly},
               {halfData, directory + "/half-data.png", halfData}};
  for (const auto& c : cases)
  {
    const ProgramRun run = runWorkbench({"--no-intro", c.file, "--screenshot", c.png, "--quit-after", "3000"});
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(c.named)) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains("node(s) loaded")) << run.output.toStdString();
  }
}

const char* const CTSeriesFile = "/usr/lib/python3/dist-packages/pydicom/data/test_files/dicomdirtests/98892001/CT5N/2062";
const char* const CTSeriesName = "SmartScore - Gated 0.5 sec";
const QStringList TestViews = {"org.vrex.test.host.views.selection", "org.vrex.test.host.views.web",
                               "org.vrex.test.host.views.job"};

// What Python's json module reads of a widget dump, one fact a line:
// "size W H", "selectedInTree NAME", "selectionLabel TEXT", "jobLabel TEXT",
// "page X Y W H", "logRow TEXT" (rows of the log naming the job view's
// record), "dock OBJECTNAME PART" (every dock), "outside PATH" (a widget not
// inside the picture).
const char* const ReadDumpScript = R"(
import json, sys
dump = json.load(open(sys.argv[1], encoding='utf-8'))
width, height = dump['size']
print('size', width, height)
for w in dump['widgets']:
    x, y, w_, h = w['geometry']
    if x < 0 or y < 0 or w_ < 0 or h < 0 or x + w_ > width or y + h > height:
        print('outside', w['path'])
    name = w['objectName']
    if name == 'org.vrex.views.datamanager.tree':
        for i in w['selectedRows']:
            print('selectedInTree', w['rows'][i]['cells'][0])
    elif name == 'selectionNames':
        print('selectionLabel', w['text'])
    elif name == 'jobState':
        print('jobLabel', w['text'])
    elif name == 'page':
        print('page', x, y, w_, h)
    elif name == 'org.vrex.workbench.log':
        for row in w['rows']:
            if sys.argv[2] in row['cells'][0]:
                print('logRow', row['cells'][0])
    if w['class'] == 'QDockWidget':
        print('dock', name, w['part'])
)";

QStringList readDump(const QString& file, const QString& logText)
{
  const vrex::testing::ProgramRun python =
    vrex::testing::RunPython(ReadDumpScript, {file.toStdString(), logText.toStdString()});
  EXPECT_EQ(python.exitCode, 0) << python.err;
  return QString::fromStdString(python.out).split('\n', Qt::SkipEmptyParts);
}

QStringList factsOf(const QStringList& facts, const QString& key)
{
  QStringList values;
  for (const QString& fact : facts)
  {
    if (fact.startsWith(key + " "))
      values.append(fact.mid(key.size() + 1));
  }
  return values;
}

RGBImage::Pointer readPng(const QString& file)
{
  auto reader = itk::ImageFileReader<RGBImage>::New();
  reader->SetImageIO(itk::PNGImageIO::New());
  reader->SetFileName(file.toStdString());
  reader->Update();
  return reader->GetOutput();
}

// A screenshot run with a DICOM series, a selection and the three test views
// waits for the job and the page, and its widget dump shows them.
TEST(VrexWorkbenchSmoke, TheWidgetDumpShowsTheSelectionTheFinishedJobThePageAndTheLog)
{
  const QString directory = QString::fromStdString(crg::testing::testWorkingDirectory());
  const QString png = directory + "/views.png";
  const QString json = directory + "/views.json";
  QStringList arguments = {"--no-intro", CTSeriesFile, "--select", CTSeriesName};
  for (const QString& view : TestViews)
    arguments += {"--open-view", view};
  arguments += {"--dump-widgets", json, "--screenshot", png, "--quit-after", "60000"};
  const ProgramRun run = runWorkbench(arguments, "views-preferences.xml");
  ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
  EXPECT_FALSE(run.output.contains("still busy")) << run.output.toStdString();

  const QString logText = "the job view opened";
  const QStringList facts = readDump(json, logText);
  const RGBImage::Pointer image = readPng(png);
  const auto size = image->GetLargestPossibleRegion().GetSize();
  EXPECT_EQ(factsOf(facts, "size"), QStringList(QString("%1 %2").arg(size[0]).arg(size[1])));
  EXPECT_EQ(factsOf(facts, "outside"), QStringList());
  EXPECT_EQ(factsOf(facts, "selectedInTree"), QStringList(CTSeriesName));
  EXPECT_EQ(factsOf(facts, "selectionLabel"), QStringList(CTSeriesName));
  // The screenshot waited for the pool job.
  EXPECT_EQ(factsOf(facts, "jobLabel"), QStringList("done"));
  // The job view's record, in the log window with its module and on the console.
  const QStringList logRows = factsOf(facts, "logRow");
  ASSERT_EQ(logRows.size(), 1) << facts.join('\n').toStdString();
  EXPECT_TRUE(logRows.front().endsWith("[org_vrex_test_host] " + logText)) << logRows.front().toStdString();
  EXPECT_TRUE(run.output.contains(logText)) << run.output.toStdString();
  // Each open view's dock under its view id.
  const QStringList docks = factsOf(facts, "dock");
  for (const QString& view : TestViews + QStringList("org.vrex.views.datamanager"))
    EXPECT_TRUE(docks.contains(view + " " + view)) << view.toStdString() << "\n" << docks.join('\n').toStdString();

  // The screenshot waited for the page: its block fills the web view.
  const QStringList page = factsOf(facts, "page");
  ASSERT_EQ(page.size(), 1) << facts.join('\n').toStdString();
  const QStringList rect = page.front().split(' ');
  ASSERT_EQ(rect.size(), 4);
  RGBImage::RegionType region;
  region.SetIndex({rect[0].toLong(), rect[1].toLong()});
  region.SetSize({rect[2].toULong(), rect[3].toULong()});
  ASSERT_GE(region.GetNumberOfPixels(), 100u * 100u);
  std::size_t magenta = 0;
  for (itk::ImageRegionConstIteratorWithIndex<RGBImage> it(image, region); !it.IsAtEnd(); ++it)
  {
    const auto pixel = it.Get();
    magenta += pixel[0] == 255 && pixel[1] == 0 && pixel[2] == 255;
  }
  EXPECT_GE(magenta, region.GetNumberOfPixels() * 9 / 10) << magenta << " of " << region.GetNumberOfPixels();
}

// A name no node has fails a screenshot run and is named; --dump-widgets
// needs --screenshot (a usage error); a wait cut short by --quit-after still
// writes the PNG and names the running job.
TEST(VrexWorkbenchSmoke, AMissingSelectionAUsageErrorAndACutShortWait)
{
  const QString directory = QString::fromStdString(crg::testing::testWorkingDirectory());
  const ProgramRun missing = runWorkbench({"--no-intro", CTSeriesFile, "--select", "no-such-node", "--screenshot",
                                           directory + "/missing.png", "--quit-after", "20000"});
  EXPECT_NE(missing.exitCode, 0) << missing.output.toStdString();
  EXPECT_TRUE(missing.output.contains("no-such-node")) << missing.output.toStdString();

  const ProgramRun usage = runWorkbench({"--dump-widgets", directory + "/alone.json"});
  EXPECT_EQ(usage.exitCode, 2) << usage.output.toStdString();
  EXPECT_TRUE(usage.output.contains("--screenshot")) << usage.output.toStdString();
  EXPECT_FALSE(QFile::exists(directory + "/alone.json"));

  const QString png = directory + "/cut-short.png";
  const ProgramRun cut = runWorkbench(
    {"--no-intro", "--open-view", "org.vrex.test.host.views.job", "--screenshot", png, "--quit-after", "500"},
    "cut-short-preferences.xml", {"VREX_TEST_HOST_JOB_MS=6000"}); // running whatever the start-up takes
  EXPECT_EQ(cut.exitCode, 0) << cut.output.toStdString();
  EXPECT_TRUE(QFile::exists(png));
  EXPECT_TRUE(QRegularExpression("still busy.*job").match(cut.output).hasMatch()) << cut.output.toStdString();
}
} // namespace
