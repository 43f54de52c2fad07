// The statistics calculator on the Colin27 head of Debian's mricron-data,
// checked against numpy (test/data/region_statistics.py, run by Debian's
// python3 on the same files read with nibabel) and ITK's
// LabelStatisticsImageFilter.

#include "vrexStatisticsTestImages.h"

#include <vrexIgnorePixelMaskGenerator.h>
#include <vrexImageMaskGenerator.h>
#include <vrexImageStatisticsCalculator.h>
#include <vrexMultiLabelMaskGenerator.h>
#include <vrexPlanarFigureMaskGenerator.h>

#include <vrexArbitraryTimeGeometry.h>
#include <vrexPlanarCircle.h>
#include <vrexPlanarPolygon.h>

#include <crgTestSupport.h>
#include <vrexPythonTestSupport.h>

#include <itkImageFileReader.h>
#include <itkLabelStatisticsImageFilter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

namespace
{
using namespace vrex::statisticstest;
using Container = vrex::ImageStatisticsContainer;
using StatisticsObject = Container::ImageStatisticsObject;

// One region's numbers as numpy gives them.
struct Reference
{
  uint64_t n = 0;
  double min = 0, max = 0;
  int minPosition[3] = {}, maxPosition[3] = {};
  // A NaN in mpp means that the region must have no MPP and no UPP at all.
  double mean = 0, median = 0, variance = 0, standardDeviation = 0, rms = 0, skewness = 0, kurtosis = 0;
  double uniformity = 0, entropy = 0, mpp = 0, upp = 0;
  // Holds one entry more than counts: bin i reaches from edges[i] to edges[i + 1].
  std::vector<double> edges;
  std::vector<uint64_t> counts;
};
// (region set, scale, label)
using ReferenceKey = std::tuple<int, int, int>;

// Region sets of the reference run, in argument order.
enum RegionSet
{
  // The values are the positions of the region sets in the argument list that SetUpTestSuite
  // builds, and they come back as the set number in the reference output. Inserting or moving a
  // set means changing both places together.
  HeadUnderAtlas,        // scales 1 to 4
  WholeHead,
  BrainWithoutZeros,     // ch2bet, zeros ignored
  BrainUnderAtlasWithoutZeros,
  HeadInBrainMask,       // ch2 where ch2bet > 0
  // Figure i of s_Figures has the set number FirstFigure + i, so this entry has to stay last.
  FirstFigure            // one set per planar figure from here on
};

// A figure of the table: the plane, the figure and the analytic voxel
// numbers (x fastest) whose centres lie inside it.
struct FigureCase
{
  std::string name;
  vrex::PlanarFigure::Pointer figure;
  // Offsets into the image buffer, found from the figure's formula and not from its polyline, so
  // they check the mask generator independently.
  std::set<std::size_t> voxels;
};

// The error is relative to b, the reference, so the arguments are not interchangeable. The floor
// of 1e-300 keeps a zero reference from dividing by zero.
double Relative(double a, double b)
{
  return std::abs(a - b) / std::max(std::abs(b), 1e-300);
}

void ExpectClose(double actual, double expected, double tolerance, const std::string& what)
{
  // A relative error says nothing about an expected 0, so that case falls back to an absolute
  // bound of 1e-12.
  if (expected == 0)
    EXPECT_LE(std::abs(actual), 1e-12) << what;
  else
    EXPECT_LE(Relative(actual, expected), tolerance) << what << ": " << actual << " vs " << expected;
}

// Compares every number of one region with numpy. The ASSERT macros leave just this function, so
// after a missing statistic or a wrong bin count the caller still goes on to the next label.
void ExpectEqualsReference(const StatisticsObject& statistics, const Reference& reference, const std::string& context)
{
  auto real = [&](const char* name) { return statistics.GetValueConverted<double>(name); };
  ASSERT_TRUE(statistics.HasStatistic("NumberOfVoxels")) << context;
  // boost::get demands the exact stored type, so this line also checks that the count is kept as
  // VoxelCountType, which a converted value would hide.
  EXPECT_EQ(boost::get<Container::VoxelCountType>(statistics.GetValueNonConverted("NumberOfVoxels")), reference.n)
    << context;
  // Extremes are pixel values and not results of arithmetic, so they must match exactly; the same
  // goes for the positions below, which also settle which of several equal voxels is reported.
  EXPECT_EQ(real("Min"), reference.min) << context;
  EXPECT_EQ(real("Max"), reference.max) << context;
  const auto minPosition = boost::get<Container::IndexType>(statistics.GetValueNonConverted("MinPosition"));
  const auto maxPosition = boost::get<Container::IndexType>(statistics.GetValueNonConverted("MaxPosition"));
  ASSERT_EQ(minPosition.size(), 3u) << context;
  ASSERT_EQ(maxPosition.size(), 3u) << context;
  for (unsigned int i = 0; i < 3; ++i)
  {
    EXPECT_EQ(minPosition[i], reference.minPosition[i]) << context << " MinPosition " << i;
    EXPECT_EQ(maxPosition[i], reference.maxPosition[i]) << context << " MaxPosition " << i;
  }
  ExpectClose(real("Mean"), reference.mean, 1e-9, context + " Mean");
  ExpectClose(real("Median"), reference.median, 1e-9, context + " Median");
  ExpectClose(real("Variance"), reference.variance, 1e-9, context + " Variance");
  ExpectClose(real("StandardDeviation"), reference.standardDeviation, 1e-9, context + " StandardDeviation");
  ExpectClose(real("RMS"), reference.rms, 1e-9, context + " RMS");
  // Dimensionless and near 0 for symmetric regions: relative to at least 1.
  EXPECT_LE(std::abs(real("Skewness") - reference.skewness), 1e-9 * std::max(1.0, std::abs(reference.skewness)))
    << context << " Skewness " << real("Skewness") << " vs " << reference.skewness;
  // The bound is absolute up to a magnitude of 1 and relative above it: a reference of 0.001
  // allows 1e-9, a reference of 50 allows 5e-8.
  EXPECT_LE(std::abs(real("Kurtosis") - reference.kurtosis), 1e-9 * std::max(1.0, std::abs(reference.kurtosis)))
    << context << " Kurtosis";
  ExpectClose(real("Uniformity"), reference.uniformity, 1e-9, context + " Uniformity");
  ExpectClose(real("Entropy"), reference.entropy, 1e-9, context + " Entropy");
  EXPECT_EQ(real("Volume"), static_cast<double>(reference.n)) << context << " Volume (1 mm voxels)";
  // The calculator has to leave these statistics out; storing them as NaN would fail here.
  if (std::isnan(reference.mpp))
  {
    EXPECT_FALSE(statistics.HasStatistic("MPP")) << context;
    EXPECT_FALSE(statistics.HasStatistic("UPP")) << context;
  }
  else
  {
    ExpectClose(real("MPP"), reference.mpp, 1e-9, context + " MPP");
    ExpectClose(real("UPP"), reference.upp, 1e-9, context + " UPP");
  }
  const auto& histogram = statistics.m_Histogram;
  ASSERT_TRUE(histogram) << context;
  ASSERT_EQ(histogram->GetMeasurementVectorSize(), 1u) << context;
  // Has to hold before the loop, which uses the reference's bin numbers to index the histogram.
  ASSERT_EQ(histogram->GetSize(0), reference.counts.size()) << context;
  for (unsigned int i = 0; i < reference.counts.size(); ++i)
  {
    // The edges are compared exactly, because a pixel value on an edge would change bins with the
    // slightest rounding difference and upset the counts.
    EXPECT_EQ(histogram->GetBinMin(0, i), reference.edges[i]) << context << " edge " << i;
    EXPECT_EQ(histogram->GetBinMax(0, i), reference.edges[i + 1]) << context << " edge " << i + 1;
    EXPECT_EQ(histogram->GetFrequency(i), reference.counts[i]) << context << " bin " << i;
    EXPECT_DOUBLE_EQ(histogram->GetMeasurement(i, 0), (reference.edges[i] + reference.edges[i + 1]) / 2)
      << context << " bin centre " << i;
  }
}

// Reads lines of the form kind, set, scale, label, values. "C 0 2 45 7 9" appends the counts 7 and
// 9 to set 0, scale 2, label 45. The kinds R, E and C of one region fill the same entry, in
// whatever order they arrive.
std::map<ReferenceKey, Reference> ParseReference(const std::string& text)
{
  std::map<ReferenceKey, Reference> references;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line))
  {
    std::istringstream fields(line);
    std::string kind;
    int set = 0, scale = 0, label = 0;
    fields >> kind >> set >> scale >> label;
    // The first line of a region creates its entry and later lines find it again.
    Reference& reference = references[{ set, scale, label }];
    std::vector<std::string> tokens;
    for (std::string token; fields >> token;)
      tokens.push_back(token);
    // strtod also accepts "nan", which stream extraction into a double does not reliably do, and
    // at() throws on a line that is too short instead of reading past its end.
    auto number = [&](std::size_t i) { return std::strtod(tokens.at(i).c_str(), nullptr); };
    if (kind == "R")
    {
      // Tokens of an R line: 0 is the count, 1 and 2 the extremes, 3 to 5 the minimum's position,
      // 6 to 8 the maximum's position, and 9 to 19 the eleven values listed below.
      reference.n = std::stoull(tokens.at(0));
      reference.min = number(1);
      reference.max = number(2);
      for (unsigned int i = 0; i < 3; ++i)
      {
        reference.minPosition[i] = std::stoi(tokens.at(3 + i));
        reference.maxPosition[i] = std::stoi(tokens.at(6 + i));
      }
      // The order is that of the columns in the script's output. A new statistic needs a pointer
      // here, a higher loop bound and the matching column in the script.
      double* values[] = { &reference.mean,     &reference.median,     &reference.variance, &reference.standardDeviation,
                           &reference.rms,      &reference.skewness,   &reference.kurtosis, &reference.uniformity,
                           &reference.entropy,  &reference.mpp,        &reference.upp };
      for (std::size_t i = 0; i < 11; ++i)
        *values[i] = number(9 + i);
    }
    else if (kind == "E")
      for (std::size_t i = 0; i < tokens.size(); ++i)
        reference.edges.push_back(number(i));
    else if (kind == "C")
      for (const auto& token : tokens)
        reference.counts.push_back(std::stoull(token));
  }
  return references;
}

