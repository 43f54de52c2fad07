// The DICOM reader on files that once stopped the process (each in a folder
// of its own), on damaged files beside sound ones, on series whose files
// form more than one image, and on RT doses (values in Gy, checked against
// pydicom's scaled array).
#include "vrexDICOMReaderService.h"
#include "vrexDICOMTestSeries.h"

#include <crgTestHelpers.h>
#include <crgTestSupport.h>
#include <vrexPythonTestSupport.h>

#include <vrexIOUtil.h>
#include <vrexImage.h>
#include <vrexPreferenceListReaderOptionsFunctor.h>
#include <vrexReadableText.h>

#include <itkGDCMImageIO.h>
#include <itkGDCMImageIOFactory.h>
#include <itkImageFileReader.h>
#include <itkImageRegionIterator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>

#include <sys/resource.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using vrex::dicomtest::ShortImage;

const std::string PydicomTestFiles = "/usr/lib/python3/dist-packages/pydicom/data/test_files/";

std::vector<vrex::BaseData::Pointer> LoadDICOM(const std::string& path)
{
  const vrex::PreferenceListReaderOptionsFunctor options({ vrex::DICOMReaderService::DESCRIPTION() }, { "" });
  return vrex::IOUtil::Load(path, options);
}

vrex::Image::Pointer LoadOneImage(const std::string& path)
{
  const auto data = LoadDICOM(path);
  EXPECT_EQ(1u, data.size());
  return data.empty() ? nullptr : dynamic_cast<vrex::Image*>(data[0].GetPointer());
}

// A finding of the DICOM corpus: in findings/, or in helper-findings/ where
// GDCM itself ends a process that decodes it (the fuzz programs that decode
// in their own process leave those out).
std::string FindingPath(const std::string& name)
{
  const fs::path findings(VREX_DICOM_FINDINGS_DIR);
  const fs::path path = findings / name;
  return fs::exists(path) ? path.string() : (findings.parent_path() / "helper-findings" / name).string();
}

std::string CopyIntoOwnFolder(const std::string& file, const std::string& folder)
{
  fs::create_directories(folder);
  const std::string copy = folder + "/" + fs::path(file).filename().string();
  fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
  return copy;
}

// The pixels of a 3D image as ITK's GDCM image IO reads the file alone.
void ExpectSameAsITK(const std::string& path, const vrex::Image* image)
{
  auto reader = itk::ImageFileReader<ShortImage>::New();
  reader->SetImageIO(itk::GDCMImageIO::New());
  reader->SetFileName(path);
  reader->Update();
  const ShortImage* expected = reader->GetOutput();
  const std::size_t bytes = expected->GetLargestPossibleRegion().GetNumberOfPixels() * sizeof(short);
  ASSERT_EQ(bytes, image->GetVolumeData(0)->GetSize());
  EXPECT_EQ(0, std::memcmp(expected->GetBufferPointer(), image->GetVolumeData(0)->GetData(), bytes));
}

