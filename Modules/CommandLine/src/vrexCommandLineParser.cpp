/*
 * Declares named command line arguments and turns a list of tokens into a map from argument name
 * to typed value. Declarations build description objects that are held in one list and looked up
 * by long or short name without prefix; a parse resets their values, walks the tokens once, lets
 * each recognised argument consume its own values, and then checks that the required ones were
 * given. Tokens it cannot place, repeated arguments and the error message are kept until the next
 * parse. Prefixes and groups are copied into an argument when it is declared, so they have to be
 * set before the declarations they concern. The same descriptions feed the help text and the XML
 * description.
 */
#include "vrexCommandLineParser.h"

#include "vrexCommandLineParserArgumentDescription.h"
#include "vrexCommandLineRevision.h"

#include <algorithm>
#include <iostream>
#include <sstream>

namespace
{
  // An empty prefix matches every text, which is why most callers test the prefix for emptiness
  // first. A text shorter than the prefix does not match.
  bool StartsWith(const std::string& text, const std::string& prefix)
  {
    return text.compare(0, prefix.size(), prefix) == 0;
  }

  // These spellings are fixed and do not depend on the configured argument prefixes.
  bool IsXmlSwitch(const std::string& token)
  {
    return token == "--xml" || token == "-xml" || token == "--XML" || token == "-XML";
  }

  // Element texts of the XML description: program-defined texts may hold
  // markup characters, which would otherwise break the document.
  std::string EscapeXml(const std::string& text)
  {
    std::string escaped;
    escaped.reserve(text.size());
    // One pass over the source characters, so the ampersands of the inserted entities are not
    // escaped a second time. Quotes stay as they are, which is enough for element text but not for
    // attribute values.
    for (const char c : text)
    {
      switch (c)
      {
        case '&':
          escaped += "&amp;";
          break;
        case '<':
          escaped += "&lt;";
          break;
        case '>':
          escaped += "&gt;";
          break;
        default:
          escaped += c;
      }
    }
    return escaped;
  }

  // Only the text is escaped; the name is written as given and must already be a valid element
  // name.
  void WriteElement(std::ostringstream& xml, const std::string& name, const std::string& text)
  {
    xml << "<" << name << ">" << EscapeXml(text) << "</" << name << ">\n";
  }
}

// State behind the parser. The argument list owns the descriptions, while both maps only point
// into it; an argument with a long and a short name has two entries in the name map but is deleted
// once.
class vrexCommandLineParser::ctkInternal
{
public:
  ~ctkInternal()
  {
    for (CommandLineParserArgumentDescription* argument : argumentList)
    {
      delete argument;
    }
  }

  // Expects the name without its prefix; nullptr means that no such argument was declared.
  CommandLineParserArgumentDescription* argumentDescription(const std::string& name) const
  {
    const auto found = argumentsByName.find(name);
    return found != argumentsByName.end() ? found->second : nullptr;
  }

  // True for every token while either prefix is empty, so a match here does not prove that there
  // is something to strip.
  bool beginsWithPrefix(const std::string& token) const
  {
    return StartsWith(token, longPrefix) || StartsWith(token, shortPrefix);
  }

  // In declaration order, which is also the order of the XML description.
  std::vector<CommandLineParserArgumentDescription*> argumentList;
  std::map<std::string, CommandLineParserArgumentDescription*> argumentsByName;
  // Keyed by the group set through beginGroup; the empty key holds ungrouped arguments and sorts
  // first in the help text.
  std::map<std::string, std::vector<CommandLineParserArgumentDescription*>> argumentsByGroup;
  StringContainerType unparsedArgs;
  StringContainerType repeatedArgs;
  // Holds both names of every argument met in the current parse, so that a short form after the
  // long form counts as a repetition.
  StringContainerType processedNames;
  std::string errorMessage;
  std::size_t maxFieldWidth = 0;
  std::string longPrefix;
  std::string shortPrefix;
  std::string currentGroup;
  bool strictMode = false;
};

vrexCommandLineParser::vrexCommandLineParser()
  : Internal(new ctkInternal), parameterGroupName("Parameters"), parameterGroupDescription("Parameters")
{
}

