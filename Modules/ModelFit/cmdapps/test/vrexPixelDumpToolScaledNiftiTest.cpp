// PixelDumpTool run as a real process on scaled NIfTI files that nibabel
// writes: it dumps the values nibabel's get_fdata() gives.

#include "vrexCmdAppsTestSupport.h"

#include <vrexNibabelReference.h>
#include <vrexPythonTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

namespace
{
  using namespace vrex::testing;

  TEST(PixelDumpToolScaledNifti, DumpsNibabelsValues)
  {
    const std::vector<ScaledNiftiFile> files = WriteScaledNiftiWithNibabel(std::filesystem::current_path().string());
    ASSERT_EQ(12u, files.size());
    for (const ScaledNiftiFile& file : files)
    {
      SCOPED_TRACE(file.storedType + " " + file.form);
      const NibabelImage reference = ReadWithNibabel(file.path);
      ASSERT_TRUE(reference.read);
      ASSERT_EQ(3u, reference.shape.size());
      const std::string csvPath = file.path + ".csv";
      const auto run = RunProgram(ProgramPath("PixelDumpTool"), { "-i", file.path, "-o", csvPath });
      ASSERT_EQ(0, run.exitCode) << run.out << run.err;
      const auto csv = ReadCsvWithPython(csvPath);
      // A header row, then a row "x,y,z,value" a voxel.
      ASSERT_EQ(1 + reference.values.size(), csv.size());
      std::size_t differing = 0;
      for (std::size_t r = 1; r < csv.size(); ++r)
      {
        ASSERT_EQ(4u, csv[r].size());
        const std::size_t x = std::stoul(csv[r][0]);
        const std::size_t y = std::stoul(csv[r][1]);
        const std::size_t z = std::stoul(csv[r][2]);
        const double expected = reference.values[x + reference.shape[0] * (y + reference.shape[1] * z)];
        // The CSV holds six significant digits (printf's %g).
        differing += !(std::abs(std::stod(csv[r][3]) - expected) <= 1e-5 * std::max(1.0, std::abs(expected)));
      }
      EXPECT_EQ(0u, differing);
    }
  }
} // namespace
