// The raster formats (BMP, PNG, JPEG, TIFF) read by vrex::IOUtil::Load as
// ITK 5.2's plain reader and PIL read them, bit for bit: a table of small
// files written at test time (with libpng, libjpeg and libtiff, and a BMP
// writer of the format's own layout), one row per header field that changes
// where or how the values are stored. Damaged files of these formats (the
// fuzzing findings among them) are refused naming the file and the cause.

#include "vrexException.h"
#include "vrexIOUtil.h"
#include "vrexImage.h"
#include "vrexImageAsReference.h"
#include "vrexPlatformDiagnostics.h"
#include "vrexReferenceReaders.h"

#include <vrexPythonTestSupport.h>

#include <gtest/gtest.h>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using vrex::testing::FirstDifference;
using vrex::testing::ReferenceImage;

constexpr unsigned Width = 7; // odd: rows padded, RLE4 rows end inside a byte
constexpr unsigned Height = 5;

// A sample value of pixel (x, y), component c, that differs between
// neighbours and components and covers the range of bits bits.
std::uint32_t Sample(unsigned x, unsigned y, unsigned c, unsigned bits)
{
  const std::uint64_t value = (x * 37u + y * 101u + c * 59u + x * y * 13u) * 2654435761u;
  return bits >= 32 ? static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value % (1ull << bits));
}

