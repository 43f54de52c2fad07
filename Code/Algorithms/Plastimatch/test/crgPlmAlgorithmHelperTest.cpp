/*
 * Checks saving and loading of configurations against exact file text and error messages. Saving
 * is tested through the text it leaves on disk and by reading it back, loading through texts
 * written by hand. Expected failures go through one helper that turns the exception into its
 * description for comparison. Files are created under relative names in the working directory and
 * are not deleted, so each test uses its own file names.
 */
#include "crgPlmAlgorithmHelper.h"

#include "crgExceptionObject.h"
#include "crgTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace
{
  using namespace crg::algorithm::plastimatch;

  // Binary mode keeps "\r\n" and "\n" as given on every platform. The stream closes on return, so
  // the text is complete before the reader opens the file.
  void writeText(const std::string& path, const std::string& text)
  {
    std::ofstream file(path, std::ios::binary);
    file << text;
  }

  // Only the project's exception type is caught; another type escapes and fails the test. The
  // fixed text for a call that does not throw makes a missing exception show up as a plain
  // mismatch.
  std::string descriptionOf(const std::function<void()>& call)
  {
    try
    {
      call();
    }
    catch (const crg::core::ExceptionObject& e)
    {
      return e.GetDescription();
    }
    return "<no exception>";
  }

  TEST(PlmAlgorithmHelper, WritesTheDocumentedLayout)
  {
    ConfigurationType config(2);
    config[0]["a"] = ParamGenerator().add(1).add(2);
    // An empty list is a valid entry: it is written as "b=" and must come back as a key without
    // values.
    config[1]["b"] = ParamType();
    saveConfigurationToFile(config, "params.txt");
    EXPECT_EQ(crg::testing::readFile("params.txt"), "[GLOBAL]\na=1 2\n[STAGE]\nb=\n");

    const ConfigurationType read = loadConfigurationFromFile("params.txt");
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read, config);
    EXPECT_EQ(read[0].at("a"), (ParamType{"1", "2"}));
    EXPECT_TRUE(read[1].at("b").empty());
  }

  TEST(PlmAlgorithmHelper, RoundTripsARealisticConfiguration)
  {
    ConfigurationType config(3);
    config[0]["fixed"] = ParamGenerator().add("/data/fixed.mha");
    config[0]["moving"] = ParamGenerator().add("/data/moving.mha");
    config[0]["xform_out"] = ParamGenerator().add("out.txt");
    config[1]["xform"] = ParamGenerator().add("bspline");
    config[1]["max_its"] = ParamGenerator().add(30);
    config[1]["res"] = ParamGenerator().add(4).add(4).add(2);
    config[1]["regularization_lambda"] = ParamGenerator().add(0.005);
    config[2]["xform"] = ParamGenerator().add("bspline");
    config[2]["grid_spac"] = ParamGenerator().add(15.5).add(15.5).add(15.5);
    config[2]["Metric"] = ParamGenerator().add("mse");

    saveConfigurationToFile(config, "stages.txt");
    EXPECT_EQ(loadConfigurationFromFile("stages.txt"), config);
    // Keys are written in plain character order: upper case first.
    const std::string text = crg::testing::readFile("stages.txt");
    EXPECT_LT(text.find("Metric=mse"), text.find("grid_spac=15.5 15.5 15.5"));
    // The line break in the search text proves that no further digits follow 0.005.
    EXPECT_NE(text.find("regularization_lambda=0.005\n"), std::string::npos);
    EXPECT_NE(text.find("res=4 4 2\n"), std::string::npos);
  }

  TEST(PlmAlgorithmHelper, SingleTableIsRefusedAndCreatesNoFile)
  {
    ConfigurationType config(1);
    config[0]["a"] = ParamGenerator().add(1);
    EXPECT_EQ(descriptionOf([&] { saveConfigurationToFile(config, "single.txt"); }),
              "Exception: Cannot save configuration. Config seems to be invalid, containing less then two parts "
              "(GLOBAL and one STAGE is mandatory). File path: single.txt");
    // The size is checked before the file is opened, so nothing is left behind.
    EXPECT_FALSE(std::filesystem::exists("single.txt"));
  }

  TEST(PlmAlgorithmHelper, SaveTruncatesAnExistingFile)
  {
    // The new text is 17 characters long, so without truncation 983 of the old ones would remain
    // after it.
    writeText("old.txt", std::string(1000, 'x'));
    ConfigurationType config(2);
    saveConfigurationToFile(config, "old.txt");
    EXPECT_EQ(crg::testing::readFile("old.txt"), "[GLOBAL]\n[STAGE]\n");
  }

  TEST(PlmAlgorithmHelper, UnopenableTargetIsReported)
  {
    // Two empty tables pass the checks, so the call reaches the open, which fails because the
    // directory is missing.
    ConfigurationType config(2);
    EXPECT_EQ(descriptionOf([&] { saveConfigurationToFile(config, "missing/dir/params.txt"); }),
              "Exception: Cannot open or create parameter map file to save. File path: missing/dir/params.txt");
  }

  TEST(PlmAlgorithmHelper, FailedWriteIsReported)
  {
    // The full device accepts the open but refuses every write.
    if (!std::filesystem::exists("/dev/full"))
    {
      GTEST_SKIP() << "no /dev/full";
    }
    ConfigurationType config(2);
    config[0]["a"] = ParamGenerator().add(1);
    // Each line is flushed as it is written, so the error is already set when the writer tests the
    // stream, before it closes the file.
    EXPECT_EQ(descriptionOf([&] { saveConfigurationToFile(config, "/dev/full"); }),
              "Exception: Cannot write parameter map file. File path: /dev/full");
  }

  TEST(PlmAlgorithmHelper, TextThatWouldNotReadBackIsRefused)
  {
    struct Case
    {
      const char* label;
      std::string name;
      ParamType values;
      // A fixed piece of the message, enough to tell a refused value from a refused name.
      const char* expectedPart;
    };
    const Case cases[] = {
      {"value with a space", "a", {"1 2"}, "Parameter value must not be empty"},
      {"empty value", "a", {""}, "Parameter value must not be empty"},
      {"value with '='", "a", {"x=y"}, "Parameter value must not be empty"},
      {"value with a line break", "a", {"1\n[STAGE]"}, "Parameter value must not be empty"},
      {"value with the stage marker", "a", {"[STAGE]"}, "Parameter value must not be empty"},
      {"name with '='", "a=b", {"1"}, "Parameter name must not contain"},
      {"name with a line break", "a\nb", {"1"}, "Parameter name must not contain"},
      {"name with the stage marker", "x[STAGE]", {"1"}, "Parameter name must not contain"},
    };
    for (const auto& c : cases)
    {
      ConfigurationType config(2);
      config[1][c.name] = c.values;
      const std::string description = descriptionOf([&] { saveConfigurationToFile(config, "refused.txt"); });
      EXPECT_NE(description.find(c.expectedPart), std::string::npos) << c.label << ": " << description;
      // Checking ends before the file is opened. A file left by one case would also fail the later
      // ones.
      EXPECT_FALSE(std::filesystem::exists("refused.txt")) << c.label;
    }
  }

  TEST(PlmAlgorithmHelper, ReadingRules)
  {
    struct Case
    {
      const char* label;
      std::string text;
      ConfigurationType expected;
    };
    // In the case without trimming, "a = 1" splits at "=" into "a " and " 1", and " 1" splits at
    // the space into "" and "1".
    const Case cases[] = {
      {"no global marker needed", "a=1\n[STAGE]\nb=2\n", {{{"a", {"1"}}}, {{"b", {"2"}}}}},
      {"trailing stage gives an empty table", "[GLOBAL]\na=1\n[STAGE]\n", {{{"a", {"1"}}}, {}}},
      {"lines without '=' are ignored", "# comment\n\n[GLOBAL]\na=1\n", {{{"a", {"1"}}}}},
      {"a comment with one '=' is an entry", "# x=1\n", {{{"# x", {"1"}}}}},
      {"first occurrence wins", "a=1\na=2\n[STAGE]\na=3\n", {{{"a", {"1"}}}, {{"a", {"3"}}}}},
      {"no trimming", "a = 1\n", {{{"a ", {"", "1"}}}}},
      {"stage marker anywhere in a line", "a=1\nxx[STAGE]yy\nb=2", {{{"a", {"1"}}}, {{"b", {"2"}}}}},
      {"carriage returns are dropped", "[GLOBAL]\r\na=1 2\r\n", {{{"a", {"1", "2"}}}}},
      {"empty file", "", {{}}},
    };
    for (const auto& c : cases)
    {
      // Opening for output truncates, so no text of the previous case remains.
      writeText("read.txt", c.text);
      EXPECT_EQ(loadConfigurationFromFile("read.txt"), c.expected) << c.label;
    }
  }

  TEST(PlmAlgorithmHelper, TwoEqualSignsFailTheWholeRead)
  {
    // The last line splits into three parts. The valid entry before it is lost too, because the
    // exception leaves no result to return.
    writeText("bad.txt", "[GLOBAL]\na=1\nb=2=3\n");
    EXPECT_EQ(descriptionOf([] { loadConfigurationFromFile("bad.txt"); }),
              "Exception: ERROR: invalid configuration file. Seems to be more then one '=' per line. Invalid lineb=2=3");
  }

  TEST(PlmAlgorithmHelper, MissingFileIsReported)
  {
    EXPECT_EQ(descriptionOf([] { loadConfigurationFromFile("nothing.txt"); }),
              "Exception: ERROR: could not open nothing.txt for reading.");
  }

  TEST(PlmAlgorithmHelper, ParamGeneratorBuildsValueLists)
  {
    EXPECT_TRUE(static_cast<ParamType>(ParamGenerator()).empty());
    // Text and numbers take different overloads. The default floating point format writes 1e-7
    // with a two-digit exponent, as "1e-07".
    const ParamType values = ParamGenerator().add("bspline").add(3).add(0.25).add(1e-7).add(2u).add(-4);
    EXPECT_EQ(values, (ParamType{"bspline", "3", "0.25", "1e-07", "2", "-4"}));
  }
} // namespace
