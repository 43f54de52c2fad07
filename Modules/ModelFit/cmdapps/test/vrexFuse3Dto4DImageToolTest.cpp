// Fuse3Dto4DImageTool run as a real process on volumes of the Colin27 head;
// the fused file is read back with ITK.

#include "vrexCmdAppsTestSupport.h"

#include <crgTestHelpers.h>

#include <vrexIOUtil.h>
#include <vrexPointSet.h>

#include <itkImageIOBase.h>
#include <itkImageIOFactory.h>
#include <itkImageRegionConstIterator.h>
#include <itkMetaDataObject.h>

#include <gtest/gtest.h>

#include <sstream>

namespace
{
  using namespace vrex::testing;

  const std::string FuseBanner = "Running Command Line Utility *Fuse 3D to 4D Image*\n";

  // Default stream formatting: at most six significant digits and no trailing zeros, so 2.0 gives
  // "2" and 2.5 gives "2.5". The same text goes onto the command line and into the expected
  // output. A bound that needs more digits would reach the program rounded and no longer equal the
  // value it is compared with.
  std::string FormatBound(double value)
  {
    std::ostringstream stream;
    stream << value;
    return stream.str();
  }

  // Reads the time bounds from the file's metadata through ITK's image IO, without loading the
  // voxels. If the entry is missing, the expectation fails and the list comes back empty, which
  // the caller's size check then catches.
  std::vector<double> StoredTimeBounds(const std::string& path)
  {
    itk::ImageIOBase::Pointer io =
      itk::ImageIOFactory::CreateImageIO(path.c_str(), itk::ImageIOFactory::IOFileModeEnum::ReadMode);
    io->SetFileName(path);
    io->ReadImageInformation();
    std::string text;
    EXPECT_TRUE(itk::ExposeMetaData<std::string>(io->GetMetaDataDictionary(), "vrex.timegeometry.bounds", text));
    std::istringstream stream(text);
    std::vector<double> values;
    double value;
    // Extraction stops at the end of the text or at the first item that is no number; the values
    // read up to there are returned.
    while (stream >> value)
      values.push_back(value);
    return values;
  }

  /** Every voxel of volume k of the 4D image equals the expected volume. */
  void ExpectVolume(const SeriesType* fused, unsigned int k, const VolumeType* expected)
  {
    // Mismatches are counted rather than expected one by one, so a wrong volume gives a single
    // failure instead of one for every voxel.
    std::size_t mismatches = 0;
    itk::ImageRegionConstIterator<VolumeType> it(expected, expected->GetLargestPossibleRegion());
    for (it.GoToBegin(); !it.IsAtEnd(); ++it)
    {
      const auto index = it.GetIndex();
      // The spatial index is kept and the volume number becomes the fourth coordinate: voxel (5,
      // 6, 7) of volume 2 is looked up at (5, 6, 7, 2). GetPixel does not check bounds, so the
      // fused image must cover the whole expected region.
      const SeriesType::IndexType index4 = { { index[0], index[1], index[2], static_cast<itk::IndexValueType>(k) } };
      if (fused->GetPixel(index4) != it.Get())
        ++mismatches;
    }
    EXPECT_EQ(0u, mismatches) << "volume " << k;
  }

  class Fuse3Dto4DImageTool : public ::testing::Test
  {
  protected:
    // Writes the 12 volumes into the working directory anew before each test, so no test depends
    // on files another one has changed.
    void SetUp() override { m_Series = WriteHeadSeries(".", 12); }

    HeadSeries m_Series;
  };

