/*
 * These tests pin down what a parser reports about its declared arguments without judging a
 * command line: the exact help text, the width of the name column, which declarations are
 * accepted, and the map of properties handed out for each argument. One helper fills a parser with
 * a realistic set of arguments, and both the full help text test and the argument map test build
 * on it, so a change there shifts the expected text, the expected count and the list indices
 * together. The other tests declare their own few arguments. Prefixes are set before the
 * declarations they apply to.
 */
#include "vrexCommandLineParser.h"
#include "vrexCommandLineTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Parser = vrexCommandLineParser;
using Strings = std::vector<std::string>;

namespace
{
  // Laid out like the model-fit programs: an ungrouped argument, then two
  // groups whose names sort the other way round than they are declared.
  void DeclareFittingProgram(Parser& parser)
  {
    parser.setTitle("Fit Tool");
    parser.setCategory("Dynamic Data Analysis Tools");
    parser.setDescription("Fits a model to every voxel.");
    parser.setContributor("The Team");
    parser.setArgumentPrefix("--", "-");
    // Declared ahead of the first beginGroup, so its help line follows the header directly,
    // without a group heading.
    parser.addArgument("loose", "", Parser::String, "Loose", "declared before any group");
    parser.beginGroup("Required I/O parameters");
    // The four values after the help text are the default, the optional flag, the ignore-rest flag
    // and the deprecated flag. An empty default and a false optional flag make the line lose both
    // "(default: ...)" and "(optional)".
    parser.addArgument("inputs", "i", Parser::StringList, "Input files", "list of input files", px::Any(), false,
                       false, false, Parser::Input);
    parser.addArgument("output", "o", Parser::File, "Output file", "where the result goes", px::Any(), false,
                       false, false, Parser::Output);
    parser.endGroup();
    parser.beginGroup("Optional parameters");
    // The default must have the C++ type that matches the declared type, here int, because the
    // argument map test reads it back with an any_cast to int.
    parser.addArgument("", "q", Parser::Int, "Quality", "short name only", 3);
    parser.addArgument("verbose", "v", Parser::Bool, "Verbose", "more output", false);
    parser.addArgument("strict", "", Parser::Bool, "Strict", "strict checks", true);
    parser.addArgument("function", "f", Parser::String, "Function", "model function", std::string("Linear"));
    parser.addArgument("scale", "", Parser::Float, "Scale", "scale factor", 0.5f);
    parser.addArgument("labels", "", Parser::StringList, "Labels", "label list", Strings{"a", "b"});
    parser.addArgument("dir", "", Parser::Directory, "Dir", "a directory", px::Any(), true, false, false,
                       Parser::Input);
    parser.addArgument("mask", "", Parser::Image, "Mask", "a mask");
    // Although declared inside "Optional parameters", this one is expected under the closing
    // "Deprecated arguments:" heading. It is given no type here, and the help shows it as a
    // StringList.
    parser.addDeprecatedArgument("old", "", "Old", "replaced by --inputs");
    parser.addArgument("help", "h", Parser::Bool, "Help", "show the help");
    parser.endGroup();
  }
}

TEST(CommandLineHelpText, ListsGroupsInNameOrderAndDeprecatedArgumentsLast)
{
  Parser parser;
  DeclareFittingProgram(parser);
  // Within a group the lines keep the order of declaration; the groups themselves are sorted.
  // Defaults are written in readable form: false as "false", 0.5f as "0.5" and the list {"a", "b"}
  // as "[a,b]". A channel is appended only where one was declared.
  const std::string expected =
    "Command Line Utility *Fit Tool* in Category *Dynamic Data Analysis Tools*\n"
    "Fits a model to every voxel.\n"
    "The Team\n"
    "\n"
    "Use --xml to generate an XML description parsable as a CTK Command Line Module Plugin.\n"
    "Use --version to print VREX revision information.\n"
    "  --loose, declared before any group (optional), Type: String\n"
    "\n"
    "Optional parameters\n"
    "  -q, short name only (optional), (default: 3), Type: Int\n"
    "  -v, --verbose, more output (optional), (default: false), Type: Bool\n"
    "  --strict, strict checks (optional), (default: true), Type: Bool\n"
    "  -f, --function, model function (optional), (default: Linear), Type: String\n"
    "  --scale, scale factor (optional), (default: 0.5), Type: Float\n"
    "  --labels, label list (optional), (default: [a,b]), Type: StringList\n"
    "  --dir, a directory (optional), Type: Directory, Channel: input\n"
    "  --mask, a mask (optional), Type: Image\n"
    "  -h, --help, show the help (optional), Type: Bool\n"
    "\n"
    "Required I/O parameters\n"
    "  -i, --inputs, list of input files, Type: StringList, Channel: input\n"
    "  -o, --output, where the result goes, Type: File, Channel: output\n"
    "\n"
    "Deprecated arguments:\n"
    "  --old, replaced by --inputs (optional), Type: StringList\n";
  EXPECT_EQ(parser.helpText(), expected);
}

