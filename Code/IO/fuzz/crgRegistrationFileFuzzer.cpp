// Fuzz entry point: a registration file, read eagerly and lazily. The field
// files that corpus entries name may lie beside the input.

#include "crgRegistrationFileReader.h"

#include "itkMacro.h"

#include <cstddef>
#include <cstdint>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const char* path = "input.crgr";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  for (const bool lazy : { false, true })
  {
    try
    {
      crg::io::RegistrationFileReader::Pointer reader = crg::io::RegistrationFileReader::New();
      reader->setPreferLazyLoading(lazy);
      reader->read(path);
    }
    catch (const itk::ExceptionObject&)
    {
    }
  }
  return 0;
}