// ---- BMP, as the format lays it out: rows bottom-up (or top-down with a
// negative height), padded to 4 bytes; palettes of BGRx entries; RLE8/RLE4
// data as runs of equal pixels and end-of-line codes.
void PutLittle(std::string& out, std::uint64_t value, int bytes)
{
  for (int i = 0; i < bytes; ++i)
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

unsigned BmpIndex(unsigned x, unsigned y, unsigned bits)
{
  return Sample(x, y, 0, bits) % (1u << bits);
}

// infoSize: the information header's size (40; 108 for V4, 124 for V5, whose
// bit fields lie inside it, with an alpha field of alphaMask). intoPadding:
// RLE8 rows encoded to their padded width, as ImageMagick encodes them (the
// last run of a row goes on into the padding, or a run of index 0 fills it).
void WriteBmp(const std::string& path, unsigned bits, bool topDown, unsigned compression, unsigned infoSize = 40,
              std::uint32_t alphaMask = 0, bool intoPadding = false)
{
  const unsigned colours = bits <= 8 ? 1u << bits : 0;
  std::string pixels;
  if (compression == 0 || compression == 3)
  {
    for (unsigned row = 0; row < Height; ++row)
    {
      const unsigned y = topDown ? row : Height - 1 - row; // y counts from the top of the picture
      std::string line;
      if (bits <= 8)
      {
        unsigned accumulated = 0, used = 0;
        for (unsigned x = 0; x < Width; ++x)
        {
          accumulated = (accumulated << bits) | BmpIndex(x, y, bits);
          used += bits;
          if (used == 8)
          {
            line.push_back(static_cast<char>(accumulated));
            accumulated = used = 0;
          }
        }
        if (used != 0)
          line.push_back(static_cast<char>(accumulated << (8 - used)));
      }
      else
        for (unsigned x = 0; x < Width; ++x)
          for (unsigned c = 0; c < bits / 8; ++c)
            line.push_back(static_cast<char>(Sample(x, y, c, 8)));
      while (line.size() % 4 != 0)
        line.push_back('\0');
      pixels += line;
    }
  }
  else
  {
    // Runs of up to 3 equal indices (RLE4: alternating pairs), an absolute
    // run where one fits, end of line, end of bitmap.
    const bool nibbles = compression == 2;
    for (unsigned row = 0; row < Height; ++row)
    {
      const unsigned y = Height - 1 - row;
      unsigned x = 0;
      if (row % 2 == 1 && Width >= 4)
      {
        // An absolute run of 4 pixels (2 bytes in RLE4, padded to 16 bits).
        pixels.push_back('\0');
        pixels.push_back('\4');
        if (nibbles)
        {
          pixels.push_back(static_cast<char>((BmpIndex(0, y, 4) << 4) | BmpIndex(1, y, 4)));
          pixels.push_back(static_cast<char>((BmpIndex(2, y, 4) << 4) | BmpIndex(3, y, 4)));
        }
        else
          for (unsigned i = 0; i < 4; ++i)
            pixels.push_back(static_cast<char>(BmpIndex(i, y, 8)));
        x = 4;
      }
      while (x < Width)
      {
        // In RLE4 a run of n alternates the two nibbles of its byte.
        const unsigned a = BmpIndex(x, y, bits);
        unsigned n = 1;
        if (!nibbles)
          while (x + n < Width && n < 255 && BmpIndex(x + n, y, bits) == a)
            ++n;
        const unsigned padding = (4 - Width % 4) % 4;
        const bool last = x + n == Width;
        pixels.push_back(static_cast<char>(n + (intoPadding && last && row % 2 == 0 ? padding : 0)));
        pixels.push_back(static_cast<char>(nibbles ? (a << 4) : a));
        x += n;
        if (intoPadding && last && row % 2 == 1)
          pixels.append({ static_cast<char>(padding), '\0' });
      }
      pixels.push_back('\0');
      pixels.push_back('\0');
    }
    pixels.push_back('\0');
    pixels.push_back('\1');
  }
  std::string palette;
  for (unsigned i = 0; i < colours; ++i)
  {
    palette.push_back(static_cast<char>((i * 53) & 0xff)); // blue
    palette.push_back(static_cast<char>((i * 97 + 11) & 0xff));
    palette.push_back(static_cast<char>((i * 151 + 23) & 0xff));
    palette.push_back('\0');
  }
  if (compression == 3 && infoSize == 40) // the masks of B, G, R in the bytes of each 32-bit pixel
    palette.insert(0, std::string("\0\0\xff\0\0\xff\0\0\xff\0\0\0", 12));
  const std::uint32_t offset = 14 + infoSize + static_cast<std::uint32_t>(palette.size());
  std::string file = "BM";
  PutLittle(file, offset + pixels.size(), 4);
  PutLittle(file, 0, 4);
  PutLittle(file, offset, 4);
  PutLittle(file, infoSize, 4);
  PutLittle(file, Width, 4);
  PutLittle(file, topDown ? static_cast<std::uint32_t>(-static_cast<std::int32_t>(Height)) : Height, 4);
  PutLittle(file, 1, 2);
  PutLittle(file, bits, 2);
  PutLittle(file, compression, 4);
  PutLittle(file, pixels.size(), 4);
  PutLittle(file, 2835, 4);
  PutLittle(file, 2835, 4);
  PutLittle(file, colours, 4);
  PutLittle(file, 0, 4);
  if (infoSize > 40)
  {
    // Bit fields of red, green, blue, alpha; the colour space "sRGB", its
    // end points and gammas (zeros); V5: intent, profile offset and size.
    for (const std::uint32_t mask : { 0x00ff0000u, 0x0000ff00u, 0x000000ffu, alphaMask })
      PutLittle(file, compression == 3 ? mask : 0, 4);
    file += "BGRs";
    file.append(36 + 12, '\0');
    if (infoSize == 124)
    {
      PutLittle(file, 4, 4);
      file.append(12, '\0');
    }
  }
  std::ofstream(path, std::ios::binary) << file << palette << pixels;
}

// ---- PNG with libpng: any colour type, bit depth and interlacing.
void WritePng(const std::string& path, int colourType, int bitDepth, bool interlaced)
{
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, Width, Height, bitDepth, colourType,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  int channels = 1;
  if (colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
    channels = 2;
  else if (colourType == PNG_COLOR_TYPE_RGB)
    channels = 3;
  else if (colourType == PNG_COLOR_TYPE_RGB_ALPHA)
    channels = 4;
  std::vector<png_color> palette(256);
  if (colourType == PNG_COLOR_TYPE_PALETTE)
  {
    for (unsigned i = 0; i < palette.size(); ++i)
      palette[i] = { static_cast<png_byte>(i * 151 + 23), static_cast<png_byte>(i * 97 + 11),
                     static_cast<png_byte>(i * 53) };
    png_set_PLTE(png, info, palette.data(), 1 << bitDepth);
  }
  png_write_info(png, info);
  const int bits = colourType == PNG_COLOR_TYPE_PALETTE || bitDepth < 8 ? bitDepth : bitDepth;
  std::vector<std::vector<png_byte>> rows(Height, std::vector<png_byte>(Width * channels * 2 + 8, 0));
  std::vector<png_bytep> pointers;
  for (unsigned y = 0; y < Height; ++y)
  {
    std::vector<png_byte>& row = rows[y];
    if (bitDepth < 8)
    {
      for (unsigned x = 0; x < Width; ++x)
      {
        const unsigned value = Sample(x, y, 0, static_cast<unsigned>(bits));
        const unsigned bit = x * static_cast<unsigned>(bitDepth);
        row[bit / 8] |= static_cast<png_byte>(value << (8 - bitDepth - bit % 8));
      }
    }
    else
      for (unsigned x = 0; x < Width; ++x)
        for (int c = 0; c < channels; ++c)
        {
          const unsigned value = Sample(x, y, static_cast<unsigned>(c), static_cast<unsigned>(bitDepth));
          if (bitDepth == 16)
          {
            row[(x * channels + c) * 2] = static_cast<png_byte>(value >> 8); // PNG is big-endian
            row[(x * channels + c) * 2 + 1] = static_cast<png_byte>(value & 0xff);
          }
          else
            row[x * channels + c] = static_cast<png_byte>(value);
        }
    pointers.push_back(row.data());
  }
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

// ---- JPEG with libjpeg: grey or RGB, baseline or progressive.
void WriteJpeg(const std::string& path, int components, bool progressive)
{
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = 16;
  info.image_height = 12;
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  if (progressive)
    jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(16 * components);
  while (info.next_scanline < info.image_height)
  {
    for (unsigned x = 0; x < 16; ++x)
      for (int c = 0; c < components; ++c)
        row[x * components + c] = static_cast<JSAMPLE>((x * 16 + info.next_scanline * 20 + c * 70) & 0xff);
    JSAMPROW rows[1] = { row.data() };
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(file);
}

// A refusal names the file before its cause, and the cause does not name it
// again ("Cannot read the image "a.tif": a.tif: Page 1 ...").
void ExpectTheCauseAfterTheFileOnce(const std::string& error, const std::string& path)
{
  const std::string named = "Cannot read the image \"" + path + "\": ";
  const std::size_t at = error.find(named);
  ASSERT_NE(at, std::string::npos) << error;
  EXPECT_NE(error.compare(at + named.size(), path.size(), path), 0) << error;
}

// ---- TIFF with libtiff: codec, strips or tiles, sample type and count.
struct TiffLayout
{
  std::uint16_t compression;
  std::uint16_t bits;
  std::uint16_t format; // SAMPLEFORMAT_UINT, _INT or _IEEEFP
  std::uint16_t samples;
  bool tiled;
  bool planes = false; // samples in separate planes
  const char* mode = "w"; // libtiff's: "wb" big-endian, "w8" BigTIFF
  unsigned rowsPerStrip = 2;
  unsigned pages = 1;
};

void WriteTiff(const std::string& path, const TiffLayout& layout)
{
  const unsigned width = layout.tiled ? 40 : Width, height = layout.tiled ? 24 : Height;
  TIFF* tiff = TIFFOpen(path.c_str(), layout.mode);
  ASSERT_NE(tiff, nullptr);
  for (unsigned page = 0; page < layout.pages; ++page)
  {
  if (page > 0)
    TIFFWriteDirectory(tiff);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, layout.bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
  TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, layout.format);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, layout.planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, layout.samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.compression);
  if (layout.compression == COMPRESSION_JPEG)
    TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 90);
  const std::size_t bytes = layout.bits / 8;
  const auto fill = [&](unsigned x, unsigned y, unsigned c, unsigned char* at) {
    const std::uint32_t raw = Sample(x, y + 7 * page, c, layout.bits);
    if (layout.format == SAMPLEFORMAT_IEEEFP)
    {
      const float value = static_cast<float>(static_cast<double>(raw % 100000) / 7.0 - 3000.0);
      std::memcpy(at, &value, 4);
    }
    else if (layout.compression == COMPRESSION_JPEG)
      *at = static_cast<unsigned char>((x * 6 + y * 9 + c * 70) & 0xff); // smooth: JPEG's own loss stays small
    else
      std::memcpy(at, &raw, bytes); // the low bytes on this little-endian machine
  };
  if (layout.tiled)
  {
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
    std::vector<unsigned char> tile(16 * 16 * layout.samples * bytes);
    for (unsigned ty = 0; ty < height; ty += 16)
      for (unsigned tx = 0; tx < width; tx += 16)
      {
        std::fill(tile.begin(), tile.end(), 0);
        for (unsigned y = 0; y < 16; ++y)
          for (unsigned x = 0; x < 16; ++x)
            for (unsigned c = 0; c < layout.samples; ++c)
              if (tx + x < width && ty + y < height)
                fill(tx + x, ty + y, c, &tile[((y * 16 + x) * layout.samples + c) * bytes]);
        TIFFWriteTile(tiff, tile.data(), tx, ty, 0, 0);
      }
  }
  else
  {
    // Three strips, the last of one row (JPEG strips: whole 8-row blocks).
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, layout.compression == COMPRESSION_JPEG ? 8 : layout.rowsPerStrip);
    std::vector<unsigned char> row(width * layout.samples * bytes);
    // Planes: all rows of the first sample, then of the next.
    const unsigned planes = layout.planes ? layout.samples : 1;
    const unsigned samplesInRow = layout.planes ? 1 : layout.samples;
    for (unsigned plane = 0; plane < planes; ++plane)
      for (unsigned y = 0; y < height; ++y)
      {
        for (unsigned x = 0; x < width; ++x)
          for (unsigned c = 0; c < samplesInRow; ++c)
            fill(x, y, plane + c, &row[(x * samplesInRow + c) * bytes]);
        TIFFWriteScanline(tiff, row.data(), y, static_cast<std::uint16_t>(plane));
      }
  }
  }
  TIFFClose(tiff);
}

