// The statistics generator and widgets in the real workbench: the test
// plug-in's view (the generator on the view's storage, the statistics table
// and the histogram) with the Colin27 head loaded from the command line. The
// program's widget dump is read with Python's json module, the picture with
// ITK; the values are checked against numpy.

#include "crgTestSupport.h"
#include "vrexPythonTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageRegionConstIteratorWithIndex.h>
#include <itkPNGImageIO.h>
#include <itkRGBPixel.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using RGBImage = itk::Image<itk::RGBPixel<unsigned char>, 2>;

const char* const HeadFile = "/usr/share/mricron/templates/ch2.nii.gz";
const char* const ViewId = "org.vrex.test.imagestatistics.views.statistics";

// One fact a line: "rect <class or name> X Y W H", "voxels <text>",
// "value <statistic> <ok|mismatch> <text> <numpy>", "bad <cell>" (a cell that
// reads "..." or "failed"), "errorRow <row>" (a log row with an Error record
// of the library), "rows <count of rows named ch2>".
const char* const ReadDumpScript = R"(
import json, re, sys
import numpy as np, nibabel as nib
dump = json.load(open(sys.argv[1], encoding='utf-8'))
head = np.asarray(nib.load(sys.argv[2]).dataobj).astype(np.float64)
expected = {'Mean': head.mean(), 'Min': head.min(), 'Max': head.max()}

def number(text):
    return float(re.sub(r'[,\s\u00a0\u202f]', '', text))

def agrees(text, value):
    # Equal to the digits the cell shows: within half a unit of its last digit.
    mantissa = re.sub(r'[eE].*$', '', re.sub(r'[,\s\u00a0\u202f]', '', text))
    exponent = int(re.search(r'[eE]([-+]?\d+)', text).group(1)) if re.search(r'[eE]', text) else 0
    decimals = len(mantissa.split('.')[1]) if '.' in mantissa else 0
    return abs(number(text) - value) <= 0.5 * 10.0 ** (exponent - decimals) + 1e-9 * abs(value)

for w in dump['widgets']:
    x, y, width, height = w['geometry']
    if w['class'] in ('QvrexHistogramVisualizationWidget', 'QvrexImageStatisticsWidget'):
        print('rect', w['class'], x, y, width, height)
    if w['objectName'] == 'treeViewStatistics':
        print('rect', 'treeViewStatistics', x, y, width, height)
        headers = w['headers']
        named = [r for r in w['rows'] if r['cells'] and r['cells'][0] == 'ch2' and r['depth'] == 0]
        print('rows', len(named))
        for row in w['rows']:
            for cell in row['cells']:
                if cell in ('...', 'failed'):
                    print('bad', cell)
        if named:
            cells = dict(zip(headers, named[0]['cells']))
            print('voxels', re.sub(r'[,.\s\u00a0\u202f]', '', cells.get('NumberOfVoxels', '')))
            for name, value in expected.items():
                text = cells.get(name, '')
                ok = bool(text) and agrees(text, value)
                print('value', name, 'ok' if ok else 'mismatch', text or '-', repr(value))
    if w['objectName'] == 'org.vrex.workbench.log':
        for row in w['rows']:
            if 'Error: [VrexImageStatisticsUI]' in row['cells'][0]:
                print('errorRow', row['cells'][0])
)";

QStringList FactsOf(const QStringList& facts, const QString& key)
{
  QStringList values;
  for (const QString& fact : facts)
    if (fact.startsWith(key + " "))
      values.append(fact.mid(key.size() + 1));
  return values;
}

RGBImage::RegionType RegionOf(const QString& rect, const RGBImage* image)
{
  const QStringList parts = rect.split(' ');
  RGBImage::RegionType region;
  if (parts.size() == 4)
  {
    region.SetIndex({ parts[0].toLong(), parts[1].toLong() });
    region.SetSize({ parts[2].toULong(), parts[3].toULong() });
    region.Crop(image->GetLargestPossibleRegion());
  }
  return region;
}