// The slice is a double so that a plane can also be placed between two slices, as one of the
// figures does with 100.3.
vrex::PlaneGeometry::Pointer StandardPlane(const vrex::Image* image,
                                           vrex::PlaneGeometry::PlaneOrientation orientation,
                                           double slice)
{
  auto plane = vrex::PlaneGeometry::New();
  plane->InitializeStandardPlane(image->GetGeometry(0), orientation, slice);
  return plane;
}

vrex::PlanarPolygon::Pointer Polygon(vrex::PlaneGeometry* plane, const std::vector<vrex::Point2D>& points,
                                     bool closed = true)
{
  auto polygon = vrex::PlanarPolygon::New();
  polygon->SetPlaneGeometry(plane);
  polygon->SetClosed(closed);
  for (const auto& point : points)
    polygon->AddControlPoint(point);
  return polygon;
}

vrex::PlanarCircle::Pointer Circle(vrex::PlaneGeometry* plane, const vrex::Point2D& centre, double radius)
{
  auto circle = vrex::PlanarCircle::New();
  circle->SetPlaneGeometry(plane);
  circle->AddControlPoint(centre);
  // The second control point sits on the rim to the right of the centre: centre (90.5, 100.25) and
  // radius 20.3 give (110.8, 100.25).
  circle->AddControlPoint(vrex::Point2D(centre[0] + radius, centre[1]));
  return circle;
}

