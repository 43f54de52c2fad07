/*
 * These tests capture the XML description that a parser prints of its own arguments and check it
 * in two ways: parsed into a node tree, where structure and decoded text count, and as raw text,
 * where line breaks and empty elements count. The main test drives both sides from one table,
 * which first declares the arguments and then supplies the elements, defaults and channels
 * expected for them. The remaining tests use small parsers to fix the exact layout, the case
 * without a group, and the output of a real parse with the XML switch.
 */
#include "vrexCommandLineParser.h"
#include "vrexCommandLineTestSupport.h"
#include "crgTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Parser = vrexCommandLineParser;
using Strings = std::vector<std::string>;
using crg::testing::CoutCapture;
using vrex::testing::ParseXml;
using vrex::testing::XmlNode;

namespace
{
  // The first eight fields go into the declaration, the last three are the expected outcome. An
  // empty default or channel text means that the element must be absent, not empty.
  struct Declared
  {
    std::string longName;
    std::string shortName;
    Parser::Type type;
    std::string label;
    std::string help;
    px::Any defaultValue;
    Parser::Channel channel;
    std::string group;
    // What the description must show.
    std::string element;
    std::string defaultText;
    std::string channelText;
  };

  // A sample program with two parameter groups, the help argument, every type
  // and markup characters in its texts.
  const std::vector<Declared>& SampleArguments()
  {
    // Static because callers keep pointers into the table. Rows of one group must stay together
    // and in order, since a change of group name opens a new group. The channels declared for
    // "function" and "labels" have no expected text, as their types cannot carry one. The help row
    // leaves its element blank because the description omits that argument.
    static const std::vector<Declared> arguments = {
      {"input", "i", Parser::Image, "Input image", "the image <3D or 3D+t>", px::Any(), Parser::Input, "IO", "image", "", "input"},
      {"output", "o", Parser::File, "Output file", "fit & result", px::Any(), Parser::Output, "IO", "file", "", "output"},
      {"work", "", Parser::Directory, "Work dir", "scratch space", px::Any(), Parser::None, "IO", "directory", "", ""},
      {"help", "h", Parser::Bool, "Help", "show the help", px::Any(), Parser::None, "Options", "", "", ""},
      {"verbose", "v", Parser::Bool, "Verbose", "more output", false, Parser::None, "Options", "boolean", "0", ""},
      {"function", "f", Parser::String, "Function", "model", std::string("Linear"), Parser::Input, "Options", "string", "Linear", ""},
      {"", "n", Parser::Int, "Iterations", "iteration count", 25, Parser::None, "Options", "integer", "25", ""},
      {"scale", "", Parser::Float, "Scale", "factor", 0.125f, Parser::None, "Options", "float", "0.125", ""},
      {"labels", "l", Parser::StringList, "Labels", "names", Strings{"a", "b"}, Parser::Output, "Options", "string-vector", "[a,b]", ""},
    };
    return arguments;
  }

  void DeclareSampleProgram(Parser& parser)
  {
    parser.setTitle("Sample <Tool>");
    parser.setCategory("Analysis & Tools");
    parser.setDescription("Describes itself.");
    parser.setContributor("The Team");
    parser.setArgumentPrefix("--", "-");
    std::string group;
    for (const Declared& argument : SampleArguments())
    {
      if (argument.group != group)
      {
        group = argument.group;
        // Two kinds of group are set side by side: this one supplies the label and description in
        // the XML, while beginGroup supplies the heading in the help text. Giving them different
        // texts would reveal a mix-up.
        parser.changeParameterGroup(group, group + " description");
        parser.beginGroup(group + " help group");
      }
      parser.addArgument(argument.longName, argument.shortName, argument.type, argument.label, argument.help,
                         argument.defaultValue, true, false, false, argument.channel);
    }
  }

  // Returns the output from "<executable>" onwards and hands whatever came earlier, such as
  // warnings, to the optional second parameter. If that tag is missing, the result is empty and
  // all of the output counts as coming before it.
  std::string DescriptionOf(Parser& parser, std::string* before = nullptr)
  {
    CoutCapture capture;
    parser.generateXmlOutput();
    const std::string text = capture.Text();
    const std::size_t start = text.find("<executable>");
    if (before != nullptr)
    {
      *before = text.substr(0, start);
    }
    return start == std::string::npos ? std::string() : text.substr(start);
  }

