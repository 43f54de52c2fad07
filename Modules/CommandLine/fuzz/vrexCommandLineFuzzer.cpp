// Fuzz entry point: a command line (arguments separated by newlines) against
// a parser that declares one argument of every type. The first byte picks
// strict mode and the argument prefixes.

#include "vrexCommandLineParser.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  // Without a byte there is no mode to read, and size - 1 below would wrap around.
  if (size == 0)
  {
    return 0;
  }
  const std::uint8_t mode = data[0];
  std::istringstream text(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  // The parser skips its first entry as the program name, so a placeholder keeps the first fuzzed
  // argument in play.
  vrexCommandLineParser::StringContainerType arguments{ "program" };
  for (std::string argument; std::getline(text, argument);)
  {
    arguments.push_back(argument);
  }

  vrexCommandLineParser parser;
  // Bit 1 sets strict mode, bit 2 the slash prefix, and bit 4 makes "count" optional. A mode of 5
  // is strict with "count" optional; a mode of 0 requires it.
  parser.setStrictModeEnabled((mode & 1) != 0);
  if ((mode & 2) != 0)
  {
    // Set before the declarations, since the prefixes apply to later ones.
    parser.setArgumentPrefix("/", "");
  }
  parser.addArgument("text", "t", vrexCommandLineParser::String, "Text", "a text");
  parser.addArgument("flag", "f", vrexCommandLineParser::Bool, "Flag", "a switch");
  parser.addArgument("list", "l", vrexCommandLineParser::StringList, "List", "texts");
  parser.addArgument("count", "c", vrexCommandLineParser::Int, "Count", "a number", 3, (mode & 4) != 0);
  parser.addArgument("factor", "x", vrexCommandLineParser::Float, "Factor", "a number", 1.5f);
  parser.addArgument("folder", "d", vrexCommandLineParser::Directory, "Folder", "a folder");
  parser.addArgument("input", "i", vrexCommandLineParser::Image, "Input", "an image", px::Any(), true, false,
                     false, vrexCommandLineParser::Input);
  parser.addArgument("rest", "r", vrexCommandLineParser::String, "Rest", "ends the line", px::Any(), true, true);
  bool ok = false;
  // The outcome is not checked: rejected command lines are as welcome as valid ones.
  parser.parseArguments(arguments, &ok);
  parser.helpText();
  return 0;
}