// The images, figures and reference numbers are static and prepared once for the whole suite,
// since loading them and running numpy for each test would repeat the same work. Tests must
// therefore leave them unchanged; a test that edits pixels works on a clone.
class ImageStatisticsCalculatorTest : public ::testing::Test
{
protected:
  // The order counts: MakeFigures takes its planes from s_Head, and the argument list needs the
  // figures' voxel sets. All region sets go to a single Python run.
  static void SetUpTestSuite()
  {
    s_Head = LoadImage(TemplatePath("ch2.nii.gz"));
    s_Brain = LoadImage(TemplatePath("ch2bet.nii.gz"));
    s_Atlas = MakeLabelSet(LoadImage(TemplatePath("aal.nii.gz")), TemplatePath("aal.nii.txt"));
    MakeFigures();

    // Each argument reads image|kind|mask or voxel file|ignore zeros|scales. The first asks for
    // the head under the atlas at the scales 1 to 4, which serve the four steps of the time series
    // test.
    std::vector<std::string> sets;
    const std::string head = TemplatePath("ch2.nii.gz"), brain = TemplatePath("ch2bet.nii.gz");
    const std::string atlas = TemplatePath("aal.nii.gz");
    sets.push_back(head + "|labels|" + atlas + "|0|1,2,3,4");
    sets.push_back(head + "|whole||0|1");
    sets.push_back(brain + "|whole||1|1");
    sets.push_back(brain + "|labels|" + atlas + "|1|1");
    sets.push_back(head + "|mask|" + brain + "|0|1");
    for (std::size_t i = 0; i < s_Figures.size(); ++i)
    {
      // The analytic voxel numbers are handed over in a file, one per line, so numpy computes its
      // statistics without rasterising any figure itself.
      const std::string file = crg::testing::testWorkingDirectory() + "/figure" + std::to_string(i) + ".txt";
      std::ofstream out(file);
      for (const auto voxel : s_Figures[i].voxels)
        out << voxel << "\n";
      sets.push_back(head + "|voxels|" + file + "|0|1");
    }
    const auto run = vrex::testing::RunPython(
      crg::testing::readFile(std::string(CRG_TEST_DATA_DIR) + "/region_statistics.py"), sets);
    // Stops before parsing, so that a failed script is reported with its own error text and not as
    // a missing reference in some later test.
    if (run.exitCode != 0)
      throw std::runtime_error("numpy reference failed: " + run.err);
    s_Reference = ParseReference(run.out);
  }

  // Static members outlive the suite, so the images are released here and not during the
  // destruction of static objects at program exit.
  static void TearDownTestSuite()
  {
    s_Head = nullptr;
    s_Brain = nullptr;
    s_Atlas = nullptr;
    s_Figures.clear();
    s_Reference.clear();
  }

  // Rectangles, circles and a triangle on axial and coronal planes of the
  // head, drawn between voxel centres. The voxel (i, j, k) has its centre at
  // plane millimetres (i, j) on an axial plane and (i, k) on a coronal one
  // (1 mm voxels; the planes are spanned by the image's axes).
  static void MakeFigures()
  {
    const std::size_t nx = 181, ny = 217;
    auto add = [&](const std::string& name, vrex::PlanarFigure* figure, bool axial, int slice,
                   const std::function<bool(double, double)>& inside) {
      FigureCase figureCase{ name, figure, {} };
      // Tests every voxel centre of the slice. Axial (10, 20) on slice 90 gives 10 + 181 * (20 +
      // 217 * 90) = 3538560; coronal (10, 20) on slice 110 gives 10 + 181 * (110 + 217 * 20) =
      // 805460.
      for (std::size_t a = 0; a < 181; ++a)
        for (std::size_t b = 0; b < (axial ? 217u : 181u); ++b)
          if (inside(static_cast<double>(a), static_cast<double>(b)))
            figureCase.voxels.insert(axial ? a + nx * (b + ny * slice) : a + nx * (slice + ny * b));
      s_Figures.push_back(figureCase);
    };
    // Corners at half millimetres keep centres off the edges, so strict or inclusive comparison
    // makes no difference. From 60.5 to 120.5 lie the centres 61 to 120, so the first rectangle
    // holds 60 x 60 = 3600 voxels.
    auto rectangle = [](double u0, double v0, double u1, double v1) {
      return [=](double u, double v) { return u > u0 && u < u1 && v > v0 && v < v1; };
    };
    // The comparison is strict here and inclusive in the mask generator, which agrees as long as
    // no centre lies on a rim. For the two circles below the squared distances end in .3125 or
    // .8125, while the squared radii are 412.09 and 246.49.
    auto disc = [](double cu, double cv, double r) {
      return [=](double u, double v) { return (u - cu) * (u - cu) + (v - cv) * (v - cv) < r * r; };
    };
    auto rectanglePolygon = [](vrex::PlaneGeometry* plane, double u0, double v0, double u1, double v1) {
      return Polygon(plane, { { u0, v0 }, { u1, v0 }, { u1, v1 }, { u0, v1 } });
    };
    auto axial = [](double slice) { return StandardPlane(s_Head, vrex::PlaneGeometry::Axial, slice); };
    auto coronal = [](double slice) { return StandardPlane(s_Head, vrex::PlaneGeometry::Coronal, slice); };

    add("axial rectangle", rectanglePolygon(axial(90), 60.5, 80.5, 120.5, 140.5), true, 90,
        rectangle(60.5, 80.5, 120.5, 140.5));
    add("axial circle", Circle(axial(70), { 90.5, 100.25 }, 20.3), true, 70, disc(90.5, 100.25, 20.3));
    add("coronal rectangle", rectanglePolygon(coronal(110), 50.5, 40.5, 130.5, 100.5), false, 110,
        rectangle(50.5, 40.5, 130.5, 100.5));
    add("coronal circle", Circle(coronal(120), { 85.25, 75.5 }, 15.7), false, 120, disc(85.25, 75.5, 15.7));
    // A plane 0.3 voxels above slice 100: the nearest slice is 100.
    add("axial rectangle between slices", rectanglePolygon(axial(100.3), 20.5, 30.5, 40.5, 35.5), true, 100,
        rectangle(20.5, 30.5, 40.5, 35.5));
    // A triangle, decided by the signs of the edge cross products.
    const double t[3][2] = { { 70.2, 60.7 }, { 130.6, 90.1 }, { 80.3, 150.4 } };
    add("axial triangle", Polygon(axial(85), { { t[0][0], t[0][1] }, { t[1][0], t[1][1] }, { t[2][0], t[2][1] } }),
        true, 85, [t](double u, double v) {
          int positive = 0;
          for (int e = 0; e < 3; ++e)
          {
            const double* p = t[e];
            const double* q = t[(e + 1) % 3];
            // Adds 1 when the point lies on the positive side of the edge from p to q.
            positive += (q[0] - p[0]) * (v - p[1]) - (q[1] - p[1]) * (u - p[0]) > 0;
          }
          // Inside, all three signs agree. Accepting 0 as well as 3 makes the result independent
          // of the order in which the corners run.
          return positive == 0 || positive == 3;
        });
  }

  // The label comes before the scale here, but after it in the key. The lookup uses find because
  // operator[] would insert an all-zero reference for an unknown region and hide the mistake.
  static const Reference& Expected(int set, int label, int scale = 1)
  {
    const auto found = s_Reference.find({ set, scale, label });
    if (found == s_Reference.end())
      throw std::runtime_error("no reference for set " + std::to_string(set) + " label " + std::to_string(label));
    return found->second;
  }

