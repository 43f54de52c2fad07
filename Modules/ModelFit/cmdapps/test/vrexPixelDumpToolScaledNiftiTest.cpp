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
#include <sstream>
#include <string>

namespace
{
  using namespace vrex::testing;

  // Each file is read twice, by nibabel for the reference and by the tool for the dump, and the
  // two are matched through the coordinates in each CSV row rather than through row order.
  TEST(PixelDumpToolScaledNifti, DumpsNibabelsValues)
  {
    const std::vector<ScaledNiftiFile> files = WriteScaledNiftiWithNibabel(std::filesystem::current_path().string());
    // The loop would pass without checking anything if no files were written, so the count is
    // fixed first.
    ASSERT_EQ(12u, files.size());
    for (const ScaledNiftiFile& file : files)
    {
      SCOPED_TRACE(file.storedType + " " + file.form);
      const NibabelImage reference = ReadWithNibabel(file.path);
      ASSERT_TRUE(reference.read);
      // The index computed below uses three coordinates, so it holds only for a 3D image.
      ASSERT_EQ(3u, reference.shape.size());
      const std::string csvPath = file.path + ".csv";
      const auto run = RunProgram(ProgramPath("PixelDumpTool"), { "-i", file.path, "-o", csvPath });
      ASSERT_EQ(0, run.exitCode) << run.out << run.err;
      const auto csv = ReadCsvWithPython(csvPath);
      // A header row, then a row "x,y,z,value" a voxel.
      ASSERT_EQ(1 + reference.values.size(), csv.size());
      // Mismatches are counted so that a bad file gives one failure instead of one a voxel. The
      // condition is written as !(difference <= tolerance) because a comparison with NaN is false:
      // an unexpected NaN is then counted, which a plain "greater than" would miss.
      std::size_t differing = 0;
      for (std::size_t r = 1; r < csv.size(); ++r)
      {
        ASSERT_EQ(4u, csv[r].size());
        const std::size_t x = std::stoul(csv[r][0]);
        const std::size_t y = std::stoul(csv[r][1]);
        const std::size_t z = std::stoul(csv[r][2]);
        // x runs fastest in the reference: in a 5 x 4 x 3 image the voxel (2, 1, 1) is entry 2 + 5
        // * (1 + 4 * 1) = 27.
        const double expected = reference.values[x + reference.shape[0] * (y + reference.shape[1] * z)];
        // The CSV holds six significant digits (printf's %g).
        differing += !(std::abs(std::stod(csv[r][3]) - expected) <= 1e-5 * std::max(1.0, std::abs(expected)));
      }
      EXPECT_EQ(0u, differing);
    }
  }
  // Float Analyze pairs by nibabel with NaN in every seventh voxel, without
  // SPM's scale factor (funused1 0) and with one of 1 (which scales
  // nothing): NaN where nibabel gives NaN, its values elsewhere.
  const char* const AnalyzeNanScript = R"(
import struct, sys, numpy, nibabel
for name, dtype, scale in (('f32_unscaled', 'float32', None), ('f32_scale_1', 'float32', 1.0),
                           ('f64_unscaled', 'float64', None)):
    values = (numpy.arange(60, dtype=numpy.float64) * 1.75 - 40.0).astype(dtype).reshape((5, 4, 3), order='F')
    values.reshape(-1, order='F')[::7] = numpy.nan
    path = sys.argv[1] + '/analyze_nan_' + name + '.hdr'
    nibabel.save(nibabel.AnalyzeImage(values, numpy.diag([1.5, 2.0, 2.5, 1.0])), path)
    if scale is not None:
        with open(path, 'r+b') as f:
            f.seek(112)
            f.write(struct.pack('<f', scale))
    print(path)
)";

  // The script prints one path a line, and each path goes both to the nibabel reference and to the
  // tool. NaN voxels are checked apart from the others, because NaN never compares equal to
  // itself.
  TEST(PixelDumpToolAnalyzeNan, FloatPairsWithoutAScaleKeepTheirNaN)
  {
    const ProgramRun made = RunPython(AnalyzeNanScript, { std::filesystem::current_path().string() });
    ASSERT_EQ(0, made.exitCode) << made.err;
    std::istringstream paths(made.out);
    std::size_t files = 0;
    // The counter advances once a printed path. Empty output skips the loop altogether and is
    // caught by the check on files at the end.
    for (std::string path; std::getline(paths, path); ++files)
    {
      SCOPED_TRACE(path);
      const ReferenceImage reference = ReadWithNibabelReference(path);
      ASSERT_TRUE(reference.read) << reference.error;
      ASSERT_EQ(3u, reference.size.size());
      const std::size_t nx = reference.size[0], ny = reference.size[1];
      const auto run = RunProgram(ProgramPath("PixelDumpTool"), { "-i", path, "-o", path + ".csv" });
      ASSERT_EQ(0, run.exitCode) << run.out << run.err;
      const auto csv = ReadCsvWithPython(path + ".csv");
      ASSERT_EQ(1 + reference.values.size(), csv.size());
      std::size_t nans = 0, differing = 0;
      for (std::size_t r = 1; r < csv.size(); ++r)
      {
        ASSERT_EQ(4u, csv[r].size());
        // The row "2,1,1" gives entry 27, which the script filled with 27 * 1.75 - 40 = 7.25. The
        // row "2,1,0" gives entry 7, one of the NaN voxels.
        const double expected =
          reference.values[std::stoul(csv[r][0]) + nx * (std::stoul(csv[r][1]) + ny * std::stoul(csv[r][2]))];
        // std::stod parses the text "nan" into a NaN, so such a cell can be tested like a number.
        const double dumped = std::stod(csv[r][3]);
        nans += std::isnan(expected) ? 1 : 0;
        // This catches errors both ways: a number where NaN is expected, and a NaN where a number
        // is expected, since the latter fails the <= comparison.
        differing += std::isnan(expected) ? !std::isnan(dumped)
                                          : !(std::abs(dumped - expected) <= 1e-5 * std::max(1.0, std::abs(expected)));
      }
      // Every seventh of 60 voxels starting at 0 means entries 0, 7, ... 56, which are 9. The
      // check shows that the reference really holds the NaN voxels the test is about.
      EXPECT_EQ(9u, nans);
      EXPECT_EQ(0u, differing);
    }
    EXPECT_EQ(3u, files);
  }

  // nibabel's 3D+t example file, given without a mask: every voxel, a column
  // a time step ("[t]", in the byte order of the keys), nibabel's values.
  TEST(PixelDumpToolNibabelFiles, DumpsEveryVoxelOfA3DPlusTImageWithoutMask)
  {
    const std::string path = "/usr/lib/python3/dist-packages/nibabel/tests/data/functional.nii";
    // The file belongs to the installed nibabel package, so its absence skips the test rather than
    // failing it.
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
    // Columns sort as text, so "f [10]" comes before "f [2]" once there are more than ten steps.
    // The step is therefore looked up by header text and not taken from the column's position.
    std::map<std::string, std::size_t> columnOfStep;
    for (std::size_t t = 0; t < steps; ++t)
      columnOfStep["f [" + std::to_string(t) + "]"] = t;
    std::vector<std::size_t> stepOfColumn;
    for (std::size_t c = 3; c < csv.front().size(); ++c)
    {
      // The count is checked before the lookup because operator[] would insert an unknown header
      // as step 0 and hide the mistake.
      ASSERT_EQ(1u, columnOfStep.count(csv.front()[c])) << csv.front()[c];
      // Entry 0 belongs to CSV column 3, the first after x, y and z.
      stepOfColumn.push_back(columnOfStep[csv.front()[c]]);
    }
    std::size_t differing = 0;
    for (std::size_t r = 1; r < csv.size(); ++r)
    {
      ASSERT_EQ(3 + steps, csv[r].size());
      const std::size_t x = std::stoul(csv[r][0]), y = std::stoul(csv[r][1]), z = std::stoul(csv[r][2]);
      // Each coordinate is checked by itself, since a wrong one can still give an index inside the
      // array: x = nx would silently read voxel 0 of the next row.
      ASSERT_TRUE(x < nx && y < ny && z < nz);
      for (std::size_t c = 0; c < steps; ++c)
      {
        // Time is the slowest axis. With nx = 4, ny = 3 and nz = 2, the voxel (1, 2, 0) at step 1
        // is entry 1 + 4 * (2 + 3 * (0 + 2 * 1)) = 33, which is 24 voxels after its entry 9 at
        // step 0.
        const double expected = reference.values[x + nx * (y + ny * (z + nz * stepOfColumn[c]))];
        // The CSV holds six significant digits (printf's %g).
        differing += !(std::abs(std::stod(csv[r][3 + c]) - expected) <= 1e-5 * std::max(1.0, std::abs(expected)));
      }
    }
    EXPECT_EQ(0u, differing);
  }
} // namespace
