// The DICOM reader service through IOUtil: series that ITK's GDCM image IO
// writes here (from a slab of the Colin27 head), compared with ITK's own
// series reading; real files of pydicom's test set, compared with ITK's
// GDCMImageIO and with what pydicom reads; content checks and damaged files.
#include "vrexDICOMMimeType.h"
#include "vrexDICOMTestSeries.h"
#include "vrexDICOMReaderService.h"

#include <crgTestHelpers.h>
#include <crgTestSupport.h>
#include <vrexPythonTestSupport.h>

#include <vrexIOUtil.h>
#include <vrexPlatformDiagnostics.h>
#include <vrexImage.h>
#include <vrexPreferenceListReaderOptionsFunctor.h>
#include <vrexTemporoSpatialStringProperty.h>

#include <itkCastImageFilter.h>
#include <itkGDCMImageIO.h>
#include <itkGDCMSeriesFileNames.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <itkImageRegionIterator.h>
#include <itkImageSeriesReader.h>
#include <itkMetaDataObject.h>
#include <itkNiftiImageIO.h>
#include <itkRegionOfInterestImageFilter.h>
#include <itkShrinkImageFilter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <cmath>
#include <locale>
#include <iomanip>
#include <sstream>

namespace
{
namespace fs = std::filesystem;
using vrex::dicomtest::ColinHead;
using vrex::dicomtest::ColinSlab;
using vrex::dicomtest::SeriesFile;
using vrex::dicomtest::ShortImage;
using vrex::dicomtest::Slice;
using vrex::dicomtest::Tags;
using vrex::dicomtest::WriteDICOMFile;
using vrex::dicomtest::WriteSeries;

// The platform's warnings while the object lives.
struct CapturedWarnings
{
  std::vector<std::string> texts;
  CapturedWarnings()
  {
    vrex::platform::Diagnostics::SetSink([this](vrex::platform::Diagnostics::Level level, const std::string& text) {
      if (level == vrex::platform::Diagnostics::Level::Warning)
        texts.push_back(text);
    });
  }
  ~CapturedWarnings() { vrex::platform::Diagnostics::SetSink(nullptr); }
  std::size_t Containing(const std::string& part) const
  {
    return std::count_if(texts.begin(), texts.end(), [&part](const std::string& t) { return t.find(part) != t.npos; });
  }
};

const std::string PydicomFiles = "/usr/lib/python3/dist-packages/pydicom/data/test_files/";
const char* const Reader = "VREX DICOM Reader v2 (autoselect)";

std::vector<vrex::BaseData::Pointer> LoadWithDICOMReader(const std::string& path)
{
  const vrex::PreferenceListReaderOptionsFunctor options({ Reader }, { "" });
  return vrex::IOUtil::Load(path, options);
}

vrex::Image::Pointer LoadImage(const std::string& path)
{
  const auto data = LoadWithDICOMReader(path);
  EXPECT_EQ(1u, data.size());
  auto* image = data.empty() ? nullptr : dynamic_cast<vrex::Image*>(data[0].GetPointer());
  EXPECT_NE(nullptr, image);
  return image;
}

std::string Tag(const vrex::BaseData* data, const std::string& key, vrex::TimeStepType t = 0, int slice = 0)
{
  const auto* property = dynamic_cast<const vrex::TemporoSpatialStringProperty*>(data->GetProperty(key).GetPointer());
  if (!property)
    return "<missing>";
  if (!property->HasValue(t, slice))
    return "<no value>";
  return property->GetValue(t, slice);
}

// A small synthetic volume of sx × sy × sz voxels counting up from base.
ShortImage::Pointer Ramp(unsigned int sx, unsigned int sy, unsigned int sz, short base)
{
  auto image = ShortImage::New();
  ShortImage::SizeType size = { { sx, sy, sz } };
  image->SetRegions(size);
  image->Allocate();
  const double spacing[3] = { 0.5, 0.5, 2.0 };
  const double origin[3] = { -10.0, 20.0, 5.0 };
  image->SetSpacing(spacing);
  image->SetOrigin(origin);
  short value = base;
  for (itk::ImageRegionIterator<ShortImage> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    it.Set(value++);
  return image;
}

// ITK's own read of a series: GDCMSeriesFileNames and ImageSeriesReader.
ShortImage::Pointer ReadSeriesWithITK(const std::string& directory, const std::string& uid)
{
  auto names = itk::GDCMSeriesFileNames::New();
  names->SetUseSeriesDetails(false);
  names->SetDirectory(directory);
  auto reader = itk::ImageSeriesReader<ShortImage>::New();
  reader->SetImageIO(itk::GDCMImageIO::New());
  reader->SetFileNames(names->GetFileNames(uid));
  reader->Update();
  return reader->GetOutput();
}

void ExpectSameImage(const ShortImage* expected, const vrex::Image* image, int t = 0)
{
  ASSERT_EQ(vrex::MakePixelTypeOfPixel<short>(), image->GetPixelType());
  const auto size = expected->GetLargestPossibleRegion().GetSize();
  for (unsigned int i = 0; i < 3; ++i)
    ASSERT_EQ(size[i], image->GetDimension(static_cast<int>(i))) << "axis " << i;
  const vrex::BaseGeometry* geometry = image->GetGeometry(static_cast<vrex::TimeStepType>(t));
  const auto& matrix = geometry->GetIndexToWorldTransform()->GetMatrix();
  for (unsigned int r = 0; r < 3; ++r)
  {
    EXPECT_NEAR(expected->GetOrigin()[r], geometry->GetOrigin()[r], 1e-6) << r;
    EXPECT_NEAR(expected->GetSpacing()[r], geometry->GetSpacing()[r], 1e-6) << r;
    for (unsigned int c = 0; c < 3; ++c)
      EXPECT_NEAR(expected->GetDirection()[r][c] * expected->GetSpacing()[c], matrix[r][c], 1e-6) << r << "," << c;
  }
  const std::size_t bytes = expected->GetLargestPossibleRegion().GetNumberOfPixels() * sizeof(short);
  const vrex::ImageDataItem::Pointer volume = image->GetVolumeData(t);
  ASSERT_EQ(bytes, volume->GetSize());
  EXPECT_EQ(0, std::memcmp(expected->GetBufferPointer(), volume->GetData(), bytes));
}

ShortImage::Pointer PlusOffset(const ShortImage* volume, short offset)
{
  auto copy = ShortImage::New();
  copy->SetRegions(volume->GetLargestPossibleRegion());
  copy->CopyInformation(volume);
  copy->Allocate();
  itk::ImageRegionConstIterator<ShortImage> in(volume, volume->GetLargestPossibleRegion());
  itk::ImageRegionIterator<ShortImage> out(copy, copy->GetLargestPossibleRegion());
  for (; !in.IsAtEnd(); ++in, ++out)
    out.Set(static_cast<short>(in.Get() + offset));
  return copy;
}

// -------------------------------------------------------------- written series

const std::string SeriesA = "1.2.826.0.1.3680043.2.1125.88.1";
const std::string SeriesB = "1.2.826.0.1.3680043.2.1125.88.2";
const std::string SeriesC = "1.2.826.0.1.3680043.2.1125.88.3";

// One directory holding a 5-slice series A of the Colin27 slab (file names
// running against the slice order, with and without extension), an
// unrelated series B and a series C with two temporal positions.
class DICOMWrittenSeries : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    ASSERT_TRUE(fs::exists(ColinHead)) << "mricron-data is not installed";
    s_Slab = ColinSlab(12, 5);
    WriteSeries(s_Slab, "series", SeriesA, { { "A5.dcm" }, { "A4" }, { "A3" }, { "A2.dcm" }, { "A1.DCM" } });
    WriteSeries(Ramp(8, 6, 3, 100), "series", SeriesB, { { "B1.dcm" }, { "B2.dcm" }, { "B3.dcm" } });
    s_Temporal = ColinSlab(20, 3);
    std::vector<SeriesFile> step1, step2;
    for (int k = 0; k < 3; ++k)
    {
      step1.push_back({ "C1_" + std::to_string(k) + ".dcm", { { "0020|0100", "1" }, { "0008|0032", "101500.000" } } });
      step2.push_back({ "C2_" + std::to_string(k) + ".dcm", { { "0020|0100", "2" }, { "0008|0032", "101502.500" } } });
    }
    WriteSeries(s_Temporal, "series", SeriesC, step1);
    // Step 2's instances continue after step 1's.
    for (std::size_t k = 0; k < step2.size(); ++k)
      step2[k].tags["0020|0013"] = std::to_string(4 + k);
    WriteSeries(PlusOffset(s_Temporal, 1000), "series", SeriesC, step2, SeriesC + ".2");
  }

