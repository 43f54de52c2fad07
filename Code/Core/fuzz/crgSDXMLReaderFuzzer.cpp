// Fuzz entry point: XML text through the structured-data string reader.
// A refused text is a framework exception; anything else that leaves the
// reader is a finding.

#include "crgSDXMLStrReader.h"

#include "itkMacro.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  try
  {
    auto root = crg::structuredData::XMLStrReader::New()->read(text);
    root->setAttribute("fuzz", "1", true);
    root->clone();
  }
  catch (const itk::ExceptionObject&)
  {
  }
  return 0;
}
