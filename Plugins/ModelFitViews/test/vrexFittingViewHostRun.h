#ifndef VREXFITTINGVIEWHOSTRUN_H
#define VREXFITTINGVIEWHOSTRUN_H

// A fitting view in the real workbench program under the virtual display:
// the program opens the view on a series from the command line, writes its
// screenshot and widget dump, and the dump is read back by Python's json
// module. For the host tests of the fitting-view plug-ins.

#include "vrexPythonTestSupport.h"

#include <gtest/gtest.h>

#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageRegionConstIterator.h>
#include <itkPNGImageIO.h>
#include <itkRGBPixel.h>

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <set>
#include <string>

namespace vrex::testing
{
  /** What the dump shows of the view. */
  struct FittingViewHostFacts
  {
    QString selector; // the time-series selector's button
    QString combo;    // "<index> <text>" of comboModel
    QString start;    // "<enabled> <text>" of btnModelling ("True"/"False")
    bool dockInPicture = false;
    bool dockShowsSomething = false;
  };

  namespace detail
  {
    inline const char* const ReadFittingViewDump = R"(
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

    inline QStringList FactsOf(const QStringList& facts, const QString& key)
    {
      QStringList values;
      for (const QString& fact : facts)
        if (fact.startsWith(key + " "))
          values << fact.mid(key.size() + 1);
      return values;
    }
  } // namespace detail

  /** Whether --list-plugins shows the plug-in of that symbolic name ACTIVE. */
  inline bool ListsPluginActive(const std::string& listing, const QString& symbolicName)
  {
    return QRegularExpression("^" + QRegularExpression::escape(symbolicName) + "\\t[^\\t]*\\tACTIVE\\t",
                              QRegularExpression::MultilineOption)
      .match(QString::fromStdString(listing))
      .hasMatch();
  }

  /** Runs the program on the series with the view open; test failures when the run or the dump fails. */
  inline FittingViewHostFacts RunFittingViewInHost(const std::string& program, const QString& viewId,
                                                    const std::string& series, const std::string& directory)
  {
    FittingViewHostFacts facts;
    const std::string name = viewId.toStdString();
    const std::string json = directory + "/" + name + ".json";
    const std::string png = directory + "/" + name + ".png";
    const auto run = RunProgram(program, { "--no-intro", series, "--open-view", name, "--preferences",
                                           directory + "/" + name + "-preferences.xml", "--dump-widgets", json,
                                           "--screenshot", png, "--quit-after", "20000" });
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto python = RunPython(detail::ReadFittingViewDump, { json, name });
    EXPECT_EQ(python.exitCode, 0) << python.err;
    const QStringList lines = QString::fromStdString(python.out).split('\n', Qt::SkipEmptyParts);
    facts.selector = detail::FactsOf(lines, "selector").join('|');
    facts.combo = detail::FactsOf(lines, "combo").join('|');
    facts.start = detail::FactsOf(lines, "start").join('|');
    const QStringList dock = detail::FactsOf(lines, "dock");
    if (dock.size() != 1 || dock.front().split(' ').size() != 4)
    {
      ADD_FAILURE() << "no dock of " << name << " in the dump:\n" << python.out;
      return facts;
    }
    using RGBImage = itk::Image<itk::RGBPixel<unsigned char>, 2>;
    auto reader = itk::ImageFileReader<RGBImage>::New();
    reader->SetImageIO(itk::PNGImageIO::New());
    reader->SetFileName(png);
    reader->Update();
    const RGBImage::Pointer image = reader->GetOutput();
    const QStringList rect = dock.front().split(' ');
    RGBImage::RegionType region;
    region.SetIndex({ rect[0].toLong(), rect[1].toLong() });
    region.SetSize({ rect[2].toULong(), rect[3].toULong() });
    facts.dockInPicture = region.GetNumberOfPixels() > 1000 && image->GetLargestPossibleRegion().IsInside(region);
    if (!facts.dockInPicture)
      return facts;
    std::set<unsigned int> colours;
    for (itk::ImageRegionConstIterator<RGBImage> it(image, region); !it.IsAtEnd() && colours.size() < 3; ++it)
      colours.insert(it.Get()[0] << 16 | it.Get()[1] << 8 | it.Get()[2]);
    facts.dockShowsSomething = colours.size() >= 3;
    return facts;
  }

  /**
   * Three copies of the Colin27 head fused into a 3D+t series "fused.nrrd"
   * of the directory by the fusion program (steps at 0, 1, 2 and 3 s); empty
   * when mricron-data is not installed, a test failure when the fusion fails.
   */
  inline std::string FuseHeadSeries(const std::string& fuseProgram, const std::string& directory)
  {
    const char* const head = "/usr/share/mricron/templates/ch2.nii.gz";
    if (!std::filesystem::exists(head))
      return {};
    const std::string series = directory + "/fused.nrrd";
    const auto fuse =
      RunProgram(fuseProgram, { "-i", head, head, head, "-t", "0", "1000", "2000", "3000", "-o", series });
    EXPECT_EQ(fuse.exitCode, 0) << fuse.out << fuse.err;
    return series;
  }

  /** The idle view on the series of that node name: the name on the selector, no model, Start disabled, a dock
   *  with content. */
  inline void ExpectIdleViewOnSeries(const FittingViewHostFacts& facts, const QString& seriesName)
  {
    EXPECT_EQ(facts.selector, seriesName) << "the selector took the loaded series on its own";
    EXPECT_EQ(facts.combo, "0 No model selected");
    EXPECT_EQ(facts.start, "False Start Modelling");
    EXPECT_TRUE(facts.dockInPicture);
    EXPECT_TRUE(facts.dockShowsSomething) << "the dock's crop is not uniform";
  }

  /** The idle view on the fused series (FuseHeadSeries). */
  inline void ExpectIdleViewOnFusedSeries(const FittingViewHostFacts& facts)
  {
    ExpectIdleViewOnSeries(facts, "fused");
  }
} // namespace vrex::testing

#endif