  // A child that is missing yields a marker text instead of a null access, so the failed
  // comparison names the element that was not there.
  std::string TextOf(const XmlNode& node, const std::string& child)
  {
    const XmlNode* found = node.Child(child);
    return found != nullptr ? found->text : "<missing " + child + ">";
  }
}

TEST(CommandLineXmlDescription, IsWellFormedAndListsEveryArgumentWithGroupTypeDefaultAndFlags)
{
  Parser parser;
  DeclareSampleProgram(parser);
  std::string before;
  const std::string xml = DescriptionOf(parser, &before);

  std::unique_ptr<XmlNode> root;
  // Has to stop the test on malformed XML, since root would stay null and be dereferenced below.
  ASSERT_NO_THROW(root = ParseXml(xml)) << xml;
  ASSERT_EQ(root->name, "executable");
  EXPECT_EQ(root->ChildNames(), (Strings{"category", "title", "description", "contributor", "parameters", "parameters"}));
  // The title and category contain markup characters. Expat decodes entities, so getting the plain
  // text back shows that they were escaped on output.
  EXPECT_EQ(TextOf(*root, "category"), "Analysis & Tools");
  EXPECT_EQ(TextOf(*root, "title"), "Sample <Tool>");
  EXPECT_EQ(TextOf(*root, "description"), "Describes itself.");
  EXPECT_EQ(TextOf(*root, "contributor"), "The Team");

  // Walk the parameter groups and compare with the declarations, skipping the
  // help argument.
  std::vector<const Declared*> expected;
  for (const Declared& argument : SampleArguments())
  {
    if (argument.shortName != "h")
    {
      expected.push_back(&argument);
    }
  }
  // Runs on across the groups rather than starting again in each, so the overall order of
  // arguments is checked along with their grouping.
  std::size_t next = 0;
  for (const auto& parameters : root->children)
  {
    if (parameters->name != "parameters")
    {
      continue;
    }
    // Label and description come first in each group; the arguments start at index 2, which the
    // loop below depends on.
    ASSERT_GE(parameters->children.size(), 2u);
    EXPECT_EQ(parameters->children[0]->name, "label");
    EXPECT_EQ(parameters->children[1]->name, "description");
    const std::string group = parameters->children[0]->text;
    EXPECT_EQ(parameters->children[1]->text, group + " description");

    for (std::size_t c = 2; c < parameters->children.size(); ++c)
    {
      // Guards the access below when the description holds more elements than were declared.
      ASSERT_LT(next, expected.size());
      const Declared& argument = *expected[next++];
      const XmlNode& element = *parameters->children[c];
      const std::string name = argument.longName.empty() ? argument.shortName : argument.longName;
      SCOPED_TRACE(name);
      EXPECT_EQ(group, argument.group);
      EXPECT_EQ(element.name, argument.element);

      // Built up in the required order, because the comparison covers the sequence of child
      // elements and not just their presence.
      Strings children = {"name", "description", "label"};
      if (!argument.defaultText.empty())
      {
        children.push_back("default");
      }
      // Both flags are expected even when the argument lacks that name; their text is then empty,
      // as for "work" without a short name.
      children.push_back("longflag");
      children.push_back("flag");
      if (!argument.channelText.empty())
      {
        children.push_back("channel");
      }
      EXPECT_EQ(element.ChildNames(), children);
      EXPECT_EQ(TextOf(element, "name"), name);
      EXPECT_EQ(TextOf(element, "description"), argument.help);
      EXPECT_EQ(TextOf(element, "label"), argument.label);
      EXPECT_EQ(TextOf(element, "longflag"), argument.longName);
      EXPECT_EQ(TextOf(element, "flag"), argument.shortName);
      if (!argument.defaultText.empty())
      {
        EXPECT_EQ(TextOf(element, "default"), argument.defaultText);
      }
      if (!argument.channelText.empty())
      {
        EXPECT_EQ(TextOf(element, "channel"), argument.channelText);
      }
    }
  }
  // Catches the opposite case, in which arguments are missing from the end of the description.
  EXPECT_EQ(next, expected.size());

  // Channels on types that cannot carry one are reported ahead of the description.
  EXPECT_EQ(before,
            "Only the types Directory, File or Image may be flagged as Input or Output! Ignoring flag for parameter function\n"
            "Only the types Directory, File or Image may be flagged as Input or Output! Ignoring flag for parameter labels\n");
}

