// Fuzz entry point: the bytes as an AIF file of the DCE perfusion view. The
// reading gives the file's samples or fails with AIFFileError naming the line
// (or std::runtime_error for a file it cannot open); the checks of what it
// read against a series of ten frames then give a reason or none, naming the
// file.

#include "vrexAIFFileReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string path = "input.aif.csv";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
    .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  vrex::perfusion::AIFSamples samples;
  try
  {
    samples = vrex::perfusion::ReadAIFFile(path);
  }
  catch (const vrex::perfusion::AIFFileError& e)
  {
    if (std::string(e.what()).rfind("line " + std::to_string(e.Line()) + ": ", 0) != 0 || e.Line() == 0)
      std::abort();
    return 0;
  }
  if (samples.times.size() != samples.values.size())
    std::abort();
  std::vector<double> series;
  for (int i = 0; i < 10; ++i)
    series.push_back(2.0 * i);
  for (const std::string& reason :
       { vrex::perfusion::CheckAIFCoverage(samples.times, series, path, "series"),
         vrex::perfusion::CheckAIFSignal(samples.times, samples.values, series, 1.0, "The AIF file \"" + path + "\"",
                                         "series") })
    if (!reason.empty() && reason.find(path) == std::string::npos)
      std::abort();
  return 0;
}
