// Fuzz entry point: a point-set file through the platform's point-set reader.

#include "vrexException.h"
#include "vrexPointSetIO.h"

#include <cstddef>
#include <cstdint>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const char* path = "input.vps";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  try
  {
    vrex::PointSetIO io;
    io.SetInput(path);
    io.Read();
  }
  catch (const vrex::Exception&)
  {
  }
  return 0;
}
