/*
 * These tests feed token lists to the parser and check everything a parse leaves behind: the
 * result map, the ok flag, the error string, the unparsed tokens and the text printed to standard
 * output. The bulk is a table of cases run through one parameterized test, each against a fresh
 * parser with the same sample arguments. Separate tests cover what the table cannot express, such
 * as the version and XML switches, empty prefixes, required and deprecated arguments, and state
 * carried between two parses. In the token list form the first token is the program name and is
 * skipped, so the lists start with a dummy.
 */
#include "vrexCommandLineParser.h"
#include "vrexCommandLineTestSupport.h"
#include "crgTestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

using Parser = vrexCommandLineParser;
using Strings = std::vector<std::string>;
using crg::testing::CoutCapture;

namespace
{
  using Entries = std::vector<std::pair<std::string, px::Any>>;

  // Every argument type, with long and short names; nothing is required here.
  void DeclareSampleArguments(Parser& parser)
  {
    parser.setTitle("Sample");
    parser.setArgumentPrefix("--", "-");
    parser.addArgument("output", "o", Parser::File, "Output", "output file", px::Any(), true, false, false,
                       Parser::Output);
    parser.addArgument("inputs", "i", Parser::StringList, "Inputs", "input files");
    parser.addArgument("offset", "", Parser::Int, "Offset", "an offset");
    parser.addArgument("scale", "s", Parser::Float, "Scale", "a scale");
    parser.addArgument("verbose", "v", Parser::Bool, "Verbose", "more output");
    parser.addArgument("name", "", Parser::String, "Name", "a name", std::string("dflt"));
    parser.addArgument("dir", "d", Parser::Directory, "Directory", "a directory");
    // Without a long name the short one becomes the key in the result map, so the table looks for
    // "m".
    parser.addArgument("", "m", Parser::Image, "Mask", "a mask image");
    // The second true is the ignore-rest flag: once this argument is met, the tokens behind it go
    // to the unparsed list unexamined.
    parser.addArgument("rest", "", Parser::Bool, "Rest", "stop parsing", px::Any(), true, true);
    // This default and the one of "name" must not turn up in a result unless the argument is
    // given; the table relies on that when it compares sizes.
    parser.addArgument("labels", "", Parser::StringList, "Labels", "labels", Strings{"l1", "l2"});
  }

  // One command line and its complete expected outcome. The tokens exclude the program name, which
  // the test adds. The result lists all expected entries, so an empty list means that the map must
  // be empty.
  struct ParseCase
  {
    const char* what;
    Strings tokens;
    bool strict;
    bool ok;
    Entries result;
    Strings unparsed;
    std::string error;
  };

  // Lets GoogleTest print a readable case name, with the mode, when a case fails. It has to be in
  // the same namespace as ParseCase to be found.
  std::ostream& operator<<(std::ostream& out, const ParseCase& c)
  {
    return out << c.what << (c.strict ? " (strict)" : "");
  }

  // A list argument that was given but got no values holds its type enumerator instead of a list
  // of strings, so the expected value has the enumerator's type as well.
  const Parser::Type NoValue = Parser::StringList;

