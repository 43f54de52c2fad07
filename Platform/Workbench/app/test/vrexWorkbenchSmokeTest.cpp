#include "crgTestSupport.h"
#include "vrexWorkbenchRunSupport.h"
#include "vrexPythonTestSupport.h"
#include "vrexStoredPreference.h"
#include "vrexWidgetDumpTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>

#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkOrientImageFilter.h>
#include <itkImageRegionConstIteratorWithIndex.h>
#include <itkPNGImageIO.h>
#include <itkRGBPixel.h>

#include <map>
#include <set>
#include <vector>

namespace
{
using RGBImage = itk::Image<itk::RGBPixel<unsigned char>, 2>;

using ProgramRun = vrex::hosttest::ProgramRun;

// The grey levels (pixels of equal red, green and blue) within rect of the
// image: a display window without an image has two (the black background
// and the white frame), one that draws the head well over a hundred.
std::size_t greyLevels(const RGBImage* image, const QRect& rect)
{
  RGBImage::RegionType region;
  region.SetIndex({ rect.x(), rect.y() });
  region.SetSize({ static_cast<itk::SizeValueType>(rect.width()), static_cast<itk::SizeValueType>(rect.height()) });
  region.Crop(image->GetLargestPossibleRegion());
  std::set<int> greys;
  for (itk::ImageRegionConstIteratorWithIndex<RGBImage> it(image, region); !it.IsAtEnd(); ++it)
  {
    const auto pixel = it.Get();
    if (pixel[0] == pixel[1] && pixel[1] == pixel[2])
      greys.insert(pixel[0]);
  }
  return greys.size();
}

// The real program, as a user starts it, with the test plug-in folder and
// the preferences (which keep the views open at the end) in preferences;
// started by the launcher's command when one is given.
ProgramRun runWorkbench(const QStringList& arguments, const QString& preferencesName = "smoke-preferences.xml",
                        const QStringList& variables = {}, int waitMs = 180000, const QStringList& launcher = {})
{
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("VREX_PLUGIN_PATH");
  for (const QString& variable : variables)
    environment.insert(variable.section('=', 0, 0), variable.section('=', 1));
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  const QString preferences = QString::fromStdString(crg::testing::testWorkingDirectory()) + "/" + preferencesName;
  const QStringList command = launcher + QStringList({VREX_WORKBENCH_PROGRAM, "--plugin-path", HOST_TEST_PLUGIN_DIR,
                                                     "--preferences", preferences}) +
                              arguments;
  process.start(command.front(), command.mid(1));
  return vrex::hosttest::RunToEnd(process, waitMs);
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
    const std::size_t greys = greyLevels(image, quarter);
    EXPECT_GE(greys, 100u) << greys << " grey levels in the editor quarter at " << quarter.x() << ","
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

// --list-views prints the views of the started plug-ins, one a line as
// "id<TAB>name<TAB>category", sorted by id; --help points to it.
TEST(VrexWorkbenchSmoke, ListViewsNamesTheViewsThatOpenViewTakes)
{
  const ProgramRun run = runWorkbench({"--list-views"});
  ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
  QStringList lines = run.output.split('\n', Qt::SkipEmptyParts);
  lines = lines.filter(QRegularExpression("^[^\t]+\t[^\t]*\t[^\t]+$"));
  for (const char* line : {"org.vrex.test.host.views.color\tColour view\tHost tests",
                           "org.vrex.test.host.views.uncategorized\tUncategorised view\tOther"})
    EXPECT_TRUE(lines.contains(line)) << line << "\n" << run.output.toStdString();
  QStringList sorted = lines;
  sorted.sort();
  EXPECT_EQ(lines, sorted);
  const ProgramRun help = runWorkbench({"--help"});
  EXPECT_TRUE(help.output.contains("--list-views")) << help.output.toStdString();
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
// Files given at start bring the display in front of the welcome page. Where
// the page's web view cannot start (the offscreen platform makes no OpenGL
// context) the page shows its text without it, the log says so, and the run
// goes on to its end: without files the page is in front, with its text.
TEST(VrexWorkbenchSmoke, FilesBringTheDisplayOverTheWelcomePageAlsoWithoutAWebView)
{
  const QString directory = QString::fromStdString(crg::testing::testWorkingDirectory());
  const struct
  {
    const char* name;
    bool offscreen;
    bool withFile;
    const char* front;
  } rows[] = {
    {"display", false, true, "Display"},
    {"offscreen", true, true, "Display"},
    {"offscreen-empty", true, false, "Welcome"},
  };
  for (const auto& row : rows)
  {
    SCOPED_TRACE(row.name);
    const QString png = directory + "/start-" + row.name + ".png";
    const QString json = directory + "/start-" + row.name + ".json";
    // The system's plug-ins alone (the test plug-ins bring a welcome page of their own), with a fresh
    // preferences file: the welcome page greets the start.
    const QString preferences = directory + "/start-" + row.name + "-preferences.xml";
    QFile::remove(preferences);
    QStringList arguments = {"--plugin-path", PRODUCT_PLUGIN_DIR, "--preferences", preferences};
    if (row.withFile)
      arguments << "/usr/share/mricron/templates/ch2.nii.gz";
    arguments << "--dump-widgets" << json << "--screenshot" << png << "--quit-after" << "20000";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("VREX_PLUGIN_PATH");
    if (row.offscreen)
    {
      environment.insert("QT_QPA_PLATFORM", "offscreen");
      environment.remove("DISPLAY");
      environment.remove("WAYLAND_DISPLAY");
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(VREX_WORKBENCH_PROGRAM, arguments);
    const ProgramRun run = vrex::hosttest::RunToEnd(process, 60000);
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    const QJsonArray widgets = vrex::testing::ReadWidgetDump(json);
    EXPECT_EQ(vrex::testing::FindDumpedWidget(widgets, "orvaneEditorArea").value("currentText").toString(), row.front);
    const bool plainPage = run.output.contains("The welcome page is shown as plain text: its web view needs an "
                                               "OpenGL context, which this display (offscreen) does not offer.");
    EXPECT_EQ(plainPage, row.offscreen) << run.output.toStdString();
    if (!row.withFile)
      EXPECT_TRUE(vrex::testing::FindDumpedWidget(widgets, "welcomePageText")
                    .value("text")
                    .toString()
                    .startsWith("Welcome to the VREX Workbench"))
        << run.output.toStdString();
    if (row.offscreen)
      continue;
    // On the display the head is drawn in the editor area: well over a hundred grey levels.
    const QRegularExpressionMatch area =
      QRegularExpression("screenshot written to .* \\(editor area (\\d+) (\\d+) (\\d+) (\\d+)\\)").match(run.output);
    ASSERT_TRUE(area.hasMatch()) << run.output.toStdString();
    const RGBImage::Pointer image = readPng(png);
    EXPECT_GE(greyLevels(image, QRect(area.captured(1).toInt(), area.captured(2).toInt(), area.captured(3).toInt(),
                                      area.captured(4).toInt())),
              100u);
  }
}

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
// The display windows' rectangles in a widget dump, read by Python's json
// module: "NAME X Y W H" for the standard display's windows.
const char* const DisplayWindowsScript = R"(
import json, sys
for w in json.load(open(sys.argv[1], encoding='utf-8'))['widgets']:
    if w['objectName'] in ('stdmulti.axial', 'stdmulti.sagittal', 'stdmulti.coronal'):
        print(w['objectName'], *w['geometry'])
)";

using MarkerVolume = itk::Image<unsigned char, 3>;

// Grey 60 with three white bars, stored in LPS voxel order: along z at the
// patient's left and anterior, along y at left and superior, along x at
// anterior and superior, so that the centre slice of each view direction
// shows one of them.
MarkerVolume::Pointer makeMarker()
{
  auto image = MarkerVolume::New();
  image->SetRegions(MarkerVolume::SizeType{{21, 25, 17}});
  const double spacing[3] = {2.0, 2.0, 2.0};
  const double origin[3] = {-20.0, -24.0, -16.0};
  image->SetSpacing(spacing);
  image->SetOrigin(origin);
  image->Allocate();
  for (itk::ImageRegionIteratorWithIndex<MarkerVolume> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    const auto& i = it.GetIndex();
    const bool left = i[0] >= 15 && i[0] <= 18, anterior = i[1] >= 2 && i[1] <= 5, superior = i[2] >= 12 && i[2] <= 15;
    it.Set((left && anterior) || (left && superior) || (anterior && superior) ? 255 : 60);
  }
  return image;
}

// A copy of one world content stored in RAS voxel order (as FSL and SPM
// write NIfTI files) and one stored in LPS order is drawn alike by the real
// program, radiologically: in the axial window the patient's left on the
// right and anterior at the top, superior at the top of the coronal and
// sagittal windows, anterior on the left of the sagittal window.
TEST(VrexWorkbenchSmoke, RasAndLpsStoredCopiesAreDrawnAlikeAndRadiologically)
{
  const QString directory = QString::fromStdString(crg::testing::testWorkingDirectory());
  const MarkerVolume::Pointer lps = makeMarker();
  auto orient = itk::OrientImageFilter<MarkerVolume, MarkerVolume>::New();
  orient->SetInput(lps);
  orient->UseImageDirectionOn();
  orient->SetDesiredCoordinateOrientation(itk::SpatialOrientation::ITK_COORDINATE_ORIENTATION_LPI);
  orient->Update();
  ASSERT_NEAR(orient->GetOutput()->GetDirection()[0][0], -1.0, 1e-12);
  const std::pair<QString, const MarkerVolume*> copies[] = {{"marker-lps", lps.GetPointer()},
                                                            {"marker-ras", orient->GetOutput()}};

  struct View
  {
    QString name;
    bool markerRight;
  };
  const View views[] = {{"stdmulti.axial", true}, {"stdmulti.sagittal", false}, {"stdmulti.coronal", true}};
  std::map<QString, std::vector<unsigned char>> first;
  for (const auto& copy : copies)
  {
    SCOPED_TRACE(copy.first.toStdString());
    const QString file = directory + "/" + copy.first + ".nii.gz";
    auto writer = itk::ImageFileWriter<MarkerVolume>::New();
    writer->SetInput(copy.second);
    writer->SetFileName(file.toStdString());
    ASSERT_NO_THROW(writer->Update());
    const QString png = directory + "/" + copy.first + ".png";
    const QString json = directory + "/" + copy.first + ".json";
    const ProgramRun run =
      runWorkbench({"--no-intro", file, "--dump-widgets", json, "--screenshot", png, "--quit-after", "20000"},
                   "marker-preferences.xml");
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    const vrex::testing::ProgramRun python = vrex::testing::RunPython(DisplayWindowsScript, {json.toStdString()});
    ASSERT_EQ(python.exitCode, 0) << python.err;
    std::map<QString, QRect> windows;
    for (const QString& line : QString::fromStdString(python.out).split('\n', Qt::SkipEmptyParts))
    {
      const QStringList f = line.split(' ');
      ASSERT_EQ(f.size(), 5) << line.toStdString();
      windows[f[0]] = QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt());
    }
    const RGBImage::Pointer image = readPng(png);
    for (const View& view : views)
    {
      SCOPED_TRACE(view.name.toStdString());
      ASSERT_EQ(windows.count(view.name), 1u) << python.out;
      const QRect rect = windows[view.name];
      ASSERT_GE(rect.width(), 100);
      ASSERT_GE(rect.height(), 100);
      RGBImage::RegionType region;
      region.SetIndex({rect.x(), rect.y()});
      region.SetSize({static_cast<itk::SizeValueType>(rect.width()), static_cast<itk::SizeValueType>(rect.height())});
      ASSERT_TRUE(image->GetLargestPossibleRegion().IsInside(region));
      std::vector<unsigned char> pixels;
      double sx = 0, sy = 0;
      std::size_t white = 0;
      for (itk::ImageRegionConstIteratorWithIndex<RGBImage> it(image, region); !it.IsAtEnd(); ++it)
      {
        const auto p = it.Get();
        pixels.insert(pixels.end(), {p[0], p[1], p[2]});
        if (p[0] > 200 && p[1] > 200 && p[2] > 200)
        {
          sx += it.GetIndex()[0] - rect.x();
          sy += it.GetIndex()[1] - rect.y();
          ++white;
        }
      }
      ASSERT_GE(white, 50u);
      const double cx = sx / white / rect.width() - 0.5, cy = sy / white / rect.height() - 0.5;
      EXPECT_EQ(cx > 0.1, view.markerRight) << cx;
      EXPECT_EQ(cx < -0.1, !view.markerRight) << cx;
      EXPECT_LT(cy, -0.1) << "anterior or superior at the top";
      auto& kept = first[view.name];
      if (kept.empty())
        kept = pixels;
      else
        EXPECT_TRUE(kept == pixels) << "the two copies are drawn differently";
    }
  }
}

const QString DriverView = "org.vrex.test.driver.views.driver";
const QString PlainView = "org.vrex.test.host.views.plain";
const QString LogDock = "org.vrex.workbench.log.dock";
const QString DefaultPerspective = "org.vrex.vrexworkbench.perspectives.default";
const QString EditorPerspective = "org.vrex.vrexworkbench.perspectives.editor";

// The pictures of the driven runs go where the virtual display's set-up
// keeps screenshots, else into the test's folder.
QString pictureFile(const QString& name)
{
  const QString folder = qEnvironmentVariableIsSet("VREX_TEST_SCREENSHOT_DIR")
                           ? qEnvironmentVariable("VREX_TEST_SCREENSHOT_DIR")
                           : QString::fromStdString(crg::testing::testWorkingDirectory());
  QDir().mkpath(folder);
  return folder + "/" + name + ".png";
}

// The preferences file an earlier run left: one value of the test plug-in's page.
void writeEarlierPreferences(const QString& file)
{
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
  out.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<preferences version=\"1\">\n"
            "  <node name=\"org.vrex.test.host\">\n    <entry key=\"editorValue\" value=\"before\"/>\n  </node>\n"
            "</preferences>\n");
}

// A run driven by the driver plug-in's steps, with the host's test plug-in,
// the driver view and the plain view open.
ProgramRun runDriven(const QString& steps, const QString& preferencesName, const QStringList& more = {},
                     int waitMs = 90000)
{
  return runWorkbench(QStringList({"--plugin-path", DRIVER_PLUGIN_DIR, "--no-intro", "--open-view", DriverView,
                                   "--open-view", PlainView}) +
                        more,
                      preferencesName, {"VREX_TEST_DRIVER_STEPS=" + steps}, waitMs);
}

struct QuitLayout
{
  const char* name;
  const char* steps;
  QString perspective;
};

void PrintTo(const QuitLayout& layout, std::ostream* out)
{
  *out << layout.name;
}

class VrexWorkbenchQuit : public ::testing::TestWithParam<QuitLayout>
{
};

// File > Quit (or the main window's close button) ends the program with 0
// in every window layout, floating windows too, and the preferences file
// is written again: the open views and the perspective of this run, beside
// what an earlier run stored.
TEST_P(VrexWorkbenchQuit, EndsTheProgramWithZeroAndWritesThePreferences)
{
  const QuitLayout& layout = GetParam();
  const QString name = QString("quit-%1-preferences.xml").arg(layout.name);
  const QString file = QString::fromStdString(crg::testing::testWorkingDirectory()) + "/" + name;
  writeEarlierPreferences(file);
  // A program that does not end is killed after the wait: exit code -1.
  const ProgramRun run = runDriven(layout.steps, name, {}, 60000);
  EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
  EXPECT_FALSE(run.output.contains(": failed:")) << run.output.toStdString();
  EXPECT_TRUE(QRegularExpression("driver: (trigger quit|close-window): ok").match(run.output).hasMatch())
    << run.output.toStdString();
  EXPECT_EQ(vrex::hosttest::StoredPreference(file, "org.vrex.test.host", "editorValue"), "before");
  EXPECT_EQ(vrex::hosttest::StoredWorkbenchState(file, "openViews").toStdString(),
            (DriverView + "\n" + PlainView).toStdString());
  EXPECT_EQ(vrex::hosttest::StoredWorkbenchState(file, "activePerspective").toStdString(),
            layout.perspective.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
  Layouts, VrexWorkbenchQuit,
  ::testing::Values(QuitLayout{"docked", "trigger quit", DefaultPerspective},
                    QuitLayout{"floatingView", "float org.vrex.test.host.views.plain; trigger quit", DefaultPerspective},
                    QuitLayout{"floatingLog", "float org.vrex.workbench.log.dock; trigger quit", DefaultPerspective},
                    QuitLayout{"floatingViewInTheEditorPerspective",
                               "float org.vrex.test.host.views.plain; trigger org.vrex.vrexworkbench.perspectives.editor;"
                               " trigger quit",
                               EditorPerspective},
                    QuitLayout{"closeButtonWithAFloatingView", "float org.vrex.test.host.views.plain; close-window",
                               DefaultPerspective}),
  [](const ::testing::TestParamInfo<QuitLayout>& info) { return std::string(info.param.name); });

// Whether a screenshot run shows the log: its dock in the widget dump, its
// rows (the start-up's records) drawn in the picture.
void expectLogShown(const QString& png, const QString& json, const std::string& what)
{
  const QJsonArray widgets = vrex::testing::ReadWidgetDump(json);
  ASSERT_FALSE(widgets.isEmpty()) << what;
  EXPECT_FALSE(vrex::testing::FindDumpedWidget(widgets, LogDock).isEmpty()) << what << ": the log dock is not shown";
  const QJsonObject log = vrex::testing::FindDumpedWidget(widgets, "org.vrex.workbench.log");
  ASSERT_FALSE(log.isEmpty()) << what;
  EXPECT_GE(log.value("rows").toArray().size(), 1) << what;
  const QRect rect = vrex::testing::DumpedGeometry(log);
  EXPECT_GE(rect.height(), 40) << what;
  // Text on the list's background: far more than the background's colour.
  EXPECT_GE(vrex::testing::CountColours(QImage(png), rect), 4) << what;
}

// A run without --screenshot prints the system's log records (the job
// view's) on standard output, in their console format, and none of the
// platform's messages, which only the log dock shows then.
TEST(VrexWorkbenchSmoke, AnInteractiveRunPrintsTheSystemsRecordsOnly)
{
  const ProgramRun run =
    runWorkbench({"--plugin-path", DRIVER_PLUGIN_DIR, "--no-intro", "--open-view", DriverView, "--open-view",
                  "org.vrex.test.host.views.job"},
                 "interactive-preferences.xml", {"VREX_TEST_DRIVER_STEPS=trigger quit"}, 60000);
  ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
  EXPECT_TRUE(QRegularExpression("^\\[\\d+\\.\\d{3}\\] the job view opened$", QRegularExpression::MultilineOption)
                .match(run.output)
                .hasMatch())
    << run.output.toStdString();
  EXPECT_FALSE(run.output.contains("plug-ins started")) << run.output.toStdString();
}

// The log dock, closed, comes back from Window > Show View > Log, from
// Window > Reset perspective, and at the next start.
TEST(VrexWorkbenchSmoke, TheClosedLogComesBackFromTheWindowMenuAResetAndARestart)
{
  const QString directory = QString::fromStdString(crg::testing::testWorkingDirectory());
  const struct
  {
    const char* name;
    const char* steps;
  } menus[] = {{"log-show-view", "close org.vrex.workbench.log.dock; trigger showLog"},
               {"log-reset-perspective", "close org.vrex.workbench.log.dock; trigger resetPerspective"}};
  for (const auto& menu : menus)
  {
    const QString png = pictureFile(menu.name);
    const QString json = directory + "/" + menu.name + ".json";
    const ProgramRun run = runDriven(menu.steps, QString(menu.name) + "-preferences.xml",
                                     {"--dump-widgets", json, "--screenshot", png, "--quit-after", "60000"});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(": failed:")) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("driver: done")) << run.output.toStdString();
    expectLogShown(png, json, menu.name);
  }