// Each file that stopped the process in a fuzzing campaign, alone in a
// folder: refused with a text naming the file and what is wrong, or read
// (the RT doses without a Number of Frames are sound). The process lives on
// and reads a sound file afterwards.
TEST(vrexDICOMDamagedFiles, FilesThatStoppedTheReaderAreRefusedByNameOrRead)
{
  struct Case
  {
    const char* file;
    const char* expected; // in the refusal; nullptr: read
  };
  const Case cases[] = {
    { "deflated_truncated_allocates_3.9GB.dcm", "Cannot read the DICOM file" },
    // Its elements out of tag order are refused before GDCM sees them.
    { "gdcm_assert_header_explicit_element_vr.ExplicitDataElement213.dcm",
      "its element (0008,0020) stands after (0408,0018), out of tag order" },
    { "gdcm_assert_header_meta_readcompat.FileMetaInformation591.dcm", "the reader ended with signal 6 (abort)" },
    { "gdcm_assert_meta_group_cut_at_element_boundary.dcm", "the file ends inside the file meta information" },
    { "gdcm_assert_number_of_frames_as_DS.dcm", "(0028,0008) has the value representation DS instead of IS" },
    { "gdcm_assert_private_element_without_creator_implicit_vr.dcm", nullptr },
    { "gdcm_assert_rtdose_without_number_of_frames.min.dcm", nullptr },
    { "gdcm_assert_rtdose_without_number_of_frames.rtdose_1frame.dcm", nullptr },
    { "gdcm_assert_rtdose_without_number_of_frames.rtdose_expb_1frame.dcm", nullptr },
    { "gdcm_assert_rtdose_without_number_of_frames.rtdose_rle_1frame.dcm", nullptr },
    { "ub_float_cast_ub_number_of_frames_1e10.dcm", "(0028,0008) has the value representation DS" },
    { "ub_float_cast_ub_rows_1e12.dcm", "(0028,0010) has the value representation DS instead of US" },
    { "ub_float_cast_ub_samples_per_pixel.dcm", "(0028,0002) has the value representation DS instead of US" },
    { "ub_float_cast_ub_temporal_position_1e300.dcm", "(0020,0100) has the value representation DS instead of IS" },
    { "unchecked_after_pixel_data_4GB_element.dcm", "the file ends inside an element value" },
    { "unchecked_after_pixel_data_gdcm_assert.VR16ExplicitDataElement46.dcm", "the file ends inside an element header" },
    { "unchecked_after_pixel_data_gdcm_assert_bad_vr.dcm", "an element has an unknown value representation" },
    { "unchecked_after_pixel_data_slow_2.4GB.timeout.dcm", "an element has an unknown value representation" },
    { "neighbour_series_uid_b_damaged.dcm", "the file ends inside the file meta information" },
    // Baseline JPEG reaches no more than 256:1 (two bits per block).
    { "jpeg_claims_2GB_from_110KB.dcm", "bytes of pixels, more than its 110828 bytes can hold" },
    { "jpeg_claims_5GB_from_260KB.dcm", "bytes of pixels, more than its 260828 bytes can hold" },
    // Native pixel data shorter than the header's pixels: GDCM fills the
    // rest with 0 and only warns (pydicom refuses them too).
    { "native_pixel_element_40_of_60_bytes_loads_with_zeros.dcm", "(7FE0,0010) holds 40 bytes, but its" },
    { "native_pixel_element_2_of_60_bytes_loads.dcm", "(7FE0,0010) holds 2 bytes, but its" },
    { "multiframe_3_frames_data_for_2_loads_zeros.dcm", "in 3 frames at 16 bits allocated need" },
    // A cut deflate stream, which GDCM's inflating stream reads on through.
    { "gdcm_27s_757MB_in_helper_then_refused.dcm", "the file ends inside its deflated data set" },
    // Whole deflate streams of data sets that end inside their pixel data:
    // GDCM fills the missing pixels with 0.
    { "deflated_dataset_ends_after_4_of_60_pixel_bytes_loads_28_zeros.dcm",
      "its deflated data set ends inside the pixel data" },
    { "deflated_dataset_ends_after_30_of_60_pixel_bytes_loads_15_zeros.dcm",
      "its deflated data set ends inside the pixel data" },
    { "campaign_mutant_deflated_dataset_cut_in_pixel_data_loads.dcm", "its deflated data set ends inside the pixel data" },
    // Random fragments claiming 4.3 GB: no frame header of their codec.
    { "jpegls_300KB_claims_4.3GB_takes_4.2GB.dcm", "its JPEG-LS pixel data do not start with a JPEG-LS frame header" },
    { "jpeg2000_300KB_claims_4.3GB_takes_4.2GB.dcm",
      "its JPEG 2000 pixel data do not start with a JPEG 2000 frame header" },
    // A value of 32 KB, quoted in the refusal cut with "…".
    { "photometric_32KB_ended_the_program_wording_it.dcm",
      "its Photometric Interpretation (0028,0004) \"MMMMMMMMMMMMMMMM" },
  };
  std::size_t index = 0;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.file);
    const std::string source = FindingPath(c.file);
    ASSERT_TRUE(fs::exists(source));
    const std::string path = CopyIntoOwnFolder(source, "findings/" + std::to_string(index++));
    if (!c.expected)
    {
      vrex::Image::Pointer image;
      ASSERT_NO_THROW(image = LoadOneImage(path));
      ASSERT_TRUE(image);
      EXPECT_GE(image->GetDimension(0), 1u);
      continue;
    }
    const std::string text = crg::testing::thrownDescription<vrex::Exception>([&] { LoadDICOM(path); });
    EXPECT_TRUE(crg::testing::startsWith(text, "Unable to load file: " + path)) << text;
    EXPECT_NE(std::string::npos, text.find("\"" + path + "\"")) << text;
    EXPECT_NE(std::string::npos, text.find(c.expected)) << text;
    EXPECT_LT(text.size(), 3u * vrex::MostReadableTextBytes) << text;
  }
  EXPECT_TRUE(LoadOneImage(PydicomTestFiles + "MR_small.dcm"));
}