TEST(CommandLineHelpText, LinesUseThePrefixesInForceAtDeclaration)
{
  Parser parser;
  parser.setArgumentPrefix("--", "-");
  parser.addArgument("first", "a", Parser::Bool, "First", "one");
  // Changing the prefixes must not touch "first", which was declared under the old pair: it stays
  // "-a, --first" while the next argument becomes "+b, /second".
  parser.setArgumentPrefix("/", "+");
  parser.addArgument("second", "b", Parser::Bool, "Second", "two", px::Any(), false);
  const std::string text = parser.helpText();
  EXPECT_NE(text.find("\n  -a, --first, one (optional), Type: Bool\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n  +b, /second, two, Type: Bool\n"), std::string::npos) << text;
}

TEST(CommandLineHelpText, EmptyParserStillHasItsHeader)
{
  Parser parser;
  // With nothing set, title and category leave an empty pair of asterisks, and the empty
  // description and contributor still take up their lines.
  EXPECT_EQ(parser.helpText(), "Command Line Utility ** in Category **\n\n\n\n"
                               "Use --xml to generate an XML description parsable as a CTK Command Line Module Plugin.\n"
                               "Use --version to print VREX revision information.\n");
}

TEST(CommandLineDeclaration, NamesShareOneNameSpaceAndEmptyDeclarationsAreIgnored)
{
  Parser parser;
  parser.setArgumentPrefix("--", "-");
  parser.addArgument("output", "o", Parser::File, "Output", "first");
  // Long and short names are checked against each other, not just against their own kind, so this
  // and the next two declarations are refused as a whole. That is why neither "other" nor "x" is
  // known afterwards, although those names were free.
  parser.addArgument("o", "", Parser::String, "Clash", "long name equals a short name");
  parser.addArgument("other", "output", Parser::String, "Clash", "short name equals a long name");
  parser.addArgument("output", "x", Parser::String, "Clash", "long name taken");
  parser.addArgument("", "", Parser::String, "Nameless", "no names");

  EXPECT_TRUE(parser.argumentAdded("output"));
  // True because "o" is the short name of the first argument, not because the clashing declaration
  // was accepted; the list size of 1 below confirms that.
  EXPECT_TRUE(parser.argumentAdded("o"));
  EXPECT_FALSE(parser.argumentAdded("other"));
  EXPECT_FALSE(parser.argumentAdded("x"));
  EXPECT_FALSE(parser.argumentAdded(""));
  // Names are looked up without their prefix.
  EXPECT_FALSE(parser.argumentAdded("--output"));
  EXPECT_EQ(parser.getArgumentList().size(), 1u);
}

TEST(CommandLineDeclaration, FieldWidthIsTheWidestNameColumnPlusFive)
{
  // One declaration and the width it would need by itself. For "output" and "o" that is (6 + 2) +
  // (1 + 1 + 2) + 5 = 17; a missing name adds nothing, so "q" alone needs 4 + 5 = 9.
  struct Case
  {
    const char* longName;
    const char* shortName;
    std::size_t expected;
  };
  // Prefixes "--" and "-": long name + 2, short name + 1 + 2.
  const Case cases[] = {{"output", "o", 17}, {"inputs", "", 13}, {"", "q", 9}, {"averyverylongname", "", 24}};
  Parser parser;
  parser.setArgumentPrefix("--", "-");
  // The extra five columns are not added while there are no arguments.
  EXPECT_EQ(parser.fieldWidth(), 0u);
  std::size_t widest = 0;
  for (const Case& c : cases)
  {
    parser.addArgument(c.longName, c.shortName, Parser::String, "L", "H");
    // The width never shrinks: after the four cases it is 17, 17, 17 and 24, since the narrower
    // second and third leave the maximum as it was.
    widest = std::max(widest, c.expected);
    EXPECT_EQ(parser.fieldWidth(), widest) << c.longName << c.shortName;
  }
}

