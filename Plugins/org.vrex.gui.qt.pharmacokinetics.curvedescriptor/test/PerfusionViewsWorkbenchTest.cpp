// The concentration converter and the curve description view in the real
// workbench program on a virtual display: a 3D+t series fused from three
// copies of the Colin27 head with the fusion program, both views opened from
// the command line, the widget dump read with Python's json module and the
// screenshot read back with ITK's PNG reader.
#include "crgTestSupport.h"
#include "vrexPythonTestSupport.h"
#include "vrexViewTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>

#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageRegionConstIterator.h>
#include <itkPNGImageIO.h>
#include <itkRGBPixel.h>

#include <filesystem>
#include <set>

namespace
{
using RGBImage = itk::Image<itk::RGBPixel<unsigned char>, 2>;

// The place where the mricron-data package installs the head; without it the test is skipped, not
// failed.
const char* const HeadPath = "/usr/share/mricron/templates/ch2.nii.gz";
const QStringList ViewIds = { "org.vrex.views.pharmacokinetics.concentration.mri",
                              "org.vrex.views.pharmacokinetics.curvedescriptor" };

// The exit code stays -1 for a run that crashed or was killed after the time limit, so comparing
// with 0 covers these cases too.
struct WorkbenchRun
{
  int exitCode = -1;
  QString output;
};

// Runs the workbench to its end and collects what it prints. The preferences file lies in the
// test's own working directory, which keeps the settings of the user running the test out of it.
WorkbenchRun RunWorkbench(const QStringList& arguments)
{
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // A plug-in path set in the caller's shell would otherwise be inherited by the workbench and
  // could change which plug-ins it finds.
  environment.remove("VREX_PLUGIN_PATH");
  process.setProcessEnvironment(environment);
  // Standard output and standard error arrive in one text, so a failed assertion can print both.
  process.setProcessChannelMode(QProcess::MergedChannels);
  const QString preferences = QString::fromStdString(crg::testing::testWorkingDirectory()) + "/preferences.xml";
  process.start(VREX_WORKBENCH_PROGRAM, QStringList({ "--preferences", preferences }) + arguments);
  WorkbenchRun run;
  // The limit is three minutes, in milliseconds. After kill() a second wait is needed, so that the
  // process has really ended before its output and exit status are read.
  if (!process.waitForFinished(180000))
  {
    process.kill();
    process.waitForFinished();
  }
  run.output = QString::fromLocal8Bit(process.readAll());
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  return run;
}

// One fact a line: "size W H", "dock VIEWID X Y W H" (the dock of each
// view), "widget NAME ENABLED TEXT" (buttons), "rows NAME CELL|CELL..."
// (lists) and "outside PATH" for a widget not inside the picture.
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
    if w['class'] == 'QDockWidget' and w['part'] == name:
        print('dock', name, x, y, w_, h)
    if name in ('btnConvertToConcentration', 'radioButton_T1', 'btnCalculateParameters'):
        print('widget', name, w['enabled'], w.get('text', ''))
    if name == 'parameterlist':
        print('rows', name, '|'.join(r['cells'][0] for r in w['rows']))
)";

// Picks the facts of one kind and cuts off the kind and the space after it: for "size", the line
// "size 800 600" gives "800 600". Matching the space too keeps a kind from matching a longer word
// that starts with it.
QStringList FactsOf(const QStringList& facts, const QString& kind)
{
  QStringList found;
  for (const QString& fact : facts)
    if (fact.startsWith(kind + ' '))
      found << fact.mid(kind.size() + 1);
  return found;
}
} // namespace