  static void TearDownTestSuite()
  {
    s_Slab = nullptr;
    s_Temporal = nullptr;
  }

  static ShortImage::Pointer s_Slab;
  static ShortImage::Pointer s_Temporal;
};

ShortImage::Pointer DICOMWrittenSeries::s_Slab;
ShortImage::Pointer DICOMWrittenSeries::s_Temporal;

TEST_F(DICOMWrittenSeries, SeriesEqualsITKSeriesRead)
{
  // Any file of the series gives the whole series.
  for (const char* file : { "series/A3", "series/A5.dcm", "series/A1.DCM" })
  {
    SCOPED_TRACE(file);
    const vrex::Image::Pointer image = LoadImage(file);
    ASSERT_TRUE(image);
    EXPECT_EQ(3u, image->GetDimension());
    ExpectSameImage(ReadSeriesWithITK("series", SeriesA), image);
    // The slab itself, pixel for pixel, in world space.
    ExpectSameImage(s_Slab, image);
    for (int k = 0; k < 5; ++k)
      EXPECT_EQ(std::to_string(k + 1), Tag(image, "DICOM.0020.0013", 0, k)) << k;
    EXPECT_EQ(SeriesA, Tag(image, "DICOM.0020.000E", 0, 4));
  }
}

TEST_F(DICOMWrittenSeries, OtherSeriesOfTheDirectoryAreLeftOut)
{
  const vrex::Image::Pointer unrelated = LoadImage("series/B2.dcm");
  ASSERT_TRUE(unrelated);
  ExpectSameImage(ReadSeriesWithITK("series", SeriesB), unrelated);
  ExpectSameImage(Ramp(8, 6, 3, 100), unrelated);
  const vrex::Image::Pointer slab = LoadImage("series/A2.dcm");
  ASSERT_TRUE(slab);
  const auto* uids = dynamic_cast<const vrex::TemporoSpatialStringProperty*>(
    slab->GetProperty("DICOM.0020.000E").GetPointer());
  ASSERT_NE(nullptr, uids);
  EXPECT_EQ(std::vector<vrex::TemporoSpatialStringProperty::IndexValueType>({ 0, 1, 2, 3, 4 }),
            uids->GetAvailableSlices(0));
  for (int k = 0; k < 5; ++k)
    EXPECT_EQ(SeriesA, uids->GetValue(0, k));
}