vrexCommandLineParser::~vrexCommandLineParser() = default;

// A null entry becomes an empty string instead of being dropped, so the positions stay those of
// argv, including the program name at index 0 that the other overload skips.
vrexCommandLineParser::ArgumentMapType vrexCommandLineParser::parseArguments(int argc, const char* const* argv,
                                                                             bool* ok)
{
  std::cout << "Running Command Line Utility *" << title << "*" << std::endl;
  StringContainerType arguments;
  for (int i = 0; i < argc; ++i)
  {
    arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
  }
  return parseArguments(arguments, ok);
}

// The result holds only arguments that were actually given; an argument left out is absent even if
// it has a default. A bad or missing value ends the parse at once with an empty result, while a
// strict mode error stops the loop but still runs the check for required arguments. The ok pointer
// may be null.
vrexCommandLineParser::ArgumentMapType vrexCommandLineParser::parseArguments(const StringContainerType& arguments,
                                                                             bool* ok)
{
  ctkInternal& d = *Internal;
  // Everything recorded by an earlier parse is dropped, so one parser can be used repeatedly; the
  // declarations stay.
  d.unparsedArgs.clear();
  d.repeatedArgs.clear();
  d.processedNames.clear();
  d.errorMessage.clear();
  for (CommandLineParserArgumentDescription* argument : d.argumentList)
  {
    // Without a default the argument's own type enumerator stands in, so a
    // given string list without any value is recognisable as such.
    argument->Value = argument->DefaultValue.Empty() ? px::Any(argument->ValueType)
                                                           : argument->DefaultValue;
    argument->TookListValue = false;
  }

  // For value errors only: leaves the whole parse, so neither the collected values nor the check
  // for required arguments are reached.
  const auto fail = [&](const std::string& message) {
    d.errorMessage = message;
    if (ok != nullptr)
    {
      *ok = false;
    }
    return ArgumentMapType();
  };

  bool error = false;
  bool ignoreRest = false;

  // A token that names no declared argument: an error in strict mode (false:
  // stop parsing), else set aside.
  const auto setAside = [&](const std::string& token) {
    if (d.strictMode)
    {
      d.errorMessage = "Unknown argument " + token;
      error = true;
      return false;
    }
    d.unparsedArgs.push_back(token);
    return true;
  };
  // Given arguments that are not deprecated, in command line order. Repetitions are caught by name
  // before this list grows, so no argument is in it twice.
  std::vector<CommandLineParserArgumentDescription*> parsedArguments;

  const std::size_t count = arguments.size();
  // The first token is the program name and is never examined.
  for (std::size_t i = 1; i < count; ++i)
  {
    const std::string& token = arguments[i];

    if (token == "--version")
    {
      std::cout << "Git commit hash: " << VREX_COMMAND_LINE_REVISION_HASH << std::endl;
      std::cout << "Git branch name: " << VREX_COMMAND_LINE_REVISION_NAME << "\n" << std::endl;
    }

    // Tested before the ignore-rest check, so the switch also works after an argument that ends
    // normal parsing. A token already consumed as the value of the preceding argument does not get
    // here.
    if (IsXmlSwitch(token))
    {
      generateXmlOutput();
      return ArgumentMapType();
    }

    // Reached once an argument with IgnoreRest was processed; the remaining tokens are set aside
    // without an error, even in strict mode.
    if (ignoreRest)
    {
      d.unparsedArgs.push_back(token);
      continue;
    }

    if (!d.beginsWithPrefix(token))
    {
      if (!setAside(token))
      {
        break;
      }
      continue;
    }

    std::string name;
    // The long prefix goes first because the short one is often its beginning: with "--" and "-",
    // the token "--input" has to give "input" and not "-input".
    if (!d.longPrefix.empty() && StartsWith(token, d.longPrefix))
    {
      // A token that consists of the long prefix alone would give an empty name. Read with the
      // short prefix instead, "--" gives the name "-", which can be a declared argument.
      if (token == d.longPrefix && !d.shortPrefix.empty() && StartsWith(token, d.shortPrefix))
      {
        name = token.substr(d.shortPrefix.size());
      }
      else
      {
        name = token.substr(d.longPrefix.size());
      }
    }
    else if (!d.shortPrefix.empty() && StartsWith(token, d.shortPrefix))
    {
      name = token.substr(d.shortPrefix.size());
    }
    else
    {
      // Only reached when one of the prefixes is empty: the token itself is then the name.
      name = token;
    }

    // The first occurrence wins. Outside strict mode only the name token is recorded here and its
    // value is examined on its own: in "--n 1 --n 2" the second "--n" counts as repeated and "2"
    // ends up among the unparsed arguments.
    if (!name.empty() && argumentParsed(name))
    {
      if (d.strictMode)
      {
        d.errorMessage = "Argument " + token + " already processed !";
        error = true;
        break;
      }
      d.repeatedArgs.push_back(token);
      continue;
    }

    CommandLineParserArgumentDescription* argument = d.argumentDescription(name);
    if (argument == nullptr)
    {
      if (!setAside(token))
      {
        break;
      }
      continue;
    }

    // A deprecated argument still consumes its values below, so they are not mistaken for stray
    // tokens, but it is kept out of the result.
    if (argument->Deprecated)
    {
      std::cout << "Deprecated argument " << token << ": " << argument->ArgHelp;
    }
    else
    {
      parsedArguments.push_back(argument);
    }

    for (const std::string* processed : {&argument->ShortArg, &argument->LongArg})
    {
      if (!processed->empty())
      {
        d.processedNames.push_back(*processed);
      }
    }
    // Takes effect with the next token of the loop; the argument's own values are still read
    // below.
    ignoreRest = argument->IgnoreRest;

    if (argument->NumberOfParametersToProcess == 0)
    {
      // A Bool argument consumes no token; being present is what makes it true.
      argument->addParameter("true");
    }
    else if (argument->NumberOfParametersToProcess == 1)
    {
      if (i + 1 >= count)
      {
        return fail("Missing value for argument " + token);
      }
      const std::string& value = arguments[i + 1];
      // Only a bare declared name is refused, not a prefix: with "-" as prefix, "--offset -5"
      // passes "-5" on as the value, whereas "--offset input" fails if an argument "input" exists.
      if (argumentAdded(value))
      {
        return fail("Missing value for argument " + token + " (" + value + " is an argument name)");
      }
      if (!argument->addParameter(value))
      {
        return fail("Invalid value for argument " + token + ": " + value);
      }
      // Skips the value, which would otherwise be examined as an argument of its own.
      ++i;
    }
    else if (argument->NumberOfParametersToProcess == -1)
    {
      // The list ends before a prefixed token or a declared bare name; either
      // is examined as the next token of the command line.
      while (i + 1 < count)
      {
        const std::string& value = arguments[i + 1];
        // Stricter than for a single value: any prefixed token ends the list, so with "-" as
        // prefix "-5" cannot be an element. A list that ends before its first element keeps the
        // value set at the start of the parse.
        if (d.beginsWithPrefix(value) || argumentAdded(value))
        {
          break;
        }
        if (!argument->addParameter(value))
        {
          return fail("Invalid value for argument " + token + ": " + value);
        }
        ++i;
      }
    }
  }

  // Covers strict mode errors; the check for required arguments below can still turn it to false.
  if (ok != nullptr)
  {
    *ok = !error;
  }

  ArgumentMapType result;
  for (const CommandLineParserArgumentDescription* argument : parsedArguments)
  {
    // The long name is the key whenever there is one, even if the short form was typed.
    const std::string& key = argument->LongArg.empty() ? argument->ShortArg : argument->LongArg;
    result[key] = argument->Value;
  }

  // Deprecated arguments are never part of the result, so they cannot count as
  // required either.
  const auto isRequired = [](const CommandLineParserArgumentDescription* argument) {
    return !argument->Optional && !argument->Deprecated;
  };
  // Comparing the counts is enough because the given arguments are distinct and all come from the
  // declared list.
  const auto required = std::count_if(d.argumentList.begin(), d.argumentList.end(), isRequired);
  const auto requiredGiven = std::count_if(parsedArguments.begin(), parsedArguments.end(), isRequired);
  if (required > requiredGiven)
  {
    std::string missing;
    for (const CommandLineParserArgumentDescription* argument : d.argumentList)
    {
      if (isRequired(argument) &&
          std::find(parsedArguments.begin(), parsedArguments.end(), argument) == parsedArguments.end())
      {
        missing += (missing.empty() ? "" : ", ") +
                   (argument->LongArg.empty() ? argument->ShortArgPrefix + argument->ShortArg
                                                 : argument->LongArgPrefix + argument->LongArg);
      }
    }
    // A strict mode error stops the loop early and may itself be the reason why required arguments
    // are missing, so its message is kept.
    if (d.errorMessage.empty())
    {
      d.errorMessage = "Missing required argument(s): " + missing;
    }
    if (ok != nullptr)
    {
      *ok = false;
    }
    result.clear();
    std::cout << helpText();
  }

  return result;
}

