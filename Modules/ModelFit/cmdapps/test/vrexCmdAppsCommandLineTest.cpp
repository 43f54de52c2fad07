// The command-line front of the model-fit programs, run as real processes:
// help text, version lines and the XML description.

#include "vrexCmdAppsTestSupport.h"
#include "vrexCommandLineTestSupport.h"

#include <crgTestHelpers.h>

#include <gtest/gtest.h>

#include <regex>

namespace
{
  using vrex::testing::DirectoryEntries;
  using vrex::testing::ProgramPath;
  using vrex::testing::RunProgram;

  // One argument as the XML description must show it. The flag and name also locate its line in
  // the help text.
  struct ExpectedArgument
  {
    const char* element;
    const char* name;
    const char* flag;
    const char* defaultValue; // null: no <default>
    const char* channel;      // null: no <channel>
  };

  // Everything the tests expect of one program. The arguments must stand in the order in which the
  // XML lists them, because the two lists are compared position by position.
  struct ProgramCase
  {
    const char* program;
    const char* title;
    const char* category;
    // A command line that meets the program's required options. It is used only together with
    // --help, so the files named in it need not exist.
    std::vector<std::string> required;
    std::vector<std::string> notices; // lines between the banner and the XML
    std::vector<ExpectedArgument> arguments;
  };

  // GoogleTest prints a test parameter with this operator, so a failure shows the program's name
  // instead of the raw bytes of the struct.
  std::ostream& operator<<(std::ostream& os, const ProgramCase& c)
  {
    return os << c.program;
  }

  // Start of the notice line; the argument's name is appended to it. It must stay above Programs,
  // whose initializer reads it: globals of one source file are initialized in the order of their
  // definition.
  const std::string ChannelNotice =
    "Only the types Directory, File or Image may be flagged as Input or Output! Ignoring flag for parameter ";

  const ProgramCase Programs[] = {
    { "PixelDumpTool",
      "Pixel Dumper",
      "Generic Analysis Tools",
      { "--inputs", "a.nrrd", "b.nrrd", "--output", "out.csv" },
      {},
      { { "string-vector", "inputs", "i", nullptr, nullptr },
        { "file", "output", "o", nullptr, "output" },
        { "file", "mask", "m", nullptr, "input" },
        { "string-vector", "captions", "c", nullptr, nullptr } } },
    { "Fuse3Dto4DImageTool",
      "Fuse 3D to 4D Image",
      "Dynamic Data Analysis Tools",
      { "-i", "a.nrrd", "b.nrrd", "-o", "out.nrrd" },
      { ChannelNotice + "inputs", ChannelNotice + "time" },
      { { "string-vector", "inputs", "i", nullptr, nullptr },
        { "file", "output", "o", nullptr, "output" },
        { "string-vector", "time", "t", nullptr, nullptr } } },
#ifdef VREX_CMDAPPS_WITH_MODELFIT
    { "GenericFittingTool",
      "Generic Fitting",
      "Dynamic Data Analysis Tools",
      { "--input", "series.nrrd", "--output", "fit.nrrd" },
      {},
      { { "string", "function", "f", "Linear", nullptr },
        { "string", "formular", "y", nullptr, nullptr },
        { "file", "input", "i", nullptr, "input" },
        { "file", "output", "o", nullptr, "output" },
        { "file", "mask", "m", nullptr, "input" },
        { "boolean", "verbose", "v", nullptr, nullptr },
        { "boolean", "roibased", "r", nullptr, nullptr } } },
#endif
  };

  // The first line the programs print, ahead of help, version or XML. The tests cut it off by its
  // length to look at what follows.
  std::string Banner(const ProgramCase& c)
  {
    return std::string("Running Command Line Utility *") + c.title + "*\n";
  }

  class CmdAppsCommandLine : public ::testing::TestWithParam<ProgramCase>
  {
  };

  TEST_P(CmdAppsCommandLine, HelpAloneIsRefusedWithTheHelpText)
  {
    const ProgramCase& c = GetParam();
    const auto run = RunProgram(ProgramPath(c.program), { "--help" });
    // --help does not stand in for the required options, so the run counts as failed although the
    // help text is printed.
    EXPECT_EQ(1, run.exitCode);
    EXPECT_EQ("", run.err);
    // This has to be an ASSERT: the substr below would throw if the output were shorter than the
    // banner.
    ASSERT_TRUE(crg::testing::startsWith(run.out, Banner(c))) << run.out;
    EXPECT_TRUE(crg::testing::startsWith(run.out.substr(Banner(c).size()),
                                         std::string("Command Line Utility *") + c.title + "* in Category *" +
                                           c.category + "*\n"))
      << run.out;
    for (const auto& argument : c.arguments)
    {
      EXPECT_NE(std::string::npos,
                run.out.find(std::string("  -") + argument.flag + ", --" + argument.name + ", "))
        << argument.name;
    }
  }

  TEST_P(CmdAppsCommandLine, HelpWithTheRequiredOptionsPrintsTheHelpTextAndLoadsNothing)
  {
    const ProgramCase& c = GetParam();
    // The refused call serves as the reference text here. Both calls print the same help and
    // differ only in their exit code, 1 there and 0 here.
    const auto helpOnly = RunProgram(ProgramPath(c.program), { "-h" });
    std::vector<std::string> arguments = c.required;
    arguments.push_back("--help");
    // The listing taken before the run shows afterwards that neither the output file nor any other
    // new file was left in the working directory.
    const auto before = DirectoryEntries(".");
    const auto run = RunProgram(ProgramPath(c.program), arguments);
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ("", run.err);
    // The same help text as the parser prints itself, with nothing added.
    EXPECT_EQ(helpOnly.out, run.out);
    EXPECT_EQ(before, DirectoryEntries("."));
  }

