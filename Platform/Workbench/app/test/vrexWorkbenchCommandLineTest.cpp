/*
 * Checks how the workbench's arguments are parsed, which folders are searched for plug-ins, and
 * that the usage text agrees with both. The parsing cases form a table run through one
 * parameterized test: each gives the arguments, whether Parse accepts them and, if so, a function
 * that inspects the filled object. The remaining tests call PluginSearchPaths and UsageText
 * directly, without starting the program.
 */
#include "vrexWorkbenchCommandLine.h"

#include <gtest/gtest.h>

namespace
{
// One row of the table. A row with ok true needs a check, since calling an empty std::function
// throws; rows that are refused leave it empty because it is not called for them.
struct ParseCase
{
  const char* name;
  QStringList arguments;
  bool ok;
  std::function<void(const vrex::WorkbenchCommandLine&)> check;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name as the parameter
// instead of its raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os)
{
  *os << c.name;
}

class WorkbenchCommandLineParse : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(WorkbenchCommandLineParse, ParsesOrRefuses)
{
  vrex::WorkbenchCommandLine commandLine;
  QString error;
  // Parse runs before the message is streamed, so a wrongly refused case shows the error text it
  // has just set.
  EXPECT_EQ(commandLine.Parse(GetParam().arguments, &error), GetParam().ok) << error.toStdString();
  if (GetParam().ok)
    GetParam().check(commandLine);
  else
    EXPECT_FALSE(error.isEmpty());
}

const ParseCase parseCases[] = {
  {"Nothing", {}, true,
   [](const auto& c)
   {
     EXPECT_TRUE(c.files.isEmpty());
     EXPECT_FALSE(c.noIntro);
     EXPECT_FALSE(c.listPlugins);
     // The default when --quit-after is not given.
     EXPECT_EQ(c.quitAfterMs, 5000);
   }},
  {"FilesAndRepeatedOptions",
   {"a.nii", "--plugin-path", "/p1", "b.nrrd", "--plugin-path=/p2", "--open-view", "v1", "--open-view=v2",
    "--no-intro"},
   true,
   [](const auto& c)
   {
     // Files keep their order even with options between them, and an option's value is not taken
     // for a file.
     EXPECT_EQ(c.files, QStringList({"a.nii", "b.nrrd"}));
     // Both spellings, "--option value" and "--option=value", add to the same list in the order
     // given.
     EXPECT_EQ(c.pluginPaths, QStringList({"/p1", "/p2"}));
     EXPECT_EQ(c.openViews, QStringList({"v1", "v2"}));
     EXPECT_TRUE(c.noIntro);
   }},
  {"ScreenshotRun",
   {"--screenshot", "out.png", "--quit-after", "1500", "--preferences", "p.xml", "--open-editor", "e"}, true,
   [](const auto& c)
   {
     EXPECT_EQ(c.screenshotFile, "out.png");
     EXPECT_EQ(c.quitAfterMs, 1500);
     EXPECT_EQ(c.preferencesFile, "p.xml");
     EXPECT_EQ(c.openEditor, "e");
   }},
  {"FlagsAndEndOfOptions", {"--list-plugins", "--list-views", "--help", "--", "--file-with-dashes"}, true,
   [](const auto& c)
   {
     EXPECT_TRUE(c.listPlugins);
     EXPECT_TRUE(c.listViews);
     EXPECT_TRUE(c.help);
     // After "--" an argument is a file even if it starts with dashes.
     EXPECT_EQ(c.files, QStringList({"--file-with-dashes"}));
   }},
  {"SelectAndDumpWidgets",
   {"--select", "head", "--screenshot", "s.png", "--select=SmartScore - Gated 0.5 sec", "--dump-widgets", "w.json"},
   true,
   [](const auto& c)
   {
     EXPECT_EQ(c.selectNames, QStringList({"head", "SmartScore - Gated 0.5 sec"}));
     // Accepted because --screenshot is given too; the same option without it is refused in a case
     // below.
     EXPECT_EQ(c.widgetDumpFile, "w.json");
     EXPECT_TRUE(c.files.isEmpty());
   }},
  {"Segmentations",
   {"head.nii", "--segmentation", "mask.nii.gz", "--segmentation=labels.nrrd", "b.nrrd"}, true,
   [](const auto& c)
   {
     EXPECT_EQ(c.files, QStringList({"head.nii", "b.nrrd"}));
     EXPECT_EQ(c.segmentationFiles, QStringList({"mask.nii.gz", "labels.nrrd"}));
   }},
  {"SegmentationWithoutFile", {"--segmentation"}, false, {}},
  {"DumpWidgetsWithoutScreenshot", {"--dump-widgets", "w.json"}, false, {}},
  {"SelectWithoutName", {"--select"}, false, {}},
  {"UnknownOption", {"--no-such-option"}, false, {}},
  {"MissingValue", {"--plugin-path"}, false, {}},
  {"EmptyValue", {"--screenshot="}, false, {}},
  {"BadNumber", {"--quit-after", "soon"}, false, {}},
  {"NegativeNumber", {"--quit-after", "-5"}, false, {}},
  {"FlagWithValue", {"--no-intro=yes"}, false, {}},
  {"ListViewsWithValue", {"--list-views=all"}, false, {}},
};

// The case name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, WorkbenchCommandLineParse, ::testing::ValuesIn(parseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WorkbenchCommandLine, PluginSearchPaths)
{
  vrex::WorkbenchCommandLine none;
  EXPECT_EQ(none.PluginSearchPaths("/opt/vrex/bin", ""), QStringList({"/opt/vrex/lib/plugins"}));
  // Empty entries between or after colons are dropped, and the installed folder is no longer
  // searched once the list names one.
  EXPECT_EQ(none.PluginSearchPaths("/opt/vrex/bin", "/a::/b:"), QStringList({"/a", "/b"}));

  vrex::WorkbenchCommandLine given;
  ASSERT_TRUE(given.Parse({"--plugin-path", "/c", "--plugin-path", "/a"}, nullptr));
  // Folders from the command line come first; "/a", named in both places, stays once, at its
  // earlier position.
  EXPECT_EQ(given.PluginSearchPaths("/opt/vrex/bin", "/a:/b"), QStringList({"/c", "/a", "/b"}));
}

// The usage says what PluginSearchPaths does: a folder given replaces the
// installed plug-ins' folder, it does not add to it.
TEST(WorkbenchCommandLine, UsageSaysThatAGivenPluginFolderReplacesTheInstalledOne)
{
  vrex::WorkbenchCommandLine given;
  ASSERT_TRUE(given.Parse({"--plugin-path", "/c"}, nullptr));
  EXPECT_FALSE(given.PluginSearchPaths("/opt/vrex/bin", "").contains("/opt/vrex/lib/plugins"));
  // simplified() turns line breaks and runs of spaces into single spaces, so the sentence matches
  // however the usage is wrapped.
  const QString usage = vrex::WorkbenchCommandLine::UsageText().simplified();
  EXPECT_TRUE(usage.contains("without either, in <program folder>/../lib/plugins (a folder given replaces it: name "
                             "it too to keep its plug-ins)"))
    << usage.toStdString();
  EXPECT_FALSE(usage.contains("also look for plug-ins")) << usage.toStdString();
}

TEST(WorkbenchCommandLine, UsageNamesEveryOption)
{
  const QString usage = vrex::WorkbenchCommandLine::UsageText();
  // This list is kept by hand: a new option is only checked once it is added here.
  for (const char* option : {"--plugin-path", "--no-intro", "--open-view", "--open-editor", "--preferences",
                             "--screenshot", "--quit-after", "--list-plugins", "--list-views", "--help", "VREX_PLUGIN_PATH",
                             "--select", "--dump-widgets", "--segmentation"})
    EXPECT_TRUE(usage.contains(option)) << option;
}
} // namespace
