// Fuzz entry point: a Plastimatch parameter file through the reader, and the
// configuration it gives back through the writer.

#include "crgPlmAlgorithmHelper.h"

#include "itkMacro.h"

#include <cstddef>
#include <cstdint>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  namespace plastimatch = crg::algorithm::plastimatch;
  const char* path = "input.plm";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  try
  {
    const plastimatch::ConfigurationType configuration = plastimatch::loadConfigurationFromFile(path);
    plastimatch::saveConfigurationToFile(configuration, "output.plm");
  }
  catch (const itk::ExceptionObject&)
  {
  }
  return 0;
}
