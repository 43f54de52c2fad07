// PixelDumpTool run as a real process; its CSV is parsed with Python's csv
// module and compared with the voxel values read with ITK.

#include "vrexCmdAppsTestSupport.h"

#include <crgAddressSpaceLimit.h>
#include <crgTestHelpers.h>
#include <crgTestSupport.h>

#include <vrexIOUtil.h>
#include <vrexPointSet.h>

#include <itkImageRegionConstIteratorWithIndex.h>

#include <gtest/gtest.h>

#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace
{
  using namespace vrex::testing;
  using CsvType = std::vector<std::vector<std::string>>;

  const std::string DumpBanner = "Running Command Line Utility *Pixel Dumper*\n";

  /** printf's %g, the reference for the CSV's number format. */
  std::string G(double value)
  {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%g", value);
    return buffer;
  }

  std::size_t Occurrences(const std::string& text, const std::string& part)
  {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
      ++count;
    return count;
  }

  std::string Index(itk::IndexValueType value)
  {
    return std::to_string(value);
  }

  class PixelDumpTool : public ::testing::Test
  {
  protected:
    void SetUp() override { m_Series = WriteHeadSeries(".", 12); }

    /** Fuses the series into fused.nrrd with the fusion program. */
    void WriteFusedSeries()
    {
      std::vector<std::string> arguments = { "-i" };
      arguments.insert(arguments.end(), m_Series.volumePaths.begin(), m_Series.volumePaths.end());
      arguments.push_back("-t");
      for (double bound : m_Series.boundsMs)
        arguments.push_back(G(bound));
      arguments.insert(arguments.end(), { "-o", "fused.nrrd" });
      ASSERT_EQ(0, RunProgram(ProgramPath("Fuse3Dto4DImageTool"), arguments).exitCode);
    }

    /** Compares the CSV of a dump of fused.nrrd with its values read with
     *  ITK: a column a time step, a row every voxel (with an atlas label
     *  above 0 where atlas is given), x slowest, z fastest. */
    void ExpectFusedDump(const std::string& csvPath, const std::string& caption, const LabelImageType* atlas)
    {
      const CsvType csv = ReadCsvWithPython(csvPath);
      ASSERT_FALSE(csv.empty());
      // Columns in byte order of their keys: "[10]" and "[11]" before "[1]"
      // and "[2]", as '0' and '1' come before ']'.
      std::vector<std::string> header = { "x", "y", "z" };
      std::vector<unsigned int> stepOfColumn;
      for (unsigned int k : { 0, 10, 11, 1, 2, 3, 4, 5, 6, 7, 8, 9 })
      {
        header.push_back(caption + " [" + std::to_string(k) + "]");
        stepOfColumn.push_back(k);
      }
      EXPECT_EQ(header, csv.front());
      const auto fused = ReadImage<SeriesType>("fused.nrrd");
      const auto size = fused->GetLargestPossibleRegion().GetSize();
      CsvType expected = { header };
      for (itk::IndexValueType x = 0; x < static_cast<itk::IndexValueType>(size[0]); ++x)
        for (itk::IndexValueType y = 0; y < static_cast<itk::IndexValueType>(size[1]); ++y)
          for (itk::IndexValueType z = 0; z < static_cast<itk::IndexValueType>(size[2]); ++z)
          {
            if (atlas && atlas->GetPixel({ { x, y, z } }) <= 0)
              continue;
            std::vector<std::string> row = { Index(x), Index(y), Index(z) };
            for (unsigned int k : stepOfColumn)
              row.push_back(G(fused->GetPixel({ { x, y, z, static_cast<itk::IndexValueType>(k) } })));
            expected.push_back(row);
          }
      ASSERT_GT(expected.size(), 100u);
      ASSERT_EQ(expected.size(), csv.size());
      std::size_t differing = 0;
      for (std::size_t r = 0; r < expected.size(); ++r)
      {
        if (expected[r] != csv[r] && differing++ < 5)
        {
          std::string want, got;
          for (const auto& field : expected[r])
            want += field + "|";
          for (const auto& field : csv[r])
            got += field + "|";
          ADD_FAILURE() << "row " << r << ": " << got << " instead of " << want;
        }
      }
      EXPECT_EQ(0u, differing);
    }

    HeadSeries m_Series;
  };

  TEST_F(PixelDumpTool, DumpsTheFusedSeriesInsideTheAtlasMask)
  {
    WriteFusedSeries();
    const std::string caption = "head, fused";
    const auto run = RunProgram(ProgramPath("PixelDumpTool"), { "--inputs", "fused.nrrd", "--output", "dump.csv",
                                                                "--mask", m_Series.atlasPath, "--captions", caption });
    ASSERT_EQ(0, run.exitCode) << run.out << run.err;
    EXPECT_EQ("", run.err);
    EXPECT_EQ(DumpBanner + "Load images:\nInput: fused.nrrd\nMask:  " + m_Series.atlasPath + "\nProcessing finished.\n",
              run.out);

    ExpectFusedDump("dump.csv", caption, ReadImage<LabelImageType>(m_Series.atlasPath));
    // The caption with its comma is quoted in the file.
    EXPECT_TRUE(crg::testing::startsWith(crg::testing::readFile("dump.csv"),
                                         "x,y,z,\"head, fused [0]\",\"head, fused [10]\",\"head, fused [11]\",\"head, fused [1]\",\"head, fused [2]\","));
  }

  TEST_F(PixelDumpTool, CollidingColumnsKeepTheFirstAndWarn)
  {
    const auto run = RunProgram(ProgramPath("PixelDumpTool"), { "-i", m_Series.volumePaths[0], m_Series.volumePaths[1],
                                                                "-c", "a", "a", "-o", "dump.csv" });
    ASSERT_EQ(0, run.exitCode) << run.out << run.err;
    EXPECT_EQ("Warning: the column \"a\" of image \"a\" is dropped, because an earlier column has the same name.\n",
              run.err);
    const CsvType csv = ReadCsvWithPython("dump.csv");
    ASSERT_EQ(1 + m_Series.offset->GetLargestPossibleRegion().GetNumberOfPixels(), csv.size());
    EXPECT_EQ((std::vector<std::string>{ "x", "y", "z", "a" }), csv.front());
    // Without a mask every voxel is written; the values are the first input's.
    const auto first = ReadImage<VolumeType>(m_Series.volumePaths[0]);
    std::size_t row = 1;
    std::size_t differing = 0;
    const auto size = first->GetLargestPossibleRegion().GetSize();
    for (itk::IndexValueType x = 0; x < static_cast<itk::IndexValueType>(size[0]); ++x)
      for (itk::IndexValueType y = 0; y < static_cast<itk::IndexValueType>(size[1]); ++y)
        for (itk::IndexValueType z = 0; z < static_cast<itk::IndexValueType>(size[2]); ++z, ++row)
        {
          const std::vector<std::string> expected = { Index(x), Index(y), Index(z), G(first->GetPixel({ { x, y, z } })) };
          differing += expected != csv[row];
        }
    EXPECT_EQ(0u, differing);
  }

  TEST_F(PixelDumpTool, WritesNumbersInGeneralNotationAndNanWithoutSign)
  {
    using DoubleImage = itk::Image<double, 3>;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
      double value;
      const char* text;
    } cases[] = { { 0.0, "0" },       { 0.5, "0.5" },          { -2.25, "-2.25" },      { 1e-5, "1e-05" },
                  { 0.0001, "0.0001" }, { 123456.0, "123456" }, { 1234567.0, "1.23457e+06" },
                  { 1.0 / 3.0, "0.333333" }, { nan, "nan" },       { -nan, "nan" },         { inf, "inf" },
                  { -inf, "-inf" } };
    auto image = DoubleImage::New();
    DoubleImage::RegionType region;
    region.SetSize({ { 1, 1, std::size(cases) } });
    image->SetRegions(region);
    image->Allocate();
    for (std::size_t k = 0; k < std::size(cases); ++k)
      image->SetPixel({ { 0, 0, static_cast<itk::IndexValueType>(k) } }, cases[k].value);
    WriteImage(image.GetPointer(), "values.nrrd");

    const auto run = RunProgram(ProgramPath("PixelDumpTool"), { "-i", "values.nrrd", "-o", "values.csv" });
    ASSERT_EQ(0, run.exitCode) << run.out << run.err;
    const CsvType csv = ReadCsvWithPython("values.csv");
    ASSERT_EQ(1 + std::size(cases), csv.size());
    EXPECT_EQ((std::vector<std::string>{ "x", "y", "z", "values.nrrd" }), csv[0]);
    for (std::size_t k = 0; k < std::size(cases); ++k)
    {
      EXPECT_EQ((std::vector<std::string>{ "0", "0", std::to_string(k), cases[k].text }), csv[k + 1]);
    }
  }

  TEST_F(PixelDumpTool, InconsistentInputsAreExcludedWithAMessageAndARunWithoutImageColumnFails)
  {
    auto shifted = SeriesVolume(m_Series, 1);
    auto origin = shifted->GetOrigin();
    origin[2] += 1.0;
    shifted->SetOrigin(origin);
    WriteImage(shifted.GetPointer(), "shifted.nrrd");
    const std::string& a = m_Series.volumePaths[0];
    const std::string& b = m_Series.volumePaths[1];
    const std::string excluded = "will be excluded from the collection. Error: Images need to have same origin!";
    const std::string noColumn =
      "No image column is left: every input was excluded from the collection. Nothing is written to \"dump.csv\".";
    const struct
    {
      std::vector<std::string> arguments;
      std::vector<std::string> excludedCaptions; // in the order of the messages
      std::vector<std::string> header;           // empty: the run fails and writes no file
    } cases[] = {
      // One column left: the table holds it.
      { { "-i", a, "shifted.nrrd", "-c", "b", "a" }, { "a" }, { "x", "y", "z", "b" } },
      // A mask on another grid excludes every input.
      { { "-i", a, "-m", "shifted.nrrd" }, { a }, {} },
      { { "-i", a, b, "-c", "first", "second", "-m", "shifted.nrrd" }, { "first", "second" }, {} },
    };
    for (const auto& c : cases)
    {
      std::vector<std::string> arguments = c.arguments;
      arguments.insert(arguments.end(), { "-o", "dump.csv" });
      std::string commandLine;
      for (const auto& argument : arguments)
        commandLine += argument + " ";
      SCOPED_TRACE(commandLine);
      std::remove("dump.csv");
      const auto run = RunProgram(ProgramPath("PixelDumpTool"), arguments);
      // Each excluded input is named once, in input order, on standard error.
      std::size_t from = 0;
      for (const auto& caption : c.excludedCaptions)
      {
        from = run.err.find("Inconsistent image \"" + caption + "\" " + excluded, from);
        ASSERT_NE(std::string::npos, from) << caption << ": " << run.err;
      }
      EXPECT_EQ(c.excludedCaptions.size(), Occurrences(run.err, "Inconsistent image ")) << run.err;
      const std::string masked = MaskLogTimes(run.out);
      if (c.header.empty())
      {
        EXPECT_EQ(1, run.exitCode) << run.out << run.err;
        EXPECT_NE(std::string::npos, masked.find("#T# ERROR: " + noColumn + "\n")) << masked;
        EXPECT_EQ(std::string::npos, run.out.find("Processing finished.")) << run.out;
        EXPECT_FALSE(FileExists("dump.csv"));
      }
      else
      {
        EXPECT_EQ(0, run.exitCode) << run.out << run.err;
        EXPECT_EQ(std::string::npos, run.out.find(noColumn)) << run.out;
        EXPECT_NE(std::string::npos, run.out.find("Processing finished.\n")) << run.out;
        EXPECT_EQ(c.header, ReadCsvWithPython("dump.csv").front());
      }
    }
  }

  // Without a mask the first input's geometry is the table's: every voxel of
  // the 3D+t image, a column a time step.
  TEST_F(PixelDumpTool, A3DPlusTInputWithoutMaskDumpsEveryVoxel)
  {
    WriteFusedSeries();
    const auto run = RunProgram(ProgramPath("PixelDumpTool"), { "-i", "fused.nrrd", "-o", "dump.csv", "-c", "head" });
    ASSERT_EQ(0, run.exitCode) << run.out << run.err;
    EXPECT_EQ("", run.err);
    EXPECT_EQ(DumpBanner + "Load images:\nInput: fused.nrrd\nMask:  none\nProcessing finished.\n", run.out);
    ExpectFusedDump("dump.csv", "head", nullptr);
  }

  // A mask that selects no voxel, or one of another grid (a corner of the images' region), would give a
  // table of nothing or of a part: both are refused, naming the mask, and no file is written.
  TEST_F(PixelDumpTool, MasksThatSelectNothingOrLieOnAnotherGridAreRefusedByName)
  {
    const auto volume = SeriesVolume(m_Series, 0);
    const std::string& a = m_Series.volumePaths[0];
    WriteFilledMask(volume, 0, "empty.nrrd");
    WriteFilledMask(volume, 1, "corner.nrrd", 3);
    std::remove("dump.csv");
    const struct
    {
      const char* mask;
      std::string err;    // part of standard error, when not empty
      std::string logged; // part of the error log line
    } cases[] = {
      { "empty.nrrd", "", "The mask \"empty.nrrd\" selects no voxel: nothing is written to \"dump.csv\"." },
      { "corner.nrrd",
        "Inconsistent image \"" + a + "\" will be excluded from the collection. Error: Images need to have same "
        "region! ",
        "No image column is left: every input was excluded from the collection. Nothing is written to \"dump.csv\"." },
    };
    for (const auto& c : cases)
    {
      SCOPED_TRACE(c.mask);
      const auto run = RunProgram(ProgramPath("PixelDumpTool"), { "-i", a, "-m", c.mask, "-o", "dump.csv" });
      EXPECT_EQ(1, run.exitCode) << run.out << run.err;
      if (!c.err.empty())
      {
        EXPECT_NE(std::string::npos, run.err.find(c.err)) << run.err;
        EXPECT_NE(std::string::npos, run.err.find("(the reference is the mask \"corner.nrrd\")")) << run.err;
        // The regions in a few words, not ITK's dump of the objects with their addresses.
        const auto size = volume->GetLargestPossibleRegion().GetSize();
        std::ostringstream regions;
        regions << "Images need to have same region! (Image region: index [0, 0, 0], size [" << size[0] << ", "
                << size[1] << ", " << size[2] << "]; relevant region: index [0, 0, 0], size [3, 3, 3])";
        EXPECT_NE(std::string::npos, run.err.find(regions.str())) << run.err;
        EXPECT_EQ(std::string::npos, run.err.find("0x")) << run.err;
        EXPECT_EQ(std::string::npos, run.err.find("ImageRegion (")) << run.err;
      }
      EXPECT_NE(std::string::npos, MaskLogTimes(run.out).find("#T# ERROR: " + c.logged)) << run.out;
      EXPECT_FALSE(FileExists("dump.csv"));
    }
  }

  // A command line the parser refuses is named in the first line of standard error, before the usage.
  TEST(PixelDumpToolCommandLine, ARefusedCommandLineIsNamedInItsFirstLine)
  {
    const struct
    {
      std::vector<std::string> arguments;
      std::string first;
    } cases[] = {
      { { "-i", "a.nrrd" }, "Invalid command line: The option \"--output\" is missing." },
      { { "-o", "dump.csv" }, "Invalid command line: The option \"--inputs\" is missing." },
      { { "-i=a.nrrd", "-o", "dump.csv" },
        "Invalid command line: Unknown option \"-i=a.nrrd\": give the value after the option and a blank "
        "(\"-i a.nrrd\"). The option \"--inputs\" is missing." },
      { { "--frobnicate" },
        "Invalid command line: Unknown option \"--frobnicate\". The options \"--inputs\" and \"--output\" are "
        "missing." },
    };
    for (const auto& c : cases)
    {
      SCOPED_TRACE(c.first);
      const auto run = RunProgram(ProgramPath("PixelDumpTool"), c.arguments);
      EXPECT_EQ(1, run.exitCode);
      EXPECT_EQ(c.first + "\n", run.err);
      EXPECT_TRUE(crg::testing::startsWith(run.out, DumpBanner + "Command Line Utility *Pixel Dumper*")) << run.out;
    }
  }

  TEST_F(PixelDumpTool, BadCommandLinesEndWithTheirMessageAndLeaveExistingFilesAlone)
  {
    auto points = vrex::PointSet::New();
    vrex::IOUtil::Save(points, "points.vps");
    crg::testing::writeTextFile("broken.nrrd", "NRRD0004\nthis is no header\n");
    crg::testing::writeTextFile("old.csv", "old content\n");
    using FlatImageType = itk::Image<unsigned char, 2>;
    auto flat = FlatImageType::New();
    flat->SetRegions(FlatImageType::SizeType{ { 16, 8 } });
    flat->Allocate(true);
    WriteImage(flat.GetPointer(), "flat.tif");
    const std::string& a = m_Series.volumePaths[0];
    const struct
    {
      std::vector<std::string> arguments;
      std::string err;    // exact standard error, when not empty
      std::string logged; // part of the error log line, when not empty
      bool loads;
    } cases[] = {
      { { "-i", a, "-c", "one", "two", "-o", "old.csv" },
        "Cannot dump images. Number of given captions does not equal number of given images.\n", "", false },
      { { "-i", "-o", "old.csv" }, "Invalid command line: The option \"--inputs\" needs at least one value.\n", "",
        false },
      { { "-i", a, "-c", "-o", "old.csv" },
        "Invalid command line: The option \"--captions\" needs at least one value.\n", "", false },
      { { "-i", a, "-o" }, "", "", false },
      // Options the program does not know, and values of none, are refused with the usage.
      { { "-i", a, "-o", "old.csv", "--frobnicate" }, "Invalid command line: Unknown option \"--frobnicate\".\n", "",
        false },
      { { "-i", a, "-o", "old.csv", "-h2" }, "Invalid command line: Unknown option \"-h2\".\n", "", false },
      // A repeated option is named (its second values would belong to no option).
      { { "-i", a, "-i", a, "-o", "old.csv" },
        "Invalid command line: The option \"-i\" is given more than once: give it once (an option of several "
        "values takes them all after it).\n",
        "", false },
      { { "-i", a, "m", "-o", "old.csv" },
        "Invalid command line: The argument \"m\" belongs to no option: a list ends before a value that is the "
        "name of an option.\n",
        "", false },
      { { "-i", a, "missing.nrrd", "-o", "old.csv" }, "", "Unable to load file: missing.nrrd", true },
      { { "-i", a, "broken.nrrd", "-o", "old.csv" }, "", "Unable to load file: broken.nrrd", true },
      { { "-i", "points.vps", "-o", "old.csv" }, "",
        "The input file \"points.vps\" holds no image but data of type PointSet.", true },
      { { "-i", a, "-m", "points.vps", "-o", "old.csv" }, "",
        "The mask file \"points.vps\" holds no image but data of type PointSet.", true },
      { { "-i", a, "-m", "missing.nrrd", "-o", "old.csv" }, "", "Unable to load file: missing.nrrd", true },
      // A 2D image as the table's grid, with its cause worded and the log on its own line.
      { { "-i", "flat.tif", "-o", "old.csv" }, "",
        "The input \"flat.tif\" is a 2D image; PixelDumpTool takes 3D images (and 3D+t images).", true },
      { { "-i", a, "-m", "flat.tif", "-o", "old.csv" }, "",
        "The mask \"flat.tif\" is a 2D image; PixelDumpTool takes 3D images (and 3D+t images).", true },
      { { "-i", a, "-o", "no/such/dir/dump.csv" }, "", "Cannot write the output \"no/such/dir/dump.csv\": the directory \"no/such/dir\" does not exist.", false },
      { { "-i", a, "-o", "." }, "", "Cannot write the output \".\": it is a directory.", false },
    };
    const auto before = DirectoryEntries(".");
    for (const auto& c : cases)
    {
      std::string commandLine;
      for (const auto& argument : c.arguments)
        commandLine += argument + " ";
      SCOPED_TRACE(commandLine);
      const auto run = RunProgram(ProgramPath("PixelDumpTool"), c.arguments);
      EXPECT_EQ(1, run.exitCode);
      if (!c.err.empty())
      {
        EXPECT_EQ(c.err, run.err);
      }
      if (c.err.find("Unknown option") != std::string::npos || c.err.find("belongs to no option") != std::string::npos)
      {
        // The usage follows on standard output.
        EXPECT_TRUE(crg::testing::startsWith(run.out, DumpBanner + "Command Line Utility *Pixel Dumper*")) << run.out;
      }
      if (!c.logged.empty())
      {
        const std::string masked = MaskLogTimes(run.out);
        EXPECT_NE(std::string::npos, masked.find("#T# ERROR: " + c.logged)) << masked;
      }
      EXPECT_EQ(c.loads, run.out.find("Load images:") != std::string::npos) << run.out;
      EXPECT_EQ(before, DirectoryEntries("."));
      EXPECT_EQ("old content\n", crg::testing::readFile("old.csv"));
    }
  }
  // A named pipe given as an image (a file whose opening or reading may never
  // end, as one on a hung mount) is refused by name at once, for the image
  // and the mask alike: no reader opens it.
  TEST_F(PixelDumpTool, ANamedPipeIsRefusedByNameAtOnce)
  {
    const std::string& a = m_Series.volumePaths[0];
    std::remove("pipe.nrrd");
    ASSERT_EQ(0, ::mkfifo("pipe.nrrd", 0600));
    const std::vector<std::string> runs[] = {
      { "-i", a, "pipe.nrrd", "-o", "dump.csv" },
      { "-i", a, "-m", "pipe.nrrd", "-o", "dump.csv" },
    };
    for (const auto& arguments : runs)
    {
      const auto start = std::chrono::steady_clock::now();
      const auto run = RunProgram(ProgramPath("PixelDumpTool"), arguments);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      EXPECT_EQ(1, run.exitCode) << run.out << run.err;
      EXPECT_NE(std::string::npos,
                run.out.find("Unable to load file: pipe.nrrd\n  The file is a named pipe (FIFO), not a regular file: "
                             "it is not read."))
        << run.out;
      EXPECT_LT(seconds, 10.0);
      EXPECT_FALSE(FileExists("dump.csv"));
    }
    std::remove("pipe.nrrd");
  }