TEST_F(DICOMWrittenSeries, TemporalPositionsBecomeTimeStepsBoundedByAcquisitionTimes)
{
  const vrex::Image::Pointer image = LoadImage("series/C2_1.dcm");
  ASSERT_TRUE(image);
  EXPECT_EQ(4u, image->GetDimension());
  EXPECT_EQ(2u, image->GetDimension(3));
  ExpectSameImage(s_Temporal, image, 0);
  ExpectSameImage(PlusOffset(s_Temporal, 1000), image, 1);
  const vrex::TimeGeometry* time = image->GetTimeGeometry();
  ASSERT_EQ(2u, time->CountTimeSteps());
  EXPECT_DOUBLE_EQ(0.0, time->GetMinimumTimePoint(0));
  EXPECT_DOUBLE_EQ(2500.0, time->GetMaximumTimePoint(0));
  EXPECT_DOUBLE_EQ(2500.0, time->GetMinimumTimePoint(1));
  EXPECT_DOUBLE_EQ(5000.0, time->GetMaximumTimePoint(1));
  for (int k = 0; k < 3; ++k)
  {
    EXPECT_EQ("1", Tag(image, "DICOM.0020.0100", 0, k));
    EXPECT_EQ("2", Tag(image, "DICOM.0020.0100", 1, k));
    EXPECT_EQ(std::to_string(4 + k), Tag(image, "DICOM.0020.0013", 1, k));
  }
}

// Without usable acquisition times (nor other times) the steps are those of
// the Temporal Position Identifier, taken as seconds, and a warning names
// the step assumed. Trigger Time (ms) times a series without Acquisition
// Time, then Frame Reference Time (ms); Content Time comes last.
TEST(vrexDICOMReaderService, TimeStepsWithoutIncreasingAcquisitionTimesAreProportional)
{
  struct Case
  {
    const char* name;
    std::vector<std::string> times; // per temporal position, "" for none
    std::vector<double> bounds;     // min, max per step
    bool guessed;                   // a warning names the step assumed
    // Other times per position: Trigger Time (ms), Frame Reference Time
    // (ms), Content Time.
    std::map<std::string, std::vector<std::string>> other = {};
  };
  const Case cases[] = {
    { "increasing", { "235959", "235959.5", "235960" }, { 0, 500, 500, 1000, 1000, 1500 }, false },
    { "irregular", { "080000", "080001", "080004" }, { 0, 1000, 1000, 4000, 4000, 7000 }, false },
    { "missing", { "080000", "", "080004" }, { 0, 1000, 1000, 2000, 2000, 3000 }, true },
    { "equal", { "080000", "080000", "080000" }, { 0, 1000, 1000, 2000, 2000, 3000 }, true },
    { "decreasing", { "080002", "080001", "080000" }, { 0, 1000, 1000, 2000, 2000, 3000 }, true },
    // Past midnight under one Acquisition Date: modulo 24 h, 5 s apart.
    { "midnight", { "235955", "000000", "000005" }, { 0, 5000, 5000, 10000, 10000, 15000 }, false,
      { { "0008|0022", { "20260101", "20260101", "20260101" } } } },
    { "trigger", { "", "", "" }, { 0, 2500, 2500, 5000, 5000, 7500 }, false,
      { { "0018|1060", { "0", "2500", "5000" } }, { "0008|0033", { "090000", "090000", "090000" } } } },
    { "framereference", { "080000", "080000", "080000" }, { 0, 1500, 1500, 4000, 4000, 6500 }, false,
      { { "0054|1300", { "100", "1600", "4100" } }, { "0008|0033", { "090000", "090003", "090006" } } } },
    { "content", { "080000", "080000", "080000" }, { 0, 3000, 3000, 6000, 6000, 9000 }, false,
      { { "0008|0033", { "090000", "090003", "090006" } } } },
  };
  const ShortImage::Pointer volume = Ramp(4, 4, 2, 0);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    for (std::size_t t = 0; t < c.times.size(); ++t)
    {
      std::vector<SeriesFile> files;
      for (int k = 0; k < 2; ++k)
      {
        SeriesFile file{ "t" + std::to_string(t) + "k" + std::to_string(k) + ".dcm",
                         { { "0020|0100", std::to_string(t + 1) },
                           { "0020|0013", std::to_string(t * 2 + static_cast<std::size_t>(k) + 1) } } };
        if (!c.times[t].empty())
          file.tags["0008|0032"] = c.times[t];
        for (const auto& times : c.other)
          file.tags[times.first] = times.second[t];
        files.push_back(file);
      }
      WriteSeries(volume, c.name, "1.2.826.0.1.3680043.2.1125.88.9", files,
                  "1.2.826.0.1.3680043.2.1125.88.9." + std::to_string(t + 1));
    }
    CapturedWarnings warnings;
    const vrex::Image::Pointer image = LoadImage(std::string(c.name) + "/t1k0.dcm");
    ASSERT_TRUE(image);
    EXPECT_EQ(c.guessed ? 1u : 0u, warnings.Containing("Temporal Position Identifier (0020,0100) is taken as seconds, "
                                                       "time steps of 1 s assumed"));
    // Times that run against the temporal positions are said so, with the
    // tag and what it holds.
    if (std::string(c.name) == "decreasing")
      EXPECT_EQ(1u, warnings.Containing("run against its temporal positions: its Acquisition Time (0008,0032) is "
                                        "08:00:02 at Temporal Position Identifier 1 and 08:00:01 at Temporal "
                                        "Position Identifier 2"))
        << warnings.texts.front();
    if (std::string(c.name) == "midnight")
      EXPECT_EQ(1u, warnings.Containing("pass midnight under one date: its Acquisition Date (0008,0022) and Time "
                                        "(0008,0032) run from 23:59:55 to 00:00:05, so they are taken modulo 24 h"))
        << (warnings.texts.empty() ? std::string("no warning") : warnings.texts.front());
    const vrex::TimeGeometry* time = image->GetTimeGeometry();
    ASSERT_EQ(3u, time->CountTimeSteps());
    for (vrex::TimeStepType t = 0; t < 3; ++t)
    {
      EXPECT_DOUBLE_EQ(c.bounds[2 * t], time->GetMinimumTimePoint(t)) << t;
      EXPECT_DOUBLE_EQ(c.bounds[2 * t + 1], time->GetMaximumTimePoint(t)) << t;
    }
  }
}