TEST(CommandLineArgumentList, OneMapPerArgumentWithEveryKey)
{
  Parser parser;
  DeclareFittingProgram(parser);
  // Parsing first gives the "value" entries something to show: given arguments carry their parsed
  // value, the others a placeholder.
  parser.parseArguments(Strings{"program", "-i", "x", "y", "-o", "out", "-q", "5"});
  const auto list = parser.getArgumentList();
  ASSERT_EQ(list.size(), 13u);

  // The list follows the order of declaration, ungrouped argument first, so index 3 is "q". Adding
  // an argument to the helper above moves these indices.
  const auto& quality = list[3];
  const Strings keys = {"longarg", "longargprefix", "shortarg", "shortargprefix", "arghelp", "arglabel",
                        "arggroup", "arggroupdescription", "ignorerest", "numberofparameterstoprocess",
                        "deprecated", "optional", "defaultvalue", "value", "valuetype", "channel"};
  // Equal sizes plus one hit for each expected key mean that there is no additional key either.
  EXPECT_EQ(quality.size(), keys.size());
  for (const std::string& key : keys)
  {
    EXPECT_EQ(quality.count(key), 1u) << key;
  }
  EXPECT_EQ(px::any_cast<std::string>(quality.at("longarg")), "");
  EXPECT_EQ(px::any_cast<std::string>(quality.at("longargprefix")), "--");
  EXPECT_EQ(px::any_cast<std::string>(quality.at("shortarg")), "q");
  EXPECT_EQ(px::any_cast<std::string>(quality.at("shortargprefix")), "-");
  EXPECT_EQ(px::any_cast<std::string>(quality.at("arghelp")), "short name only");
  EXPECT_EQ(px::any_cast<std::string>(quality.at("arglabel")), "Quality");
  // The group reported here is the parameter group, which stays at "Parameters"; beginGroup only
  // affects the headings of the help text.
  EXPECT_EQ(px::any_cast<std::string>(quality.at("arggroup")), "Parameters");
  EXPECT_EQ(px::any_cast<std::string>(quality.at("arggroupdescription")), "Parameters");
  EXPECT_FALSE(px::any_cast<bool>(quality.at("ignorerest")));
  EXPECT_EQ(px::any_cast<int>(quality.at("numberofparameterstoprocess")), 1);
  EXPECT_FALSE(px::any_cast<bool>(quality.at("deprecated")));
  EXPECT_TRUE(px::any_cast<bool>(quality.at("optional")));
  EXPECT_EQ(px::any_cast<int>(quality.at("defaultvalue")), 3);
  EXPECT_EQ(px::any_cast<int>(quality.at("value")), 5);
  EXPECT_EQ(px::any_cast<Parser::Type>(quality.at("valuetype")), Parser::Int);
  EXPECT_EQ(px::any_cast<Parser::Channel>(quality.at("channel")), Parser::None);

  const auto& inputs = list[1];
  // A list takes an open number of values, shown as -1; a single value is 1 and a Bool is 0.
  EXPECT_EQ(px::any_cast<int>(inputs.at("numberofparameterstoprocess")), -1);
  EXPECT_TRUE(inputs.at("defaultvalue").Empty());
  EXPECT_EQ(px::any_cast<Strings>(inputs.at("value")), (Strings{"x", "y"}));
  EXPECT_EQ(px::any_cast<Parser::Channel>(inputs.at("channel")), Parser::Input);
  EXPECT_FALSE(px::any_cast<bool>(inputs.at("optional")));

  // Not given: its placeholder, the type enumerator.
  EXPECT_EQ(px::any_cast<Parser::Type>(list[0].at("value")), Parser::String);
  EXPECT_EQ(px::any_cast<int>(list[5].at("numberofparameterstoprocess")), 0);
  EXPECT_TRUE(px::any_cast<bool>(list[11].at("deprecated")));
}