// Belongs to the latest parse and is empty if that reported no error.
std::string vrexCommandLineParser::errorString() const
{
  return Internal->errorMessage;
}

// Tokens as typed, including any prefix. The reference goes to the parser's own list, which the
// next parse clears.
const vrexCommandLineParser::StringContainerType& vrexCommandLineParser::unparsedArguments() const
{
  return Internal->unparsedArgs;
}

const vrexCommandLineParser::StringContainerType& vrexCommandLineParser::repeatedArguments() const
{
  return Internal->repeatedArgs;
}

// Expects a long or short name without prefix.
bool vrexCommandLineParser::argumentAdded(const std::string& argument) const
{
  return Internal->argumentsByName.count(argument) > 0;
}

// Returns the declared name without prefix, or an empty string. Unlike the parse, it goes on to
// the short prefix if the long one leads to no argument: with "--" and "-", the token "--x" is
// looked up as "x" and then as "-x".
std::string vrexCommandLineParser::argumentNamedBy(const std::string& token) const
{
  const ctkInternal& d = *Internal;
  for (const std::string* prefix : {&d.longPrefix, &d.shortPrefix})
  {
    if (!prefix->empty() && StartsWith(token, *prefix) && token.size() > prefix->size())
    {
      const std::string name = token.substr(prefix->size());
      if (d.argumentDescription(name) != nullptr)
      {
        return name;
      }
    }
  }
  return {};
}

