// The view in the real workbench program under the virtual display: a 3D+t
// series fused from three copies of the Colin27 head by the fusion program,
// the view opened from the command line, its widgets read back from the
// widget dump (by Python's json module) and its dock from the screenshot.
#include "crgTestSupport.h"
#include "vrexPythonTestSupport.h"

#include <gtest/gtest.h>

#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageRegionConstIterator.h>
#include <itkPNGImageIO.h>
#include <itkRGBPixel.h>

#include <QDir>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <set>

namespace
{
using RGBImage = itk::Image<itk::RGBPixel<unsigned char>, 2>;
const char* const Head = "/usr/share/mricron/templates/ch2.nii.gz";
const QString ViewId = "org.vrex.views.fit.genericfitting";

// One fact a line: "dock RECT" (the view's dock), "selector TEXT", "combo
// TEXT", "start TEXT ENABLED", "size W H".
const char* const ReadDumpScript = R"(
import json, sys
dump = json.load(open(sys.argv[1], encoding='utf-8'))
print('size', *dump['size'])
for w in dump['widgets']:
    path = w['path']
    if w['class'] == 'QDockWidget' and w['objectName'] == sys.argv[2]:
        print('dock', *w['geometry'])
    if path.endswith('timeSeriesNodeSelector/NodeSelectionButton'):
        print('selector', w.get('text', ''))
    if w['objectName'] == 'comboModel':
        print('combo', w['currentIndex'], w['currentText'])
    if w['objectName'] == 'btnModelling':
        print('start', w['enabled'], w['text'])
)";

QStringList FactsOf(const QStringList& facts, const QString& key)
{
  QStringList values;
  for (const QString& fact : facts)
    if (fact.startsWith(key + " "))
      values << fact.mid(key.size() + 1);
  return values;
}
} // namespace

TEST(GenericDataFittingHost, TheViewOpensOnAFusedSeriesInTheRealProgram)
{
  if (!std::filesystem::exists(Head))
    GTEST_SKIP() << "mricron-data is not installed";
  const std::string directory = crg::testing::testWorkingDirectory();
  const std::string series = directory + "/fused.nrrd";
  const auto fuse = vrex::testing::RunProgram(
    FUSE_PROGRAM, { "-i", Head, Head, Head, "-t", "0", "1000", "2000", "3000", "-o", series });
  ASSERT_EQ(fuse.exitCode, 0) << fuse.out << fuse.err;

  const auto list = vrex::testing::RunProgram(WORKBENCH_PROGRAM, { "--list-plugins" });
  ASSERT_EQ(list.exitCode, 0) << list.out << list.err;
  EXPECT_TRUE(QRegularExpression("^org\\.vrex\\.gui\\.qt\\.fit\\.genericfitting\\t1\\.0\\tACTIVE\\t",
                                 QRegularExpression::MultilineOption)
                .match(QString::fromStdString(list.out))
                .hasMatch())
    << list.out;

  const std::string json = directory + "/genericfitting.json";
  const std::string png = directory + "/genericfitting.png";
  const auto run = vrex::testing::RunProgram(
    WORKBENCH_PROGRAM, { "--no-intro", series, "--open-view", ViewId.toStdString(), "--preferences",
                         directory + "/genericfitting-preferences.xml", "--dump-widgets", json, "--screenshot", png,
                         "--quit-after", "20000" });
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

  const auto python = vrex::testing::RunPython(ReadDumpScript, { json, ViewId.toStdString() });
  ASSERT_EQ(python.exitCode, 0) << python.err;
  const QStringList facts = QString::fromStdString(python.out).split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(FactsOf(facts, "selector"), QStringList("fused")) << python.out;
  EXPECT_EQ(FactsOf(facts, "combo"), QStringList("0 No model selected")) << python.out;
  EXPECT_EQ(FactsOf(facts, "start"), QStringList("False Start Modelling")) << python.out;

  // The dock lies in the picture and shows something.
  const QStringList dock = FactsOf(facts, "dock");
  ASSERT_EQ(dock.size(), 1) << python.out;
  const QStringList rect = dock.front().split(' ');
  ASSERT_EQ(rect.size(), 4);
  auto reader = itk::ImageFileReader<RGBImage>::New();
  reader->SetImageIO(itk::PNGImageIO::New());
  reader->SetFileName(png);
  reader->Update();
  RGBImage::Pointer image = reader->GetOutput();
  RGBImage::RegionType region;
  region.SetIndex({ rect[0].toLong(), rect[1].toLong() });
  region.SetSize({ rect[2].toULong(), rect[3].toULong() });
  ASSERT_GT(region.GetNumberOfPixels(), 1000u);
  ASSERT_TRUE(image->GetLargestPossibleRegion().IsInside(region)) << dock.front().toStdString();
  std::set<unsigned int> colours;
  for (itk::ImageRegionConstIterator<RGBImage> it(image, region); !it.IsAtEnd() && colours.size() < 3; ++it)
    colours.insert(it.Get()[0] << 16 | it.Get()[1] << 8 | it.Get()[2]);
  EXPECT_GE(colours.size(), 3u) << "the dock's crop is not uniform";
}