  // The labels of one region set (scale 1) in the reference.
  static std::vector<Container::LabelValueType> ExpectedLabels(int set)
  {
    // The map sorts by set, scale and label, so the labels come out ascending, the order in which
    // they are compared with the container's. Filtering on scale 1 lists each label once although
    // set 0 exists at four scales.
    std::vector<Container::LabelValueType> labels;
    for (const auto& entry : s_Reference)
      if (std::get<0>(entry.first) == set && std::get<1>(entry.first) == 1)
        labels.push_back(static_cast<Container::LabelValueType>(std::get<2>(entry.first)));
    return labels;
  }

  // t selects the step of the container and scale the reference, so step 2 of a scaled series is
  // compared with scale 3. The label lists are compared first; a label unknown to the reference
  // then makes Expected throw.
  static void ExpectEqualsReferenceSet(const Container* container, int set, vrex::TimeStepType t = 0, int scale = 1)
  {
    EXPECT_EQ(container->GetExistingLabelValues(), ExpectedLabels(set)) << "set " << set;
    for (const auto label : container->GetExistingLabelValues())
      ExpectEqualsReference(container->GetStatistics(label, t), Expected(set, label, scale),
                            "set " + std::to_string(set) + " label " + std::to_string(label) + " step " +
                              std::to_string(t));
  }

  // Uses a new calculator for each call, so no result can come from an earlier computation. Both
  // masks may be null; the primary one supplies the labels and the secondary one narrows the
  // regions.
  static Container::Pointer Compute(const vrex::Image* image, vrex::MaskGenerator* mask = nullptr,
                                    vrex::MaskGenerator* secondary = nullptr)
  {
    auto calculator = vrex::ImageStatisticsCalculator::New();
    calculator->SetInputImage(image);
    calculator->SetMask(mask);
    calculator->SetSecondaryMask(secondary);
    return calculator->GetStatistics();
  }

  static vrex::MultiLabelMaskGenerator::Pointer LabelMask(const vrex::LabelSetImage* labelSet)
  {
    auto generator = vrex::MultiLabelMaskGenerator::New();
    generator->SetLabelSetImage(labelSet);
    return generator;
  }

  static vrex::IgnorePixelMaskGenerator::Pointer IgnoreZeros(const vrex::Image* image)
  {
    auto generator = vrex::IgnorePixelMaskGenerator::New();
    generator->SetInputImage(image);
    generator->SetIgnoredPixelValue(0.0);
    return generator;
  }

  // The head scaled by k = 1 .. steps in float, time bounds 0, 250, ... ms.
  static vrex::Image::Pointer ScaledSeries(const vrex::Image* image, unsigned int steps)
  {
    auto time = vrex::ArbitraryTimeGeometry::New();
    for (unsigned int t = 0; t < steps; ++t)
      time->AppendNewTimeStepClone(image->GetGeometry(0), 250.0 * t, 250.0 * (t + 1));
    auto series = vrex::Image::New();
    series->Initialize(vrex::MakePixelTypeOfPixel<float>(), *time);
    const auto source = image->GetVolumeData(0);
    // The cast fixes the pixel type: the image passed in must hold 8-bit unsigned pixels, as the
    // scan read here does.
    const auto* in = static_cast<const unsigned char*>(source->GetData());
    std::vector<float> pixels(source->GetNumberOfPixels());
    for (unsigned int t = 0; t < steps; ++t)
    {
      // The products are exact in float: the largest for four steps is 255 * 4 = 1020. Differences
      // from the reference therefore come from the statistics and not from the input.
      for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<float>(in[i]) * static_cast<float>(t + 1);
      series->SetVolume(pixels.data(), static_cast<int>(t));
    }
    return series;
  }

  static vrex::Image::Pointer s_Head;
  static vrex::Image::Pointer s_Brain;
  static vrex::LabelSetImage::Pointer s_Atlas;
  static std::vector<FigureCase> s_Figures;
  static std::map<ReferenceKey, Reference> s_Reference;
};

vrex::Image::Pointer ImageStatisticsCalculatorTest::s_Head;
vrex::Image::Pointer ImageStatisticsCalculatorTest::s_Brain;
vrex::LabelSetImage::Pointer ImageStatisticsCalculatorTest::s_Atlas;
std::vector<FigureCase> ImageStatisticsCalculatorTest::s_Figures;
std::map<ReferenceKey, Reference> ImageStatisticsCalculatorTest::s_Reference;

// ITK's own label statistics of the files, read by ITK's reader.
template <class Check>
void CompareWithItkLabelStatistics(const std::string& labelFile, const Check& check)
{
  using ImageType = itk::Image<unsigned char, 3>;
  // Reads the head with ITK's own reader, so the comparison also covers the toolkit's image
  // loading.
  auto head = itk::ImageFileReader<ImageType>::New();
  head->SetFileName(TemplatePath("ch2.nii.gz"));
  head->Update();
  ImageType::Pointer labels;
  if (labelFile.empty())
  {
    // Without a label file every voxel gets label 1, the label that the calculator gives to an
    // unmasked image. The geometry is copied from the head so that both filter inputs occupy the
    // same space.
    labels = ImageType::New();
    labels->CopyInformation(head->GetOutput());
    labels->SetRegions(head->GetOutput()->GetLargestPossibleRegion());
    labels->Allocate();
    labels->FillBuffer(1);
  }
  else
  {
    auto reader = itk::ImageFileReader<ImageType>::New();
    reader->SetFileName(TemplatePath(labelFile));
    reader->Update();
    labels = reader->GetOutput();
  }
  auto filter = itk::LabelStatisticsImageFilter<ImageType, ImageType>::New();
  filter->SetInput(head->GetOutput());
  filter->SetLabelInput(labels);
  filter->Update();
  // The check gets a raw pointer; the filter lives until this function returns, so the check must
  // not keep it.
  check(filter.GetPointer());
}
} // namespace