// False for an undeclared name as well as for flags and lists.
bool vrexCommandLineParser::argumentTakesOneValue(const std::string& argument) const
{
  const CommandLineParserArgumentDescription* description = Internal->argumentDescription(argument);
  return description != nullptr && description->NumberOfParametersToProcess == 1;
}

// Asks about the latest parse; either name of an argument answers for both.
bool vrexCommandLineParser::argumentParsed(const std::string& argument) const
{
  const auto& names = Internal->processedNames;
  return std::find(names.begin(), names.end(), argument) != names.end();
}

// A declaration without any name, or with a name already in use, is dropped silently and the
// earlier one stays. The current prefixes and parameter group are copied into the argument, so
// later changes to them do not alter its help line or XML group.
void vrexCommandLineParser::addArgument(const std::string& longarg, const std::string& shortarg, Type type,
                                        const std::string& argLabel, const std::string& argHelp,
                                        const px::Any& defaultValue, bool optional, bool ignoreRest,
                                        bool deprecated, Channel channel)
{
  ctkInternal& d = *Internal;
  if (longarg.empty() && shortarg.empty())
  {
    return;
  }
  // One taken name rejects the whole declaration, so an argument is never reachable by only one of
  // its two names.
  if ((!longarg.empty() && argumentAdded(longarg)) || (!shortarg.empty() && argumentAdded(shortarg)))
  {
    return;
  }

  auto* argument = new CommandLineParserArgumentDescription(
    longarg, d.longPrefix, shortarg, d.shortPrefix, type, argHelp, argLabel, defaultValue, ignoreRest, deprecated,
    optional, channel, parameterGroupName, parameterGroupDescription);
  d.argumentList.push_back(argument);
  d.argumentsByGroup[d.currentGroup].push_back(argument);

  // With "--" and "-", the names "input" and "i" give 5 + 2 for the long form and 1 + 1 + 2 for
  // the short one, so 11, and 16 with the fixed margin of 5. The field keeps the largest width
  // declared so far.
  std::size_t width = 0;
  if (!longarg.empty())
  {
    d.argumentsByName[longarg] = argument;
    width += longarg.size() + d.longPrefix.size();
  }
  if (!shortarg.empty())
  {
    d.argumentsByName[shortarg] = argument;
    width += shortarg.size() + d.shortPrefix.size() + 2;
  }
  d.maxFieldWidth = std::max(d.maxFieldWidth, width + 5);
}