  TEST_F(Fuse3Dto4DImageTool, JoinsTheVolumesWithExplicitTimeBounds)
  {
    std::vector<std::string> arguments = { "--inputs" };
    arguments.insert(arguments.end(), m_Series.volumePaths.begin(), m_Series.volumePaths.end());
    arguments.push_back("--time");
    // There is one bound more than there are volumes, 13 for 12, since step k runs from bound k to
    // bound k + 1.
    for (double bound : m_Series.boundsMs)
      arguments.push_back(FormatBound(bound));
    arguments.insert(arguments.end(), { "--output", "fused.nrrd" });

    const auto run = RunProgram(ProgramPath("Fuse3Dto4DImageTool"), arguments);
    ASSERT_EQ(0, run.exitCode) << run.out << run.err;
    EXPECT_EQ("", run.err);
    // The whole standard output is compared, so the order of the messages counts as well. Each
    // step is announced with its lower bound.
    std::string expected = FuseBanner + "Load images:\n";
    for (std::size_t k = 0; k < m_Series.volumePaths.size(); ++k)
    {
      expected += "Time step #" + std::to_string(k) + " @ " + FormatBound(m_Series.boundsMs[k]) +
                  " ms: " + m_Series.volumePaths[k] + "\n";
    }
    expected += "Fuse the images ...\nSave output image: fused.nrrd\nProcessing finished.\n";
    EXPECT_EQ(expected, run.out);

    const auto fused = ReadImage<SeriesType>("fused.nrrd");
    // An ASSERT, because the voxel comparison below reads volumes 0 to 11 without a bounds check.
    ASSERT_EQ(12u, fused->GetLargestPossibleRegion().GetSize()[3]);
    for (unsigned int i = 0; i < 3; ++i)
    {
      EXPECT_EQ(m_Series.offset->GetLargestPossibleRegion().GetSize()[i], fused->GetLargestPossibleRegion().GetSize()[i]);
      EXPECT_NEAR(m_Series.offset->GetSpacing()[i], fused->GetSpacing()[i], 1e-9);
      EXPECT_NEAR(m_Series.offset->GetOrigin()[i], fused->GetOrigin()[i], 1e-9);
    }
    for (unsigned int k = 0; k < 12; ++k)
    {
      // The temporary smart pointer lives until the call has returned, so the raw pointer handed
      // to ExpectVolume stays valid throughout.
      ExpectVolume(fused, k, ReadImage<VolumeType>(m_Series.volumePaths[k]));
    }

    // Minimum and maximum time point of every step.
    const std::vector<double> stored = StoredTimeBounds("fused.nrrd");
    ASSERT_EQ(24u, stored.size());
    // The bounds are stored as one pair per step, so an inner bound appears twice: bounds 0, 5 and
    // 9 would be stored as 0 5 5 9, with step 1 at positions 2 and 3.
    for (unsigned int k = 0; k < 12; ++k)
    {
      EXPECT_DOUBLE_EQ(m_Series.boundsMs[k], stored[2 * k]) << k;
      EXPECT_DOUBLE_EQ(m_Series.boundsMs[k + 1], stored[2 * k + 1]) << k;
    }
  }

  // Without --time, step k starts at k milliseconds, which the "@ 0 ms", "@ 1 ms" and "@ 2 ms"
  // lines show. The compressed NIfTI output also covers a second file format.
  TEST_F(Fuse3Dto4DImageTool, WithoutTimeBoundsStepsAreOneMillisecondFromZero)
  {
    const auto run = RunProgram(ProgramPath("Fuse3Dto4DImageTool"),
                                { "-i", m_Series.volumePaths[0], m_Series.volumePaths[1], m_Series.volumePaths[2], "-o",
                                  "fused.nii.gz" });
    ASSERT_EQ(0, run.exitCode) << run.out << run.err;
    EXPECT_EQ(FuseBanner + "Load images:\n" + "Time step #0 @ 0 ms: " + m_Series.volumePaths[0] + "\n" +
                "Time step #1 @ 1 ms: " + m_Series.volumePaths[1] + "\n" + "Time step #2 @ 2 ms: " +
                m_Series.volumePaths[2] + "\n" + "Fuse the images ...\nSave output image: fused.nii.gz\n" +
                "Processing finished.\n",
              run.out);
    const auto fused = ReadImage<SeriesType>("fused.nii.gz");
    ASSERT_EQ(3u, fused->GetLargestPossibleRegion().GetSize()[3]);
    for (unsigned int k = 0; k < 3; ++k)
      ExpectVolume(fused, k, SeriesVolume(m_Series, k));
  }