// The files that claim gigabytes or kept the helper busy for many seconds
// are refused within seconds, this program's peak resident memory staying
// far below what they claim.
TEST(vrexDICOMDamagedFiles, FilesClaimingMuchAreRefusedQuicklyAndCheaply)
{
  for (const char* file : { "jpegls_300KB_claims_4.3GB_takes_4.2GB.dcm", "jpeg2000_300KB_claims_4.3GB_takes_4.2GB.dcm",
                            "gdcm_27s_757MB_in_helper_then_refused.dcm" })
  {
    SCOPED_TRACE(file);
    const std::string path = CopyIntoOwnFolder(std::string(VREX_DICOM_FINDINGS_DIR) + "/" + file, "cheap/" + std::string(file));
    const auto start = std::chrono::steady_clock::now();
    const std::string text = crg::testing::thrownDescription<vrex::Exception>([&] { LoadDICOM(path); });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_NE(std::string::npos, text.find("\"" + path + "\"")) << text;
    EXPECT_LT(seconds, 10.0);
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  EXPECT_LT(usage.ru_maxrss, 1024L * 1024L) << "kB";
}

// A series whose files include one that cannot be opened (the tests run as
// root, for whom permissions do not stop a read: a link to a missing file
// and a link to itself stand for it; a file without read permission where
// the test runs as another user) is refused, naming that file and why: a
// volume without it would look whole. With the reader option that allows
// it, the series is read without the file and a warning names it.
TEST(vrexDICOMDamagedFiles, ASeriesWithAFileThatCannotBeOpenedIsRefusedByName)
{
  const std::string uid = "1.2.826.0.1.3680043.2.1125.88.23";
  const ShortImage::Pointer volume = vrex::dicomtest::ColinSlab(10, 5);
  struct Case
  {
    const char* name;
    unsigned int slice; // the one that cannot be opened
    const char* how;    // "missing", "loop" or "permission"
    const char* cause;
  };
  const Case cases[] = {
    { "first", 0, "missing", "it cannot be opened (no such file or directory)" },
    { "last", 4, "loop", "it cannot be opened (too many levels of symbolic links)" },
    { "middle", 2, "missing", "it cannot be opened (no such file or directory)" },
    { "permission", 4, "permission", "it cannot be opened (permission denied)" },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    if (std::string(c.how) == "permission" && ::geteuid() == 0)
      continue; // root reads it all the same
    const std::string directory = std::string("unopenable/") + c.name;
    fs::create_directories(directory);
    for (unsigned int k = 0; k < 5; ++k)
      vrex::dicomtest::WriteDICOMFile(vrex::dicomtest::Slice(volume, k), directory + "/s" + std::to_string(k + 1) + ".dcm",
                                      { { "0020|000e", uid },
                                        { "0008|0018", uid + "." + std::to_string(k + 1) },
                                        { "0020|0013", std::to_string(k + 1) } });
    const std::string unopenable = directory + "/s" + std::to_string(c.slice + 1) + ".dcm";
    if (std::string(c.how) == "permission")
      fs::permissions(unopenable, fs::perms::none);
    else
    {
      fs::remove(unopenable);
      fs::create_symlink(std::string(c.how) == "loop" ? "s" + std::to_string(c.slice + 1) + ".dcm" : "gone.dcm",
                         unopenable);
    }
    const std::string opened = directory + (c.slice == 0 ? "/s2.dcm" : "/s1.dcm");
    const std::string text = crg::testing::thrownDescription<vrex::Exception>([&] { LoadDICOM(opened); });
    EXPECT_NE(std::string::npos, text.find("Cannot read the DICOM series of \"" + opened + "\": \"" + unopenable +
                                           "\" could not be read: " + c.cause + ", so the series may lack it"))
      << text;

    // Left out where the user allows it: the rest is read where it is a
    // regular volume, else the file is named as the cause.
    vrex::DICOMReaderService reader;
    reader.SetInput(opened);
    reader.SetOption(vrex::DICOMReaderService::LEAVE_OUT_UNREADABLE_FILES(), true);
    if (c.slice == 2)
    {
      const std::string gap = crg::testing::thrownDescription<vrex::Exception>([&] { reader.Read(); });
      EXPECT_NE(std::string::npos, gap.find("\"" + unopenable + "\" could not be read: " + c.cause +
                                            ". Without it, its slice spacing is irregular"))
        << gap;
    }
    else
    {
      std::vector<vrex::BaseData::Pointer> data;
      ASSERT_NO_THROW(data = reader.Read());
      ASSERT_EQ(1u, data.size());
      const auto* image = dynamic_cast<const vrex::Image*>(data[0].GetPointer());
      ASSERT_TRUE(image);
      EXPECT_EQ(4u, image->GetDimension(2));
    }
    if (std::string(c.how) == "permission")
      fs::permissions(unopenable, fs::perms::owner_all, fs::perm_options::add);
  }
}

// A file without read permission, read as a user that permissions stop
// (the tests run as root, who reads it all the same: the reading program
// then runs as "nobody", by setpriv): the series beside it is refused
// naming it and "permission denied", and so is the file itself.
TEST(vrexDICOMDamagedFiles, AFileWithoutReadPermissionIsNamedWithThatCause)
{
  std::vector<std::string> asAnotherUser;
  if (::geteuid() == 0)
  {
    if (!fs::exists("/usr/bin/setpriv"))
      GTEST_SKIP() << "setpriv (util-linux) is not installed";
    asAnotherUser = { "--reuid=65534", "--regid=65534", "--clear-groups", VREX_DICOM_LOAD_PROGRAM };
  }
  const auto load = [&](const std::string& path) {
    std::vector<std::string> arguments = asAnotherUser;
    arguments.push_back(fs::absolute(path).string());
    return vrex::testing::RunProgram(asAnotherUser.empty() ? VREX_DICOM_LOAD_PROGRAM : "/usr/bin/setpriv", arguments);
  };
  const std::string uid = "1.2.826.0.1.3680043.2.1125.88.24";
  const ShortImage::Pointer volume = vrex::dicomtest::ColinSlab(10, 3);
  fs::create_directories("permission");
  for (unsigned int k = 0; k < 3; ++k)
    vrex::dicomtest::WriteDICOMFile(vrex::dicomtest::Slice(volume, k), "permission/s" + std::to_string(k + 1) + ".dcm",
                                    { { "0020|000e", uid },
                                      { "0008|0018", uid + "." + std::to_string(k + 1) },
                                      { "0020|0013", std::to_string(k + 1) } });
  // Every folder up to here open to the other user (the test's own
  // scratch folder is opened for the purpose).
  fs::permissions(fs::current_path(), fs::perms::others_exec, fs::perm_options::add);
  for (fs::path folder = fs::absolute("permission"); folder != folder.root_path(); folder = folder.parent_path())
    if ((fs::status(folder).permissions() & fs::perms::others_exec) == fs::perms::none)
      GTEST_SKIP() << folder << " is closed to other users";
  const auto sound = load("permission/s1.dcm");
  ASSERT_EQ(0, sound.exitCode) << sound.out << sound.err;
  fs::permissions("permission/s3.dcm", fs::perms::none);
  const std::string s3 = fs::absolute("permission/s3.dcm").string();
  const auto series = load("permission/s1.dcm");
  EXPECT_EQ(1, series.exitCode);
  EXPECT_NE(std::string::npos, series.out.find("\"" + s3 + "\" could not be read: it cannot be opened (permission "
                                               "denied), so the series may lack it"))
    << series.out << series.err;
  const auto single = load("permission/s3.dcm");
  EXPECT_EQ(1, single.exitCode);
  EXPECT_NE(std::string::npos, single.out.find("Unable to load file: " + s3 + "\n  The file cannot be opened: "
                                               "Permission denied."))
    << single.out << single.err;
  fs::permissions("permission/s3.dcm", fs::perms::owner_read | fs::perms::owner_write);
}

// A single file that cannot be opened is refused with its cause, not as a
// file no reader supports.
TEST(vrexDICOMDamagedFiles, AFileThatCannotBeOpenedIsRefusedWithItsCause)
{
  fs::create_directories("loop");
  fs::remove("loop/image.dcm");
  fs::create_symlink("image.dcm", "loop/image.dcm");
  const std::string text = crg::testing::thrownDescription<vrex::Exception>([] { vrex::IOUtil::Load("loop/image.dcm"); });
  EXPECT_NE(std::string::npos, text.find("Unable to load file: loop/image.dcm\n  The file cannot be opened: Too many "
                                         "levels of symbolic links."))
    << text;
}

// A file beside the opened one that cannot be parsed may be a slice of its
// series (its SeriesInstanceUID cannot be read), and one of the series that
// is damaged is one of its slices: the series is refused, naming the file,
// its damage and the reader option that leaves such files out. With that
// option the rest is read (a sound file alone as ITK reads it) and a
// warning names the file left out.
TEST(vrexDICOMDamagedFiles, ASeriesWithADamagedFileIsRefusedOrReadWithoutItWhereTheUserAllows)
{
  fs::create_directories("neighbour");
  const std::string sound = CopyIntoOwnFolder(PydicomTestFiles + "MR_small.dcm", "neighbour");
  fs::copy_file(std::string(VREX_DICOM_FINDINGS_DIR) + "/neighbour_series_uid_b_damaged.dcm", "neighbour/b_damaged.dcm",
                fs::copy_options::overwrite_existing);
  const std::string text = crg::testing::thrownDescription<vrex::Exception>([&] { LoadDICOM(sound); });
  EXPECT_NE(std::string::npos, text.find("Cannot read the DICOM series of \"" + sound +
                                         "\": \"neighbour/b_damaged.dcm\" could not be read: the file ends inside the "
                                         "file meta information, so the series may lack it (the reader option \"Leave "
                                         "out unreadable files of the series\" reads the rest)."))
    << text;

  const auto readLeavingOut = [](const std::string& path) {
    vrex::DICOMReaderService reader;
    reader.SetInput(path);
    reader.SetOption(vrex::DICOMReaderService::LEAVE_OUT_UNREADABLE_FILES(), true);
    const auto data = reader.Read();
    EXPECT_EQ(1u, data.size());
    return data.empty() ? vrex::Image::Pointer() : vrex::Image::Pointer(dynamic_cast<vrex::Image*>(data[0].GetPointer()));
  };
  vrex::Image::Pointer image;
  ASSERT_NO_THROW(image = readLeavingOut(sound));
  ASSERT_TRUE(image);
  EXPECT_EQ(1u, image->GetDimension(2));
  ExpectSameAsITK(sound, image);

  // The first slice of a series cut short: the series is refused naming
  // it; left out, the other four slices form the volume.
  const std::string uid = "1.2.826.0.1.3680043.2.1125.88.25";
  const ShortImage::Pointer volume = vrex::dicomtest::ColinSlab(10, 5);
  fs::create_directories("first_cut");
  for (unsigned int k = 0; k < 5; ++k)
    vrex::dicomtest::WriteDICOMFile(vrex::dicomtest::Slice(volume, k), "first_cut/s" + std::to_string(k + 1) + ".dcm",
                                    { { "0020|000e", uid },
                                      { "0008|0018", uid + "." + std::to_string(k + 1) },
                                      { "0020|0013", std::to_string(k + 1) } });
  const std::string content = crg::testing::readFile("first_cut/s1.dcm");
  crg::testing::writeTextFile("first_cut/s1.dcm", content.substr(0, content.size() - 100));
  const std::string cut = crg::testing::thrownDescription<vrex::Exception>([] { LoadDICOM("first_cut/s3.dcm"); });
  EXPECT_NE(std::string::npos, cut.find("Cannot read the DICOM series of \"first_cut/s3.dcm\": \"first_cut/s1.dcm\" "
                                        "could not be read: the file ends inside the pixel data, so the series may lack it"))
    << cut;
  ASSERT_NO_THROW(image = readLeavingOut("first_cut/s3.dcm"));
  ASSERT_TRUE(image);
  EXPECT_EQ(4u, image->GetDimension(2));
}

// A series with a damaged file in its middle, left out where the user
// allows it: the refusal names it as the cause of the gap.
TEST(vrexDICOMDamagedFiles, ARefusedSeriesNamesTheDamagedFile)
{
  const std::string uid = "1.2.826.0.1.3680043.2.1125.88.21";
  const ShortImage::Pointer volume = vrex::dicomtest::ColinSlab(10, 4);
  fs::create_directories("cut");
  for (unsigned int k = 0; k < 4; ++k)
    vrex::dicomtest::WriteDICOMFile(vrex::dicomtest::Slice(volume, k), "cut/s" + std::to_string(k + 1) + ".dcm",
                                    { { "0020|000e", uid },
                                      { "0008|0018", uid + "." + std::to_string(k + 1) },
                                      { "0020|0013", std::to_string(k + 1) } });
  const std::string content = crg::testing::readFile("cut/s2.dcm");
  crg::testing::writeTextFile("cut/s2.dcm", content.substr(0, content.size() - 100));
  vrex::DICOMReaderService reader;
  reader.SetInput("cut/s1.dcm");
  reader.SetOption(vrex::DICOMReaderService::LEAVE_OUT_UNREADABLE_FILES(), true);
  const std::string text = crg::testing::thrownDescription<vrex::Exception>([&] { reader.Read(); });
  // The cause first, then what it leaves of the series.
  EXPECT_NE(std::string::npos,
            text.find("Cannot read the DICOM series of \"cut/s1.dcm\": \"cut/s2.dcm\" could not be read: the file ends "
                      "inside the pixel data. Without it, its slice spacing is irregular"))
    << text;
}

// Reading a MONOCHROME1 file, a PALETTE COLOR file of 16-bit entries and
// an RT dose without a Number of Frames (each of which GDCM reads through a
// corrected copy) needs no temporary folder: with TMPDIR naming a folder
// that does not exist, and one that stays empty, each loads.
TEST(vrexDICOMDamagedFiles, CorrectedReadsWriteNothingToTheTemporaryFolder)
{
  fs::create_directories("tmpdir/empty");
  const std::string empty = fs::absolute("tmpdir/empty").string();
  // pydicom's MR_small as MONOCHROME1, and as PALETTE COLOR indices of 8
  // bits through palettes of 16-bit entries.
  const auto written = vrex::testing::RunPython(R"(
import sys, numpy, pydicom
ds = pydicom.dcmread(sys.argv[1])
indices = (ds.pixel_array.astype(numpy.int64) % 256).astype(numpy.uint8)
ds.PhotometricInterpretation = 'MONOCHROME1'
ds.save_as(sys.argv[2])
ds.PhotometricInterpretation = 'PALETTE COLOR'
ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 8, 8, 7, 0
ds.PixelData = indices.tobytes()
ds['PixelData'].VR = 'OB'
for colour, k in (('Red', 1), ('Green', 5), ('Blue', 11)):
    setattr(ds, colour + 'PaletteColorLookupTableDescriptor', [256, 0, 16])
    ds[colour + 'PaletteColorLookupTableDescriptor'].VR = 'US'
    setattr(ds, colour + 'PaletteColorLookupTableData', ((numpy.arange(256) * 771 * k) % 65536).astype('<u2').tobytes())
ds.save_as(sys.argv[3])
)",
                                                { PydicomTestFiles + "MR_small.dcm", "tmpdir/MR_small_monochrome1.dcm",
                                                  "tmpdir/MR_small_palette16.dcm" });
  ASSERT_EQ(0, written.exitCode) << written.err;
  std::size_t index = 0;
  for (const std::string& source : { std::string("tmpdir/MR_small_monochrome1.dcm"),
                                     std::string("tmpdir/MR_small_palette16.dcm"), PydicomTestFiles + "rtdose_1frame.dcm" })
    for (const std::string& tmpdir : { fs::absolute("tmpdir/missing").string(), empty })
    {
      SCOPED_TRACE(source + " " + tmpdir);
      const std::string path = fs::absolute(CopyIntoOwnFolder(source, "tmpdir/" + std::to_string(index++))).string();
      const auto run = vrex::testing::RunProgram("/usr/bin/env", { "TMPDIR=" + tmpdir, VREX_DICOM_LOAD_PROGRAM, path });
      EXPECT_EQ(0, run.exitCode) << run.out << run.err;
      EXPECT_TRUE(fs::is_empty(empty));
    }
}