// The image as vrex::IOUtil::Load gives it, in the form of the reference
// readers.
ReferenceImage LoadWithVrex(const std::string& path, std::size_t axes = 3)
{
  ReferenceImage result;
  result.reader = "vrex::IOUtil::Load";
  std::vector<vrex::BaseData::Pointer> data;
  try
  {
    data = vrex::IOUtil::Load(path);
  }
  catch (const std::exception& e)
  {
    result.error = e.what();
    return result;
  }
  const auto* image = data.size() == 1 ? dynamic_cast<const vrex::Image*>(data[0].GetPointer()) : nullptr;
  if (!image)
  {
    result.error = "no image";
    return result;
  }
  return vrex::testing::ImageAsReference(image, axes);
}

// PIL gives a palette of greys as RGB where ITK gives one grey component:
// the same pixels.
ReferenceImage GreyWhereChannelsAgree(ReferenceImage pil, unsigned components)
{
  if (components != 1 || pil.components != 3)
    return pil;
  std::vector<double> grey;
  for (std::size_t i = 0; i + 2 < pil.values.size(); i += 3)
  {
    if (pil.values[i] != pil.values[i + 1] || pil.values[i] != pil.values[i + 2])
      return pil;
    grey.push_back(pil.values[i]);
  }
  pil.values = grey;
  pil.components = 1;
  return pil;
}

struct RasterFile
{
  const char* name;
  std::function<void(const std::string&)> write;
  // Whether PIL reads it bit for bit as ITK does (PIL reduces 16-bit colour
  // to 8 bits and reads no 32-bit integer TIFF).
  bool pil;
  // Where ITK and PIL disagree on a 32-bit BMP: the format defines a
  // BITMAPINFOHEADER pixel as blue, green, red and an unused byte (no alpha
  // mask), as PIL reads it; ITK's reader gives the four bytes in reverse, the
  // unused byte first. The reader follows the format: ITK's components 1-3.
  bool itkGivesUnusedByte = false;
  // Whether ITK 5.2's plain reader reads it as the format defines it. It
  // does not take BMP files with the V4 and V5 headers, gives 32-bit integer
  // TIFF samples as zeros and samples in separate planes with an alpha
  // channel added; those are compared with PIL and tifffile only.
  bool itk = true;
  // Whether tifffile reads it (as stored: 16-bit colour and 32-bit integers
  // included).
  bool tifffile = false;
};

ReferenceImage WithoutFirstComponent(ReferenceImage image)
{
  if (image.components != 4)
    return image;
  std::vector<double> rgb;
  for (std::size_t i = 0; i < image.values.size(); ++i)
    if (i % 4 != 0)
      rgb.push_back(image.values[i]);
  image.values = rgb;
  image.components = 3;
  return image;
}