TEST(QvrexImageStatisticsWorkbench, TheTestViewShowsTheHeadsStatisticsAndHistogram)
{
  const QString work = QString::fromStdString(crg::testing::testWorkingDirectory());
  QString shots = qEnvironmentVariable("VREX_TEST_SCREENSHOT_DIR");
  if (shots.isEmpty())
    shots = work;
  QDir().mkpath(shots);
  const QString png = shots + "/QvrexImageStatisticsWorkbenchTest.png";
  const QString json = work + "/widgets.json";

  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("VREX_PLUGIN_PATH");
  program.setProcessEnvironment(environment);
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(VREX_WORKBENCH_PROGRAM,
                { "--plugin-path", IMAGESTATISTICS_TEST_PLUGIN_DIR, "--preferences", work + "/preferences.xml",
                  "--no-intro", HeadFile, "--open-view", ViewId, "--screenshot", png, "--dump-widgets", json,
                  "--quit-after", "120000" });
  if (!program.waitForFinished(240000))
  {
    program.kill();
    program.waitForFinished();
  }
  const QString output = QString::fromLocal8Bit(program.readAll());
  ASSERT_EQ(program.exitStatus(), QProcess::NormalExit) << output.toStdString();
  ASSERT_EQ(program.exitCode(), 0) << output.toStdString();
  EXPECT_FALSE(output.contains("still busy")) << output.toStdString();
  EXPECT_FALSE(QRegularExpression("Error: \\[VrexImageStatisticsUI\\]").match(output).hasMatch())
    << output.toStdString();

  const auto python = vrex::testing::RunPython(ReadDumpScript, { json.toStdString(), HeadFile });
  ASSERT_EQ(python.exitCode, 0) << python.err;
  const QStringList facts = QString::fromStdString(python.out).split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(FactsOf(facts, "rows"), QStringList("1")) << python.out;
  EXPECT_EQ(FactsOf(facts, "voxels"), QStringList("7109137")) << python.out;
  const QStringList values = FactsOf(facts, "value");
  EXPECT_EQ(values.size(), 3) << python.out;
  for (const QString& value : values)
    EXPECT_TRUE(value.section(' ', 1, 1) == "ok") << value.toStdString();
  EXPECT_EQ(FactsOf(facts, "bad"), QStringList()) << python.out;
  EXPECT_EQ(FactsOf(facts, "errorRow"), QStringList()) << python.out;

  auto reader = itk::ImageFileReader<RGBImage>::New();
  reader->SetImageIO(itk::PNGImageIO::New());
  reader->SetFileName(png.toStdString());
  ASSERT_NO_THROW(reader->Update());
  const RGBImage* image = reader->GetOutput();

  // Bars in plotly's default trace colour (#1f77b4) inside the histogram.
  // Most bars of the 100 bins are two pixels wide and a few high, drawn
  // smoothed into the chart's background: a bar is a run of columns holding
  // pixels tinted towards that blue. The head has about three million
  // zero-valued voxels of seven million, so the leftmost bar (the bin of the
  // zeros) towers over all others.
  const QStringList histogram = FactsOf(facts, "rect QvrexHistogramVisualizationWidget");
  ASSERT_EQ(histogram.size(), 1) << python.out;
  const auto histogramRegion = RegionOf(histogram.front(), image);
  ASSERT_GE(histogramRegion.GetNumberOfPixels(), 100u * 100u);
  std::vector<unsigned int> tintedInColumn(histogramRegion.GetSize(0), 0);
  std::size_t barPixels = 0;
  for (itk::ImageRegionConstIteratorWithIndex<RGBImage> it(image, histogramRegion); !it.IsAtEnd(); ++it)
  {
    const int red = it.Get()[0];
    const int green = it.Get()[1];
    const int blue = it.Get()[2];
    barPixels += std::abs(red - 31) <= 12 && std::abs(green - 119) <= 12 && std::abs(blue - 180) <= 12;
    if (blue - red >= 30 && green - red >= 15)
      ++tintedInColumn[it.GetIndex()[0] - histogramRegion.GetIndex(0)];
  }
  std::vector<unsigned int> barHeights;
  for (std::size_t column = 0; column < tintedInColumn.size(); ++column)
  {
    if (tintedInColumn[column] == 0)
      continue;
    if (column == 0 || tintedInColumn[column - 1] == 0)
      barHeights.push_back(0);
    barHeights.back() = std::max(barHeights.back(), tintedInColumn[column]);
  }
  EXPECT_GE(barPixels, 100u) << barPixels << " pixels of the bar colour";
  ASSERT_GE(barHeights.size(), 20u) << barHeights.size() << " bars";
  const unsigned int others = *std::max_element(barHeights.begin() + 1, barHeights.end());
  EXPECT_GE(barHeights.front(), 3 * others) << "zero bin " << barHeights.front() << " px, other bars up to " << others;

  // The tree shows something: not one colour.
  const QStringList tree = FactsOf(facts, "rect treeViewStatistics");
  ASSERT_EQ(tree.size(), 1) << python.out;
  std::set<unsigned int> colours;
  for (itk::ImageRegionConstIteratorWithIndex<RGBImage> it(image, RegionOf(tree.front(), image)); !it.IsAtEnd(); ++it)
  {
    const auto pixel = it.Get();
    colours.insert((pixel[0] << 16u) | (pixel[1] << 8u) | pixel[2]);
  }
  EXPECT_GT(colours.size(), 2u);
}
} // namespace