  // Many inputs appear twice, once per mode: lenient parsing collects unknown tokens and stays ok,
  // strict parsing stops at the first one with an error and keeps what was parsed before it. A
  // single value may look like an option ("--output --inputs" stores "--inputs"), but may not
  // equal a bare declared name ("--output o" fails). A list is different: it ends at either.
  // Numbers must be complete and in range, so 2147483648, one above the largest 32-bit int, is
  // refused while -2147483648 is taken.
  const ParseCase ParseCases[] = {
    {"program name only", {}, false, true, {}, {}, ""},
    {"program name only", {}, true, true, {}, {}, ""},
    {"the long prefix alone resolves to the short prefix", {"--"}, false, true, {}, {"--"}, ""},
    {"the long prefix alone resolves to the short prefix", {"--"}, true, false, {}, {}, "Unknown argument --"},
    {"name=value is not split", {"--output=a.nrrd"}, false, true, {}, {"--output=a.nrrd"}, ""},
    {"name=value is not split", {"--output=a.nrrd"}, true, false, {}, {}, "Unknown argument --output=a.nrrd"},
    {"short prefix before the long name", {"-output", "a"}, false, true, {{"output", std::string("a")}}, {}, ""},
    {"long prefix before the short name", {"--o", "b"}, false, true, {{"output", std::string("b")}}, {}, ""},
    {"short names", {"-o", "x", "-i", "a", "-v"}, false, true,
     {{"output", std::string("x")}, {"inputs", Strings{"a"}}, {"verbose", true}}, {}, ""},
    {"a declared name is no value", {"--output", "o"}, false, false, {}, {}, "Missing value for argument --output (o is an argument name)"},
    {"a declared name is no value", {"--output", "o"}, true, false, {}, {}, "Missing value for argument --output (o is an argument name)"},
    {"a prefixed token is a value", {"--output", "--inputs"}, false, true, {{"output", std::string("--inputs")}}, {}, ""},
    {"missing value at the end", {"--output"}, false, false, {}, {}, "Missing value for argument --output"},
    {"missing value at the end", {"--scale"}, true, false, {}, {}, "Missing value for argument --scale"},
    {"negative int", {"--offset", "-5"}, false, true, {{"offset", -5}}, {}, ""},
    {"int with surrounding blanks and sign", {"--offset", " +7 "}, false, true, {{"offset", 7}}, {}, ""},
    {"int followed by letters", {"--offset", "12abc"}, false, false, {}, {}, "Invalid value for argument --offset: 12abc"},
    {"int that is no number", {"--offset", "abc"}, false, false, {}, {}, "Invalid value for argument --offset: abc"},
    {"int that is empty", {"--offset", ""}, false, false, {}, {}, "Invalid value for argument --offset: "},
    {"int with a fraction", {"--offset", "3.5"}, false, false, {}, {}, "Invalid value for argument --offset: 3.5"},
    {"int out of range", {"--offset", "2147483648"}, false, false, {}, {}, "Invalid value for argument --offset: 2147483648"},
    {"int at its limit", {"--offset", "-2147483648"}, false, true, {{"offset", -2147483647 - 1}}, {}, ""},
    {"float", {"--scale", "1.5"}, false, true, {{"scale", 1.5f}}, {}, ""},
    {"float in exponent form", {"-s", "-2.5e2"}, false, true, {{"scale", -250.0f}}, {}, ""},
    {"float out of range", {"--scale", "1e50"}, false, false, {}, {}, "Invalid value for argument --scale: 1e50"},
    {"float that is not a number", {"--scale", "nan"}, false, false, {}, {}, "Invalid value for argument --scale: nan"},
    {"float with a decimal comma", {"--scale", "2,5"}, false, false, {}, {}, "Invalid value for argument --scale: 2,5"},
    {"every single-value type", {"--name", "n", "--dir", "/tmp", "-m", "m.nrrd", "--scale", "0.25", "--offset", "3"},
     false, true,
     {{"name", std::string("n")}, {"dir", std::string("/tmp")}, {"m", std::string("m.nrrd")}, {"scale", 0.25f}, {"offset", 3}},
     {}, ""},
    {"string list ends at a prefixed token", {"--inputs", "a", "b", "--output", "x"}, false, true,
     {{"inputs", Strings{"a", "b"}}, {"output", std::string("x")}}, {}, ""},
    {"string list ends at a declared bare name, which is examined next", {"--inputs", "a", "o", "c"}, false, true,
     {{"inputs", Strings{"a"}}}, {"o", "c"}, ""},
    {"string list ends at a declared bare name, which is examined next", {"--inputs", "a", "o"}, true, false,
     {{"inputs", Strings{"a"}}}, {}, "Unknown argument o"},
    {"string list without values keeps its placeholder", {"--inputs", "--output", "x"}, false, true,
     {{"inputs", NoValue}, {"output", std::string("x")}}, {}, ""},
    {"given list values replace a default list", {"--labels", "x", "y"}, false, true, {{"labels", Strings{"x", "y"}}}, {}, ""},
    {"argument given twice", {"--output", "a", "--output", "b"}, false, true, {{"output", std::string("a")}}, {"b"}, ""},
    {"argument given twice under its other name", {"--output", "a", "-o", "b"}, false, true, {{"output", std::string("a")}}, {"b"}, ""},
    {"argument given twice", {"--output", "a", "--output", "b"}, true, false, {{"output", std::string("a")}}, {},
     "Argument --output already processed !"},
    {"bool takes no value", {"--verbose", "false"}, false, true, {{"verbose", true}}, {"false"}, ""},
    {"bool takes no value", {"--verbose", "false"}, true, false, {{"verbose", true}}, {}, "Unknown argument false"},
    {"unknown prefixed argument", {"--nothing", "-v"}, false, true, {{"verbose", true}}, {"--nothing"}, ""},
    {"unknown prefixed argument", {"--nothing", "-v"}, true, false, {}, {}, "Unknown argument --nothing"},
    {"unprefixed token", {"loose", "-v"}, false, true, {{"verbose", true}}, {"loose"}, ""},
    {"unprefixed token", {"loose", "-v"}, true, false, {}, {}, "Unknown argument loose"},
    {"version switch is examined as a token", {"--version"}, false, true, {}, {"--version"}, ""},
    {"version switch is examined as a token", {"--version"}, true, false, {}, {}, "Unknown argument --version"},
    {"ignore-rest", {"--rest", "--output", "x", "loose"}, false, true, {{"rest", true}}, {"--output", "x", "loose"}, ""},
    {"ignore-rest", {"--rest", "--output", "x", "loose"}, true, true, {{"rest", true}}, {"--output", "x", "loose"}, ""},
    {"defaults are not part of the result", {"-v"}, false, true, {{"verbose", true}}, {}, ""},
  };