std::vector<RasterFile> Table()
{
  using L = TiffLayout;
  const auto bmp = [](unsigned bits, bool topDown, unsigned compression, unsigned infoSize = 40,
                      std::uint32_t alphaMask = 0, bool intoPadding = false) {
    return [=](const std::string& path) {
      WriteBmp(path, bits, topDown, compression, infoSize, alphaMask, intoPadding);
    };
  };
  const auto png = [](int type, int depth, bool interlaced) {
    return [=](const std::string& path) { WritePng(path, type, depth, interlaced); };
  };
  const auto jpeg = [](int components, bool progressive) {
    return [=](const std::string& path) { WriteJpeg(path, components, progressive); };
  };
  const auto tiff = [](TiffLayout layout) { return [=](const std::string& path) { WriteTiff(path, layout); }; };
  // libtiff's tiffcp's copy of such a file, with its options.
  const auto tiffcp = [](TiffLayout layout, std::string options) {
    return [=](const std::string& path) {
      WriteTiff(path + ".in.tif", layout);
      const std::string command = "tiffcp " + options + " '" + path + ".in.tif' '" + path + "'";
      ASSERT_EQ(0, std::system(command.c_str())) << command;
    };
  };
  // clang-format off
  return {
    // name                              writer                                                        PIL
    { "bmp_8bit_bottom_up.bmp",          bmp(8, false, 0),                                             true },
    { "bmp_8bit_top_down.bmp",           bmp(8, true, 0),                                              true },
    { "bmp_24bit_bottom_up.bmp",         bmp(24, false, 0),                                            true },
    { "bmp_24bit_top_down.bmp",          bmp(24, true, 0),                                             true },
    { "bmp_32bit_bottom_up.bmp",         bmp(32, false, 0),                                            true, true },
    { "bmp_rle8.bmp",                    bmp(8, false, 1),                                             true },
    { "bmp_32bit_bit_fields.bmp",        bmp(32, false, 3),                                            true, true },
    { "bmp_v4_24bit.bmp",                bmp(24, false, 0, 108),                                       true, false, false },
    { "bmp_v5_8bit.bmp",                 bmp(8, false, 0, 124),                                        true, false, false },
    { "bmp_v5_rle8.bmp",                 bmp(8, false, 1, 124),                                        true, false, false },
    { "bmp_v5_24bit.bmp",                bmp(24, false, 0, 124),                                       true, false, false },
    { "bmp_v5_24bit_top_down.bmp",       bmp(24, true, 0, 124),                                        true, false, false },
    { "bmp_v5_32bit.bmp",                bmp(32, false, 0, 124),                                       true, false, false },
    { "bmp_v5_32bit_bit_fields.bmp",     bmp(32, false, 3, 124),                                       true, false, false },
    { "bmp_v5_32bit_alpha.bmp",          bmp(32, false, 3, 124, 0xff000000u),                          true, false, false },
    // ITK's reader writes the runs into the padding over the next row's pixels.
    { "bmp_rle8_into_padding.bmp",       bmp(8, false, 1, 40, 0, true),                                true, false, false },
    { "bmp_v4_rle8_into_padding.bmp",    bmp(8, false, 1, 108, 0, true),                               true, false, false },
    { "png_grey_8.png",                  png(PNG_COLOR_TYPE_GRAY, 8, false),                           true },
    { "png_grey_1.png",                  png(PNG_COLOR_TYPE_GRAY, 1, false),                           true },
    { "png_grey_2.png",                  png(PNG_COLOR_TYPE_GRAY, 2, false),                           true },
    { "png_grey_4.png",                  png(PNG_COLOR_TYPE_GRAY, 4, false),                           true },
    { "png_grey_alpha_16.png",           png(PNG_COLOR_TYPE_GRAY_ALPHA, 16, false),                    false },
    { "png_rgba_16.png",                 png(PNG_COLOR_TYPE_RGB_ALPHA, 16, false),                     false },
    { "png_palette_1.png",               png(PNG_COLOR_TYPE_PALETTE, 1, false),                        true },
    { "png_palette_2.png",               png(PNG_COLOR_TYPE_PALETTE, 2, false),                        true },
    { "png_palette_8_interlaced.png",    png(PNG_COLOR_TYPE_PALETTE, 8, true),                         true },
    { "png_grey_4_interlaced.png",       png(PNG_COLOR_TYPE_GRAY, 4, true),                            true },
    { "png_grey_alpha_8_interlaced.png", png(PNG_COLOR_TYPE_GRAY_ALPHA, 8, true),                      true },
    { "png_grey_16.png",                 png(PNG_COLOR_TYPE_GRAY, 16, false),                          true },
    { "png_grey_alpha_8.png",            png(PNG_COLOR_TYPE_GRAY_ALPHA, 8, false),                     true },
    { "png_rgb_8.png",                   png(PNG_COLOR_TYPE_RGB, 8, false),                            true },
    { "png_rgb_16.png",                  png(PNG_COLOR_TYPE_RGB, 16, false),                           false },
    { "png_rgba_8.png",                  png(PNG_COLOR_TYPE_RGB_ALPHA, 8, false),                      true },
    { "png_palette_8.png",               png(PNG_COLOR_TYPE_PALETTE, 8, false),                        true },
    { "png_palette_4.png",               png(PNG_COLOR_TYPE_PALETTE, 4, false),                        true },
    { "png_grey_8_interlaced.png",       png(PNG_COLOR_TYPE_GRAY, 8, true),                            true },
    { "png_rgb_16_interlaced.png",       png(PNG_COLOR_TYPE_RGB, 16, true),                            false },
    { "jpeg_grey_baseline.jpg",          jpeg(1, false),                                               true },
    { "jpeg_rgb_baseline.jpg",           jpeg(3, false),                                               true },
    { "jpeg_grey_progressive.jpg",       jpeg(1, true),                                                true },
    { "jpeg_rgb_progressive.jpg",        jpeg(3, true),                                                true },
    { "tiff_none_8_strips.tif",          tiff(L{ COMPRESSION_NONE, 8, SAMPLEFORMAT_UINT, 1, false }),  true },
    { "tiff_none_16_strips.tif",         tiff(L{ COMPRESSION_NONE, 16, SAMPLEFORMAT_UINT, 1, false }), true },
    { "tiff_none_32_strips.tif",         tiff(L{ COMPRESSION_NONE, 32, SAMPLEFORMAT_UINT, 1, false }), false, false, false, true },
    { "tiff_none_int32_strips.tif",      tiff(L{ COMPRESSION_NONE, 32, SAMPLEFORMAT_INT, 1, false }),  true, false, false, true },
    { "tiff_lzw_int32_strips.tif",       tiff(L{ COMPRESSION_LZW, 32, SAMPLEFORMAT_INT, 1, false }),   true, false, false, true },
    { "tiff_deflate_32_strips.tif",      tiff(L{ COMPRESSION_ADOBE_DEFLATE, 32, SAMPLEFORMAT_UINT, 1, false }), false, false, false, true },
    { "tiff_packbits_int32_strips.tif",  tiff(L{ COMPRESSION_PACKBITS, 32, SAMPLEFORMAT_INT, 1, false }), true, false, false, true },
    { "tiff_none_int32_row_strips.tif",  tiff(L{ COMPRESSION_NONE, 32, SAMPLEFORMAT_INT, 1, false, false, "w", 1 }), true, false, false, true },
    { "tiff_lzw_32_big_endian.tif",      tiff(L{ COMPRESSION_LZW, 32, SAMPLEFORMAT_UINT, 1, false, false, "wb" }), false, false, false, true },
    { "tiff_none_int32_bigtiff.tif",     tiff(L{ COMPRESSION_NONE, 32, SAMPLEFORMAT_INT, 1, false, false, "w8" }), false, false, false, true },
    { "tiff_deflate_int32_3_pages.tif",  tiff(L{ COMPRESSION_ADOBE_DEFLATE, 32, SAMPLEFORMAT_INT, 1, false, false, "w", 2, 3 }), false, false, false, true },
    { "tiff_none_rgb_planes.tif",        tiff(L{ COMPRESSION_NONE, 8, SAMPLEFORMAT_UINT, 3, false, true }), true, false, false, true },
    { "tiff_lzw_rgb_planes_row_strips.tif", tiff(L{ COMPRESSION_LZW, 8, SAMPLEFORMAT_UINT, 3, false, true, "w", 1 }), true, false, false, true },
    { "tiff_deflate_rgb16_planes_big_endian.tif", tiff(L{ COMPRESSION_ADOBE_DEFLATE, 16, SAMPLEFORMAT_UINT, 3, false, true, "wb" }), false, false, false, true },
    { "tiff_tiffcp_deflate_int32_row_strips_big_endian.tif", tiffcp(L{ COMPRESSION_NONE, 32, SAMPLEFORMAT_INT, 1, false }, "-c zip -r 1 -B"), false, false, false, true },
    { "tiff_tiffcp_packbits_rgb_planes.tif", tiffcp(L{ COMPRESSION_NONE, 8, SAMPLEFORMAT_UINT, 3, false }, "-c packbits -p separate"), true, false, false, true },
    // JPEG in YCbCr (tiffcp's default for RGB), 2 x 2 subsampled: PIL's
    // libtiff and libjpeg give RGB, ITK's reader RGBA.
    { "tiff_tiffcp_jpeg_ycbcr.tif",      tiffcp(L{ COMPRESSION_NONE, 8, SAMPLEFORMAT_UINT, 3, false }, "-c jpeg -r 8"), true, false, false },
    // Tiles, which ITK 5.2 reads as 8-bit RGBA: as stored, with PIL's values.
    { "tiff_lzw_16_tiles.tif",           tiff(L{ COMPRESSION_LZW, 16, SAMPLEFORMAT_UINT, 1, true }),   true, false, false, false },
    { "tiff_packbits_8_tiles.tif",       tiff(L{ COMPRESSION_PACKBITS, 8, SAMPLEFORMAT_UINT, 1, true }), true, false, false, false },
    { "tiff_none_float_strips.tif",      tiff(L{ COMPRESSION_NONE, 32, SAMPLEFORMAT_IEEEFP, 1, false }), true },
    { "tiff_none_rgb_strips.tif",        tiff(L{ COMPRESSION_NONE, 8, SAMPLEFORMAT_UINT, 3, false }),  true },
    { "tiff_lzw_8_strips.tif",           tiff(L{ COMPRESSION_LZW, 8, SAMPLEFORMAT_UINT, 1, false }),   true },
    { "tiff_deflate_float_strips.tif",   tiff(L{ COMPRESSION_ADOBE_DEFLATE, 32, SAMPLEFORMAT_IEEEFP, 1, false }), true },
    { "tiff_packbits_8_strips.tif",      tiff(L{ COMPRESSION_PACKBITS, 8, SAMPLEFORMAT_UINT, 1, false }), true },
    { "tiff_jpeg_grey_strips.tif",       tiff(L{ COMPRESSION_JPEG, 8, SAMPLEFORMAT_UINT, 1, false }),  true },
  };
  // clang-format on
}

