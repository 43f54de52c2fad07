// A long series (its headers read by several helpers at once) reads as a
// short one: every slice in its place along the normal (file names in
// another order), each file's tags at its slice, a file of another series
// left out, and a damaged file of the series named in the refusal, or left
// out where the reader option says so.
#include "vrexDICOMTestSeries.h"

#include <vrexDICOMReaderService.h>
#include <vrexException.h>
#include <vrexTemporoSpatialStringProperty.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using vrex::dicomtest::ShortImage;

constexpr unsigned int Slices = 100;
const char* const Series = "1.2.826.0.1.3680043.2.1125.88.110";

// 12 x 10 pixels a slice, value 100 * slice + pixel index.
ShortImage::Pointer Volume(unsigned int slices)
{
  auto volume = ShortImage::New();
  ShortImage::SizeType size = { { 12, 10, slices } };
  volume->SetRegions(size);
  volume->Allocate();
  const double spacing[3] = { 0.8, 0.8, 1.5 };
  volume->SetSpacing(spacing);
  for (std::size_t i = 0; i < 120u * slices; ++i)
    volume->GetBufferPointer()[i] = static_cast<short>(100 * (i / 120) + i % 120);
  return volume;
}

class vrexDICOMLongSeries : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    // Names run against the slices' order along the normal.
    std::vector<vrex::dicomtest::SeriesFile> files;
    for (unsigned int k = 0; k < Slices; ++k)
      files.push_back({ "s" + std::to_string(1000 - k) + ".dcm", {} });
    vrex::dicomtest::WriteSeries(Volume(Slices), "long", Series, files);
    vrex::dicomtest::WriteSeries(Volume(1), "long", "1.2.826.0.1.3680043.2.1125.88.111", { { "other.dcm", {} } });
    // A slice of the series, of an image of its own, cut short.
    vrex::dicomtest::WriteSeries(Volume(1), "damaged", Series, { { "s0500.dcm", {} } },
                                 std::string(Series) + ".damaged");
    fs::resize_file("damaged/s0500.dcm", fs::file_size("damaged/s0500.dcm") - 100);
  }
};

TEST_F(vrexDICOMLongSeries, ReadsEverySliceInItsPlaceWithItsTags)
{
  const vrex::Image::Pointer image = vrex::DICOMReaderService::ReadSeries("long/s950.dcm");
  ASSERT_EQ(Slices, image->GetDimension(2));
  ASSERT_EQ(12u, image->GetDimension(0));
  const auto* values = static_cast<const short*>(image->GetChannelData(0)->GetData());
  const ShortImage::Pointer expected = Volume(Slices);
  for (std::size_t i = 0; i < 120u * Slices; ++i)
    ASSERT_EQ(expected->GetBufferPointer()[i], values[i]) << i;
  const auto* numbers = dynamic_cast<const vrex::TemporoSpatialStringProperty*>(
    image->GetProperty(vrex::DICOMReaderService::PropertyKey(0x0020, 0x0013).c_str()).GetPointer());
  ASSERT_TRUE(numbers);
  for (unsigned int k = 0; k < Slices; ++k)
    EXPECT_EQ(std::to_string(k + 1), numbers->GetValue(0, k)) << k;
}

TEST_F(vrexDICOMLongSeries, ADamagedFileOfTheSeriesIsNamedOrLeftOut)
{
  fs::create_directories("long_damaged");
  for (const auto& entry : fs::directory_iterator("long"))
    fs::copy_file(entry.path(), "long_damaged" / entry.path().filename(), fs::copy_options::overwrite_existing);
  fs::copy_file("damaged/s0500.dcm", "long_damaged/s0500.dcm", fs::copy_options::overwrite_existing);
  try
  {
    vrex::DICOMReaderService::ReadSeries("long_damaged/s950.dcm");
    ADD_FAILURE() << "the series was read without its damaged file";
  }
  catch (const vrex::Exception& e)
  {
    EXPECT_NE(std::string::npos, std::string(e.GetDescription()).find("\"long_damaged/s0500.dcm\" could not be read"))
      << e.GetDescription();
  }
  const vrex::Image::Pointer image = vrex::DICOMReaderService::ReadSeries("long_damaged/s950.dcm", false, true);
  EXPECT_EQ(Slices, image->GetDimension(2));
}
} // namespace