  // Empty fixture; it only ties the case type to the parameterized test.
  class ParseTable : public ::testing::TestWithParam<ParseCase>
  {
  };
}

// An argument given again is named as given, under either of its names;
// a list's values after the repeat stay unparsed.
TEST(ParseRepeats, NameTheRepeatedArgumentsAsGiven)
{
  Parser parser;
  DeclareSampleArguments(parser);
  bool ok = false;
  // "-i" repeats "--inputs" and "--output" repeats "-o", so both are reported in the spelling of
  // the second use. Their values "b" and "y" are then examined as tokens of their own and stay
  // unparsed, while "-v" is still recognized. A repeat is no error outside strict mode, so ok is
  // true.
  parser.parseArguments(Strings{ "prog", "--inputs", "a", "-o", "x", "-i", "b", "--output", "y", "-v" }, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(parser.repeatedArguments(), (Strings{ "-i", "--output" }));
  EXPECT_EQ(parser.unparsedArguments(), (Strings{ "b", "y" }));
  // A second parse without repeats must clear the list from the first.
  parser.parseArguments(Strings{ "prog", "-i", "a", "b" }, &ok);
  EXPECT_TRUE(parser.repeatedArguments().empty());
}

// The declared name a prefixed token gives (long or short, as given), and which arguments take one value.
TEST(ParseNames, NameTheArgumentOfAPrefixedTokenAndWhetherItTakesOneValue)
{
  Parser parser;
  DeclareSampleArguments(parser);
  // The name is empty when the token has no prefix ("o"), has nothing behind it ("--"), or names
  // nothing declared ("-5", "--frobnicate"). Either prefix works with either kind of name, so
  // "-output" gives "output".
  const struct
  {
    const char* token;
    const char* name;
    bool oneValue;
  } cases[] = {
    { "-o", "o", true },           { "--output", "output", true }, { "-output", "output", true },
    { "--o", "o", true },          { "-i", "i", false },           { "-v", "v", false },
    { "--offset", "offset", true }, { "-m", "m", true },           { "-5", "", false },
    { "o", "", false },            { "--", "", false },            { "--frobnicate", "", false },
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.token);
    const std::string name = parser.argumentNamedBy(c.token);
    EXPECT_EQ(c.name, name);
    // Lists and Bools answer false because they take many values or none. The empty name of an
    // unrecognized token answers false too, so the two calls can be chained without a check in
    // between.
    EXPECT_EQ(c.oneValue, parser.argumentTakesOneValue(name));
  }
}