class RasterDifferential : public ::testing::Test
{
protected:
  void SetUp() override
  {
    m_Folder = fs::current_path() / "raster-differential";
    fs::create_directories(m_Folder);
  }
  fs::path m_Folder;
};

// One format family a test, so that each stays short.
class RasterDifferentialFamily
  : public RasterDifferential
  , public ::testing::WithParamInterface<std::string>
{
};

TEST_P(RasterDifferentialFamily, EveryFileLoadsAsItksPlainReadAndPilReadIt)
{
  for (const RasterFile& row : Table())
  {
    if (std::string(row.name).rfind(GetParam() + "_", 0) != 0)
      continue;
    SCOPED_TRACE(row.name);
    const std::string path = (m_Folder / row.name).string();
    row.write(path);
    const ReferenceImage ours = LoadWithVrex(path);
    ASSERT_TRUE(ours.read) << ours.error;
    if (row.itk)
    {
      const ReferenceImage plain = vrex::testing::ReadWithPlainItk(path);
      ASSERT_TRUE(plain.read) << plain.error;
      const ReferenceImage itk = row.itkGivesUnusedByte ? WithoutFirstComponent(plain) : plain;
      EXPECT_EQ("", itk.warnings);
      EXPECT_EQ("", FirstDifference(ours, itk));
    }
    if (row.pil)
    {
      const ReferenceImage pil = GreyWhereChannelsAgree(vrex::testing::ReadWithPil(path), ours.components);
      ASSERT_TRUE(pil.read) << pil.error;
      EXPECT_EQ("", FirstDifference(ours, pil));
    }
    if (row.tifffile)
    {
      const ReferenceImage tifffile = vrex::testing::ReadWithTifffile(path);
      ASSERT_TRUE(tifffile.read) << tifffile.error;
      EXPECT_EQ("", FirstDifference(ours, tifffile));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, RasterDifferentialFamily, ::testing::Values("bmp", "png", "jpeg", "tiff"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

struct DamagedFile
{
  const char* name;
  // Makes the damaged file from the bytes of a sound one of the table.
  const char* from;
  std::function<void(std::string&)> damage;
  const char* cause;
};

void PokeLittle(std::string& bytes, std::size_t at, std::uint64_t value, int count)
{
  for (int i = 0; i < count; ++i)
    bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

TEST_F(RasterDifferential, DamagedFilesAreRefusedNamingTheFileAndTheCause)
{
  const std::size_t rle8Data = 14 + 40 + 256 * 4;
  // clang-format off
  const std::vector<DamagedFile> damaged = {
    // A run of 9 goes one past the row padded to 8; an absolute run stays
    // within the row's 7 pixels.
    { "bmp_rle8_run_past_row.bmp",   "bmp_rle8.bmp", [=](std::string& b) { b[rle8Data] = 9; },            "goes past its 7 x 5 image (a run" },
    { "bmp_rle8_absolute_into_padding.bmp", "bmp_rle8.bmp", [=](std::string& b) { b.replace(rle8Data, 2, std::string("\0\x08", 2)); }, "(an absolute run at column 0 of row 0" },
    { "bmp_rle8_delta_past.bmp",     "bmp_rle8.bmp", [=](std::string& b) { b.replace(rle8Data, 4, std::string("\0\2\x40\0", 4)); }, "(a delta" },
    { "bmp_rle8_delta_up.bmp",       "bmp_rle8.bmp", [=](std::string& b) { b.replace(rle8Data, 4, std::string("\0\2\0\x30", 4)); }, "(a delta" },
    { "bmp_rle8_absolute_past.bmp",  "bmp_rle8.bmp", [=](std::string& b) { b.replace(rle8Data, 2, std::string("\0\xfa", 2)); }, "(an absolute run" },
    { "bmp_rle8_early_end.bmp",      "bmp_rle8.bmp", [=](std::string& b) { b.replace(rle8Data, 2, std::string("\0\1", 2)); }, "ends after 0 of its 35 pixels" },
    { "bmp_compression_7.bmp",       "bmp_24bit_bottom_up.bmp", [](std::string& b) { PokeLittle(b, 30, 7, 4); }, "The BMP compression 7 is not one this reader takes" },
    { "bmp_depth_7.bmp",             "bmp_24bit_bottom_up.bmp", [](std::string& b) { PokeLittle(b, 28, 7, 2); }, "The BMP bit depth 7" },
    { "bmp_rle_top_down.bmp",        "bmp_rle8.bmp", [](std::string& b) { PokeLittle(b, 22, static_cast<std::uint32_t>(-5), 4); }, "run-length encoded and top-down" },
    { "jpeg_soi_only.jpg",           "jpeg_rgb_baseline.jpg", [](std::string& b) { b.resize(2); },           "The JPEG data cannot be read in full" },
    { "jpeg_cut_in_tables.jpg",      "jpeg_rgb_baseline.jpg", [](std::string& b) { b.resize(120); },         "The JPEG data cannot be read in full" },
    { "jpeg_claims_60000.jpg",       "jpeg_grey_baseline.jpg", [](std::string& b) {
        const std::size_t sof = b.find("\xff\xc0");
        PokeLittle(b, sof + 5, 0x60ea, 2); PokeLittle(b, sof + 7, 0x60ea, 2); },                               "more than the" },
    // Sound files that ITK 5.2's BMP reader does not decode (depths 1, 4
    // and 16; RLE4 is of depth 4): refused by name rather than passed on.
    { "bmp_1bit_as_is.bmp",          "bmp_1bit.bmp", [](std::string&) {},                                "The BMP bit depth 1 is not one this reader takes" },
    { "bmp_4bit_as_is.bmp",          "bmp_4bit.bmp", [](std::string&) {},                                "The BMP bit depth 4 is not one this reader takes" },
    { "bmp_rle4_as_is.bmp",          "bmp_rle4.bmp", [](std::string&) {},                                "The BMP bit depth 4 is not one this reader takes" },
    { "tiff_strip_beyond_end.tif",   "tiff_none_8_strips.tif", [](std::string& b) { b.resize(40); },           "first directory cannot be read" },
  };
  // clang-format on
  for (const RasterFile& row : Table())
    if (!fs::exists(m_Folder / row.name))
      row.write((m_Folder / row.name).string());
  WriteBmp((m_Folder / "bmp_1bit.bmp").string(), 1, false, 0);
  WriteBmp((m_Folder / "bmp_4bit.bmp").string(), 4, false, 0);
  WriteBmp((m_Folder / "bmp_rle4.bmp").string(), 4, false, 2);
  for (const DamagedFile& file : damaged)
  {
    SCOPED_TRACE(file.name);
    std::ifstream in(m_Folder / file.from, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    file.damage(bytes);
    const std::string path = (m_Folder / file.name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    const ReferenceImage ours = LoadWithVrex(path);
    ASSERT_FALSE(ours.read);
    EXPECT_NE(ours.error.find(path), std::string::npos) << ours.error;
    EXPECT_NE(ours.error.find(file.cause), std::string::npos) << ours.error;
  }
}

// TIFF codecs without a rule are refused by name; one whose strip claims
// more than its codec can decode from it, too.
TEST_F(RasterDifferential, TiffCodecsAndRatiosOutsideTheRulesAreRefused)
{
  const std::string fax = (m_Folder / "tiff_ccitt_g4.tif").string();
  {
    TIFF* tiff = TIFFOpen(fax.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 16);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 4);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    std::vector<unsigned char> row(2, 0x5a);
    for (unsigned y = 0; y < 4; ++y)
      TIFFWriteScanline(tiff, row.data(), y, 0);
    TIFFClose(tiff);
  }
  const ReferenceImage faxRead = LoadWithVrex(fax);
  EXPECT_FALSE(faxRead.read);
  EXPECT_NE(faxRead.error.find("is compressed with CCITT Group 4"), std::string::npos) << faxRead.error;

  // The finding: 192 bytes of LZW whose tags claim 30000 x 30000.
  const std::string finding = std::string(VREX_IMAGE_FILE_CORPUS_DIR) + "/tiff_lzw_claims_1.8GB_takes_1.8GB.tif";
  const ReferenceImage claim = LoadWithVrex(finding);
  EXPECT_FALSE(claim.read);
  EXPECT_NE(claim.error.find("fewer than its"), std::string::npos) << claim.error;
}

// The findings of the differential campaign against the formats' own readers
// and files of ImageMagick's default BMP header: a damaged file is refused
// naming its damage, a sound one reads with the values of PIL and (TIFF)
// tifffile; min-is-white grey with alpha with tifffile's (stored) values, the
// grey inverted, and palette indices with an extra sample as tifffile's
// indices through the colour map's high bytes with the extra sample as alpha
// (PIL reads neither).
TEST(RasterFindings, ReadAsTheFormatsReadersReadThemOrAreRefusedByName)
{
  enum class Reference
  {
    Refused,
    Pil,
    PilAndTifffile,
    Tifffile,
    TifffileGreyInverted,
    TifffilePaletteColours
  };
  const struct
  {
    const char* file;
    Reference reference;
    const char* cause;
    // TifffileGreyInverted: the bits of the grey sample.
    unsigned bits = 0;
  } findings[] = {
    { "bmp_24bit_data_offset_0_loads_header_bytes_as_pixels.bmp", Reference::Refused,
      "The BMP pixel data offset of 0 bytes lies inside the file's headers, which end at byte 54" },
    { "bmp_8bit_data_offset_54_inside_palette_loads_palette_as_pixels.bmp", Reference::Refused,
      "The BMP pixel data offset of 54 bytes lies inside its colour palette of 256 entries (bytes 54 to 1078)" },
    { "bmp_8bit_palette_overlapping_pixel_data_loads.bmp", Reference::Refused,
      "lies inside its colour palette of 256 entries" },
    { "bmp_rle8_6x5_sizeimage_0_loads_all_zeros.bmp", Reference::Refused,
      "image size (biSizeImage) of 0 bytes is less than the" },
    { "bmp_rle8_6x5_sizeimage_ffffffff_crashes.bmp", Reference::Refused,
      "image size (biSizeImage) of 4294967295 bytes reaches beyond the end of the file" },
    { "raster/finding_bmp_colour_count_288_for_8_bits_loads.bmp", Reference::Refused,
      "The BMP colour count (biClrUsed) of 288 is more than its 8-bit pixels can index (256)." },
    { "raster/finding_bmp_colour_count_4294443264_for_8_bits_loads.bmp", Reference::Refused,
      "The BMP colour count (biClrUsed) of 4294443264 is more than its 8-bit pixels can index (256)." },
    { "bmp_v5_24bit_7x5_imagemagick_refused_as_not_bmp.bmp", Reference::Pil, nullptr },
    { "bmp_v5_32bit_alpha_7x5_imagemagick_refused_as_not_bmp.bmp", Reference::Pil, nullptr },
    { "jpeg_jfif_version_2.01_refused_as_not_read_in_full.jpg", Reference::Pil, nullptr },
    { "tiff_int32_10x7_pil_loads_all_zeros.tif", Reference::PilAndTifffile, nullptr },
    { "tiff_uint32_10x7_tifffile_loads_all_zeros.tif", Reference::Tifffile, nullptr },
    { "tiff_rgb_planar_separate_loads_as_rgba_alpha_255.tif", Reference::PilAndTifffile, nullptr },
    // tifffile needs imagecodecs for samples below a byte.
    { "tiff_grey_2bit_loads_as_rgba.tif", Reference::Pil, nullptr },
    { "tiff_32bit_sampleformat_void_loads_first_quarter_as_uint8.tif", Reference::Refused,
      "gives its samples the sample format 4 (void, of no known kind)" },
    { "tiff_float_stripoffsets_count3_first_0_loads_header_bytes_as_pixels.tif", Reference::Refused,
      "gives 3 StripOffsets and 1 StripByteCounts, where its rows take 1 strip." },
    // One uncompressed strip of more than libtiff's 8 KB: PIL's, tifffile's
    // (BigTIFF too), ImageMagick's and tiffcp's.
    { "one_strip_pil_g8_256.tif", Reference::PilAndTifffile, nullptr },
    { "one_strip_im_none_g8_256.tif", Reference::PilAndTifffile, nullptr },
    { "one_strip_tiffcp_r256_g8_256.tif", Reference::PilAndTifffile, nullptr },
    { "one_strip_tifffile_g16_256.tif", Reference::PilAndTifffile, nullptr },
    { "one_strip_bigtiff_g16_onestrip.tif", Reference::PilAndTifffile, nullptr },
    // Min-is-white: inverted at every depth (8 bits as PIL reads it).
    { "eight_bit_pnm_g8_miniswhite.tif", Reference::Pil, nullptr },
    { "eight_bit_vips_g8_miniswhite.tif", Reference::Pil, nullptr },
    { "vips_ga8_miniswhite.tif", Reference::TifffileGreyInverted, nullptr, 8 },
    { "tf_ga16_miniswhite_rows8.tif", Reference::TifffileGreyInverted, nullptr, 16 },
    // GraphicsMagick's palette with an extra sample.
    { "gm_palette_grey_alpha.tif", Reference::TifffilePaletteColours, nullptr },
    // libtiff reads the pixels from TileOffsets (zeros), PIL from StripOffsets.
    { "bilevel_strips_with_stray_TileOffsets.tif", Reference::Refused,
      "gives both strips (StripOffsets, StripByteCounts) and tiles" },
  };
  for (const auto& finding : findings)
  {
    SCOPED_TRACE(finding.file);
    // Names with a folder are of the raster fuzz corpus beside the image file
    // corpus.
    const std::string name = finding.file;
    const std::string path = name.find('/') == std::string::npos
                               ? std::string(VREX_IMAGE_FILE_CORPUS_DIR) + "/" + name
                               : std::string(VREX_IMAGE_FILE_CORPUS_DIR) + "/../" + name;
    const ReferenceImage ours = LoadWithVrex(path);
    if (finding.reference == Reference::Refused)
    {
      ASSERT_FALSE(ours.read);
      EXPECT_NE(ours.error.find(path), std::string::npos) << ours.error;
      EXPECT_NE(ours.error.find(finding.cause), std::string::npos) << ours.error;
      continue;
    }
    ASSERT_TRUE(ours.read) << ours.error;
    if (finding.reference == Reference::TifffilePaletteColours)
    {
      const vrex::testing::ProgramRun run = vrex::testing::RunPython(R"(
import sys, numpy, tifffile
with tifffile.TiffFile(sys.argv[1]) as tiff:
    page = tiff.pages[0]
    stored = page.asarray()
    colours = (page.colormap >> 8).astype(numpy.uint8).T
rgba = numpy.concatenate([colours[stored[..., 0]], stored[..., 1:]], axis=-1)
print(' '.join(str(int(v)) for v in rgba.flatten()))
)",
                                                                     { path });
      ASSERT_EQ(0, run.exitCode) << run.err;
      std::istringstream words(run.out);
      std::vector<double> values;
      for (double value; words >> value;)
        values.push_back(value);
      ASSERT_EQ(4u, ours.components);
      EXPECT_EQ(values, ours.values);
      continue;
    }
    if (finding.reference == Reference::TifffileGreyInverted)
    {
      ReferenceImage tifffile = vrex::testing::ReadWithTifffile(path);
      ASSERT_TRUE(tifffile.read) << tifffile.error;
      ASSERT_EQ(2u, tifffile.components);
      for (std::size_t i = 0; i < tifffile.values.size(); i += 2)
        tifffile.values[i] = static_cast<double>((1u << finding.bits) - 1u) - tifffile.values[i];
      EXPECT_EQ("", FirstDifference(ours, tifffile));
      continue;
    }
    if (finding.reference != Reference::Tifffile)
    {
      const ReferenceImage pil = GreyWhereChannelsAgree(vrex::testing::ReadWithPil(path), ours.components);
      ASSERT_TRUE(pil.read) << pil.error;
      EXPECT_EQ("", FirstDifference(ours, pil));
    }
    if (finding.reference != Reference::Pil)
    {
      const ReferenceImage tifffile = vrex::testing::ReadWithTifffile(path);
      ASSERT_TRUE(tifffile.read) << tifffile.error;
      EXPECT_EQ("", FirstDifference(ours, tifffile));
    }
  }
}

// The fuzzing findings of these formats: each refused by name for its cause.
TEST(RasterFindings, AreRefusedNamingTheFileAndTheCause)
{
  const struct
  {
    const char* file;
    const char* cause;
  } findings[] = {
    { "bmp_compression_7_claims_1.6GB_loads_4.7GB.bmp", "The BMP compression 7 is not one this reader takes" },
    { "bmp_compression_7_no_data_loads_zeros.bmp", "The BMP compression 7 is not one this reader takes" },
    { "bmp_rle8_absolute_250_in_6x5_crashes.bmp", "goes past its 6 x 5 image" },
    { "bmp_rle8_delta_dx200_in_6x5_crashes.bmp", "goes past its 6 x 5 image (a delta" },
    { "bmp_rle8_delta_dy50_in_6x5_crashes.bmp", "goes past its 6 x 5 image (a delta" },
    { "bmp_rle8_runs_beyond_image_crashes.bmp", "goes past its 6 x 5 image" },
    { "jpeg_cut_before_scan_305_bytes_crashes.jpg", "The JPEG data cannot be read in full" },
    { "jpeg_cut_in_huffman_table_167_bytes_crashes.jpg", "The JPEG data cannot be read in full" },
    { "jpeg_soi_only_2_bytes_crashes.jpg", "The JPEG data cannot be read in full" },
    { "tiff_lzw_claims_1.8GB_takes_1.8GB.tif", "of LZW data, fewer than its" },
    // Of the differential fuzz target: ITK's reader warns and reads on.
    { "../raster/finding_jpeg_extraneous_bytes_before_marker.jpg", "extraneous bytes before marker" },
    { "../raster/finding_tiff_photometric_of_wrong_type_ignored.tif", "gives its PhotometricInterpretation (tag 262) as a value of type 0" },
    { "../raster/finding_tiff_jpeg_strip_with_bad_marker.tif", "Strip 0 of page 0 cannot be decoded" },
    { "../raster/finding_tiff_second_directory_without_tags.tif", "The TIFF directory after page 0 is damaged" },
    // libtiff takes an ImageLength of type BYTE without a note; PIL and
    // tifffile refuse it.
    { "../raster/finding_tiff_image_length_of_type_byte.tif", "gives its ImageLength (tag 257) as a value of type 1" },
  };
  for (const auto& finding : findings)
  {
    SCOPED_TRACE(finding.file);
    const std::string path = std::string(VREX_IMAGE_FILE_CORPUS_DIR) + "/" + finding.file;
    const ReferenceImage ours = LoadWithVrex(path);
    ASSERT_FALSE(ours.read);
    EXPECT_NE(ours.error.find(path), std::string::npos) << ours.error;
    EXPECT_NE(ours.error.find(finding.cause), std::string::npos) << ours.error;
    ExpectTheCauseAfterTheFileOnce(ours.error, path);
  }
}

// Pages of two sizes, and of two sample types, written by libtiff: refused
// naming the pages, the file named once before the cause.
TEST_F(RasterDifferential, TiffPagesOfTwoSizesOrTypesAreRefusedNamingTheFileOnce)
{
  const struct
  {
    const char* name;
    unsigned secondWidth;
    std::uint16_t secondBits;
    const char* cause;
  } files[] = {
    { "tiff_pages_two_sizes.tif", 4, 8,
      "Page 1 of the TIFF file holds 4 x 3 pixels of 1 component of unsigned char, where page 0 holds 8 x 3 pixels "
      "of 1 component of unsigned char: this reader reads the pages of a file as one stack of one size and sample "
      "type." },
    { "tiff_pages_two_types.tif", 8, 16,
      "Page 1 of the TIFF file holds 8 x 3 pixels of 1 component of unsigned short, where page 0 holds 8 x 3 pixels "
      "of 1 component of unsigned char: this reader reads the pages of a file as one stack of one size and sample "
      "type." },
  };
  for (const auto& file : files)
  {
    SCOPED_TRACE(file.name);
    const std::string path = (m_Folder / file.name).string();
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    for (unsigned page = 0; page < 2; ++page)
    {
      const unsigned width = page == 0 ? 8 : file.secondWidth;
      const std::uint16_t bits = page == 0 ? 8 : file.secondBits;
      TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
      TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 3);
      TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
      TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
      TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
      TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
      std::vector<unsigned char> row(width * bits / 8, 7);
      for (unsigned y = 0; y < 3; ++y)
        TIFFWriteScanline(tiff, row.data(), y, 0);
      TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    const ReferenceImage ours = LoadWithVrex(path);
    ASSERT_FALSE(ours.read);
    EXPECT_NE(ours.error.find("Cannot read the image \"" + path + "\": " + file.cause), std::string::npos)
      << ours.error;
    ExpectTheCauseAfterTheFileOnce(ours.error, path);
  }
}

// A TIFF of pages 8 x 6 pixels of 16-bit grey with this description and
// resolution (pixels a unit of resolutionUnit).
void WriteTiffWithMetadata(const std::string& path, unsigned pages, const char* description, float resolution,
                           std::uint16_t resolutionUnit)
{
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  for (unsigned page = 0; page < pages; ++page)
  {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 8);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 6);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 6);
    if (description && page == 0)
      TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, description);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, resolution);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 2.0f * resolution);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, resolutionUnit);
    std::vector<std::uint16_t> values(8 * 6);
    for (std::size_t i = 0; i < values.size(); ++i)
      values[i] = static_cast<std::uint16_t>(i * 97 + page * 1000);
    ASSERT_GE(TIFFWriteEncodedStrip(tiff, 0, values.data(), static_cast<tmsize_t>(values.size() * 2)), 0);
    TIFFWriteDirectory(tiff);
  }
  TIFFClose(tiff);
}

