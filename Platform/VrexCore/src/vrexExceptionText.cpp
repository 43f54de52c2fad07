#include "vrexExceptionText.h"

#include <itkMacro.h>

#include <regex>

namespace vrex
{
std::string UserTextOf(const std::exception& exception)
{
  const auto* itkException = dynamic_cast<const itk::ExceptionObject*>(&exception);
  std::string text = itkException ? itkException->GetDescription() : exception.what();
  // "/path/file.cpp:106:" and the "itk::ERROR: " line ITK puts after it.
  static const std::regex location(R"((^|\s)\S+\.(cpp|cxx|cc|h|hxx|hpp|tpp|txx):[0-9]+:?\s*(itk::ERROR:\s*)?)");
  // "Exception: XMLStrReaderImpl(0x7ffe...): ", "ITK ERROR: ImageFileReader(0x...): ".
  static const std::regex address(R"(((ITK ERROR|Exception):\s*)?[A-Za-z_][A-Za-z0-9_:<>, ]*\(0x[0-9a-fA-F]+\):\s*)");
  text = std::regex_replace(text, location, "$1");
  text = std::regex_replace(text, address, "");
  if (text.rfind("Exception: ", 0) == 0)
    text.erase(0, 11);
  return text;
}
} // namespace vrex