// Slices that repeat at their positions without a Temporal Position
// Identifier form time points by the first time that orders every
// position's slices alike: Acquisition (Date and) Time, Trigger Time,
// Acquisition Number (timed by its Acquisition Time), Frame Reference Time,
// Content Time. Files are named against the time order. Slices that no
// time tells apart are refused by name.
TEST(vrexDICOMReaderService, TimePointsWithoutATemporalPositionAreToldByTheirTimes)
{
  struct Case
  {
    const char* name;
    // Per time point: tags of its slice at position 0, then at position 1
    // (where they differ); empty maps give none.
    std::vector<Tags> first;
    std::vector<Tags> second;
    double step;            // ms between the time points; 0: refused
    const char* warning;    // a part of the one warning expected, or nullptr
    const char* refusal = nullptr;
  };
  const std::vector<Tags> trigger = { { { "0018|1060", "0" } }, { { "0018|1060", "2500" } }, { { "0018|1060", "5000" } } };
  const std::vector<Tags> numbered = { { { "0020|0012", "1" }, { "0008|0032", "120000" } },
                                       { { "0020|0012", "2" }, { "0008|0032", "120006" } },
                                       { { "0020|0012", "3" }, { "0008|0032", "120012" } } };
  // Acquisition Time in the first slice of each acquisition only: the
  // Acquisition Number tells the time points, its time times them.
  const std::vector<Tags> numberedOnly = { { { "0020|0012", "1" } }, { { "0020|0012", "2" } }, { { "0020|0012", "3" } } };
  const std::vector<Tags> midnight = { { { "0008|0022", "20260101" }, { "0008|0032", "235955" } },
                                       { { "0008|0022", "20260101" }, { "0008|0032", "000000" } },
                                       { { "0008|0022", "20260101" }, { "0008|0032", "000005" } } };
  const std::vector<Tags> content = { { { "0008|0033", "090000" } }, { { "0008|0033", "090004" } },
                                      { { "0008|0033", "090008" } } };
  const std::vector<Tags> numbersWithoutTimes = { { { "0020|0012", "7" } }, { { "0020|0012", "8" } },
                                                  { { "0020|0012", "9" } } };
  const std::vector<Tags> none(3);
  const Case cases[] = {
    { "trigger", trigger, trigger, 2500, nullptr },
    { "acquisition_number", numbered, numbered, 6000, nullptr },
    { "acquisition_number_timed_once", numbered, numberedOnly, 6000, nullptr },
    { "midnight", midnight, midnight, 5000, "so they are taken modulo 24 h" },
    { "content", content, content, 4000, nullptr },
    { "numbers_without_times", numbersWithoutTimes, numbersWithoutTimes, 1000,
      "their order by Acquisition Number (0020,0012) is taken as seconds, time steps of 1 s assumed" },
    { "duplicates", none, none, 0, nullptr, "lie at the same position, and no time tells them apart" },
  };
  const ShortImage::Pointer volume = Ramp(4, 4, 2, 0);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string directory = std::string("untold/") + c.name;
    const std::string uid = "1.2.826.0.1.3680043.2.1125.88.41." + std::to_string(&c - cases);
    for (std::size_t t = 0; t < 3; ++t)
    {
      std::vector<SeriesFile> files;
      for (int k = 0; k < 2; ++k)
      {
        // File names run against the time order.
        SeriesFile file{ "f" + std::to_string(9 - 3 * t - k) + ".dcm", k == 0 ? c.first[t] : c.second[t] };
        file.tags["0020|0013"] = std::to_string(t * 2 + static_cast<std::size_t>(k) + 1);
        files.push_back(file);
      }
      WriteSeries(PlusOffset(volume, static_cast<short>(1000 * t)), directory, uid, files,
                  uid + "." + std::to_string(t + 1));
    }
    CapturedWarnings warnings;
    const std::string first = directory + "/f9.dcm";
    if (c.refusal)
    {
      const std::string text = crg::testing::thrownDescription<vrex::Exception>([&] { LoadWithDICOMReader(first); });
      EXPECT_NE(std::string::npos, text.find(c.refusal)) << text;
      EXPECT_NE(std::string::npos, text.find("\"" + directory + "/f")) << text;
      continue;
    }
    const vrex::Image::Pointer image = LoadImage(first);
    ASSERT_TRUE(image);
    EXPECT_EQ(c.warning ? 1u : 0u, warnings.texts.size())
      << (warnings.texts.empty() ? std::string("no warning") : warnings.texts.front());
    if (c.warning)
      EXPECT_EQ(1u, warnings.Containing(c.warning)) << (warnings.texts.empty() ? "" : warnings.texts.front());
    const vrex::TimeGeometry* time = image->GetTimeGeometry();
    ASSERT_EQ(3u, time->CountTimeSteps());
    for (vrex::TimeStepType t = 0; t < 3; ++t)
    {
      EXPECT_DOUBLE_EQ(c.step * t, time->GetMinimumTimePoint(t)) << t;
      EXPECT_DOUBLE_EQ(c.step * (t + 1), time->GetMaximumTimePoint(t)) << t;
      ExpectSameImage(PlusOffset(volume, static_cast<short>(1000 * t)), image, static_cast<int>(t));
    }
  }
}

