/*
 * Holds what is known about one argument: its names, texts, value type, default and current value.
 * The type given to the constructor decides how many tokens the parser hands over, and
 * addParameter converts each of them into a value of that type or refuses it. Numbers are accepted
 * only if they make up the whole text. The type names for help and XML are kept in two separate
 * tables.
 */
#include "vrexCommandLineParserArgumentDescription.h"

#include <cmath>
#include <iostream>
#include <locale>
#include <sstream>
#include <vector>

namespace
{
  bool IsKnownType(vrexCommandLineParser::Type type)
  {
    return type >= vrexCommandLineParser::String && type <= vrexCommandLineParser::Image;
  }

  // Reads a number that makes up the whole text, apart from surrounding white
  // space. A text that only begins with a number ("12abc"), that is empty, or
  // whose number is out of the type's range is refused rather than read as a
  // prefix or 0.
  template <class T>
  bool ReadWholeNumber(const std::string& text, T& number)
  {
    std::istringstream in(text);
    // The global locale must not change how numbers are read, for example by expecting a decimal
    // comma.
    in.imbue(std::locale::classic());
    // Read into a local first, so the caller's number stays untouched if the text is refused.
    T value{};
    in >> value;
    // Set when no number is found and also when it does not fit the type.
    if (in.fail())
    {
      return false;
    }
    in >> std::ws;
    // In "12abc" reading stops at the "a", so the end is not reached and the text is refused,
    // while "42 " passes. Only the end of input is tested, since skipping white space there may
    // itself set the fail state.
    if (!in.eof())
    {
      return false;
    }
    number = value;
    return true;
  }
}

std::string TypeHelpWord(vrexCommandLineParser::Type type)
{
  switch (type)
  {
    case vrexCommandLineParser::String:
      return "String";
    case vrexCommandLineParser::Bool:
      return "Bool";
    case vrexCommandLineParser::StringList:
      return "StringList";
    case vrexCommandLineParser::Int:
      return "Int";
    case vrexCommandLineParser::Float:
      return "Float";
    case vrexCommandLineParser::Directory:
      return "Directory";
    case vrexCommandLineParser::File:
      return "File";
    case vrexCommandLineParser::Image:
      return "Image";
  }
  return "Unknown";
}

// An empty result makes the parser leave the argument out of the XML description.
std::string TypeXmlElement(vrexCommandLineParser::Type type)
{
  switch (type)
  {
    case vrexCommandLineParser::String:
      return "string";
    case vrexCommandLineParser::Bool:
      return "boolean";
    case vrexCommandLineParser::StringList:
      return "string-vector";
    case vrexCommandLineParser::Int:
      return "integer";
    case vrexCommandLineParser::Float:
      return "float";
    case vrexCommandLineParser::Directory:
      return "directory";
    case vrexCommandLineParser::File:
      return "file";
    case vrexCommandLineParser::Image:
      return "image";
  }
  return std::string();
}

// Value starts as a copy of the default, so it can be read before any parse.
CommandLineParserArgumentDescription::CommandLineParserArgumentDescription(
  const std::string& longArg, const std::string& longArgPrefix, const std::string& shortArg,
  const std::string& shortArgPrefix, vrexCommandLineParser::Type type, const std::string& argHelp,
  const std::string& argLabel, const px::Any& defaultValue, bool ignoreRest, bool deprecated, bool optional,
  vrexCommandLineParser::Channel argChannel, const std::string& argGroup, const std::string& argGroupDescription)
  : LongArg(longArg),
    LongArgPrefix(longArgPrefix),
    ShortArg(shortArg),
    ShortArgPrefix(shortArgPrefix),
    ArgHelp(argHelp),
    ArgLabel(argLabel),
    ArgGroup(argGroup),
    ArgGroupDescription(argGroupDescription),
    IgnoreRest(ignoreRest),
    NumberOfParametersToProcess(0),
    Deprecated(deprecated),
    Optional(optional),
    ArgChannel(argChannel),
    DefaultValue(defaultValue),
    Value(defaultValue),
    ValueType(type)
{
  switch (type)
  {
    case vrexCommandLineParser::Bool:
      NumberOfParametersToProcess = 0;
      break;
    case vrexCommandLineParser::StringList:
      NumberOfParametersToProcess = -1;
      break;
    case vrexCommandLineParser::String:
    case vrexCommandLineParser::Int:
    case vrexCommandLineParser::Float:
    case vrexCommandLineParser::Directory:
    case vrexCommandLineParser::File:
    case vrexCommandLineParser::Image:
      NumberOfParametersToProcess = 1;
      break;
    default:
      // The count stays 0, so the parser hands over no token from the command line, and
      // addParameter returns false for such a type.
      std::cout << "Type not supported: " << static_cast<int>(type);
      break;
  }
}