// Runs one table row on a new parser, so no row depends on the order of the others.
TEST_P(ParseTable, GivesTheResultOkFlagUnparsedTokensAndError)
{
  const ParseCase& c = GetParam();
  Parser parser;
  DeclareSampleArguments(parser);
  parser.setStrictModeEnabled(c.strict);

  Strings tokens{"program"};
  tokens.insert(tokens.end(), c.tokens.begin(), c.tokens.end());
  // Starts as the opposite of the expected flag, so the comparison fails if the parse leaves it
  // unwritten.
  bool ok = !c.ok;
  CoutCapture capture;
  const Parser::ArgumentMapType result = parser.parseArguments(tokens, &ok);

  EXPECT_EQ(ok, c.ok);
  EXPECT_EQ(parser.errorString(), c.error);
  EXPECT_EQ(parser.unparsedArguments(), c.unparsed);
  // The sizes are compared first because the loop only looks up expected entries and would miss a
  // surplus one. Stopping here also avoids misleading follow-up failures.
  ASSERT_EQ(result.size(), c.result.size()) << capture.Text();
  for (const auto& expected : c.result)
  {
    const auto found = result.find(expected.first);
    ASSERT_NE(found, result.end()) << expected.first;
    // The stored type matters as much as the value: callers cast with any_cast, so an Int has to
    // be stored as int and a Float as float.
    EXPECT_EQ(found->second.Type(), expected.second.Type()) << expected.first;
    EXPECT_EQ(found->second, expected.second) << expected.first << ": " << found->second.ToString();
  }
}

INSTANTIATE_TEST_SUITE_P(Tokens, ParseTable, ::testing::ValuesIn(ParseCases));

TEST(CommandLineParse, VersionSwitchPrintsTheBuildRevisionThenGoesOn)
{
  Parser parser;
  DeclareSampleArguments(parser);
  CoutCapture capture;
  const auto result = parser.parseArguments(Strings{"program", "--version", "-v"});
  // Matches the whole output: a hash of 40 lowercase hex digits, a branch name that is not empty,
  // and a blank line at the end.
  EXPECT_TRUE(std::regex_match(capture.Text(), std::regex("Git commit hash: [0-9a-f]{40}\nGit branch name: [^\n]+\n\n")))
    << capture.Text();
  EXPECT_EQ(result.size(), 1u);
  // Printing does not use up the switch. As it is not declared here, it ends up among the unparsed
  // tokens, and "-v" behind it is still parsed.
  EXPECT_EQ(parser.unparsedArguments(), Strings{"--version"});
}

TEST(CommandLineParse, DeclaredVersionArgumentIsParsedAfterThePrint)
{
  Parser parser;
  parser.setArgumentPrefix("--", "-");
  parser.addArgument("version", "", Parser::Bool, "Version", "print the version");
  CoutCapture capture;
  const auto result = parser.parseArguments(Strings{"program", "--version"});
  EXPECT_NE(capture.Text().find("Git commit hash: "), std::string::npos);
  // Once declared, the same token fills an ordinary argument after the revision has been printed.
  ASSERT_EQ(result.count("version"), 1u);
  EXPECT_TRUE(parser.unparsedArguments().empty());
}