void vrexCommandLineParser::addDeprecatedArgument(const std::string& longarg, const std::string& shortarg,
                                                  const std::string& argLabel, const std::string& argHelp)
{
  // Declared as an optional string list without default: it takes however many values old command
  // lines pass and never counts as missing.
  addArgument(longarg, shortarg, StringList, argLabel, argHelp, px::Any(), true, false, true, None);
}

// Builds a copy in declaration order. Before the first parse, "value" equals "defaultvalue";
// afterwards it reflects the latest parse.
std::vector<std::map<std::string, px::Any>> vrexCommandLineParser::getArgumentList()
{
  std::vector<std::map<std::string, px::Any>> list;
  for (const CommandLineParserArgumentDescription* argument : Internal->argumentList)
  {
    std::map<std::string, px::Any> entry;
    entry["longarg"] = argument->LongArg;
    entry["longargprefix"] = argument->LongArgPrefix;
    entry["shortarg"] = argument->ShortArg;
    entry["shortargprefix"] = argument->ShortArgPrefix;
    entry["arghelp"] = argument->ArgHelp;
    entry["arglabel"] = argument->ArgLabel;
    entry["arggroup"] = argument->ArgGroup;
    entry["arggroupdescription"] = argument->ArgGroupDescription;
    entry["ignorerest"] = argument->IgnoreRest;
    entry["numberofparameterstoprocess"] = argument->NumberOfParametersToProcess;
    entry["deprecated"] = argument->Deprecated;
    entry["optional"] = argument->Optional;
    entry["defaultvalue"] = argument->DefaultValue;
    entry["value"] = argument->Value;
    entry["valuetype"] = argument->ValueType;
    entry["channel"] = argument->ArgChannel;
    list.push_back(std::move(entry));
  }
  return list;
}

std::size_t vrexCommandLineParser::fieldWidth() const
{
  return Internal->maxFieldWidth;
}

// Applies to arguments declared from now on and only sorts the help text; the groups of the XML
// description come from changeParameterGroup. Using a group name again adds to the same group.
void vrexCommandLineParser::beginGroup(const std::string& group)
{
  Internal->currentGroup = group;
}

void vrexCommandLineParser::endGroup()
{
  Internal->currentGroup.clear();
}

void vrexCommandLineParser::setStrictModeEnabled(bool strictMode)
{
  Internal->strictMode = strictMode;
}

