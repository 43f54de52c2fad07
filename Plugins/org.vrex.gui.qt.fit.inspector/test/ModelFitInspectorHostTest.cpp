// The fit inspector in the real workbench program under the virtual display:
// three copies of the Colin27 head scaled by 1, 2 and 3 (written with ITK)
// fused into a 3D+t series by the fusion program, the series selected in the
// data manager from the command line, the view opened. The widget dump is
// read by Python's json module, the screenshot by ITK's PNG reader: the
// inspector's dock shows one red sample diamond per time step, on a rising
// line, at the display's starting crosshair.
#include "crgTestSupport.h"
#include "vrexPythonTestSupport.h"
#include "vrexViewTestSupport.h"

#include <gtest/gtest.h>

#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <itkImageRegionIterator.h>
#include <itkNiftiImageIO.h>
#include <itkPNGImageIO.h>
#include <itkRGBPixel.h>

#include <QImage>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
const char* const HeadPath = "/usr/share/mricron/templates/ch2.nii.gz";
const char* const ViewId = "org.vrex.views.fit.inspector";

using Volume = itk::Image<float, 3>;
using RGBImage = itk::Image<itk::RGBPixel<unsigned char>, 2>;

// Facts of the dump, one a line: "size W H", "dock X Y W H" and "canvas X Y W H" of the inspector,
// "rows ..." and "selected ..." of the data manager's tree, "input TEXT" of the inspector's selector.
const char* const ReadDumpScript = R"(
import json, sys
dump = json.load(open(sys.argv[1], encoding='utf-8'))
print('size', *dump['size'])
for w in dump['widgets']:
    name, part = w['objectName'], w.get('part', '')
    if w['class'] == 'QDockWidget' and name == sys.argv[2]:
        print('dock', *w['geometry'])
    if part == sys.argv[2] and w['class'] == 'QwtPlotCanvas':
        print('canvas', *w['geometry'])
    if part == sys.argv[2] and '/inputNodeSelector/' in w['path'] and 'text' in w and w['text']:
        print('input', w['text'])
    if name == 'org.vrex.views.datamanager.tree':
        print('rows', '|'.join(r['cells'][0] for r in w['rows']))
        print('selected', *w['selectedRows'])
)";

QStringList FactsOf(const QStringList& facts, const QString& key)
{
  QStringList values;
  for (const QString& fact : facts)
    if (fact == key || fact.startsWith(key + " "))
      values << fact.mid(key.size() + 1);
  return values;
}