// An enhanced MR image (the outside-encoder corpus's, by pydicom) whose
// Frame Acquisition DateTimes run against its Temporal Position Indices:
// 1 s steps, and the warning says that the times run against the temporal
// positions, naming the attribute and the times it holds.
TEST(vrexDICOMReaderService, EnhancedFrameTimesRunningAgainstTheTemporalPositionsAreSaidSo)
{
  const vrex::testing::ProgramRun written = vrex::testing::RunPython(
    "import os, sys\n"
    "sys.path.insert(0, os.path.dirname(sys.argv[1]))\n"
    "import vrexOutsideEncoders as corpus\n"
    "os.makedirs('against', exist_ok=True)\n"
    "corpus.enhanced('against/file.dcm', 'MR', slices=2, times=2, frame_time_step=-2.5)\n",
    { VREX_OUTSIDE_ENCODERS_SCRIPT });
  ASSERT_EQ(0, written.exitCode) << written.err;
  CapturedWarnings warnings;
  const vrex::Image::Pointer image = LoadImage("against/file.dcm");
  ASSERT_TRUE(image);
  ASSERT_EQ(1u, warnings.texts.size());
  EXPECT_EQ(1u, warnings.Containing("run against its temporal positions: its Frame Acquisition DateTime (0018,9074) "
                                    "is 2026-01-01 11:00:02.5 at Temporal Position Index 1 and 2026-01-01 11:00:00 "
                                    "at Temporal Position Index 2; their Temporal Position Index (0020,9128) is taken "
                                    "as seconds, time steps of 1 s assumed."))
    << warnings.texts.front();
  const vrex::TimeGeometry* time = image->GetTimeGeometry();
  ASSERT_EQ(2u, time->CountTimeSteps());
  EXPECT_DOUBLE_EQ(1000.0, time->GetMinimumTimePoint(1));
}

// A series whose slice positions run off the slices' normal (a CT series
// of gantry tilt) loads stacked along the normal, with the distance between
// the positions as its spacing, and a warning names the tilt and its angle.
TEST(vrexDICOMReaderService, TiltedSeriesLoadsWithAWarningThatNamesTheTilt)
{
  const auto write = [](const std::string& folder, double degrees) {
    const double shift = std::tan(degrees * 3.14159265358979323846 / 180.0) * 2.0;
    std::vector<SeriesFile> files;
    for (int k = 0; k < 3; ++k)
    {
      std::ostringstream position;
      position.imbue(std::locale::classic());
      position << std::setprecision(10) << "-10\\" << shift * k << "\\" << 2.0 * k;
      files.push_back({ "s" + std::to_string(k) + ".dcm",
                        { { "0020|0032", position.str() }, { "0020|0037", "1\\0\\0\\0\\1\\0" },
                          { "0018|1120", std::to_string(degrees) } } });
    }
    WriteSeries(Ramp(4, 4, 3, 0), folder, "1.2.826.0.1.3680043.2.1125.88.31." + std::string(degrees > 0 ? "1" : "2"), files);
  };
  write("tilted", 15.0);
  write("untilted", 0.0);
  CapturedWarnings warnings;
  const vrex::Image::Pointer image = LoadImage("tilted/s1.dcm");
  ASSERT_TRUE(image);
  EXPECT_EQ(1u, warnings.Containing("\"tilted/s1.dcm\" are tilted (gantry tilt): their positions run 15.00\u00b0 off "
                                    "the slices' normal (its Gantry/Detector Tilt (0018,1120) is 15.00\u00b0)"))
    << (warnings.texts.empty() ? std::string("no warning") : warnings.texts.front());
  EXPECT_NEAR(2.0 / std::cos(15.0 * 3.14159265358979323846 / 180.0), image->GetGeometry(0)->GetSpacing()[2], 1e-6);
  // An untilted series says nothing of a tilt.
  CapturedWarnings none;
  ASSERT_TRUE(LoadImage("untilted/s1.dcm"));
  EXPECT_EQ(0u, none.Containing("tilt"));
}