TEST_F(ImageStatisticsCalculatorTest, HeadUnderTheAtlasEqualsNumpyAndItk)
{
  // The named label and the count of 116 show that the atlas's name list was read before any
  // statistics are judged.
  ASSERT_TRUE(s_Atlas->GetLabel(1));
  EXPECT_EQ(s_Atlas->GetLabel(1)->GetName(), "Precentral_L");
  EXPECT_EQ(s_Atlas->GetAllLabelValues().size(), 116u);
  const auto container = Compute(s_Head, LabelMask(s_Atlas));
  // Label 0 is a region of its own under a label set, hence 117 regions and not 116.
  ASSERT_EQ(container->GetExistingLabelValues().size(), 117u) << "116 labels and 0, the voxels in no label";
  ExpectEqualsReferenceSet(container, HeadUnderAtlas);

  CompareWithItkLabelStatistics("aal.nii.gz", [&](auto* filter) {
    EXPECT_EQ(filter->GetNumberOfLabels(), 117u);
    for (const auto label : container->GetExistingLabelValues())
    {
      const auto& statistics = container->GetStatistics(label, 0);
      const std::string context = "label " + std::to_string(label);
      EXPECT_EQ(statistics.GetValueConverted<uint64_t>("NumberOfVoxels"), filter->GetCount(label)) << context;
      EXPECT_EQ(statistics.GetValueConverted<double>("Min"), filter->GetMinimum(label)) << context;
      EXPECT_EQ(statistics.GetValueConverted<double>("Max"), filter->GetMaximum(label)) << context;
      ExpectClose(statistics.GetValueConverted<double>("Mean"), filter->GetMean(label), 1e-9, context + " mean");
      // ITK divides by N - 1, so agreement to 1e-9 also pins the calculator's variance to that
      // divisor, which would stand out in small regions.
      ExpectClose(statistics.GetValueConverted<double>("Variance"), filter->GetVariance(label), 1e-9,
                  context + " variance");
    }
  });
}

TEST_F(ImageStatisticsCalculatorTest, WholeHeadEqualsNumpyAndItk)
{
  const auto container = Compute(s_Head);
  EXPECT_EQ(container->GetExistingLabelValues(), (std::vector<Container::LabelValueType>{ 1 }));
  ExpectEqualsReferenceSet(container, WholeHead);
  // No statistic may be missing or extra. The head has values above 0, so MPP and UPP belong to
  // the list.
  EXPECT_EQ(container->GetStatistics(1, 0).GetExistingStatisticNames(), StatisticsObject::GetDefaultStatisticNames());
  CompareWithItkLabelStatistics("", [&](auto* filter) {
    const auto& statistics = container->GetStatistics(1, 0);
    EXPECT_EQ(statistics.GetValueConverted<uint64_t>("NumberOfVoxels"), filter->GetCount(1));
    ExpectClose(statistics.GetValueConverted<double>("Mean"), filter->GetMean(1), 1e-9, "mean");
    ExpectClose(statistics.GetValueConverted<double>("Variance"), filter->GetVariance(1), 1e-9, "variance");
    EXPECT_EQ(statistics.GetValueConverted<double>("Min"), filter->GetMinimum(1));
    EXPECT_EQ(statistics.GetValueConverted<double>("Max"), filter->GetMaximum(1));
  });
}

TEST_F(ImageStatisticsCalculatorTest, IgnoredZerosLeaveTheNonZeroVoxels)
{
  // With a secondary mask alone the remaining voxels still form the one region with label 1.
  const auto alone = Compute(s_Brain, nullptr, IgnoreZeros(s_Brain));
  ExpectEqualsReferenceSet(alone, BrainWithoutZeros);
  const auto underAtlas = Compute(s_Brain, LabelMask(s_Atlas), IgnoreZeros(s_Brain));
  ExpectEqualsReferenceSet(underAtlas, BrainUnderAtlasWithoutZeros);
  // The pixels are not negative, so a minimum above 0 shows directly that no zero slipped into a
  // region.
  for (const auto label : underAtlas->GetExistingLabelValues())
    EXPECT_GT(underAtlas->GetStatistics(label, 0).GetValueConverted<double>("Min"), 0) << label;
}

TEST_F(ImageStatisticsCalculatorTest, MaskImageGivesLabelOneAndAnEmptyMaskNoLabels)
{
  auto generator = vrex::ImageMaskGenerator::New();
  generator->SetInputImage(s_Head);
  generator->SetImageMask(s_Brain);
  const auto container = Compute(s_Head, generator);
  // The brain image has many grey values, yet a mask image yields the single label 1: whatever is
  // above 0 counts as inside.
  EXPECT_EQ(container->GetExistingLabelValues(), (std::vector<Container::LabelValueType>{ 1 }));
  ExpectEqualsReferenceSet(container, HeadInBrainMask);

  auto empty = vrex::Image::New();
  // Takes over pixel type and geometry but no pixels; the test relies on the new image being all
  // 0.
  empty->Initialize(s_Brain);
  auto emptyGenerator = vrex::ImageMaskGenerator::New();
  emptyGenerator->SetInputImage(s_Head);
  emptyGenerator->SetImageMask(empty);
  const auto none = Compute(s_Head, emptyGenerator);
  EXPECT_TRUE(none->GetExistingLabelValues().empty());
  // The container keeps the image's time step even though it holds no labels.
  EXPECT_EQ(none->GetTimeSteps(), 1u);
}

TEST_F(ImageStatisticsCalculatorTest, TimeSeriesUnderOneStepLabelSetScalesStepByStep)
{
  const auto series = ScaledSeries(s_Head, 4);
  const auto container = Compute(series, LabelMask(s_Atlas));
  const auto* time = container->GetTimeGeometry();
  ASSERT_EQ(time->CountTimeSteps(), 4u);
  // Compares addresses: the container has to own its time geometry, so that later changes to the
  // series do not reach finished results.
  EXPECT_NE(time, series->GetTimeGeometry()) << "a clone";
  for (unsigned int t = 0; t < 4; ++t)
  {
    EXPECT_EQ(time->GetMinimumTimePoint(t), 250.0 * t);
    EXPECT_EQ(time->GetMaximumTimePoint(t), 250.0 * (t + 1));
    // Step t holds the head times t + 1, so step 3 is compared with numpy's scale 4. The label set
    // has one step, which has to serve all four.
    ExpectEqualsReferenceSet(container, HeadUnderAtlas, t, static_cast<int>(t + 1));
    // Scaling by k scales the location statistics by k and the variance by
    // k^2, and keeps the shape statistics.
    for (const auto label : { 0, 1, 45, 116 })
    {
      const auto& base = container->GetStatistics(label, 0);
      const auto& step = container->GetStatistics(label, t);
      const double k = t + 1.0;
      for (const char* name : { "Mean", "Median", "StandardDeviation", "RMS", "Min", "Max", "MPP" })
        ExpectClose(step.GetValueConverted<double>(name), k * base.GetValueConverted<double>(name), 1e-12, name);
      // For t = 3, k is 4 and the variance has to grow 16-fold.
      ExpectClose(step.GetValueConverted<double>("Variance"), k * k * base.GetValueConverted<double>("Variance"),
                  1e-12, "Variance");
      // Uniformity and entropy stay because the bins span Min to Max and stretch along with the
      // values, so every voxel keeps its bin. The volume depends on voxel count and spacing alone.
      for (const char* name : { "Skewness", "Kurtosis", "Uniformity", "Entropy", "UPP", "Volume" })
      {
        const double expected = base.GetValueConverted<double>(name);
        // Skewness can be close to 0, where a purely relative bound would be too strict.
        EXPECT_LE(std::abs(step.GetValueConverted<double>(name) - expected), 1e-12 * std::max(1.0, std::abs(expected)))
          << name << " label " << label << " step " << t;
      }
    }
  }
}

