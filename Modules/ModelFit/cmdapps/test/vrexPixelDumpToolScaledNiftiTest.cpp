// PixelDumpTool run as a real process on NIfTI files that nibabel writes or
// ships: it dumps the values nibabel's get_fdata() gives.

#include "vrexCmdAppsTestSupport.h"

#include <vrexNibabelReference.h>
#include <vrexPythonTestSupport.h>
#include <vrexReferenceReaders.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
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
  // nibabel's 3D+t example file, given without a mask: every voxel, a column
  // a time step ("[t]", in the byte order of the keys), nibabel's values.
  TEST(PixelDumpToolNibabelFiles, DumpsEveryVoxelOfA3DPlusTImageWithoutMask)
  {
    const std::string path = "/usr/lib/python3/dist-packages/nibabel/tests/data/functional.nii";
    if (!std::filesystem::exists(path))
      GTEST_SKIP() << path << " is not installed";
    const ReferenceImage reference = ReadWithNibabelReference(path);
    ASSERT_TRUE(reference.read) << reference.error;
    ASSERT_EQ(4u, reference.size.size());
    const std::size_t nx = reference.size[0], ny = reference.size[1], nz = reference.size[2];
    const std::size_t steps = reference.size[3];
    ASSERT_GT(steps, 1u);
    const auto run = RunProgram(ProgramPath("PixelDumpTool"), { "-i", path, "-o", "functional.csv", "-c", "f" });
    ASSERT_EQ(0, run.exitCode) << run.out << run.err;
    const auto csv = ReadCsvWithPython("functional.csv");
    ASSERT_EQ(1 + nx * ny * nz, csv.size());
    ASSERT_EQ(3 + steps, csv.front().size());
    std::map<std::string, std::size_t> columnOfStep;
    for (std::size_t t = 0; t < steps; ++t)
      columnOfStep["f [" + std::to_string(t) + "]"] = t;
    std::vector<std::size_t> stepOfColumn;
    for (std::size_t c = 3; c < csv.front().size(); ++c)
    {
      ASSERT_EQ(1u, columnOfStep.count(csv.front()[c])) << csv.front()[c];
      stepOfColumn.push_back(columnOfStep[csv.front()[c]]);
    }
    std::size_t differing = 0;
    for (std::size_t r = 1; r < csv.size(); ++r)
    {
      ASSERT_EQ(3 + steps, csv[r].size());
      const std::size_t x = std::stoul(csv[r][0]), y = std::stoul(csv[r][1]), z = std::stoul(csv[r][2]);
      ASSERT_TRUE(x < nx && y < ny && z < nz);
      for (std::size_t c = 0; c < steps; ++c)
      {
        const double expected = reference.values[x + nx * (y + ny * (z + nz * stepOfColumn[c]))];
        // The CSV holds six significant digits (printf's %g).
        differing += !(std::abs(std::stod(csv[r][3 + c]) - expected) <= 1e-5 * std::max(1.0, std::abs(expected)));
      }
    }
    EXPECT_EQ(0u, differing);
  }
} // namespace