// Series that cannot be one image fail with a text that names the fault
// (files of another size, orientation or pixel spacing form images of
// their own instead, see vrexDICOMDamagedFilesTest.cpp).
// GDCM's own notes of what GDCM alone does not do, which the reader does
// (a Modality LUT Sequence, here), stay off the standard error of the
// program that reads: there they would say that the image is wrong.
TEST(vrexDICOMReaderService, GDCMsNotesStayOffTheStandardErrorOfTheProgram)
{
  const std::string source = "/usr/lib/python3/dist-packages/pydicom/data/test_files/MR_small.dcm";
  ASSERT_TRUE(std::filesystem::exists(source)) << "python3-pydicom is not installed";
  const std::string file = std::filesystem::absolute("gdcm-notes-lut.dcm").string();
  const vrex::testing::ProgramRun python = vrex::testing::RunPython(
    "import sys, pydicom\n"
    "from pydicom.dataset import Dataset\n"
    "ds = pydicom.dcmread(sys.argv[1])\n"
    "for name in ('RescaleSlope', 'RescaleIntercept', 'RescaleType'):\n"
    "    if name in ds: delattr(ds, name)\n"
    "item = Dataset()\n"
    "item.LUTDescriptor = [4096, 0, 16]\n"
    "item.ModalityLUTType = 'US'\n"
    "item.LUTData = [2 * v for v in range(4096)]\n"
    "item['LUTData'].VR = 'US'\n"
    "ds.ModalityLUTSequence = [item]\n"
    "ds.save_as(sys.argv[2])\n",
    { source, file });
  ASSERT_EQ(0, python.exitCode) << python.err;
  const auto run = vrex::testing::RunProgram(VREX_DICOM_LOAD_PROGRAM, { file });
  EXPECT_EQ(0, run.exitCode) << run.out << run.err;
  EXPECT_EQ("loaded\n", run.out);
  EXPECT_EQ(std::string::npos, run.err.find("not handled")) << run.err;
  EXPECT_EQ(std::string::npos, run.err.find("gdcm")) << run.err;
}

TEST(vrexDICOMReaderService, InconsistentSeriesAreRefused)
{
  struct Case
  {
    const char* name;
    std::function<void(const std::string& directory)> write;
    const char* expected;
  };
  const std::string uid = "1.2.826.0.1.3680043.2.1125.88.7";
  const auto writeSlices = [uid](const std::string& directory, std::vector<ShortImage::Pointer> slices,
                                 std::vector<Tags> tags = {}) {
    fs::create_directories(directory);
    tags.resize(slices.size());
    for (std::size_t k = 0; k < slices.size(); ++k)
    {
      tags[k]["0020|000e"] = uid;
      tags[k]["0008|0018"] = uid + "." + std::to_string(k + 1);
      tags[k].emplace("0020|0013", std::to_string(k + 1));
      WriteDICOMFile(slices[k], directory + "/s" + std::to_string(k + 1) + ".dcm", tags[k]);
    }
  };
  const ShortImage::Pointer volume = Ramp(6, 5, 3, 0);
  const auto slices = [volume] {
    return std::vector<ShortImage::Pointer>{ Slice(volume, 0), Slice(volume, 1), Slice(volume, 2) };
  };
  const Case cases[] = {
    { "irregular spacing",
      [&](const std::string& d) {
        auto s = slices();
        ShortImage::PointType origin = s[2]->GetOrigin();
        origin[2] += 3.0;
        s[2]->SetOrigin(origin);
        writeSlices(d, s);
      },
      "slice spacing is irregular" },
    { "same position",
      [&](const std::string& d) {
        auto s = slices();
        s[2]->SetOrigin(s[1]->GetOrigin());
        writeSlices(d, s);
      },
      "lie at the same position" },
    { "temporal position in some files",
      [&](const std::string& d) { writeSlices(d, slices(), { { { "0020|0100", "1" } }, {}, {} }); },
      "some of its files have a temporal position (0020,0100) and some do not" },
    { "temporal positions of differing slice counts",
      [&](const std::string& d) {
        writeSlices(d, slices(), { { { "0020|0100", "1" } }, { { "0020|0100", "1" } }, { { "0020|0100", "2" } } });
      },
      "its temporal positions hold 2 and 1 slices" },
    { "temporal positions on different grids",
      [&](const std::string& d) {
        auto s = { Slice(volume, 0), Slice(volume, 1), Slice(volume, 1), Slice(volume, 2) };
        writeSlices(d, s,
                    { { { "0020|0100", "1" } }, { { "0020|0100", "1" } }, { { "0020|0100", "2" } },
                      { { "0020|0100", "2" } } });
      },
      "does not lie on the grid of the first temporal position" },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string directory = std::string("bad/") + c.name;
    c.write(directory);
    const std::string text =
      crg::testing::thrownDescription<vrex::Exception>([&] { LoadWithDICOMReader(directory + "/s1.dcm"); });
    EXPECT_TRUE(crg::testing::startsWith(text, "Unable to load file: " + directory + "/s1.dcm")) << text;
    EXPECT_NE(std::string::npos, text.find(Reader)) << text;
    EXPECT_NE(std::string::npos, text.find(c.expected)) << text;
  }
}

// ------------------------------------------------------------------ real files

// What pydicom reads of the file's elements (group, element), one line per
// element: the values of a multi-valued element joined by "\".
const char* const PydicomScript = R"(
import sys, pydicom
ds = pydicom.dcmread(sys.argv[1])
for tag in sys.argv[2:]:
    group, element = (int(x, 16) for x in tag.split(','))
    v = (ds.file_meta if group == 2 else ds)[group, element].value
    print('\\'.join(str(x) for x in v) if isinstance(v, pydicom.multival.MultiValue) else str(v))
)";

