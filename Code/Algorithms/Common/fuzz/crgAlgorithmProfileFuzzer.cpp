// Fuzz entry point: an algorithm profile text through the profile parser and
// the look-ups that read its fields.

#include "crgAlgorithmProfileHelper.h"

#include "itkMacro.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Turns one fuzzer input into a string, parses it and, if a profile element came back, runs a
// series of accessors on that element. Their answers are dropped, so only crashes, sanitizer
// reports and exceptions other than ITK's show up as findings.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  namespace profile = crg::algorithm::profile;
  // The explicit size keeps embedded zero bytes in the text and needs no terminator in the input.
  const std::string text(reinterpret_cast<const char*>(data), size);
  try
  {
    const profile::ElementType::Pointer parsed = profile::parseProfileString(text);
    if (parsed.IsNull())
    {
      return 0;
    }
    unsigned int dimension = 0;
    profile::getDescription(parsed);
    profile::getContact(parsed);
    std::string terms;
    profile::getTerms(parsed, terms);
    profile::getCitation(parsed);
    profile::getDataType(parsed);
    profile::getResolutionStyle(parsed);
    profile::getComputationStyle(parsed);
    profile::getMovingDimensions(parsed, dimension);
    profile::getTargetDimensions(parsed, dimension);
    profile::getMovingModality(parsed);
    profile::getTargetModality(parsed);
    profile::getTransformModel(parsed);
    profile::getMetric(parsed);
    profile::getKeywords(parsed);
    profile::isDeterministic(parsed);
  }
  catch (const itk::ExceptionObject&)
  {
  }
  return 0;
}