  TEST_P(CmdAppsCommandLine, VersionPrintsTheTwoRevisionLines)
  {
    const ProgramCase& c = GetParam();
    const auto run = RunProgram(ProgramPath(c.program), { "--version" });
    EXPECT_EQ(1, run.exitCode);
    const std::regex version(R"(Git commit hash: [^\n]*\nGit branch name: [^\n]*\n\n)");
    // The min keeps substr from throwing when the output is shorter than the banner. The text is
    // then empty and the assertion below fails with the real output in its message.
    const std::string afterBanner = run.out.substr(std::min(run.out.size(), Banner(c).size()));
    std::smatch match;
    // match_continuous ties the match to the start of the text, so nothing may stand between the
    // banner and the version lines, and match.length() is the offset of whatever follows them.
    ASSERT_TRUE(std::regex_search(afterBanner, match, version, std::regex_constants::match_continuous)) << run.out;
    // The required options are missing, so the help text follows.
    EXPECT_TRUE(crg::testing::startsWith(afterBanner.substr(match.length()), "Command Line Utility *")) << run.out;
  }

  TEST_P(CmdAppsCommandLine, XmlDescriptionIsWellFormedAndListsEveryArgument)
  {
    const ProgramCase& c = GetParam();
    const auto before = DirectoryEntries(".");
    const auto run = RunProgram(ProgramPath(c.program), { "--xml" });
    EXPECT_EQ(1, run.exitCode);
    EXPECT_EQ(before, DirectoryEntries("."));
    // The start is put together exactly, notices included and in order, because its length also
    // marks where the XML begins.
    std::string expectedStart = Banner(c);
    for (const auto& notice : c.notices)
    {
      expectedStart += notice + "\n";
    }
    ASSERT_TRUE(crg::testing::startsWith(run.out, expectedStart + "<executable>")) << run.out;
    const auto root = vrex::testing::ParseXml(run.out.substr(expectedStart.size()));
    ASSERT_EQ("executable", root->name);
    EXPECT_EQ(c.title, root->Child("title")->text);
    EXPECT_EQ(c.category, root->Child("category")->text);
    EXPECT_NE(nullptr, root->Child("contributor"));

    // These pointers refer to nodes owned by root, so they are valid only while root lives.
    std::vector<const vrex::testing::XmlNode*> described;
    // Arguments may be spread over several "parameters" blocks. They are gathered into one flat
    // list in document order, leaving out each block's own label and description.
    for (const auto& block : root->children)
    {
      if (block->name != "parameters")
        continue;
      ASSERT_NE(nullptr, block->Child("label"));
      EXPECT_EQ("Parameters", block->Child("label")->text);
      for (const auto& element : block->children)
      {
        if (element->name != "label" && element->name != "description")
          described.push_back(element.get());
      }
    }
    // The loop below indexes both lists with the same k, so a difference in length has to end the
    // test here.
    ASSERT_EQ(c.arguments.size(), described.size());
    for (std::size_t k = 0; k < c.arguments.size(); ++k)
    {
      const ExpectedArgument& expected = c.arguments[k];
      const vrex::testing::XmlNode* element = described[k];
      SCOPED_TRACE(expected.name);
      EXPECT_EQ(expected.element, element->name);
      EXPECT_EQ(expected.name, element->Child("name")->text);
      EXPECT_EQ(expected.name, element->Child("longflag")->text);
      EXPECT_EQ(expected.flag, element->Child("flag")->text);
      ASSERT_NE(nullptr, element->Child("label"));
      ASSERT_NE(nullptr, element->Child("description"));
      EXPECT_FALSE(element->Child("description")->text.empty());
      // A default or channel that is not expected must be missing altogether; an empty element
      // would fail too. Of the arguments listed above, only "function" has a default, "Linear".
      if (expected.defaultValue)
      {
        ASSERT_NE(nullptr, element->Child("default"));
        EXPECT_EQ(expected.defaultValue, element->Child("default")->text);
      }
      else
      {
        EXPECT_EQ(nullptr, element->Child("default"));
      }
      if (expected.channel)
      {
        ASSERT_NE(nullptr, element->Child("channel"));
        EXPECT_EQ(expected.channel, element->Child("channel")->text);
      }
      else
      {
        EXPECT_EQ(nullptr, element->Child("channel"));
      }
    }
  }

  TEST_P(CmdAppsCommandLine, NoArgumentsIsRefused)
  {
    const ProgramCase& c = GetParam();
    const auto run = RunProgram(ProgramPath(c.program), {});
    EXPECT_EQ(1, run.exitCode);
    // With the banner included in the expected start, this also shows that no other message comes
    // between it and the help text.
    EXPECT_TRUE(crg::testing::startsWith(run.out, Banner(c) + "Command Line Utility *")) << run.out;
  }

  // Runs each test above once per entry of Programs: five tests make 15 runs with
  // GenericFittingTool in the list and 10 without it.
  INSTANTIATE_TEST_SUITE_P(Programs, CmdAppsCommandLine, ::testing::ValuesIn(Programs));
}