TEST(PerfusionViewsWorkbench, BothViewsOpenOnAFusedHeadSeries)
{
  if (!std::filesystem::exists(HeadPath))
    GTEST_SKIP() << "mricron-data is not installed";
  const std::string directory = crg::testing::testWorkingDirectory();

  // The series: three copies of the head, n + 1 time bounds for n images.
  std::vector<std::string> fuse = { "-i" };
  for (int copy = 0; copy < 3; ++copy)
  {
    const std::string path = directory + "/head" + std::to_string(copy) + ".nii.gz";
    // Overwriting lets the test run again in a directory that still holds the copies; without the
    // option an existing file makes copy_file throw.
    std::filesystem::copy_file(HeadPath, path, std::filesystem::copy_options::overwrite_existing);
    fuse.push_back(path);
  }
  const std::string series = directory + "/series.nrrd";
  for (const char* argument : { "-t", "0", "1000", "2000", "3000", "-o" })
    fuse.push_back(argument);
  // The output path has to come last, directly behind "-o". The complete call is -i head0 head1
  // head2 -t 0 1000 2000 3000 -o series.nrrd, with four time bounds for three images.
  fuse.push_back(series);
  const vrex::testing::ProgramRun fused = vrex::testing::RunProgram(FUSE_PROGRAM, fuse);
  ASSERT_EQ(fused.exitCode, 0) << fused.out << fused.err;

  const WorkbenchRun list = RunWorkbench({ "--list-plugins" });
  ASSERT_EQ(list.exitCode, 0) << list.output.toStdString();
  // Each plug-in needs a line that starts with its name, followed by 1.0 and ACTIVE, separated by
  // tabs. The multiline option lets ^ match at each line start, and escaping keeps the dots of the
  // name literal.
  for (const char* plugin :
       { "org.vrex.gui.qt.pharmacokinetics.concentration.mri", "org.vrex.gui.qt.pharmacokinetics.curvedescriptor" })
    EXPECT_TRUE(QRegularExpression(QString("^%1\\t1\\.0\\tACTIVE\\t").arg(QRegularExpression::escape(plugin)),
                                   QRegularExpression::MultilineOption)
                  .match(list.output)
                  .hasMatch())
      << plugin << "\n"
      << list.output.toStdString();

  const QString png = QString::fromStdString(directory + "/views.png");
  const QString json = QString::fromStdString(directory + "/views.json");
  QStringList arguments = { "--no-intro", QString::fromStdString(series) };
  for (const QString& view : ViewIds)
    arguments += { "--open-view", view };
  // The run ends by itself through --quit-after, which has to leave time for loading the series
  // and opening both views and still stay below the limit in RunWorkbench().
  arguments += { "--dump-widgets", json, "--screenshot", png, "--quit-after", "20000" };
  const WorkbenchRun run = RunWorkbench(arguments);
  ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
  // Saved before the checks on the dump and the picture, so the screenshot is at hand when one of
  // them fails.
  vrex::testing::SaveScreenshot(QImage(png), "PerfusionViewsWorkbench");

  const vrex::testing::ProgramRun python = vrex::testing::RunPython(ReadDumpScript, { json.toStdString() });
  ASSERT_EQ(python.exitCode, 0) << python.err;
  // Empty parts are dropped because the output ends with a newline, which would otherwise add an
  // empty fact.
  const QStringList facts = QString::fromStdString(python.out).split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(FactsOf(facts, "outside"), QStringList());
  const QStringList widgets = FactsOf(facts, "widget");
  // "True" and "False" are Python's spelling of the JSON booleans, as print writes them.
  EXPECT_TRUE(widgets.contains("btnConvertToConcentration False Convert To Concentration")) << widgets.join('\n').toStdString();
  EXPECT_TRUE(widgets.contains("radioButton_T1 True T1 weighted MRI")) << widgets.join('\n').toStdString();
  // Either state passes; what is required is that the button exists with this caption.
  EXPECT_TRUE(widgets.contains("btnCalculateParameters True Calculate Parameters") ||
              widgets.contains("btnCalculateParameters False Calculate Parameters"))
    << widgets.join('\n').toStdString();
  // Comparing the whole list also proves that there is exactly one such widget and that its rows
  // have this order.
  EXPECT_EQ(FactsOf(facts, "rows"), QStringList("parameterlist AUC|AUMC|MRT|Maximum|TimeToPeak"));

  auto reader = itk::ImageFileReader<RGBImage>::New();
  // Naming the reader's PNG class directly makes the test independent of the image formats
  // registered with ITK's object factory.
  reader->SetImageIO(itk::PNGImageIO::New());
  reader->SetFileName(png.toStdString());
  ASSERT_NO_THROW(reader->Update());
  const RGBImage* image = reader->GetOutput();
  const auto size = image->GetLargestPossibleRegion().GetSize();
  // The dump and the picture must have the same size, because the dock rectangles from the dump
  // are used below as pixel positions in the picture.
  EXPECT_EQ(FactsOf(facts, "size"), QStringList(QString("%1 %2").arg(size[0]).arg(size[1])));

  const QStringList docks = FactsOf(facts, "dock");
  for (const QString& view : ViewIds)
  {
    const QStringList dock = docks.filter(QRegularExpression("^" + QRegularExpression::escape(view) + " "));
    ASSERT_EQ(dock.size(), 1) << view.toStdString() << "\n" << docks.join('\n').toStdString();
    // Splits "VIEWID X Y W H" into five parts; the ID contains no space, so the numbers are at
    // positions 1 to 4.
    const QStringList rect = dock.front().split(' ');
    ASSERT_EQ(rect.size(), 5);
    RGBImage::RegionType region;
    region.SetIndex({ rect[1].toLong(), rect[2].toLong() });
    region.SetSize({ rect[3].toULong(), rect[4].toULong() });
    // Checked before iterating, since an ITK region iterator must not leave the image's buffer.
    // The size check after it rules out a collapsed dock, whose few pixels would say little.
    ASSERT_TRUE(image->GetLargestPossibleRegion().IsInside(region)) << dock.front().toStdString();
    ASSERT_GT(region.GetNumberOfPixels(), 50u * 50u) << dock.front().toStdString();
    // Packs each pixel's red, green and blue into one number, pure red being 255 << 16 = 16711680,
    // and counts the different ones. An empty panel in a single colour gives 1, while text and
    // control borders bring many shades.
    std::set<unsigned int> colours;
    for (itk::ImageRegionConstIterator<RGBImage> it(image, region); !it.IsAtEnd(); ++it)
      colours.insert(it.Get()[0] << 16 | it.Get()[1] << 8 | it.Get()[2]);
    EXPECT_GT(colours.size(), 10u) << view.toStdString() << ": the dock shows its controls";
  }
}