// ImageJ's slices and frames, unit and spacing and the resolution tags give
// the image's axes and spacing; what the reader leaves out of the metadata
// is named in the read's warnings, with the file.
TEST_F(RasterDifferential, TiffMetadataGivesTheSpacingOrIsNamedInTheWarnings)
{
  const struct
  {
    const char* name;
    unsigned pages;
    const char* description;
    float resolution;
    std::uint16_t unit;
    std::vector<std::size_t> size;
    std::vector<double> spacing;
    // A word of the warning, or nullptr for none.
    const char* warning;
  } files[] = {
    { "tiff_imagej_slices.tif", 2, "ImageJ=1.53t\nimages=2\nslices=2\nunit=micron\nspacing=3.0\ncf=3\nxorigin=4\n",
      2.0f, RESUNIT_NONE, { 8, 6, 2 }, { 0.0005, 0.00025, 0.003 }, "cf=3, xorigin=4" },
    { "tiff_imagej_frames.tif", 6, "ImageJ=1.53t\nimages=6\nslices=2\nframes=3\nhyperstack=true\nunit=mm\nfinterval=0.5\n",
      4.0f, RESUNIT_NONE, { 8, 6, 2, 3 }, { 0.25, 0.125, 1.0, 500.0 }, nullptr },
    { "tiff_resolution_in_centimetres.tif", 1, nullptr, 40.0f, RESUNIT_CENTIMETER, { 8, 6 }, { 0.25, 0.125 }, nullptr },
    { "tiff_resolution_without_unit.tif", 1, nullptr, 300.0f, RESUNIT_NONE, { 8, 6 }, { 1.0, 1.0 },
      "resolution tags name no unit" },
  };
  for (const auto& file : files)
  {
    SCOPED_TRACE(file.name);
    const std::string path = (m_Folder / file.name).string();
    WriteTiffWithMetadata(path, file.pages, file.description, file.resolution, file.unit);
    const vrex::platform::Diagnostics::WarningCapture warnings;
    const ReferenceImage ours = LoadWithVrex(path, std::max<std::size_t>(3, file.size.size()));
    ASSERT_TRUE(ours.read) << ours.error;
    EXPECT_EQ(file.size, std::vector<std::size_t>(ours.size.begin(), ours.size.begin() + file.size.size()));
    ASSERT_GE(ours.spacing.size(), file.spacing.size());
    for (std::size_t axis = 0; axis < file.spacing.size(); ++axis)
      EXPECT_NEAR(file.spacing[axis], ours.spacing[axis], 1e-6 * file.spacing[axis]) << "axis " << axis;
    std::string named;
    for (const std::string& text : warnings.Texts())
      if (text.find(path) != std::string::npos && (file.warning == nullptr || text.find(file.warning) != std::string::npos))
        named += text;
    if (file.warning)
      EXPECT_NE("", named) << "no warning names \"" << file.warning << "\"";
    else
      EXPECT_EQ("", named);
  }
}
} // namespace