  TEST_F(Fuse3Dto4DImageTool, BadCommandLinesEndWithTheirMessageAndWriteNothing)
  {
    // Data the IO utility reads, but no image; a file no reader takes.
    auto points = vrex::PointSet::New();
    vrex::IOUtil::Save(points, "points.vps");
    crg::testing::writeTextFile("broken.nrrd", "NRRD0004\nthis is no header\n");
    // A 2D image of 4 x 3 bytes: the fused image would be 2D+t, which no writer holds.
    crg::testing::writeTextFile("slice.nrrd",
                                "NRRD0004\ntype: unsigned char\ndimension: 2\nsizes: 4 3\nencoding: raw\n\n"
                                "abcdefghijkl");

    const std::string& a = m_Series.volumePaths[0];
    const std::string& b = m_Series.volumePaths[1];
    // Two inputs need three bounds. The first case below gives two, so the count is refused before
    // the values are compared.
    const std::string boundsMessage = "Cannot fuse images. Explicitly specified time bounds do not match. Use --help "
                                      "for more information on how to specify time bounds correctly.\n";
    // An empty err or logged means that the text is not checked, not that it must be empty. For
    // the "-o" without a value, where both are empty, the exit code, the absence of the loading
    // and finishing messages and the unchanged directory are still checked.
    const struct
    {
      std::vector<std::string> arguments;
      std::string err;       // exact standard error, when not empty
      std::string logged;    // part of the error log line, when not empty
      bool loads;            // whether "Load images:" is printed
    } cases[] = {
      { { "-i", a, b, "-t", "2", "3.5", "-o", "out.nrrd" }, boundsMessage, "", false },
      { { "-i", a, b, "-t", "0", "3,5", "9", "-o", "out.nrrd" },
        "Invalid command line: The time bound \"3,5\" is not a number.\n", "", false },
      { { "-i", a, b, "-t", "0", "2.5ms", "9", "-o", "out.nrrd" },
        "Invalid command line: The time bound \"2.5ms\" is not a number.\n", "", false },
      { { "-i", a, b, "-t", "zero", "1", "2", "-o", "out.nrrd" },
        "Invalid command line: The time bound \"zero\" is not a number.\n", "", false },
      { { "-i", a, b, "-t", "0", "5", "3", "-o", "out.nrrd" },
        "Cannot fuse images. The time bounds must increase, but 3 follows 5.\n", "", false },
      { { "-i", a, b, "-t", "0", "5", "5", "-o", "out.nrrd" },
        "Cannot fuse images. The time bounds must increase, but 5 follows 5.\n", "", false },
      { { "--inputs", "--output", "out.nrrd" },
        "Invalid command line: The option \"--inputs\" needs at least one value.\n", "", false },
      { { "-i", a, b, "--time", "-o", "out.nrrd" },
        "Invalid command line: The option \"--time\" needs at least one value.\n", "", false },
      { { "-i", a, b, "-o" }, "", "", false },
      // Options the program does not know are refused with the usage.
      { { "-i", a, b, "-o", "out.nrrd", "--frobnicate" }, "Invalid command line: Unknown option \"--frobnicate\".\n",
        "", false },
      { { "-i", a, "missing.nrrd", "-o", "out.nrrd" }, "", "Unable to load file: missing.nrrd", true },
      { { "-i", a, "broken.nrrd", "-o", "out.nrrd" }, "", "Unable to load file: broken.nrrd", true },
      { { "-i", a, "slice.nrrd", "-o", "out.nrrd" }, "",
        "The input \"slice.nrrd\" is a 2D image; Fuse3Dto4DImageTool takes 3D images.", true },
      { { "-i", a, "points.vps", "-o", "out.nrrd" }, "",
        "The input file \"points.vps\" holds no image but data of type PointSet.", true },
      { { "-i", a, b, "-o", "no/such/dir/out.nrrd" }, "", "Cannot write the output \"no/such/dir/out.nrrd\": the directory \"no/such/dir\" does not exist.", false },
      { { "-i", a, b, "-o", "out.unknown" }, "", "Cannot write the output \"out.unknown\": no image writer supports this file type", false },
      { { "-i", a, b, "-o", "." }, "", "Cannot write the output \".\": it is a directory.", false },
    };
    // Taken after the broken inputs are written, so that only files made by the program can change
    // the listing. It is taken once for all cases: a file left behind by one case makes the later
    // ones fail too.
    const auto before = DirectoryEntries(".");
    for (const auto& c : cases)
    {
      std::string commandLine;
      for (const auto& argument : c.arguments)
        commandLine += argument + " ";
      SCOPED_TRACE(commandLine);
      const auto run = RunProgram(ProgramPath("Fuse3Dto4DImageTool"), c.arguments);
      EXPECT_EQ(1, run.exitCode);
      if (!c.err.empty())
      {
        EXPECT_EQ(c.err, run.err);
      }
      if (!c.logged.empty())
      {
        // With the clock masked, the prefix of an error record is the fixed text "#T# ERROR: " and
        // can be searched for together with the message.
        const std::string masked = MaskLogTimes(run.out);
        EXPECT_NE(std::string::npos, masked.find("#T# ERROR: " + c.logged)) << masked;
      }
      // Tells refusals made before any input is read, such as bad bounds or an unusable output
      // path, from those that come up only while the inputs are loaded.
      EXPECT_EQ(c.loads, run.out.find("Load images:") != std::string::npos) << run.out;
      EXPECT_EQ(std::string::npos, run.out.find("Processing finished.")) << run.out;
      EXPECT_EQ(before, DirectoryEntries("."));
    }
  }

  TEST_F(Fuse3Dto4DImageTool, InputsOfDifferentGeometryAreRefusedByTheJoin)
  {
    auto shifted = SeriesVolume(m_Series, 1);
    auto origin = shifted->GetOrigin();
    // Only the origin moves, by 4 mm along the first axis. Size and spacing stay the same, so the
    // position alone must be enough for the refusal.
    origin[0] += 4.0;
    shifted->SetOrigin(origin);
    WriteImage(shifted.GetPointer(), "shifted.nrrd");
    const auto run =
      RunProgram(ProgramPath("Fuse3Dto4DImageTool"), { "-i", m_Series.volumePaths[0], "shifted.nrrd", "-o", "f.nrrd" });
    EXPECT_EQ(1, run.exitCode);
    // The error must directly follow the "Fuse the images" line, which shows that both files were
    // loaded and that the join itself refused them.
    EXPECT_NE(std::string::npos, MaskLogTimes(run.out).find("Fuse the images ...\n#T# ERROR: ")) << run.out;
    EXPECT_FALSE(FileExists("f.nrrd"));
  }
}