// Files of one series that cannot be slices of one image: the opened file
// is read with those that fit it.
TEST(vrexDICOMDamagedFiles, FilesOfOtherGeometryFormImagesOfTheirOwn)
{
  const std::string uid = "1.2.826.0.1.3680043.2.1125.88.22";
  const ShortImage::Pointer volume = vrex::dicomtest::ColinSlab(10, 3);
  const auto writeSeries = [&](const std::string& directory, const std::function<void(ShortImage*)>& alter) {
    fs::create_directories(directory);
    for (unsigned int k = 0; k < 3; ++k)
    {
      ShortImage::Pointer slice = vrex::dicomtest::Slice(volume, k);
      if (k == 1)
        alter(slice);
      vrex::dicomtest::WriteDICOMFile(slice, directory + "/s" + std::to_string(k + 1) + ".dcm",
                                      { { "0020|000e", uid },
                                        { "0008|0018", uid + "." + std::to_string(k + 1) },
                                        { "0020|0013", std::to_string(k + 1) } });
    }
  };
  struct Case
  {
    const char* name;
    std::function<void(ShortImage*)> alter;
  };
  const Case cases[] = {
    { "pixel spacing",
      [](ShortImage* s) {
        ShortImage::SpacingType spacing = s->GetSpacing();
        spacing[0] *= 1.5;
        s->SetSpacing(spacing);
      } },
    { "orientation",
      [](ShortImage* s) {
        ShortImage::DirectionType direction;
        direction.SetIdentity();
        direction[0][0] = 0;
        direction[0][1] = 1;
        direction[1][0] = 1;
        direction[1][1] = 0;
        direction[2][2] = -1;
        s->SetDirection(direction);
      } },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string directory = std::string("groups/") + c.name;
    writeSeries(directory, c.alter);
    const vrex::Image::Pointer outer = LoadOneImage(directory + "/s1.dcm");
    ASSERT_TRUE(outer);
    EXPECT_EQ(2u, outer->GetDimension(2));
    EXPECT_NEAR(2 * volume->GetSpacing()[2], outer->GetGeometry()->GetSpacing()[2], 1e-6);
    const vrex::Image::Pointer odd = LoadOneImage(directory + "/s2.dcm");
    ASSERT_TRUE(odd);
    EXPECT_EQ(1u, odd->GetDimension(2));
    ExpectSameAsITK(directory + "/s2.dcm", odd);
  }
}

