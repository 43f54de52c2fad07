#ifndef VREX_COMMAND_LINE_PARSER_ARGUMENT_DESCRIPTION_H
#define VREX_COMMAND_LINE_PARSER_ARGUMENT_DESCRIPTION_H

#include "vrexCommandLineParser.h"

#include <pxAny.h>

#include <string>

/** One declared argument of a vrexCommandLineParser, with the value of the
 *  current parse. Owned by the parser. */
class CommandLineParserArgumentDescription
{
public:
  CommandLineParserArgumentDescription(const std::string& longArg, const std::string& longArgPrefix,
                                       const std::string& shortArg, const std::string& shortArgPrefix,
                                       vrexCommandLineParser::Type type, const std::string& argHelp,
                                       const std::string& argLabel, const px::Any& defaultValue,
                                       bool ignoreRest, bool deprecated, bool optional,
                                       vrexCommandLineParser::Channel argChannel, const std::string& argGroup,
                                       const std::string& argGroupDescription);

  /** Converts one value text and stores it in Value; false when the text is no
   *  valid value of the argument's type (or the type is unknown). */
  bool addParameter(const std::string& value);

  /** One help line of the argument, ending in a line break. */
  std::string helpText() const;

  std::string LongArg;
  std::string LongArgPrefix;
  std::string ShortArg;
  std::string ShortArgPrefix;
  std::string ArgHelp;
  std::string ArgLabel;
  std::string ArgGroup;
  std::string ArgGroupDescription;
  bool IgnoreRest;
  /** Values taken from the command line: 0, 1, or -1 for all that follow. */
  int NumberOfParametersToProcess;
  bool Deprecated;
  bool Optional;
  vrexCommandLineParser::Channel ArgChannel;
  px::Any DefaultValue;
  px::Any Value;
  vrexCommandLineParser::Type ValueType;

  /** Set once a string-list argument has taken its first value in the current
   *  parse, so that given values replace a default list instead of extending it. */
  bool TookListValue = false;
};

/** Word of a value type in the help text ("Unknown" for other values). */
std::string TypeHelpWord(vrexCommandLineParser::Type type);

/** Element name of a value type in the XML description (empty for other values). */
std::string TypeXmlElement(vrexCommandLineParser::Type type);

#endif