#ifdef VREX_READER_STAND_IN_LIBRARY
  // A reader that answers a sound image with a warning of almost 64 MB, or
  // with 100,000 warnings (a stand-in preloaded into the reader): the tool
  // dumps the image, in seconds, and writes no line longer than a person
  // reads, nor a raw control byte.
  TEST_F(PixelDumpTool, TheWarningsOfAReaderAreCutInItsOutput)
  {
    if (crg::testing::underSanitizer)
      GTEST_SKIP() << "a preloaded library cannot go ahead of a sanitizer's runtime in the reader";
    for (const char* standIn : { "a warning of 64 MB", "100000 warnings" })
    {
      ::setenv("LD_PRELOAD", VREX_READER_STAND_IN_LIBRARY, 1);
      ::setenv("VREX_READER_STAND_IN", standIn, 1);
      const auto start = std::chrono::steady_clock::now();
      const auto run = RunProgram(ProgramPath("PixelDumpTool"), { "-i", m_Series.volumePaths[0], "-o", "dump.csv" });
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      ::unsetenv("VREX_READER_STAND_IN");
      ::unsetenv("LD_PRELOAD");
      EXPECT_EQ(0, run.exitCode) << standIn << "\n" << run.out.substr(0, 2000) << run.err.substr(0, 2000);
      EXPECT_LT(seconds, 20.0) << standIn;
      std::size_t longest = 0;
      for (const std::string* output : { &run.out, &run.err })
      {
        std::istringstream lines(*output);
        for (std::string line; std::getline(lines, line);)
          longest = std::max(longest, line.size());
        EXPECT_EQ(std::string::npos, output->find('\x1b')) << standIn;
      }
      EXPECT_LE(longest, 4200u) << standIn;
      EXPECT_LT(run.out.size() + run.err.size(), std::size_t(1) << 20) << standIn;
      // The stand-in's image of 8 x 8 x 2 voxels: a row each.
      EXPECT_EQ(129u, ReadCsvWithPython("dump.csv").size()) << standIn;
      std::remove("dump.csv");
    }
  }
