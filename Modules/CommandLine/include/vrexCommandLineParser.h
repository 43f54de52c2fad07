#ifndef VREX_COMMAND_LINE_PARSER_H
#define VREX_COMMAND_LINE_PARSER_H

#include "vrexCommandLineExports.h"

#include <pxAny.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

/** Declares the typed arguments of a command-line program, parses its command
 *  line into a map from argument name to value and describes the program as a
 *  help text and as an XML description. Everything it prints goes to standard
 *  output. A parser belongs to one thread. */
class VREXCOMMANDLINE_EXPORT vrexCommandLineParser
{
public:
  /** Value type of an argument. */
  enum Type : std::int32_t
  {
    String = 0,
    Bool = 1,
    StringList = 2,
    Int = 3,
    Float = 4,
    Directory = 5,
    File = 6,
    Image = 7
  };

  /** Marks an argument as input or output data in the XML description. */
  enum Channel : std::int32_t
  {
    None = 0,
    Input = 1,
    Output = 2
  };

  using StringContainerType = std::vector<std::string>;
  using ArgumentMapType = std::map<std::string, px::Any>;

  vrexCommandLineParser();
  ~vrexCommandLineParser();
  vrexCommandLineParser(const vrexCommandLineParser&) = delete;
  vrexCommandLineParser& operator=(const vrexCommandLineParser&) = delete;

  /** Prints the start banner, then parses all argc entries (the first is the
   *  program name and is skipped). */
  ArgumentMapType parseArguments(int argc, const char* const* argv, bool* ok = nullptr);

  /** Parses the texts; the first is the program name and is skipped.
   *
   *  The result holds one entry per argument given (under its long name, else
   *  its short name); defaults never appear in it. It is empty, and *ok is
   *  false, when a value is missing or not a valid value of its type (numbers
   *  must be whole, in range), when a required argument is missing (the help
   *  text is then printed). In strict mode an unknown or repeated argument
   *  ends the parse with *ok false: the result then holds the arguments given
   *  before it (and the required-argument check applies to them). It is
   *  empty, with *ok untouched, when an XML switch ("--xml",
   *  "-xml", "--XML", "-XML") made the parser print the XML description. */
  ArgumentMapType parseArguments(const StringContainerType& arguments, bool* ok = nullptr);

  /** Error of the last parse, empty when there was none. */
  std::string errorString() const;

  /** Tokens of the last parse that were not taken as arguments or values. */
  const StringContainerType& unparsedArguments() const;

  /** Arguments of the last parse given again after their first time (outside
   * strict mode the repeat is passed over, and its values are left unparsed),
   * as given ("-i"). */
  const StringContainerType& repeatedArguments() const;

  /** Whether the bare name is a declared long or short name. */
  bool argumentAdded(const std::string& argument) const;

  /** Whether the bare name was given in the last parse. */
  bool argumentParsed(const std::string& argument) const;

  /** The declared name (long or short) that a token gives after the long or
   *  the short prefix ("-o" gives "o", "--output" "output"); empty when it
   *  gives none. */
  std::string argumentNamedBy(const std::string& token) const;

  /** Whether the argument of the bare name takes exactly one value (a file,
   *  a string, a number), not none (a switch) nor a list. */
  bool argumentTakesOneValue(const std::string& argument) const;

  /** Declares one argument under the current help group and parameter group.
   *  Nothing happens when both names are empty or either name is taken (long and
   *  short names share one name space). */
  void addArgument(const std::string& longarg, const std::string& shortarg, Type type,
                   const std::string& argLabel, const std::string& argHelp,
                   const px::Any& defaultValue = px::Any(), bool optional = true, bool ignoreRest = false,
                   bool deprecated = false, Channel channel = None);

  /** Declares an optional, deprecated string-list argument: parsing it prints a
   *  deprecation note and leaves it out of the result; the help text lists it
   *  under "Deprecated arguments:". */
  void addDeprecatedArgument(const std::string& longarg, const std::string& shortarg,
                             const std::string& argLabel, const std::string& argHelp);

  /** One map per declared argument, in declaration order. */
  std::vector<std::map<std::string, px::Any>> getArgumentList();

  /** Width of the widest name column. */
  std::size_t fieldWidth() const;

  /** Help-text group of the following declarations. */
  void beginGroup(const std::string& group);
  void endGroup();

  /** Undeclared and repeated arguments are errors. */
  void setStrictModeEnabled(bool strictMode);

  /** Writes the XML description of the program to standard output. */
  void generateXmlOutput();

  void setTitle(const std::string& text);
  void setContributor(const std::string& text);
  void setCategory(const std::string& text);
  void setDescription(const std::string& text);

  /** Prefixes of long and short names, for later declarations and every parse. */
  void setArgumentPrefix(const std::string& longPrefix, const std::string& shortPrefix);

  /** Parameter group (of the XML description) of the following declarations. */
  void changeParameterGroup(const std::string& name, const std::string& tooltip);

  std::string helpText() const;

private:
  class ctkInternal;
  std::unique_ptr<ctkInternal> Internal;

  std::string title;
  std::string contributor;
  std::string category;
  std::string description;
  std::string parameterGroupName;
  std::string parameterGroupDescription;
};

#endif
