// Fuzz entry point: the bytes as SPM's matrix file ("input.mat") beside a
// sound Analyze 7.5 pair (4 x 4 x 2 voxels of uint8), read in this process
// as the reader process reads the pair: the matrix file gives the pair's
// geometry (MATLAB 4 or 5, its "mat" or "M"), or the read is refused naming
// the pair. No input may end this process.

#include "vrexException.h"
#include "vrexItkImageIO.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

namespace
{
// A plain Analyze 7.5 header: 4 x 4 x 2 voxels of uint8, voxel size 1, its
// data from byte 0 of the ".img".
std::string AnalyzeHeader()
{
  std::string header(348, '\0');
  const auto put = [&header](std::size_t at, const void* value, std::size_t bytes) {
    std::memcpy(&header[at], value, bytes);
  };
  const std::int32_t sizeofHdr = 348, extents = 16384;
  put(0, &sizeofHdr, 4);
  put(32, &extents, 4);
  header[38] = 'r';
  const std::int16_t dim[8] = { 3, 4, 4, 2, 1, 1, 1, 1 };
  put(40, dim, sizeof dim);
  const std::int16_t datatype = 2, bitpix = 8;
  put(70, &datatype, 2);
  put(72, &bitpix, 2);
  const float pixdim[8] = { 0, 1, 1, 1, 1, 1, 1, 1 };
  put(76, pixdim, sizeof pixdim);
  return header;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static const std::string header = AnalyzeHeader();
  std::ofstream("input.hdr", std::ios::binary | std::ios::trunc).write(header.data(), 348);
  const std::string voxels(32, '\x07');
  std::ofstream("input.img", std::ios::binary | std::ios::trunc).write(voxels.data(), 32);
  std::ofstream("input.mat", std::ios::binary | std::ios::trunc)
    .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  try
  {
    vrex::ItkImageIO::ReadImageFileInThisProcess("input.hdr");
  }
  catch (const vrex::Exception&)
  {
  }
  return 0;
}