// A damaged DICOM file under the name of another image format is refused
// by the image readers too, also where ITK's GDCM image IO is registered
// (the registration framework registers it): ITK's search for an image IO
// would let GDCM parse it.
TEST(vrexDICOMDamagedFiles, ADamagedDICOMFileUnderAnotherNameIsRefused)
{
  itk::GDCMImageIOFactory::RegisterOneFactory();
  const std::string source = FindingPath("gdcm_assert_header_meta_readcompat.FileMetaInformation591.dcm");
  fs::create_directories("renamed");
  for (const char* extension : { ".nrrd", ".mha", ".nii", ".png", ".vtk", ".tif" })
  {
    SCOPED_TRACE(extension);
    const std::string path = std::string("renamed/image") + extension;
    fs::copy_file(source, path, fs::copy_options::overwrite_existing);
    const std::string text = crg::testing::thrownDescription<vrex::Exception>([&] { vrex::IOUtil::Load(path); });
    EXPECT_TRUE(crg::testing::startsWith(text, "Unable to load file: " + path)) << text;
  }
}

// pydicom's JPEG 2000 file opens in pydicom's folder, whose files of its
// series are other encodings of it.
TEST(vrexDICOMDamagedFiles, Jpeg2000FileOpensAmongOtherEncodings)
{
  const vrex::Image::Pointer image = LoadOneImage(PydicomTestFiles + "JPEG2000.dcm");
  ASSERT_TRUE(image);
  EXPECT_EQ(256u, image->GetDimension(0));
  EXPECT_EQ(1024u, image->GetDimension(1));
}

