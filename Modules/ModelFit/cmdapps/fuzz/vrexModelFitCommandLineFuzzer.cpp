// Fuzz entry point: a command line of one of the model-fit programs
// (arguments separated by newlines) read with that program's own argument
// declarations, typed reads and the checks made before anything is loaded.
// The first byte picks the program: 0 PixelDumpTool, 1 Fuse3Dto4DImageTool,
// 2 GenericFittingTool (modulo 3). A line the programs accept must hold what
// they go on to use; a line they refuse must be refused with a CommandLineError
// or a message.

#include "vrexModelFitProgramArguments.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace
{
  using namespace vrex::cmdapps;

  void Require(bool condition)
  {
    if (!condition)
      std::abort();
  }

  void CheckPixelDump(const ArgumentMapType& arguments)
  {
    PixelDumpSettings settings;
    if (!ReadPixelDumpSettings(arguments, settings) || !CheckPixelDumpCaptions(settings).empty())
      return;
    Require(!settings.inputs.empty());
    Require(settings.captions.size() == settings.inputs.size());
  }

  void CheckFuse(const ArgumentMapType& arguments)
  {
    FuseSettings settings;
    if (!ReadFuseSettings(arguments, settings) || !CheckFuseTimeBoundCount(settings).empty())
      return;
    CompleteFuseTimeBounds(settings);
    if (!CheckIncreasingTimeBounds(settings.timeBounds).empty())
      return;
    Require(!settings.inputs.empty());
    Require(settings.timeBounds.size() == settings.inputs.size() + 1);
    for (std::size_t k = 0; k < settings.timeBounds.size(); ++k)
    {
      Require(std::isfinite(settings.timeBounds[k]));
      Require(k == 0 || settings.timeBounds[k] > settings.timeBounds[k - 1]);
    }
  }

  void CheckGenericFit(const ArgumentMapType& arguments)
  {
    GenericFitSettings settings;
    unsigned int parameters = 99;
    if (!ReadGenericFitSettings(arguments, settings) || !SelectGenericFitModel(settings, parameters).empty())
      return;
    Require(parameters <= MaximumFormulaParameters);
    Require(parameters == 0 ? settings.function == "Linear" : !settings.formula.empty());
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size == 0)
  {
    return 0;
  }
  const int program = data[0] % 3;
  std::istringstream text(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  vrexCommandLineParser::StringContainerType line{ "program" };
  for (std::string argument; std::getline(text, argument);)
  {
    line.push_back(argument);
  }

  vrexCommandLineParser parser;
  if (program == 0)
    SetUpPixelDumpParser(parser);
  else if (program == 1)
    SetUpFuseParser(parser);
  else
    SetUpGenericFitParser(parser);

  bool ok = false;
  const ArgumentMapType arguments = parser.parseArguments(line, &ok);
  Require(ok || arguments.empty());
  try
  {
    if (program == 0)
      CheckPixelDump(arguments);
    else if (program == 1)
      CheckFuse(arguments);
    else
      CheckGenericFit(arguments);
  }
  catch (const CommandLineError&)
  {
    // The programs write its text and end before loading anything.
  }
  parser.helpText();
  return 0;
}