TEST_F(ImageStatisticsCalculatorTest, PlanarFigureMasksHoldTheVoxelCentresInsideAndEqualNumpy)
{
  for (std::size_t i = 0; i < s_Figures.size(); ++i)
  {
    const auto& figureCase = s_Figures[i];
    SCOPED_TRACE(figureCase.name);
    auto generator = vrex::PlanarFigureMaskGenerator::New();
    generator->SetInputImage(s_Head);
    generator->SetPlanarFigure(figureCase.figure);
    const auto mask = generator->GetMask(0);
    std::set<std::size_t> voxels;
    const auto* buffer = mask->GetBufferPointer();
    for (std::size_t v = 0; v < mask->GetPixelContainer()->Size(); ++v)
    {
      if (buffer[v] == 1)
        voxels.insert(v);
      else
        ASSERT_EQ(buffer[v], 0);
    }
    // Guards the comparison below, which two empty sets would also pass.
    EXPECT_GT(figureCase.voxels.size(), 50u);
    EXPECT_EQ(voxels, figureCase.voxels);

    const auto container = Compute(s_Head, generator);
    // Only the drawn voxels form a region, with label 1; the zeros of a figure's mask must not
    // appear as label 0, unlike those of a label set.
    ExpectEqualsReferenceSet(container, static_cast<int>(FirstFigure + i));
  }
  // The mask of a figure applies to every time step of a series.
  const auto series = ScaledSeries(s_Head, 2);
  auto generator = vrex::PlanarFigureMaskGenerator::New();
  generator->SetInputImage(series);
  generator->SetPlanarFigure(s_Figures[0].figure);
  const auto container = Compute(series, generator);
  // Step 1 holds exactly twice the values of step 0. Doubling adds no rounding in binary floating
  // point, so plain equality is justified.
  EXPECT_EQ(container->GetStatistics(1, 1).GetValueConverted<double>("Mean"),
            2 * container->GetStatistics(1, 0).GetValueConverted<double>("Mean"));
  EXPECT_EQ(container->GetStatistics(1, 1).GetValueConverted<uint64_t>("NumberOfVoxels"),
            s_Figures[0].voxels.size());
}