struct Rect
{
  long x = 0, y = 0, width = 0, height = 0;
  bool Contains(double px, double py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

Rect RectOf(const QStringList& facts, const QString& key)
{
  const QStringList values = FactsOf(facts, key);
  Rect rect;
  if (values.size() != 1 || values.front().split(' ').size() != 4)
  {
    ADD_FAILURE() << "no single " << key.toStdString() << " in the dump: " << values.join('|').toStdString();
    return rect;
  }
  const QStringList v = values.front().split(' ');
  return { v[0].toLong(), v[1].toLong(), v[2].toLong(), v[3].toLong() };
}

// The places inside the rectangle that hold a solid 4 x 4 block of pure red pixels (blocks that
// touch are one place), as the centres of their blocks.
std::vector<std::pair<double, double>> RedPlaces(const RGBImage* image, const Rect& rect)
{
  const auto size = image->GetLargestPossibleRegion().GetSize();
  const auto red = [&](long x, long y) {
    if (x < 0 || y < 0 || x >= static_cast<long>(size[0]) || y >= static_cast<long>(size[1]))
      return false;
    const auto p = image->GetPixel({ { x, y } });
    return p[0] == 255 && p[1] == 0 && p[2] == 0;
  };
  std::set<std::pair<long, long>> origins;
  for (long y = rect.y; y + 4 <= rect.y + rect.height; ++y)
    for (long x = rect.x; x + 4 <= rect.x + rect.width; ++x)
    {
      bool solid = true;
      for (long dy = 0; dy < 4 && solid; ++dy)
        for (long dx = 0; dx < 4 && solid; ++dx)
          solid = red(x + dx, y + dy);
      if (solid)
        origins.insert({ x, y });
    }
  std::vector<std::pair<double, double>> places;
  while (!origins.empty())
  {
    std::vector<std::pair<long, long>> todo = { *origins.begin() };
    origins.erase(origins.begin());
    double sx = 0, sy = 0;
    int n = 0;
    while (!todo.empty())
    {
      const auto [x, y] = todo.back();
      todo.pop_back();
      sx += x + 1.5;
      sy += y + 1.5;
      ++n;
      for (long dy = -1; dy <= 1; ++dy)
        for (long dx = -1; dx <= 1; ++dx)
        {
          const auto found = origins.find({ x + dx, y + dy });
          if (found != origins.end())
          {
            todo.push_back(*found);
            origins.erase(found);
          }
        }
    }
    places.push_back({ sx / n, sy / n });
  }
  std::sort(places.begin(), places.end());
  return places;
}

// The head scaled by the factor, written as NIfTI with ITK.
void WriteScaledHead(const std::string& path, float factor)
{
  auto reader = itk::ImageFileReader<Volume>::New();
  reader->SetImageIO(itk::NiftiImageIO::New());
  reader->SetFileName(HeadPath);
  reader->Update();
  Volume::Pointer head = reader->GetOutput();
  for (itk::ImageRegionIterator<Volume> it(head, head->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    it.Set(it.Get() * factor);
  auto writer = itk::ImageFileWriter<Volume>::New();
  writer->SetImageIO(itk::NiftiImageIO::New());
  writer->SetFileName(path);
  writer->SetInput(head);
  writer->Update();
}

struct HostRun
{
  QStringList facts;
  RGBImage::Pointer picture;
};

HostRun RunInspector(const std::string& series, const std::string& directory, const std::string& name, bool select)
{
  HostRun result;
  const std::string json = directory + "/" + name + ".json";
  const std::string png = directory + "/" + name + ".png";
  std::vector<std::string> arguments = { "--preferences", directory + "/" + name + "-preferences.xml", "--no-intro",
                                         series, "--open-view", ViewId };
  if (select)
    arguments.insert(arguments.end(), { "--select", "series" });
  arguments.insert(arguments.end(), { "--dump-widgets", json, "--screenshot", png, "--quit-after", "20000" });
  const auto run = vrex::testing::RunProgram(WORKBENCH_PROGRAM, arguments);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  vrex::testing::SaveScreenshot(QImage(QString::fromStdString(png)), QString::fromStdString(name));
  const auto python = vrex::testing::RunPython(ReadDumpScript, { json, ViewId });
  EXPECT_EQ(python.exitCode, 0) << python.err;
  result.facts = QString::fromStdString(python.out).split('\n', Qt::SkipEmptyParts);
  auto reader = itk::ImageFileReader<RGBImage>::New();
  reader->SetImageIO(itk::PNGImageIO::New());
  reader->SetFileName(png);
  EXPECT_NO_THROW(reader->Update());
  result.picture = reader->GetOutput();
  return result;
}
} // namespace

TEST(ModelFitInspectorHost, TheSelectedSeriesIsPlottedAtTheStartingCrosshair)
{
  if (!std::filesystem::exists(HeadPath))
    GTEST_SKIP() << "mricron-data is not installed";
  const std::string directory = crg::testing::testWorkingDirectory();
  std::vector<std::string> fuse = { "-i" };
  for (int factor = 1; factor <= 3; ++factor)
  {
    const std::string path = directory + "/head-x" + std::to_string(factor) + ".nii.gz";
    WriteScaledHead(path, static_cast<float>(factor));
    fuse.push_back(path);
  }
  const std::string series = directory + "/series.nrrd";
  fuse.insert(fuse.end(), { "-t", "0", "1000", "2000", "3000", "-o", series });
  const auto fused = vrex::testing::RunProgram(FUSE_PROGRAM, fuse);
  ASSERT_EQ(fused.exitCode, 0) << fused.out << fused.err;

  // Selected in the data manager: the inspector takes the series and plots its three samples at
  // the display's crosshair as red diamonds, rising by the same step (the copies are the head
  // times 1, 2 and 3, and the crosshair starts inside the head).
  const HostRun selected = RunInspector(series, directory, "fit-inspector-host", true);
  EXPECT_EQ(FactsOf(selected.facts, "rows"), QStringList("series"));
  EXPECT_EQ(FactsOf(selected.facts, "selected"), QStringList("0"));
  EXPECT_EQ(FactsOf(selected.facts, "input"), QStringList("series"));
  const Rect dock = RectOf(selected.facts, "dock");
  const Rect canvas = RectOf(selected.facts, "canvas");
  ASSERT_TRUE(selected.picture);
  const auto places = RedPlaces(selected.picture, dock);
  ASSERT_EQ(places.size(), 3u) << "one diamond per time step";
  for (const auto& [x, y] : places)
    EXPECT_TRUE(canvas.Contains(x, y)) << x << "," << y;
  const double dx1 = places[1].first - places[0].first, dx2 = places[2].first - places[1].first;
  const double dy1 = places[0].second - places[1].second, dy2 = places[1].second - places[2].second;
  EXPECT_GT(dx1, 20.0);
  EXPECT_NEAR(dx1, dx2, 2.0) << "the time steps are evenly spaced";
  EXPECT_GT(dy1, 20.0) << "the samples rise";
  EXPECT_NEAR(dy1, dy2, 2.0) << "the samples are v, 2v and 3v";

  // Without the selection: nothing is inspected, no diamond anywhere in the dock.
  const HostRun idle = RunInspector(series, directory, "fit-inspector-host-idle", false);
  EXPECT_EQ(FactsOf(idle.facts, "rows"), QStringList("series"));
  EXPECT_EQ(FactsOf(idle.facts, "selected"), QStringList(""));
  ASSERT_EQ(FactsOf(idle.facts, "input").size(), 1);
  EXPECT_TRUE(FactsOf(idle.facts, "input").front().contains("No input data is selected"))
    << FactsOf(idle.facts, "input").front().toStdString();
  ASSERT_TRUE(idle.picture);
  EXPECT_TRUE(RedPlaces(idle.picture, RectOf(idle.facts, "dock")).empty());
}