// Writes one parameters block per run of neighbouring arguments with the same group, so a group
// whose declarations are interrupted by another one appears as two blocks.
void vrexCommandLineParser::generateXmlOutput()
{
  std::ostringstream xml;
  xml << "<executable>\n";
  WriteElement(xml, "category", category);
  WriteElement(xml, "title", title);
  WriteElement(xml, "description", description);
  WriteElement(xml, "contributor", contributor);
  xml << "<parameters>\n";

  std::string currentGroup;
  bool first = true;
  for (const CommandLineParserArgumentDescription* argument : Internal->argumentList)
  {
    if (argument->ArgGroup != currentGroup)
    {
      // The first block is already open, so only a later change of group closes one and opens the
      // next.
      if (!first)
      {
        xml << "</parameters>\n<parameters>\n";
      }
      WriteElement(xml, "label", argument->ArgGroup);
      WriteElement(xml, "description", argument->ArgGroupDescription);
      currentGroup = argument->ArgGroup;
    }
    // Set before the skips below: a skipped argument has already written its group label, so the
    // next group needs a new block.
    first = false;

    // The argument with the short name "h" is left out, though it can still open its group's
    // block.
    if (argument->ShortArg == "h")
    {
      continue;
    }

    const std::string element = TypeXmlElement(argument->ValueType);
    if (element.empty())
    {
      // A type without element name cannot be described.
      continue;
    }
    const std::string& name = argument->LongArg.empty() ? argument->ShortArg : argument->LongArg;

    xml << "<" << element << ">\n";
    WriteElement(xml, "name", name);
    WriteElement(xml, "description", argument->ArgHelp);
    WriteElement(xml, "label", argument->ArgLabel);
    if (!argument->DefaultValue.Empty())
    {
      WriteElement(xml, "default", argument->DefaultValue.ToString());
    }
    WriteElement(xml, "longflag", argument->LongArg);
    WriteElement(xml, "flag", argument->ShortArg);

    const bool carriesChannel = argument->ValueType == Directory || argument->ValueType == File ||
                                argument->ValueType == Image;
    if (argument->ArgChannel == Input || argument->ArgChannel == Output)
    {
      if (carriesChannel)
      {
        xml << (argument->ArgChannel == Input ? "<channel>input</channel>\n" : "<channel>output</channel>\n");
      }
      else
      {
        // The document is collected in a stream and printed at the end, so this notice comes out
        // ahead of it and not in its middle.
        std::cout << "Only the types Directory, File or Image may be flagged as Input or Output! Ignoring flag "
                     "for parameter "
                  << name << std::endl;
      }
    }
    xml << "</" << element << ">\n";
  }

  xml << "</parameters>\n";
  xml << "</executable>\n";
  std::cout << xml.str() << std::flush;
}

void vrexCommandLineParser::setTitle(const std::string& text)
{
  title = text;
}

void vrexCommandLineParser::setContributor(const std::string& text)
{
  contributor = text;
}

void vrexCommandLineParser::setCategory(const std::string& text)
{
  category = text;
}

void vrexCommandLineParser::setDescription(const std::string& text)
{
  description = text;
}

// Parsing uses the new prefixes at once, but arguments declared earlier keep the old ones in their
// help lines.
void vrexCommandLineParser::setArgumentPrefix(const std::string& longPrefix, const std::string& shortPrefix)
{
  Internal->longPrefix = longPrefix;
  Internal->shortPrefix = shortPrefix;
}

// Sets label and description of the XML block for arguments declared afterwards.
void vrexCommandLineParser::changeParameterGroup(const std::string& name, const std::string& tooltip)
{
  parameterGroupName = name;
  parameterGroupDescription = tooltip;
}

// Groups appear in alphabetical order with ungrouped arguments first, and within a group in
// declaration order. Deprecated arguments are collected from all groups and listed last.
std::string vrexCommandLineParser::helpText() const
{
  std::string text = "Command Line Utility *" + title + "* in Category *" + category + "*\n";
  text += description + "\n";
  text += contributor + "\n\n";
  text += "Use --xml to generate an XML description parsable as a CTK Command Line Module Plugin.\n";
  text += "Use --version to print VREX revision information.\n";

  std::vector<const CommandLineParserArgumentDescription*> deprecatedArguments;
  for (const auto& group : Internal->argumentsByGroup)
  {
    if (!group.first.empty())
    {
      text += "\n" + group.first + "\n";
    }
    for (const CommandLineParserArgumentDescription* argument : group.second)
    {
      if (argument->Deprecated)
      {
        deprecatedArguments.push_back(argument);
      }
      else
      {
        text += argument->helpText();
      }
    }
  }
  if (!deprecatedArguments.empty())
  {
    text += "\nDeprecated arguments:\n";
    for (const CommandLineParserArgumentDescription* argument : deprecatedArguments)
    {
      text += argument->helpText();
    }
  }
  return text;
}