std::vector<std::string> PydicomValues(const std::string& path,
                                       const std::vector<std::pair<unsigned int, unsigned int>>& tags)
{
  crg::testing::writeTextFile("pydicom_values.py", PydicomScript);
  std::string command = "/usr/bin/python3 pydicom_values.py '" + path + "'";
  for (const auto& tag : tags)
  {
    char text[16];
    std::snprintf(text, sizeof text, " %04x,%04x", tag.first, tag.second);
    command += text;
  }
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe)
    return {};
  std::string output;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe))
    output += buffer;
  pclose(pipe);
  std::vector<std::string> lines;
  std::istringstream stream(output);
  for (std::string line; std::getline(stream, line);)
    lines.push_back(line);
  return lines;
}

TEST(vrexDICOMReaderService, RealFilesEqualITKAndPydicom)
{
  // Little endian explicit, implicit and big endian encodings of one image.
  for (const char* name : { "MR_small.dcm", "MR_small_implicit.dcm", "MR_small_bigendian.dcm" })
  {
    SCOPED_TRACE(name);
    const std::string path = PydicomFiles + name;
    ASSERT_TRUE(fs::exists(path)) << "python3-pydicom is not installed";
    // Read in pydicom's folder: the other files there are other series.
    const vrex::Image::Pointer image = LoadImage(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(3u, image->GetDimension());

    auto reader = itk::ImageFileReader<ShortImage>::New();
    reader->SetImageIO(itk::GDCMImageIO::New());
    reader->SetFileName(path);
    reader->Update();
    ExpectSameImage(reader->GetOutput(), image);

    const std::vector<std::pair<unsigned int, unsigned int>> tags = {
      { 0x0020, 0x0013 }, { 0x0020, 0x000e }, { 0x0028, 0x0030 }, { 0x0028, 0x0010 }, { 0x0028, 0x0106 },
      { 0x0020, 0x0037 }, { 0x0010, 0x0010 }, { 0x0008, 0x0008 }, { 0x0002, 0x0010 }
    };
    const std::vector<std::string> expected = PydicomValues(path, tags);
    ASSERT_EQ(tags.size(), expected.size()) << (expected.empty() ? "" : expected[0]);
    for (std::size_t i = 0; i < tags.size(); ++i)
      EXPECT_EQ(expected[i], Tag(image, vrex::DICOMReaderService::PropertyKey(tags[i].first, tags[i].second)))
        << std::hex << tags[i].first << "," << tags[i].second;
    // Binary elements are not kept.
    EXPECT_FALSE(image->GetProperty("DICOM.7FE0.0010"));
    EXPECT_FALSE(image->GetProperty("DICOM.0002.0001"));
    EXPECT_EQ(path, image->GetProperty("path")->GetValueAsString());
  }
}

TEST(vrexDICOMReaderService, ServiceDescriptionAndMimeType)
{
  const vrex::DICOMReaderService reader;
  EXPECT_EQ(Reader, reader.GetDescription());
  const vrex::CustomMimeType* mimeType = reader.GetMimeType();
  EXPECT_EQ("application/dicom", mimeType->GetName());
  EXPECT_EQ("DICOM", mimeType->GetCategory());
  EXPECT_EQ(std::vector<std::string>({ "dcm", "DCM", "ima", "" }), mimeType->GetExtensions());
  EXPECT_EQ("DICOM.0020.000E", vrex::DICOMReaderService::PropertyKey(0x20, 0xe));
  EXPECT_EQ("DICOM.7FE0.0010", vrex::DICOMReaderService::PropertyKey(0x7fe0, 0x10));
}

// A stream is read as the one file it holds (its location need not exist).
TEST(vrexDICOMReaderService, ReadsAStreamAsOneFile)
{
  std::ifstream stream(PydicomFiles + "MR_small.dcm", std::ios::binary);
  ASSERT_TRUE(stream.good());
  vrex::DICOMReaderService reader;
  reader.SetInput("incoming/MR_small.dcm", &stream);
  EXPECT_EQ(vrex::IFileIO::Supported, reader.GetConfidenceLevel());
  const auto data = reader.Read();
  ASSERT_EQ(1u, data.size());
  const auto* image = dynamic_cast<const vrex::Image*>(data[0].GetPointer());
  ASSERT_NE(nullptr, image);
  EXPECT_EQ(64u, image->GetDimension(1));
  EXPECT_EQ("1", Tag(image, "DICOM.0020.0013"));
}

// The type applies by name and content; the confidence follows the pixels.
TEST(vrexDICOMReaderService, FilesAreClaimedByContent)
{
  const std::string small = PydicomFiles + "MR_small.dcm";
  ASSERT_TRUE(fs::exists(small));
  fs::create_directories("content");
  fs::copy_file(small, "content/IM0001");
  fs::copy_file(small, "content/IM0001.ima");
  fs::copy_file(small, "content/image.png");
  fs::copy_file(PydicomFiles + "rtplan.dcm", "content/plan.dcm");
  crg::testing::writeTextFile("content/x.dcm", std::string(200, ' ') + "DICM: no, this is text\n");
  crg::testing::writeTextFile("content/NOTES", "not a DICOM file\n");
  struct Case
  {
    const char* file;
    bool applies;
    vrex::IFileIO::ConfidenceLevel confidence;
  };
  const Case cases[] = {
    { "content/IM0001", true, vrex::IFileIO::Supported },
    { "content/IM0001.ima", true, vrex::IFileIO::Supported },
    { "content/image.png", false, vrex::IFileIO::Unsupported },
    { "content/x.dcm", false, vrex::IFileIO::Unsupported },
    { "content/NOTES", false, vrex::IFileIO::Unsupported },
    // A DICOM file without pixels.
    { "content/plan.dcm", true, vrex::IFileIO::Unsupported },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(c.applies, vrex::DICOMMimeType().AppliesTo(c.file));
    vrex::DICOMReaderService reader;
    reader.SetInput(c.file);
    EXPECT_EQ(c.confidence, reader.GetConfidenceLevel());
    const vrex::LoadInfo info = vrex::IOUtil::GetReaderCandidates(c.file);
    const bool listed = std::any_of(info.readers.begin(), info.readers.end(),
                                    [](const vrex::LoadInfo::ReaderCandidate& r) { return r.description == Reader; });
    EXPECT_EQ(c.confidence == vrex::IFileIO::Supported, listed);
  }
  const vrex::Image::Pointer image = LoadImage("content/IM0001");
  ASSERT_TRUE(image);
  EXPECT_EQ(64u, image->GetDimension(0));
  EXPECT_EQ(1u, image->GetDimension(2));
  const std::string text = crg::testing::thrownDescription<vrex::Exception>([] { LoadWithDICOMReader("content/x.dcm"); });
  EXPECT_TRUE(crg::testing::startsWith(text, "Unable to load file: content/x.dcm")) << text;
  EXPECT_EQ(std::string::npos, text.find(Reader)) << text;
}

// Damaged files fail with a text naming the file; the next load still works.
TEST(vrexDICOMReaderService, TruncatedFilesGiveAClearError)
{
  const std::string small = PydicomFiles + "MR_small.dcm";
  ASSERT_TRUE(fs::exists(small));
  const std::string content = crg::testing::readFile(small);
  fs::create_directories("damaged");
  struct Case
  {
    std::string file;
    std::string expected;
  };
  fs::copy_file(PydicomFiles + "MR_truncated.dcm", "damaged/MR_truncated.dcm");
  crg::testing::writeTextFile("damaged/pixels.dcm", content.substr(0, content.size() - 2000));
  crg::testing::writeTextFile("damaged/header.dcm", content.substr(0, 700));
  crg::testing::writeTextFile("damaged/marker.dcm", content.substr(0, 140));
  const Case cases[] = {
    { "damaged/MR_truncated.dcm", "\"damaged/MR_truncated.dcm\": the file ends inside the pixel data." },
    { "damaged/pixels.dcm", "\"damaged/pixels.dcm\": the file ends inside the pixel data." },
    { "damaged/header.dcm", "\"damaged/header.dcm\": the file ends inside an element" },
    { "damaged/marker.dcm", "\"damaged/marker.dcm\": the file ends inside" },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.file);
    const std::string text = crg::testing::thrownDescription<vrex::Exception>([&] { LoadWithDICOMReader(c.file); });
    EXPECT_TRUE(crg::testing::startsWith(text, "Unable to load file: " + c.file)) << text;
    EXPECT_NE(std::string::npos, text.find(c.expected)) << text;
  }
  EXPECT_TRUE(LoadImage(small));
}
} // namespace

