// Damaged MetaImage files given to the real program under a 6 GB address
// space limit: each is refused by name, the program stays up and loads the
// Colin27 head given after it.

#include "crgTestSupport.h"
#include "vrexPythonTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;

const char* const ColinHead = "/usr/share/mricron/templates/ch2.nii.gz";

class vrexWorkbenchMetaImage : public ::testing::TestWithParam<const char*>
{
};

TEST_P(vrexWorkbenchMetaImage, IsRefusedByNameAndTheHeadAfterItLoads)
{
  if (!fs::exists(ColinHead))
    GTEST_SKIP() << ColinHead << " is not installed";
  const std::string name = GetParam();
  // Each file in a folder of its own, as a user keeps it.
  const fs::path folder = fs::path(crg::testing::testWorkingDirectory()) / fs::path(name).stem();
  fs::create_directories(folder);
  const fs::path file = folder / name;
  fs::copy_file(fs::path(VREX_IMAGE_CORPUS_DIR) / name, file, fs::copy_options::overwrite_existing);

  const vrex::testing::ProgramRun run = vrex::testing::RunProgram(
    "/usr/bin/prlimit",
    { "--as=6000000000", VREX_WORKBENCH_PROGRAM, "--preferences", (folder / "preferences.xml").string(), "--no-intro",
      file.string(), ColinHead, "--screenshot", (folder / "shot.png").string(), "--quit-after", "3000" });
  const std::string output = run.out + run.err;
  // The run fails for the refused file, and ends as a screenshot run does.
  EXPECT_EQ(run.exitCode, 1) << output;
  EXPECT_NE(output.find("Cannot read the image \"" + file.string() + "\""), std::string::npos) << output;
  EXPECT_NE(output.find("loaded the node ch2"), std::string::npos) << output;
  EXPECT_TRUE(fs::exists(folder / "shot.png")) << output;
}

// The MetaImage findings of the fuzz campaigns (copies in the image corpus).
INSTANTIATE_TEST_SUITE_P(FuzzFindings,
                         vrexWorkbenchMetaImage,
                         ::testing::Values("metaio_nul_in_key_pattern_heap_overflow.mha",
                                           "metaio_nul_in_key_skips_size_checks_1.6GB_loads.mha",
                                           "metaio_nul_in_key_skips_size_checks_12.8GB.mha",
                                           "metaio_nul_in_value_skips_size_checks_1.6GB.mha",
                                           "metaio_formfeed_padded_key_aborts.mha",
                                           "metaio_negative_dimsize_allocates_17GB.mha",
                                           "metaio_text_data_claims_1.6GB_from_90_bytes.mha"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = fs::path(info.param).stem().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return name;
                         });
} // namespace
