// Multi-volume gzip NRRD files (an axis of a kind that is no domain, such as
// "list" for the volumes of a series, which ITK's reader makes the components
// of a pixel) open through vrex::IOUtil::Load with the values and geometry of
// ITK 5.2's plain read, wherever the axis lies and whatever the byte order.

#include "vrexIOUtil.h"
#include "vrexImage.h"
#include "vrexImageAsReference.h"
#include "vrexReferenceReaders.h"
#include "vrexTestFiles.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using vrex::testing::ReferenceImage;

struct MultiVolumeRow
{
  const char* name;
  const char* type;
  int bytes;
  const char* endian;
  const char* sizes;
  const char* kinds;
  const char* spaceDirections;
};

// clang-format off
const MultiVolumeRow MultiVolumeRows[] = {
  // name               type      bytes endian    sizes       kinds                          space directions
  { "list_last",        "short",  2,    "little", "5 4 3 6",  "domain domain domain list",   "(1.5,0,0) (0,2,0) (0,0,2.5) none" },
  { "list_last_big",    "float",  4,    "big",    "5 4 3 6",  "space space space list",      "(1,0,0) (0,1,0) (0,0,1) none" },
  { "list_first",       "ushort", 2,    "little", "6 5 4 3",  "list domain domain domain",   "none (1,0,0) (0,1,0) (0,0,1)" },
  { "vector_middle",    "double", 8,    "little", "5 3 4 3",  "domain vector domain domain", "(1,0,0) none (0,1,0) (0,0,1)" },
  { "rgb_last",         "uchar",  1,    "little", "5 4 3 3",  "domain domain domain RGB-color", "(1,0,0) (0,1,0) (0,0,1) none" },
  { "list_2d_big",      "int",    4,    "big",    "7 5 4",    "domain domain list",          "(1,0) (0,1) none" },
};
// clang-format on

// A gzip stream of the bytes.
std::string Gzip(const std::string& bytes)
{
  z_stream stream{};
  deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string packed(deflateBound(&stream, bytes.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(packed.data());
  stream.avail_out = static_cast<uInt>(packed.size());
  deflate(&stream, Z_FINISH);
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  return packed;
}

// Writes the row's file: distinct values, each byte of them telling them apart.
std::string WriteRow(const MultiVolumeRow& row)
{
  std::istringstream sizes(row.sizes);
  std::size_t count = 1;
  int dimension = 0;
  for (std::size_t size = 0; sizes >> size; ++dimension)
    count *= size;
  std::string data(count * static_cast<std::size_t>(row.bytes), '\0');
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<char>((i * 7 + i / 251) & 0x3f); // no NaN patterns in float types
  const std::string path = vrex::testing::Absolute(std::string("multivolume_") + row.name + ".nrrd");
  const int spatial = dimension - 1;
  std::ostringstream header;
  header << "NRRD0004\ntype: " << row.type << "\ndimension: " << dimension << "\nspace dimension: " << spatial
         << "\nsizes: " << row.sizes << "\nspace directions: " << row.spaceDirections << "\nkinds: " << row.kinds
         << "\nendian: " << row.endian << "\nencoding: gzip\n\n";
  std::ofstream(path, std::ios::binary) << header.str() << Gzip(data);
  return path;
}

TEST(ImageDifferentialMultiVolume, ComponentAxesOpenWithItksValuesAndGeometry)
{
  for (const MultiVolumeRow& row : MultiVolumeRows)
  {
    const std::string path = WriteRow(row);
    SCOPED_TRACE(path);
    const ReferenceImage itk = vrex::testing::ReadWithPlainItk(path);
    ASSERT_TRUE(itk.read) << itk.error;
    ASSERT_GT(itk.components, 1u);
    const auto loaded = vrex::IOUtil::Load(path);
    const auto* image = dynamic_cast<const vrex::Image*>(loaded.at(0).GetPointer());
    ASSERT_NE(nullptr, image);
    EXPECT_EQ("", vrex::testing::FirstDifference(vrex::testing::ImageAsReference(image, itk.size.size()), itk));
  }
}
} // namespace