namespace
{
// Every file of pydicom's test set gets a confidence without harm (GDCM
// stops the process on some damaged files, so they must never reach it):
// damaged DICOM files are partially supported, images sure, DICOM files
// without pixels and other files unsupported.
TEST(vrexDICOMReaderService, ConfidenceOfEveryPydicomTestFile)
{
  ASSERT_TRUE(fs::exists(PydicomFiles));
  const std::map<std::string, vrex::IFileIO::ConfidenceLevel> expected = {
    { "MR_truncated.dcm", vrex::IFileIO::PartiallySupported },
    { "rtplan_truncated.dcm", vrex::IFileIO::PartiallySupported },
    // The meta group names no transfer syntax; GDCM cannot parse it.
    { "meta_missing_tsyntax.dcm", vrex::IFileIO::PartiallySupported },
    { "MR_small.dcm", vrex::IFileIO::Supported },
    { "MR_small_RLE.dcm", vrex::IFileIO::Supported },
    { "MR_small_jp2klossless.dcm", vrex::IFileIO::Supported },
    { "CT_small.dcm", vrex::IFileIO::Supported },
    { "SC_rgb_rle_2frame.dcm", vrex::IFileIO::Supported },
    { "rtdose.dcm", vrex::IFileIO::Supported },
    { "UN_sequence.dcm", vrex::IFileIO::Unsupported },
    { "rtplan.dcm", vrex::IFileIO::Unsupported },
    { "rtstruct.dcm", vrex::IFileIO::Unsupported },
    { "test-SR.dcm", vrex::IFileIO::Unsupported },
    { "waveform_ecg.dcm", vrex::IFileIO::Unsupported },
    // No preamble and marker.
    { "no_meta.dcm", vrex::IFileIO::Unsupported },
    { "README.txt", vrex::IFileIO::Unsupported },
  };
  std::size_t seen = 0;
  for (const auto& entry : fs::directory_iterator(PydicomFiles))
  {
    if (!entry.is_regular_file())
      continue;
    const std::string name = entry.path().filename().string();
    // It declares explicit VR but holds implicit VR, which GDCM takes
    // seconds to sort out.
    if (name == "SC_rgb_jpeg.dcm")
      continue;
    vrex::DICOMReaderService reader;
    reader.SetInput(entry.path().string());
    const vrex::IFileIO::ConfidenceLevel confidence = reader.GetConfidenceLevel();
    const auto it = expected.find(name);
    if (it == expected.end())
      continue;
    ++seen;
    EXPECT_EQ(it->second, confidence) << name;
  }
  EXPECT_EQ(expected.size(), seen);
}
} // namespace