// Called once per value, so a list argument grows over several calls. When it returns false, Value
// is unchanged.
bool CommandLineParserArgumentDescription::addParameter(const std::string& value)
{
  switch (ValueType)
  {
    case vrexCommandLineParser::String:
    // Paths are stored as plain text; nothing here checks that they exist.
    case vrexCommandLineParser::Directory:
    case vrexCommandLineParser::File:
    case vrexCommandLineParser::Image:
      Value = value;
      return true;
    case vrexCommandLineParser::StringList:
    {
      // The pointer is null if Value holds something other than a string list, such as the type
      // enumerator that the parser puts in for a missing default. With a default of {a} and the
      // given values b and c, the first call replaces the list by {b} and the second extends it to
      // {b, c}.
      auto* list = px::any_cast<std::vector<std::string>>(&Value);
      if (TookListValue && list != nullptr)
      {
        list->push_back(value);
      }
      else
      {
        Value = std::vector<std::string>{value};
      }
      TookListValue = true;
      return true;
    }
    case vrexCommandLineParser::Bool:
      // Only the exact text "true" gives true; other texts mean false and are not refused.
      Value = (value == "true");
      return true;
    case vrexCommandLineParser::Int:
    {
      int number = 0;
      // "7.5" is refused and not cut to 7, because ".5" is left over after the integer.
      if (!ReadWholeNumber(value, number))
      {
        return false;
      }
      Value = number;
      return true;
    }
    case vrexCommandLineParser::Float:
    {
      float number = 0;
      // Infinite values and NaN are refused even if the stream should accept their text.
      if (!ReadWholeNumber(value, number) || !std::isfinite(number))
      {
        return false;
      }
      Value = number;
      return true;
    }
  }
  return false;
}

// A required image argument with the names "i" and "input" gives "  -i, --input, Input image,
// Type: Image, Channel: input" when its help is "Input image" and its channel is Input.
std::string CommandLineParserArgumentDescription::helpText() const
{
  std::string text;
  if (!ShortArg.empty())
  {
    text += "  " + ShortArgPrefix + ShortArg;
  }
  if (!LongArg.empty())
  {
    text += (ShortArg.empty() ? "  " : ", ") + LongArgPrefix + LongArg;
  }
  text += ", " + ArgHelp;
  if (Optional)
  {
    text += " (optional)";
  }
  if (!DefaultValue.Empty())
  {
    if (ValueType == vrexCommandLineParser::Bool)
    {
      // A Bool default is recognised by its text: "0" is shown as false and any other text as
      // true.
      text += DefaultValue.ToString() == "0" ? ", (default: false)" : ", (default: true)";
    }
    else
    {
      text += ", (default: " + DefaultValue.ToString() + ")";
    }
  }
  text += ", Type: " + TypeHelpWord(ValueType);
  if (ArgChannel == vrexCommandLineParser::Input)
  {
    text += ", Channel: input";
  }
  else if (ArgChannel == vrexCommandLineParser::Output)
  {
    text += ", Channel: output";
  }
  text += "\n";
  return text;
}