// pydicom's dose array times its DoseGridScaling, voxel by voxel (C order:
// frame, row, column).
std::vector<double> PydicomDose(const std::string& path)
{
  const vrex::testing::ProgramRun run = vrex::testing::RunPython(R"(
import sys, pydicom
ds = pydicom.dcmread(sys.argv[1])
a = ds.pixel_array * float(ds.DoseGridScaling)
print(' '.join(repr(float(v)) for v in a.flatten()))
)",
                                                                  { path });
  std::vector<double> values;
  std::istringstream stream(run.out);
  for (double v; stream >> v;)
    values.push_back(v);
  EXPECT_FALSE(values.empty()) << run.err;
  return values;
}

// RT doses are read in Gy: pydicom's scaled values in every voxel; the
// centre voxel of pydicom's rtdose.dcm holds 0.975 Gy. The doses without
// a Number of Frames read as one frame.
TEST(vrexDICOMDamagedFiles, RTDosesAreReadInGray)
{
  std::size_t index = 0;
  for (const char* name : { "rtdose.dcm", "rtdose_expb.dcm", "rtdose_rle.dcm", "rtdose_1frame.dcm", "rtdose_expb_1frame.dcm",
                            "rtdose_rle_1frame.dcm" })
  {
    SCOPED_TRACE(name);
    const std::string path = CopyIntoOwnFolder(PydicomTestFiles + name, "dose/" + std::to_string(index++));
    const vrex::Image::Pointer image = LoadOneImage(path);
    ASSERT_TRUE(image);
    ASSERT_EQ(vrex::MakePixelTypeOfPixel<double>(), image->GetPixelType());
    const std::vector<double> expected = PydicomDose(path);
    const vrex::ImageDataItem::Pointer volume = image->GetVolumeData(0);
    ASSERT_EQ(expected.size() * sizeof(double), volume->GetSize());
    const auto* values = static_cast<const double*>(volume->GetData());
    for (std::size_t i = 0; i < expected.size(); ++i)
      ASSERT_NEAR(expected[i], values[i], 1e-12 * std::max(1.0, std::abs(expected[i]))) << i;
    if (std::string(name) == "rtdose.dcm")
    {
      const unsigned int columns = image->GetDimension(0);
      const unsigned int rows = image->GetDimension(1);
      const unsigned int frames = image->GetDimension(2);
      ASSERT_EQ(10u, columns);
      ASSERT_EQ(10u, rows);
      ASSERT_EQ(15u, frames);
      EXPECT_NEAR(0.975, values[(frames / 2 * rows + rows / 2) * columns + columns / 2], 1e-12);
    }
    else if (std::string(name).find("1frame") != std::string::npos)
      EXPECT_EQ(1u, image->GetDimension(2));
  }
}
} // namespace