TEST_F(ImageStatisticsCalculatorTest, RefusalsNameWhatIsWrong)
{
  const auto otherGrid = LoadImage(TemplatePath("HarvardOxford-cort-maxprob-thr0-1mm.nii.gz"));
  const auto series = ScaledSeries(s_Head, 4);
  auto threeSteps = vrex::Image::New();
  const unsigned int dimensions[] = { 181, 217, 181, 3 };
  threeSteps->Initialize(vrex::MakePixelTypeOfPixel<unsigned char>(), 4, dimensions);
  // Gives the steps the head's geometry, so the grid check passes and the number of time steps is
  // the one thing wrong.
  threeSteps->GetTimeGeometry()->ReplaceTimeStepGeometries(s_Head->GetGeometry(0));
  auto vectors = vrex::Image::New();
  const unsigned int small[] = { 4, 4, 4 };
  // A pixel of three float components triggers the scalar check; the small size does not matter
  // because the refusal comes before any pixel is read.
  vectors->Initialize(vrex::MakePixelType<itk::Image<itk::Vector<float, 3>, 3>>(3), 3, small);

  auto axial = StandardPlane(s_Head, vrex::PlaneGeometry::Axial, 90);
  auto tilted = vrex::PlaneGeometry::New();
  // The normal (0, 0.1, 1) makes a cosine of about 0.995 with the z axis. That misses 1 by 0.005,
  // far more than the 1e-6 that the generator tolerates.
  tilted->InitializePlane(axial->GetOrigin(), vrex::Vector3D(0.0, 0.1, 1.0));
  const std::vector<vrex::Point2D> square = { { 60.5, 60.5 }, { 80.5, 60.5 }, { 80.5, 80.5 }, { 60.5, 80.5 } };
  // A figure whose generator has no input image yet is only checked when
  // the statistics are computed.
  auto figureMask = [](const vrex::PlanarFigure* figure, const vrex::Image* image) {
    auto generator = vrex::PlanarFigureMaskGenerator::New();
    generator->SetPlanarFigure(figure);
    generator->SetInputImage(image);
    return generator;
  };
  auto imageMask = [](const vrex::Image* mask, const vrex::Image* image) {
    // As above, the mask is set before the image, so that the refusal comes from the calculator's
    // run and not from the setter.
    auto generator = vrex::ImageMaskGenerator::New();
    generator->SetImageMask(mask);
    generator->SetInputImage(image);
    return generator;
  };

  // One wrong configuration per row. The text is a part of the expected message, chosen to name
  // the actual cause, so an exception thrown for another reason fails the row.
  struct Row
  {
    const char* what;
    std::function<void(vrex::ImageStatisticsCalculator*)> configure;
    const char* text;
  };
  const Row rows[] = {
    { "no input image", [](auto*) {}, "No input image is set" },
    { "multi-component image", [&](auto* c) { c->SetInputImage(vectors); }, "3 component(s)" },
    { "no bins",
      [&](auto* c) {
        c->SetInputImage(s_Head);
        c->SetNBinsForHistogramStatistics(0);
      },
      "number of histogram bins is 0" },
    { "label set on another grid",
      [&](auto* c) {
        c->SetInputImage(s_Head);
        // The local smart pointer ends with the lambda, so the calculator has to hold its own
        // reference to the generator until GetStatistics runs.
        c->SetMask(LabelMask(MakeLabelSet(otherGrid)));
      },
      "The label set has the size 182 x 218 x 182, the image 181 x 217 x 181" },
    { "label set with 3 of 4 time steps",
      [&](auto* c) {
        c->SetInputImage(series);
        c->SetMask(LabelMask(MakeLabelSet(threeSteps)));
      },
      "The label set has 3 time steps, the image 4" },
    { "mask image on another grid",
      [&](auto* c) {
        c->SetInputImage(s_Head);
        c->SetMask(imageMask(otherGrid, s_Head));
      },
      "The mask image has the size 182 x 218 x 182" },
    { "mask image with 3 of 4 time steps",
      [&](auto* c) {
        c->SetInputImage(series);
        c->SetMask(imageMask(threeSteps, series));
      },
      "The mask image has 3 time steps, the image 4" },
    { "ignored-value mask of another image",
      [&](auto* c) {
        c->SetInputImage(s_Head);
        c->SetSecondaryMask(IgnoreZeros(otherGrid));
      },
      "does not lie on the image's grid" },
    { "tilted planar figure",
      [&](auto* c) {
        c->SetInputImage(s_Head);
        c->SetMask(figureMask(Polygon(tilted, square), s_Head));
      },
      "is tilted against the image" },
    { "planar figure outside the image",
      [&](auto* c) {
        c->SetInputImage(s_Head);
        // The head has 181 axial slices, 0 to 180, so a plane at 200 is parallel to the grid but
        // meets none of them.
        c->SetMask(figureMask(Polygon(StandardPlane(s_Head, vrex::PlaneGeometry::Axial, 200), square), s_Head));
      },
      "cuts no slice of the image" },
    { "open polygon",
      [&](auto* c) {
        c->SetInputImage(s_Head);
        c->SetMask(figureMask(Polygon(axial, square, false), s_Head));
      },
      "The PlanarPolygon is open" },
  };
  for (const auto& row : rows)
  {
    auto calculator = vrex::ImageStatisticsCalculator::New();
    row.configure(calculator);
    try
    {
      calculator->GetStatistics();
      // Reached only when GetStatistics accepted the bad configuration; the loop still goes on to
      // the remaining rows.
      ADD_FAILURE() << row.what << ": no exception";
    }
    catch (const vrex::Exception& e)
    {
      EXPECT_NE(std::string(e.what()).find(row.text), std::string::npos) << row.what << ": " << e.what();
    }
  }

  // The generators that know the image refuse at once and keep what they had.
  auto masks = vrex::ImageMaskGenerator::New();
  // Here the image comes first, so the setters can check their argument at once.
  masks->SetInputImage(s_Head);
  masks->SetImageMask(s_Brain);
  EXPECT_THROW(masks->SetImageMask(otherGrid), vrex::Exception);
  // The refused mask must not have replaced the brain image.
  EXPECT_EQ(masks->GetImageMask(), s_Brain.GetPointer());
  auto figures = vrex::PlanarFigureMaskGenerator::New();
  figures->SetInputImage(s_Head);
  // Covers a tilted plane, an open outline and, with slice -3, a plane in front of the first
  // slice.
  for (const auto& figure : { Polygon(tilted, square), Polygon(axial, square, false),
                              Polygon(StandardPlane(s_Head, vrex::PlaneGeometry::Coronal, -3), square) })
  {
    EXPECT_THROW(figures->SetPlanarFigure(figure), vrex::Exception);
    // No figure was accepted before, so the generator has to be left without one.
    EXPECT_EQ(figures->GetPlanarFigure(), nullptr);
  }
}

TEST_F(ImageStatisticsCalculatorTest, StatisticsAreComputedAgainOnlyWhenSomethingChanged)
{
  // A clone, because the pixels are overwritten below and the other tests share s_Head.
  auto image = s_Head->Clone();
  auto calculator = vrex::ImageStatisticsCalculator::New();
  calculator->SetInputImage(image);
  auto labels = LabelMask(s_Atlas);
  calculator->SetMask(labels);
  const auto first = calculator->GetStatistics();
  // Equal pointers prove that the stored container was returned; a new computation would create
  // another one.
  EXPECT_EQ(calculator->GetStatistics(), first) << "nothing changed";
  calculator->SetMask(labels);
  // Passing 100 counts as no change, so it has to equal the bin count that the calculator starts
  // with. Setting the same mask again must not trigger a computation either.
  calculator->SetNBinsForHistogramStatistics(100);
  EXPECT_EQ(calculator->GetStatistics(), first) << "the same settings";

  calculator->SetNBinsForHistogramStatistics(20);
  const auto fewerBins = calculator->GetStatistics();
  EXPECT_NE(fewerBins, first);
  EXPECT_EQ(fewerBins->GetStatistics(1, 0).m_Histogram->GetSize(0), 20u);

  // Removing the mask is a change, too: the result goes back to one region with label 1.
  calculator->SetMask(nullptr);
  const auto whole = calculator->GetStatistics();
  EXPECT_NE(whole, fewerBins);
  EXPECT_EQ(whole->GetExistingLabelValues(), (std::vector<Container::LabelValueType>{ 1 }));

  // Pixels changed through a view count once the image says so.
  auto* pixels = static_cast<unsigned char*>(image->GetVolumeData(0)->GetData());
  pixels[0] = 255;
  pixels[1] = 255;
  // Writing through the raw pointer leaves the modification time alone, so the old result is still
  // returned until Modified() is called.
  EXPECT_EQ(calculator->GetStatistics(), whole);
  image->Modified();
  const auto changed = calculator->GetStatistics();
  EXPECT_NE(changed, whole);
  EXPECT_EQ(changed->GetStatistics(1, 0).GetValueConverted<double>("Max"), 255.0);
  // Voxels 0 and 1 both hold 255; of equal maxima the one first in the buffer is reported. The
  // index is built from a length and a fill value, so (3, 0) is a position of three zeros.
  EXPECT_EQ(boost::get<Container::IndexType>(changed->GetStatistics(1, 0).GetValueNonConverted("MaxPosition")),
            Container::IndexType(3, 0));

  // A change of a mask generator's input counts, too.
  calculator->SetMask(labels);
  const auto labelled = calculator->GetStatistics();
  auto atlasCopy = s_Atlas->Clone();
  // Changes the generator and not the calculator, which has to notice it through the generator's
  // modification time.
  labels->SetLabelSetImage(atlasCopy);
  const auto copied = calculator->GetStatistics();
  EXPECT_NE(copied, labelled);
  // Label set pixels are unsigned short. After Modified() on the copy, the new time reaches the
  // calculator through the generator's GetMTime.
  static_cast<unsigned short*>(atlasCopy->GetVolumeData(0)->GetData())[0] = 5;
  atlasCopy->Modified();
  EXPECT_NE(calculator->GetStatistics(), copied);
}