TEST(CommandLineParse, XmlSwitchPrintsTheDescriptionAndLeavesOkUntouched)
{
  for (const char* xmlSwitch : {"--xml", "-xml", "--XML", "-XML"})
  {
    // Trying both start values shows that the flag is really left alone; with one value, a parse
    // that always set it to that value would pass.
    for (const bool before : {true, false})
    {
      Parser parser;
      DeclareSampleArguments(parser);
      // Even after an ignore-rest argument.
      bool ok = before;
      CoutCapture capture;
      // The switch wins over everything else on the line: "-v" before it leaves no entry, and
      // standing behind "--rest" does not hide it.
      const auto result = parser.parseArguments(Strings{"program", "-v", "--rest", "x", xmlSwitch, "-o", "y"}, &ok);
      EXPECT_TRUE(result.empty()) << xmlSwitch;
      EXPECT_EQ(ok, before) << xmlSwitch;
      EXPECT_NE(capture.Text().find("<executable>\n"), std::string::npos) << xmlSwitch;
    }
  }
}

TEST(CommandLineParse, WithEmptyPrefixesEveryTokenNamesAnArgument)
{
  Parser parser;
  // No setArgumentPrefix call here, so both prefixes are empty and a bare word can name an
  // argument.
  parser.addArgument("output", "o", Parser::File, "Output", "output file");
  parser.addArgument("inputs", "", Parser::StringList, "Inputs", "input files");
  parser.addArgument("flag", "", Parser::Bool, "Flag", "a flag");
  bool ok = false;
  // With an empty prefix each token counts as prefixed, which ends a list at once: "inputs" gets
  // nothing and "a" is left over. "o" takes "x" as its single value, "flag" takes none, and
  // "stray" is unknown.
  const auto result = parser.parseArguments(Strings{"program", "inputs", "a", "o", "x", "flag", "stray"}, &ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(result.size(), 3u);
  // The list takes no values: "a" is examined as an argument of its own.
  EXPECT_EQ(result.at("inputs").Type(), typeid(Parser::Type));
  EXPECT_EQ(px::any_cast<std::string>(result.at("output")), "x");
  EXPECT_TRUE(px::any_cast<bool>(result.at("flag")));
  EXPECT_EQ(parser.unparsedArguments(), (Strings{"a", "stray"}));
}

TEST(CommandLineParse, MissingRequiredArgumentPrintsTheHelpAndFails)
{
  Parser parser;
  parser.setArgumentPrefix("--", "-");
  parser.addArgument("input", "i", Parser::File, "Input", "input file", px::Any(), false);
  parser.addArgument("output", "o", Parser::File, "Output", "output file", px::Any(), false);
  parser.addArgument("verbose", "v", Parser::Bool, "Verbose", "more output");

  // Nothing given, only the first required argument given, and only the second given along with an
  // optional one. Each must fail in the same way.
  const std::vector<Strings> incomplete = {{"program"}, {"program", "-i", "a"}, {"program", "-v", "-o", "b"}};
  for (const Strings& tokens : incomplete)
  {
    bool ok = true;
    CoutCapture capture;
    const auto result = parser.parseArguments(tokens, &ok);
    EXPECT_FALSE(ok) << tokens.size();
    EXPECT_TRUE(result.empty());
    // The whole output equals the help text, so in this form no banner is printed before it and
    // the error is not echoed.
    EXPECT_EQ(capture.Text(), parser.helpText());
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(parser.errorString().rfind("Missing required argument(s): ", 0), 0u) << parser.errorString();
  }

  // The counterpart with both required arguments, one by its short and one by its long name: it
  // succeeds and prints nothing.
  bool ok = false;
  CoutCapture capture;
  const auto result = parser.parseArguments(Strings{"program", "-i", "a", "--output", "b"}, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(result.size(), 2u);
  EXPECT_EQ(capture.Text(), "");
  EXPECT_EQ(parser.errorString(), "");
}

TEST(CommandLineParse, MissingRequiredArgumentNamesItInTheError)
{
  Parser parser;
  parser.setArgumentPrefix("--", "-");
  parser.addArgument("input", "i", Parser::File, "Input", "input file", px::Any(), false);
  parser.addArgument("", "x", Parser::String, "X", "x", px::Any(), false);
  CoutCapture capture;
  parser.parseArguments(Strings{"program"});
  // An argument is named by its long name with the long prefix, or by its short name and prefix
  // when it has no long one.
  EXPECT_EQ(parser.errorString(), "Missing required argument(s): --input, -x");
}

TEST(CommandLineParse, ArgcArgvFormPrintsTheBannerAndSkipsTheProgramName)
{
  Parser parser;
  DeclareSampleArguments(parser);
  // The first element is skipped whatever it holds. Using "-v" there proves it: were it parsed,
  // the result would have two entries instead of one.
  const char* argv[] = {"-v", "--output", "out.nrrd"};
  CoutCapture capture;
  bool ok = false;
  const auto result = parser.parseArguments(3, argv, &ok);
  EXPECT_TRUE(ok);
  // Unlike the token list form, this one announces the program title before it parses.
  EXPECT_EQ(capture.Text(), "Running Command Line Utility *Sample*\n");
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(px::any_cast<std::string>(result.at("output")), "out.nrrd");
}

TEST(CommandLineParse, EachParseStartsAfresh)
{
  Parser parser;
  DeclareSampleArguments(parser);
  parser.setStrictModeEnabled(true);
  bool ok = true;
  // Strict mode fails at "--bogus", but "inputs" was complete by then and stays marked as parsed,
  // under both of its names.
  parser.parseArguments(Strings{"program", "-i", "a", "b", "--bogus"}, &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(parser.argumentParsed("inputs"));
  EXPECT_TRUE(parser.argumentParsed("i"));

  parser.setStrictModeEnabled(false);
  // The same parser again, now lenient. The old error must be gone and the list must be just "c";
  // values appended to the earlier ones would give "a", "b", "c".
  const auto result = parser.parseArguments(Strings{"program", "-i", "c", "--stray"}, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(parser.errorString(), "");
  EXPECT_EQ(parser.unparsedArguments(), Strings{"--stray"});
  EXPECT_EQ(px::any_cast<Strings>(result.at("inputs")), Strings{"c"});
  EXPECT_FALSE(parser.argumentParsed("output"));
}

TEST(CommandLineParse, DeprecatedArgumentIsAnnouncedAndLeftOutOfTheResult)
{
  Parser parser;
  parser.setArgumentPrefix("--", "-");
  parser.addDeprecatedArgument("old", "", "Old", "use --new instead");
  parser.addArgument("new", "", Parser::String, "New", "the new one");
  bool ok = false;
  CoutCapture capture;
  // A deprecated argument takes values like a list, so "a" and "b" are consumed with it and do not
  // appear as unparsed. It counts as parsed, yet its values are dropped from the result.
  const auto result = parser.parseArguments(Strings{"program", "--old", "a", "b", "--new", "n"}, &ok);
  EXPECT_TRUE(ok);
  // The notice ends without a line break.
  EXPECT_EQ(capture.Text(), "Deprecated argument --old: use --new instead");
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result.count("new"), 1u);
  EXPECT_TRUE(parser.unparsedArguments().empty());
  EXPECT_TRUE(parser.argumentParsed("old"));
}

TEST(CommandLineParse, ArgumentWithUnsupportedTypeIsDeclaredWithoutValues)
{
  Parser parser;
  parser.setArgumentPrefix("--", "-");
  CoutCapture capture;
  // The cast makes a type value that the parser does not support. The declaration is reported on
  // standard output but still accepted.
  parser.addArgument("odd", "", static_cast<Parser::Type>(9), "Odd", "odd type");
  EXPECT_EQ(capture.Text(), "Type not supported: 9");
  EXPECT_TRUE(parser.argumentAdded("odd"));

  const auto result = parser.parseArguments(Strings{"program", "--odd", "value"});
  // With no known number of values the argument behaves like a switch: it gets an entry in the
  // result, and the token behind it is left unparsed.
  ASSERT_EQ(result.count("odd"), 1u);
  EXPECT_EQ(parser.unparsedArguments(), Strings{"value"});
}