TEST(CommandLineXmlDescription, PutsEveryElementOnALineOfItsOwn)
{
  Parser parser;
  parser.setTitle("T");
  parser.setCategory("C");
  parser.setDescription("D");
  parser.setContributor("P");
  parser.setArgumentPrefix("--", "-");
  parser.addArgument("verbose", "v", Parser::Bool, "Verbose", "more output", false);
  parser.addArgument("output", "o", Parser::File, "Out", "the output", px::Any(), true, false, false, Parser::Output);
  parser.addArgument("help", "h", Parser::Bool, "Help", "the help");
  // A Bool default is written as 0 here, where the help text says false. "output" has no default
  // and so no such element, and "help" is left out altogether. The group is the one in force when
  // none has been chosen.
  EXPECT_EQ(DescriptionOf(parser), "<executable>\n"
                                   "<category>C</category>\n"
                                   "<title>T</title>\n"
                                   "<description>D</description>\n"
                                   "<contributor>P</contributor>\n"
                                   "<parameters>\n"
                                   "<label>Parameters</label>\n"
                                   "<description>Parameters</description>\n"
                                   "<boolean>\n"
                                   "<name>verbose</name>\n"
                                   "<description>more output</description>\n"
                                   "<label>Verbose</label>\n"
                                   "<default>0</default>\n"
                                   "<longflag>verbose</longflag>\n"
                                   "<flag>v</flag>\n"
                                   "</boolean>\n"
                                   "<file>\n"
                                   "<name>output</name>\n"
                                   "<description>the output</description>\n"
                                   "<label>Out</label>\n"
                                   "<longflag>output</longflag>\n"
                                   "<flag>o</flag>\n"
                                   "<channel>output</channel>\n"
                                   "</file>\n"
                                   "</parameters>\n"
                                   "</executable>\n");
  // The help argument is still in the help text.
  EXPECT_NE(parser.helpText().find("  -h, --help, the help"), std::string::npos);
}

TEST(CommandLineXmlDescription, FirstArgumentWithoutParameterGroupHasNoLabel)
{
  Parser parser;
  parser.setArgumentPrefix("--", "-");
  // Needed to get rid of the preset group "Parameters", which would otherwise supply a label and a
  // description.
  parser.changeParameterGroup("", "");
  parser.addArgument("", "s", Parser::String, "Short", "short name only");
  parser.changeParameterGroup("Later", "later ones");
  parser.addArgument("later", "", Parser::Int, "Later", "in a group");

  const std::string xml = DescriptionOf(parser);
  std::unique_ptr<XmlNode> root;
  ASSERT_NO_THROW(root = ParseXml(xml)) << xml;
  // Compares raw text, because the point is that the first element follows the opening tag
  // directly, with no empty label or description in between.
  EXPECT_NE(xml.find("<parameters>\n<string>\n<name>s</name>\n"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<longflag></longflag>\n<flag>s</flag>\n"), std::string::npos) << xml;
  // Going from no group to a named one closes the first block and opens a second that has its
  // label and description.
  EXPECT_NE(xml.find("</string>\n</parameters>\n<parameters>\n<label>Later</label>\n<description>later ones</description>\n"),
            std::string::npos)
    << xml;
}

TEST(CommandLineXmlDescription, ArgcArgvParsePrintsTheBannerFirst)
{
  Parser parser;
  parser.setTitle("Banner");
  parser.setArgumentPrefix("--", "-");
  parser.addArgument("output", "o", Parser::File, "Out", "the output", px::Any(), false);
  const char* argv[] = {"program", "--xml"};
  CoutCapture capture;
  const auto result = parser.parseArguments(2, argv);
  EXPECT_TRUE(result.empty());
  const std::string text = capture.Text();
  // The banner must come first and the XML right behind it, with nothing in between.
  EXPECT_EQ(text.rfind("Running Command Line Utility *Banner*\n<executable>\n", 0), 0u) << text;
  // No help text although the required argument is missing.
  EXPECT_EQ(text.find("Command Line Utility *Banner* in Category"), std::string::npos);
  // The banner is not XML, so parsing starts at the root element. This also shows that nothing
  // malformed follows the closing tag.
  EXPECT_NO_THROW(ParseXml(text.substr(text.find("<executable>"))));
}