#endif

  // An Analyze pair read under a terminal that stops a background process
  // that writes to it ("stty tostop"): the reader, in a process group of its
  // own, writes nothing there (it would be stopped), and ITK's warning for
  // the format reaches the tool's output as a warning.
  TEST_F(PixelDumpTool, AReaderWritesNothingToTheTerminal)
  {
    const auto written = RunPython("import nibabel, numpy\n"
                                   "data = numpy.arange(6 * 5 * 4, dtype=numpy.int16).reshape(6, 5, 4)\n"
                                   "nibabel.save(nibabel.AnalyzeImage(data, numpy.eye(4)), 'pair.img')\n");
    ASSERT_EQ(0, written.exitCode) << written.err;
    const std::string script =
      "import os, pty, sys, termios, time, select\n"
      "start = time.monotonic()\n"
      "pid, fd = pty.fork()\n"
      "if pid == 0:\n"
      "    attributes = termios.tcgetattr(0)\n"
      "    attributes[3] |= termios.TOSTOP\n"
      "    termios.tcsetattr(0, termios.TCSANOW, attributes)\n"
      "    os.execv(sys.argv[1], sys.argv[1:])\n"
      "output = b''\n"
      "while time.monotonic() - start < 30:\n"
      "    ready, _, _ = select.select([fd], [], [], 0.1)\n"
      "    if not ready:\n"
      "        if os.waitpid(pid, os.WNOHANG)[0] == pid:\n"
      "            pid = 0\n"
      "            break\n"
      "        continue\n"
      "    try:\n"
      "        chunk = os.read(fd, 65536)\n"
      "    except OSError:\n"
      "        chunk = b''\n"
      "    if not chunk:\n"
      "        break\n"
      "    output += chunk\n"
      "status = os.waitpid(pid, 0)[1] if pid else 0\n"
      "print('seconds %.3f status %d' % (time.monotonic() - start, status))\n"
      "sys.stdout.write(output.decode('utf-8', 'replace'))\n";
    const auto run = RunPython(script, { ProgramPath("PixelDumpTool"), "-i", "pair.hdr", "-o", "dump.csv" });
    ASSERT_EQ(0, run.exitCode) << run.err;
    double seconds = 0;
    int status = -1;
    ASSERT_EQ(2, std::sscanf(run.out.c_str(), "seconds %lf status %d", &seconds, &status)) << run.out;
    EXPECT_EQ(0, status) << run.out;
    EXPECT_LT(seconds, 2.0) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("Warning: VrexImageReaderHelper: ")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("Analyze")) << run.out;
    EXPECT_EQ(6u * 5u * 4u + 1u, ReadCsvWithPython("dump.csv").size());
    for (const char* file : { "pair.hdr", "pair.img", "dump.csv" })
      std::remove(file);
  }

  // A sound gzip NRRD of 1.88 GB under an address-space limit of 1.9 GB, as
  // prlimit sets it: the image does not fit beside what the program holds,
  // and the refusal names the file and says so with the figures.
  TEST(PixelDumpToolMemory, AnImageBeyondWhatTheLimitLeavesIsRefusedWithTheFigures)
  {
    if (crg::testing::underSanitizer)
      GTEST_SKIP() << "a sanitizer's shadow memory needs an unlimited address space";
    const std::string path = "zeros_1880MB_gzip.nrrd";
    const auto written = RunPython(R"(
import sys, zlib
with open(sys.argv[1], 'wb') as f:
    f.write(b'NRRD0004\ntype: float\ndimension: 3\nsizes: 1000 1000 470\nencoding: gzip\nendian: little\n\n')
    packer = zlib.compressobj(1, zlib.DEFLATED, 31)
    zeros = bytes(1 << 24)
    left = 1000 * 1000 * 470 * 4
    while left > 0:
        f.write(packer.compress(zeros[:min(left, len(zeros))]))
        left -= len(zeros)
    f.write(packer.flush())
)",
                                   { path });
    ASSERT_EQ(0, written.exitCode) << written.err;
    const auto run = RunProgram("/usr/bin/prlimit", { "--as=1900000000", ProgramPath("PixelDumpTool"), "-i", path,
                                                      "-o", "zeros.csv" });
    const std::string output = run.out + run.err;
    EXPECT_EQ(1, run.exitCode) << output;
    EXPECT_NE(std::string::npos, output.find(path)) << output;
    EXPECT_NE(std::string::npos, output.find("would need 1880000000 bytes, more than the ")) << output;
    EXPECT_NE(std::string::npos,
              output.find(" bytes of memory this program may still take (its address-space limit of 1900000000 "
                          "bytes, of which it holds "))
      << output;
    EXPECT_EQ(std::string::npos, output.find("bad_alloc")) << output;
    EXPECT_FALSE(FileExists("zeros.csv"));
  }
  // A 3D+t image of 210 MB and a mask of five voxels under an address-space limit of 700 MB: the columns
  // read the loaded pixels where they are (a copy of every time step in doubles would need 420 MB more), so
  // the run completes; where the limit does not leave room for the image, the refusal gives the figures.
  TEST(PixelDumpToolMemory, ColumnsOfALargeSeriesTakeNoMemoryBesideItsPixels)
  {
    if (crg::testing::underSanitizer)
      GTEST_SKIP() << "a sanitizer's shadow memory needs an unlimited address space";
    const auto written = RunPython(R"(
import zlib
def write(path, type, sizes, chunks):
    with open(path, 'wb') as f:
        f.write(('NRRD0004\ntype: %s\ndimension: %d\nsizes: %s\nencoding: gzip\nendian: little\n\n'
                 % (type, len(sizes), ' '.join(map(str, sizes)))).encode())
        packer = zlib.compressobj(1, zlib.DEFLATED, 31)
        for chunk in chunks:
            f.write(packer.compress(chunk))
        f.write(packer.flush())
left = 64 * 64 * 64 * 200 * 4
def zeros():
    global left
    block = bytes(1 << 24)
    while left > 0:
        yield block[:min(left, len(block))]
        left -= len(block)
write('series_210MB.nrrd', 'float', [64, 64, 64, 200], zeros())
mask = bytearray(64 * 64 * 64)
for offset in (5, 500, 5000, 50000, 100000):
    mask[offset] = 1
write('five.nrrd', 'unsigned char', [64, 64, 64], [bytes(mask)])
)");
    ASSERT_EQ(0, written.exitCode) << written.err;
    const auto run = RunProgram("/usr/bin/prlimit", { "--as=700000000", ProgramPath("PixelDumpTool"), "-i",
                                                      "series_210MB.nrrd", "-m", "five.nrrd", "-o", "five.csv" });
    const std::string output = run.out + run.err;
    EXPECT_EQ(std::string::npos, output.find("bad_alloc")) << output;
    ASSERT_EQ(0, run.exitCode) << output;
    const CsvType csv = ReadCsvWithPython("five.csv");
    ASSERT_EQ(6u, csv.size());
    EXPECT_EQ(3u + 200u, csv.front().size());
    EXPECT_EQ((std::vector<std::string>{ "5", "0", "0", "0" }),
              std::vector<std::string>(csv[1].begin(), csv[1].begin() + 4));

    // Too little room for the image itself: refused with the figures.
    const auto refused = RunProgram("/usr/bin/prlimit", { "--as=250000000", ProgramPath("PixelDumpTool"), "-i",
                                                          "series_210MB.nrrd", "-m", "five.nrrd", "-o", "none.csv" });
    const std::string refusal = refused.out + refused.err;
    EXPECT_EQ(1, refused.exitCode) << refusal;
    EXPECT_NE(std::string::npos, refusal.find(" bytes of memory this program may still take (its address-space "
                                              "limit of 250000000 bytes, of which it holds "))
      << refusal;
    EXPECT_FALSE(FileExists("none.csv"));
  }

  // SIGTERM or SIGINT while the table is being written: the run ends by the signal and leaves neither the
  // CSV nor its temporary file (".<name>.XXXXXX" beside it) behind.
  TEST(PixelDumpToolSignals, AnInterruptedRunLeavesNoTemporaryFile)
  {
    using FloatImage = itk::Image<float, 3>;
    auto image = FloatImage::New();
    FloatImage::RegionType region;
    region.SetSize({ { 256, 256, 256 } });
    image->SetRegions(region);
    image->Allocate();
    image->FillBuffer(0.25f);
    WriteImage(image.GetPointer(), "large.nrrd");
    namespace fs = std::filesystem;
    for (const int signal : { SIGTERM, SIGINT })
    {
      SCOPED_TRACE(signal);
      fs::remove_all("signalled");
      fs::create_directory("signalled");
      // The temporary file's creation is the moment: watched, not polled.
      const int watch = inotify_init1(IN_CLOEXEC);
      ASSERT_GE(watch, 0);
      ASSERT_GE(inotify_add_watch(watch, "signalled", IN_CREATE), 0);
      const std::string program = ProgramPath("PixelDumpTool");
      std::vector<std::string> arguments = { program, "-i", "large.nrrd", "-o", "signalled/table.csv" };
      std::vector<char*> argv;
      for (auto& argument : arguments)
        argv.push_back(argument.data());
      argv.push_back(nullptr);
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      pid_t child = -1;
      ASSERT_EQ(0, posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ));
      posix_spawn_file_actions_destroy(&actions);
      bool created = false;
      alignas(inotify_event) char buffer[4096];
      pollfd wait = { watch, POLLIN, 0 };
      while (!created && ::poll(&wait, 1, 30000) > 0)
      {
        const ssize_t length = ::read(watch, buffer, sizeof(buffer));
        for (ssize_t at = 0; at < length;)
        {
          const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
          created = created || (event->len > 0 && crg::testing::startsWith(event->name, ".table.csv."));
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
      }
      ::close(watch);
      ASSERT_TRUE(created) << "the table was never started";
      ASSERT_EQ(0, ::kill(child, signal));
      int status = 0;
      ASSERT_EQ(child, ::waitpid(child, &status, 0));
      ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before the signal came: exit " << WEXITSTATUS(status);
      EXPECT_EQ(signal, WTERMSIG(status));
      EXPECT_EQ(std::vector<std::string>{}, DirectoryEntries("signalled"));
    }
  }

  // The table is written as it is read, never held: a dump of 2 million
  // voxels takes little more memory than one of a thousand (a row in memory
  // a voxel would take a hundred bytes and more each: 200 MB).
  TEST(PixelDumpToolMemory, TheTableIsNeverHeldInMemory)
  {
    using FloatImage = itk::Image<float, 3>;
    const auto peakMegabytes = [](itk::SizeValueType extent, const std::string& name) {
      auto image = FloatImage::New();
      FloatImage::RegionType region;
      region.SetSize({ { extent, extent, extent } });
      image->SetRegions(region);
      image->Allocate();
      image->FillBuffer(0.5f);
      WriteImage(image.GetPointer(), name + ".nrrd");
      const auto run = RunProgram("/usr/bin/time", { "-f", "peak-rss-kb %M", "-o", name + ".time", ProgramPath("PixelDumpTool"),
                                                     "-i", name + ".nrrd", "-o", name + ".csv" });
      EXPECT_EQ(0, run.exitCode) << run.out << run.err;
      std::size_t rows = 0;
      std::ifstream csv(name + ".csv");
      for (std::string line; std::getline(csv, line);)
        ++rows;
      EXPECT_EQ(1 + extent * extent * extent, rows);
      const std::string times = crg::testing::readFile(name + ".time");
      const std::size_t at = times.find("peak-rss-kb ");
      return at == std::string::npos ? -1.0 : std::stod(times.substr(at + 12)) / 1024.0;
    };
    const double small = peakMegabytes(10, "small");
    const double large = peakMegabytes(128, "large");
    ASSERT_GT(small, 0.0);
    // The image (8 MB) and its column of doubles (16 MB), with their copies.
    EXPECT_LT(large - small, 100.0) << small << " MB against " << large << " MB";
    std::printf("peak resident memory: %.0f MB for 1000 voxels, %.0f MB for 2097152\n", small, large);
  }
}