  // Closed, then Quit: the next start shows it again.
  const QString preferences = "log-restart-preferences.xml";
  const ProgramRun closing = runDriven("close org.vrex.workbench.log.dock; trigger quit", preferences);
  ASSERT_EQ(closing.exitCode, 0) << closing.output.toStdString();
  EXPECT_FALSE(closing.output.contains(": failed:")) << closing.output.toStdString();
  const QString png = pictureFile("log-restart");
  const QString json = directory + "/log-restart.json";
  const ProgramRun restart = runWorkbench({"--no-intro", "--dump-widgets", json, "--screenshot", png, "--quit-after", "60000"},
                                          preferences);
  ASSERT_EQ(restart.exitCode, 0) << restart.output.toStdString();
  expectLogShown(png, json, "after a restart");
}

// "driver: window W H frame X Y W H available X Y W H docks N" of the run's
// output, in order.
struct WindowReport
{
  QSize size;
  QRect frame;
  QRect available;
  int docks = 0;
};

QList<WindowReport> windowReports(const QString& output)
{
  QList<WindowReport> reports;
  const QRegularExpression line("^driver: window (\\d+) (\\d+) frame (-?\\d+) (-?\\d+) (\\d+) (\\d+) available "
                                "(-?\\d+) (-?\\d+) (\\d+) (\\d+) docks (\\d+)$",
                                QRegularExpression::MultilineOption);
  for (auto it = line.globalMatch(output); it.hasNext();)
  {
    const QRegularExpressionMatch m = it.next();
    const auto at = [&m](int i) { return m.captured(i).toInt(); };
    reports.append({QSize(at(1), at(2)), QRect(at(3), at(4), at(5), at(6)), QRect(at(7), at(8), at(9), at(10)), at(11)});
  }
  return reports;
}