// Small images whose statistics are known by hand.
TEST(ImageStatisticsCalculatorSmallImageTest, EdgeCasesOfRegions)
{
  auto image = vrex::Image::New();
  const unsigned int dimensions[] = { 4, 2 }; // 2D: positions have two entries
  image->Initialize(vrex::MakePixelTypeOfPixel<float>(), 2, dimensions);
  // The voxels are deliberately not square, so that a volume that ignored the spacing would be
  // wrong: one voxel counts 0.5 * 2 * 1 = 1.
  image->GetGeometry(0)->SetSpacing(vrex::Vector3D(0.5, 2.0, 1.0));
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // Regions (label set values):   1: -3, -1 | 2: 5 | 3: 7, 7, 7 | 4: NaN, inf
  const float pixels[] = { -3, 5, 7, nan, -1, 7, 7, inf };
  const unsigned short labels[] = { 1, 2, 3, 4, 1, 3, 3, 4 };
  image->SetVolume(pixels);
  auto labelSet = vrex::LabelSetImage::New();
  labelSet->Initialize(image);
  labelSet->SetVolume(labels);
  auto mask = vrex::MultiLabelMaskGenerator::New();
  mask->SetLabelSetImage(labelSet);
  auto calculator = vrex::ImageStatisticsCalculator::New();
  calculator->SetInputImage(image);
  calculator->SetMask(mask);
  calculator->SetNBinsForHistogramStatistics(4);
  const auto container = calculator->GetStatistics();
  // Region 4 holds nothing but NaN and infinity, so its label is missing altogether and not listed
  // with a count of 0.
  EXPECT_EQ(container->GetExistingLabelValues(), (std::vector<Container::LabelValueType>{ 1, 2, 3 }))
    << "values that are not finite belong to no region";

  const auto& pair = container->GetStatistics(1, 0);
  EXPECT_EQ(pair.GetValueConverted<double>("Mean"), -2.0);
  EXPECT_EQ(pair.GetValueConverted<double>("Median"), -2.0) << "the mean of the two middle values";
  // The deviations from -2 are -1 and 1; their squares add up to 2, divided by N - 1 = 1.
  EXPECT_EQ(pair.GetValueConverted<double>("Variance"), 2.0);
  // The squares 9 and 1 have the mean 5.
  EXPECT_EQ(pair.GetValueConverted<double>("RMS"), std::sqrt(5.0));
  EXPECT_EQ(pair.GetValueConverted<double>("Volume"), 2.0) << "two voxels of 0.5 x 2 mm";
  EXPECT_EQ(pair.GetValueConverted<double>("Skewness"), 0.0);
  // Here the moments are divided by N: m2 = 1 and m4 = 1, so m4 / m2^2 = 1. Nothing is subtracted,
  // so this is not the excess kurtosis.
  EXPECT_EQ(pair.GetValueConverted<double>("Kurtosis"), 1.0);
  EXPECT_EQ(boost::get<Container::IndexType>(pair.GetValueNonConverted("MinPosition")), Container::IndexType(2, 0));
  // The value -1 is at offset 4, which is x = 0, y = 1 in rows of four.
  const int maxPosition[] = { 0, 1 };
  EXPECT_EQ(boost::get<Container::IndexType>(pair.GetValueNonConverted("MaxPosition")),
            Container::IndexType(maxPosition, 2));
  EXPECT_FALSE(pair.HasStatistic("MPP")) << "no value above 0";
  // Four bins from -3 to -1 are 0.5 wide. The value -1 lies on the upper edge and belongs to the
  // last bin, not beyond it.
  EXPECT_EQ(pair.m_Histogram->GetFrequency(0), 1u);
  EXPECT_EQ(pair.m_Histogram->GetFrequency(3), 1u) << "the last bin holds Max";
  // Half of the voxels are in each of two bins: 0.25 + 0.25 = 0.5 for the uniformity, and 1 for
  // the entropy, which is measured in bits.
  EXPECT_EQ(pair.GetValueConverted<double>("Uniformity"), 0.5);
  EXPECT_EQ(pair.GetValueConverted<double>("Entropy"), 1.0);

  const auto& single = container->GetStatistics(2, 0);
  // N - 1 would be 0 here, so the variance of a single voxel is defined as 0.
  EXPECT_EQ(single.GetValueConverted<double>("Variance"), 0.0) << "N = 1";
  EXPECT_EQ(single.GetValueConverted<double>("Skewness"), 0.0);
  EXPECT_EQ(single.GetValueConverted<double>("MPP"), 5.0);
  EXPECT_EQ(single.GetValueConverted<double>("UPP"), 1.0);
  // Min = Max: the bins span [4.5, 5.5].
  EXPECT_EQ(single.m_Histogram->GetBinMin(0, 0), 4.5);
  EXPECT_EQ(single.m_Histogram->GetBinMax(0, 3), 5.5);
  // The bins are 0.25 wide, and 5 lies (5 - 4.5) / 0.25 = 2 bins above the start, on the lower
  // edge of bin 2, which includes it.
  EXPECT_EQ(single.m_Histogram->GetFrequency(2), 1u);

  const auto& constant = container->GetStatistics(3, 0);
  EXPECT_EQ(constant.GetValueConverted<double>("Median"), 7.0);
  // The quotient m4 / m2^2 would be 0 / 0, so a constant region is given 0 and not NaN.
  EXPECT_EQ(constant.GetValueConverted<double>("Kurtosis"), 0.0) << "m2 = 0";
  // All three voxels share one bin, which leaves no uncertainty.
  EXPECT_EQ(constant.GetValueConverted<double>("Entropy"), 0.0);
  // All values are equal, so the first in buffer order is reported: offset 2 is (2, 0), ahead of
  // offsets 5 and 6.
  const int firstSeven[] = { 2, 0 };
  EXPECT_EQ(boost::get<Container::IndexType>(constant.GetValueNonConverted("MinPosition")),
            Container::IndexType(firstSeven, 2));
}
