// The TIFF reader under AddressSanitizer: this test's copy of the image file
// checks and decoders is compiled with -fsanitize=address (see
// Code/Core/CMakeLists.txt), and reads TIFF files made here with libtiff,
// among them one whose DateTime tag is shorter than the 20 characters the
// format gives it (ITK 5.2's TIFFImageIO copies 20 bytes of it out of
// libtiff's buffer). A read past a buffer ends the test with ASan's report.

#include "crgImageFileCheck.h"

#include "itkTIFFImageIO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include <tiffio.h>

namespace
{
namespace fs = std::filesystem;

struct SanitizedTiff
{
  const char* name;
  std::function<void(TIFF*)> tags;
  std::uint16_t samples;
  std::uint16_t bits;
  // The pixel the reader gives: components.
  unsigned int components;
};

void Grey16(TIFF* tiff)
{
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
}

// clang-format off
const SanitizedTiff Files[] = {
  { "short_datetime.tif", [](TIFF* t) { Grey16(t); TIFFSetField(t, TIFFTAG_DATETIME, "2026:12:26"); }, 1, 16, 1 },
  { "empty_datetime.tif", [](TIFF* t) { Grey16(t); TIFFSetField(t, TIFFTAG_DATETIME, ""); }, 1, 16, 1 },
  { "short_software_and_description.tif", [](TIFF* t) { Grey16(t); TIFFSetField(t, TIFFTAG_SOFTWARE, "x");
      TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, "ImageJ=1\nunit=um\n"); }, 1, 16, 1 },
  { "rgba_deflate_flipped.tif", [](TIFF* t) { TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
      const std::uint16_t alpha[] = { EXTRASAMPLE_UNASSALPHA }; TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, alpha);
      TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
      TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_BOTRIGHT); }, 4, 8, 4 },
  { "half_float_planes.tif", [](TIFF* t) { TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
      TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
      TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE); }, 3, 16, 3 },
};
// clang-format on

// A 37 x 29 page of the file's layout in strips of 8 rows (the last one
// short), its samples of bytes i * 7 + 3.
void WriteTiff(const std::string& path, const SanitizedTiff& file)
{
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(nullptr, tiff);
  const std::uint32_t width = 37, height = 29, rows = 8;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, file.bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, file.samples);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rows);
  file.tags(tiff);
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  const std::uint32_t planes = planar == PLANARCONFIG_SEPARATE ? file.samples : 1;
  const std::uint32_t strips = (height + rows - 1) / rows;
  for (std::uint32_t plane = 0; plane < planes; ++plane)
    for (std::uint32_t strip = 0; strip < strips; ++strip)
    {
      const std::uint32_t stripRows = std::min(rows, height - strip * rows);
      std::vector<unsigned char> data(
        static_cast<std::size_t>(TIFFVStripSize64(tiff, stripRows)));
      for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7 + 3 + strip);
      ASSERT_GE(TIFFWriteEncodedStrip(tiff, plane * strips + strip, data.data(), static_cast<tmsize_t>(data.size())),
                0);
    }
  TIFFClose(tiff);
}

class TiffUnderAddressSanitizer : public ::testing::TestWithParam<SanitizedTiff>
{
};

// The file is checked, its header read and its pixels decoded by the
// reader of its family, without a report of AddressSanitizer.
TEST_P(TiffUnderAddressSanitizer, ReadsWithoutAReport)
{
  const SanitizedTiff& file = GetParam();
  const fs::path folder = fs::temp_directory_path() / ("crgTiffAsan" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string path = (folder / file.name).string();
  WriteTiff(path, file);
  crg::imagefile::CheckBeforeReading(path, crg::imagefile::ReadExtent::Complete, true);
  const itk::ImageIOBase::Pointer io = crg::imagefile::ChooseImageIO(path);
  ASSERT_TRUE(io);
  EXPECT_STREQ("TIFFImageIO", io->GetNameOfClass());
  // Not ITK's reader, which reads the tags past libtiff's buffers.
  EXPECT_EQ(nullptr, dynamic_cast<itk::TIFFImageIO*>(io.GetPointer()));
  io->SetFileName(path);
  crg::imagefile::ReadImageInformation(*io, path);
  EXPECT_EQ(2u, io->GetNumberOfDimensions());
  EXPECT_EQ(37u, io->GetDimensions(0));
  EXPECT_EQ(29u, io->GetDimensions(1));
  EXPECT_EQ(file.components, io->GetNumberOfComponents());
  std::vector<char> pixels(io->GetImageSizeInBytes());
  io->Read(pixels.data());
  fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Files, TiffUnderAddressSanitizer, ::testing::ValuesIn(Files),
                         [](const ::testing::TestParamInfo<SanitizedTiff>& info) {
                           std::string name = info.param.name;
                           return name.substr(0, name.find('.'));
                         });
} // namespace