// Every view of Window > Show View (the system's plug-ins of the build) in
// the real program on a 1600 x 1200 screen: the main window stays within
// the screen's available geometry, its docks scrolling or tabbed, with
// every view's dock there; Reset perspective brings back the window's
// default size, and nothing is left outside the picture.
TEST(VrexWorkbenchSmoke, EveryViewOpensWithoutTheWindowOutgrowingTheScreen)
{
  const QString directory = QString::fromStdString(crg::testing::testWorkingDirectory());
  const QString png = pictureFile("every-view-reset");
  const QString json = directory + "/every-view-reset.json";
  const ProgramRun run = runWorkbench(
    {"--plugin-path", PRODUCT_PLUGIN_DIR, "--plugin-path", DRIVER_PLUGIN_DIR, "--no-intro", "--open-view", DriverView,
     "--dump-widgets", json, "--screenshot", png, "--quit-after", "100000"},
    "every-view-preferences.xml",
    {"VREX_XVFB_SCREEN=1600x1200x24",
     "VREX_TEST_DRIVER_STEPS=show-every-view; settle; report-window; trigger resetPerspective; settle;"
     " report-window"},
    150000, {VREX_XVFB_RUN_SCRIPT, QFileInfo(png).absolutePath()});
  ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
  EXPECT_FALSE(run.output.contains(": failed:")) << run.output.toStdString();
  EXPECT_TRUE(run.output.contains("driver: done")) << run.output.toStdString();
  const QRegularExpressionMatch shown = QRegularExpression("driver: views shown (\\d+)").match(run.output);
  ASSERT_TRUE(shown.hasMatch()) << run.output.toStdString();
  const int views = shown.captured(1).toInt();
  EXPECT_GE(views, 15) << "the system's views";

  const QList<WindowReport> reports = windowReports(run.output);
  ASSERT_EQ(reports.size(), 2) << run.output.toStdString();
  // Every view's dock (the data manager's among them), the driver's and
  // the log; after the reset the default perspective's data manager and the
  // log.
  const struct
  {
    const char* when;
    const WindowReport& report;
    int docks;
  } moments[] = {{"with every view", reports[0], views + 2}, {"after Reset perspective", reports[1], 2}};
  for (const auto& moment : moments)
  {
    SCOPED_TRACE(moment.when);
    EXPECT_EQ(moment.report.available.size(), QSize(1600, 1200));
    EXPECT_TRUE(moment.report.available.contains(moment.report.frame))
      << moment.report.frame.x() << " " << moment.report.frame.y() << " " << moment.report.frame.width() << " "
      << moment.report.frame.height();
    EXPECT_EQ(moment.report.docks, moment.docks);
  }
  EXPECT_EQ(reports[1].size.width(), 1280);
  EXPECT_EQ(reports[1].size.height(), 900) << "the default size";

  // The picture is the window at its default size, and every widget of the
  // dump is inside it (the status bar and the docks included).
  const QStringList facts = readDump(json, "no record");
  EXPECT_EQ(factsOf(facts, "size").join('\n').toStdString(), "1280 900");
  EXPECT_EQ(factsOf(facts, "outside").join('\n').toStdString(), "");
}
} // namespace
