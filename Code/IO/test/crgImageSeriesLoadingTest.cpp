// 3D loading of the typed reader: single files, DICOM series picked from a
// directory and numbered file series, checked against ITK's own readers.
#include "crgImageReader.h"

#include "crgIOTestSupport.h"
#include "crgTestHelpers.h"

#include "crgExceptionObject.h"
#include "crgLogbook.h"

#include "itkGDCMSeriesFileNames.h"
#include "itkImageFileReader.h"
#include "itkImageFileWriter.h"
#include "itkImageRegionIterator.h"
#include "itkImageSeriesReader.h"
#include "itkMetaDataObject.h"
#include "itkMinimumMaximumImageCalculator.h"
#include "itkRegionOfInterestImageFilter.h"
#include "itkShrinkImageFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace
{
  namespace io = crg::io;
  namespace t = crg::io::testing;
  using Style = io::ImageSeriesReadStyle;
  using crg::testing::startsWith;

  using ShortVolume = itk::Image<short, 3>;
  using UCharVolume = itk::Image<unsigned char, 3>;
  using UCharSlice = itk::Image<unsigned char, 2>;
  using Dictionaries = std::vector<itk::MetaDataDictionary>;

  // The requested pixel type is used for both pixel template arguments. The limit of 255 is handed
  // on for every style, and the tests of numbered series pass their own limit in its place. A null
  // dictionaries pointer means the caller does not want the headers.
  template <typename TPixel>
  typename itk::Image<TPixel, 3>::Pointer read3D(const std::string& fileName, Style::Type style,
                                                 unsigned int upperSeriesLimit = 255,
                                                 Dictionaries* dictionaries = nullptr)
  {
    return io::readImage<TPixel, TPixel, 3>(fileName, style, false, 0, 0, upperSeriesLimit, dictionaries);
  }

  // Gives the reference result for a list of files. The files are stacked in the order given,
  // without sorting, so the caller decides the slice order. The returned smart pointer keeps the
  // image alive after the local reader is gone.
  template <typename TImage>
  typename TImage::Pointer itkReadSeries(const std::vector<std::string>& fileNames,
                                         Dictionaries* dictionaries = nullptr)
  {
    auto reader = itk::ImageSeriesReader<TImage>::New();
    reader->SetFileNames(fileNames);
    reader->Update();
    if (dictionaries != nullptr)
    {
      dictionaries->clear();
      // The array holds pointers to dictionaries that belong to the reader, and the reader ends
      // with this function. They are therefore copied by value, and only after Update(), which
      // fills the array.
      for (const auto* d : *reader->GetMetaDataDictionaryArray())
      {
        dictionaries->push_back(*d);
      }
    }
    return reader->GetOutput();
  }

  /** The series of the directory as ITK's DICOM name generator (with series
   * details) lists them: identifiers and their file lists. */
  struct ItkSeriesListing
  {
    // Runs parallel to files: files[i] holds the file list of uids[i]. The order is the one in
    // which the name generator reports the series, which need not be the order in which a test
    // wrote them.
    std::vector<std::string> uids;
    std::vector<std::vector<std::string>> files;
    // The generator's answer when no series identifier is given. It serves as the reference for
    // reads whose name part is empty.
    std::vector<std::string> firstSeriesFiles;
  };

  ItkSeriesListing listSeries(const std::string& directory)
  {
    ItkSeriesListing listing;
    auto names = itk::GDCMSeriesFileNames::New();
    // Must come before SetInputDirectory(), which scans the directory and groups the files. The
    // setting refines the key by which files are put into one series, so it has to be known when
    // the scan runs.
    names->SetUseSeriesDetails(true);
    names->SetInputDirectory(directory);
    listing.uids = names->GetSeriesUIDs();
    for (const auto& uid : listing.uids)
    {
      // GetFileNames() returns a reference to a container that the generator refills on the next
      // call, so push_back() has to take a copy for each series.
      listing.files.push_back(names->GetFileNames(uid));
    }
    listing.firstSeriesFiles = names->GetInputFileNames();
    return listing;
  }

  // Returns the whole file list of the first series that has a file of exactly this name. Only the
  // last path component is compared: "IM1" matches "two/IM1" but not "two/IM12". The list is empty
  // when no series has such a file.
  std::vector<std::string> seriesFilesHolding(const ItkSeriesListing& listing, const std::string& fileName)
  {
    for (const auto& files : listing.files)
    {
      for (const auto& f : files)
      {
        if (std::filesystem::path(f).filename() == fileName)
        {
          return files;
        }
      }
    }
    return {};
  }

  // The result of ExposeMetaData() is not looked at: for a key that is absent, or whose entry is
  // not a string, value stays as it was and an empty string is returned.
  std::string dictionaryString(const itk::MetaDataDictionary& dictionary, const std::string& key)
  {
    std::string value;
    itk::ExposeMetaData<std::string>(dictionary, key, value);
    return value;
  }

  // Reduces the captured error to its description, so that tests can search the text for the parts
  // they care about instead of comparing the whole message.
  template <typename TCall>
  std::string crgErrorOf(TCall&& call)
  {
    return t::frameworkErrorOf(std::forward<TCall>(call)).description;
  }

  /** True when the call throws an ITK exception that is not a framework exception. */
  template <typename TCall>
  bool throwsPlainITKError(TCall&& call)
  {
    try
    {
      call();
    }
    catch (const crg::core::ExceptionObject&)
    {
      // Framework errors are sorted out before the handler for ITK's base exception. With the two
      // handlers swapped, a framework exception derived from the ITK class would be taken for a
      // plain ITK error.
      return false;
    }
    catch (const itk::ExceptionObject&)
    {
      return true;
    }
    // Reached when the call did not throw at all. Exceptions of other types are not caught here
    // and end the calling test as a failure.
    return false;
  }

  bool contains(const std::string& text, const std::string& part)
  {
    return text.find(part) != std::string::npos;
  }

  /** Writes the slices of a volume as numbered 2D PNG files (pattern with one %d). */
  void writePngSeries(const UCharVolume* volume, const std::string& pattern, unsigned int firstIndex)
  {
    const auto fullRegion = volume->GetLargestPossibleRegion();
    // The loops count from 0, so the volume's region has to start at index 0, as it does for the
    // volumes passed in by these tests. Slice k goes to file number firstIndex + k: three slices
    // with firstIndex 1 give the numbers 1, 2 and 3.
    for (unsigned int k = 0; k < fullRegion.GetSize(2); ++k)
    {
      // Each slice is a fresh image with default spacing and origin. The geometry of the volume
      // does not reach the PNG files, so a series read back can be compared with the source volume
      // by pixel values only.
      auto slice = UCharSlice::New();
      UCharSlice::SizeType size;
      size[0] = fullRegion.GetSize(0);
      size[1] = fullRegion.GetSize(1);
      slice->SetRegions(size);
      slice->Allocate();
      for (unsigned int y = 0; y < size[1]; ++y)
      {
        for (unsigned int x = 0; x < size[0]; ++x)
        {
          const UCharVolume::IndexType index3 = {{static_cast<itk::IndexValueType>(x),
                                                  static_cast<itk::IndexValueType>(y),
                                                  static_cast<itk::IndexValueType>(k)}};
          const UCharSlice::IndexType index2 = {{static_cast<itk::IndexValueType>(x),
                                                 static_cast<itk::IndexValueType>(y)}};
          slice->SetPixel(index2, volume->GetPixel(index3));
        }
      }
      char name[256];
      // The pattern itself is the format string and gets exactly one integer argument, so it may
      // hold one integer directive and no other. The expanded name has to fit into 255 characters
      // plus the terminating zero.
      std::snprintf(name, sizeof(name), pattern.c_str(), firstIndex + k);
      itk::WriteImage(slice, name);
    }
  }

  // Fills the volume with a repeatable pattern in which slices differ, so that swapped or missing
  // slices show up. With base 5 and slices of 9x7 = 63 pixels, slice 0 starts at 5, slice 1 at 5 +
  // 63 * 7 = 446, which wraps to 190, and slice 2 at 887, which wraps to 119.
  UCharVolume::Pointer makeUCharVolume(unsigned int sx, unsigned int sy, unsigned int sz, unsigned char base)
  {
    auto image = UCharVolume::New();
    UCharVolume::SizeType size = {{sx, sy, sz}};
    image->SetRegions(size);
    image->Allocate();
    unsigned char value = base;
    for (itk::ImageRegionIterator<UCharVolume> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    {
      it.Set(value);
      // The sum is computed as int and cut back to 8 bits: 250 + 7 = 257 becomes 1. As 7 and 256
      // have no common factor, a value comes back only after 256 pixels.
      value = static_cast<unsigned char>(value + 7);
    }
    return image;
  }

  // ------------------------------------------------------------------ one file

  template <typename TPixel>
  void expectSingleFileReadMatchesITK(const std::string& path, Style::Type style)
  {
    using ImageType = itk::Image<TPixel, 3>;
    Dictionaries dictionaries;
    auto image = read3D<TPixel>(path, style, 255, &dictionaries);
    auto expected = itk::ReadImage<ImageType>(path);
    t::expectSameImage<TPixel, 3>(image, expected);
    // A single file yields one dictionary, however many slices the volume has.
    EXPECT_EQ(dictionaries.size(), 1u);
  }

  TEST(ImageSeriesLoading, RealMetaImageVolumeMatchesITKReader)
  {
    const std::string path = t::data::itkExample("BrainProtonDensity3Slices.mha");
    CRG_REQUIRE_DATA_FILE(path);
    expectSingleFileReadMatchesITK<unsigned char>(path, Style::Default);
  }

  TEST(ImageSeriesLoading, RealNiftiVolumeMatchesITKReader)
  {
    const std::string path = t::data::itkExample("KmeansTest_T1UCharRaw.nii.gz");
    CRG_REQUIRE_DATA_FILE(path);
    expectSingleFileReadMatchesITK<short>(path, Style::None);
  }

  TEST(ImageSeriesLoading, RealMultiFrameDicomFileMatchesITKReader)
  {
    const std::string path = t::data::gdcmExample();
    CRG_REQUIRE_DATA_FILE(path);
    // Style None reads the file itself; the default style treats ".dcm" as a
    // DICOM series, here the series made of that one multi-frame file.
    expectSingleFileReadMatchesITK<unsigned char>(path, Style::None);

    // The copy gets a directory of its own because the DICOM source scans the whole directory of
    // the named file. Other DICOM files beside it could add further series to the search.
    const std::string copy = "xa/00191113.dcm";
    t::copyFile(path, copy);
    Dictionaries dictionaries;
    auto image = read3D<unsigned char>(copy, Style::Default, 255, &dictionaries);
    // The expected image comes from the original path through ITK's plain file reader, so this
    // compares the series route with the single-file route for the same content.
    t::expectSameImage<unsigned char, 3>(image, itk::ReadImage<UCharVolume>(path));
    EXPECT_EQ(dictionaries.size(), 1u);
  }

  TEST(ImageSeriesLoading, NrrdVolumeWithGeometryMatchesITKReader)
  {
    // A real MR volume, halved in each direction, given an oblique direction
    // and written as NRRD.
    const std::string source = t::data::itkExample("KmeansTest_T1UCharRaw.nii.gz");
    CRG_REQUIRE_DATA_FILE(source);
    auto shrinker = itk::ShrinkImageFilter<ShortVolume, ShortVolume>::New();
    shrinker->SetInput(itk::ReadImage<ShortVolume>(source));
    shrinker->SetShrinkFactors(2);
    shrinker->Update();
    // Direction and origin are changed on the filter's output after Update(), because the filter
    // computes both for its output when it runs and would overwrite values set earlier.
    ShortVolume::Pointer volume = shrinker->GetOutput();
    ShortVolume::DirectionType direction;
    // A rotation by 0.3 rad about the z axis: c is about 0.955 and s about 0.296. The matrix stays
    // orthonormal, as an image direction has to be.
    const double c = std::cos(0.3);
    const double s = std::sin(0.3);
    direction[0][0] = c;
    direction[0][1] = -s;
    direction[0][2] = 0;
    direction[1][0] = s;
    direction[1][1] = c;
    direction[1][2] = 0;
    direction[2][0] = 0;
    direction[2][1] = 0;
    direction[2][2] = 1;
    volume->SetDirection(direction);
    const double origin[3] = {-20.5, 11.0, 3.25};
    volume->SetOrigin(origin);
    itk::WriteImage(volume, "mr.nrrd");

    auto image = read3D<short>("mr.nrrd", Style::Default);
    auto expected = itk::ReadImage<ShortVolume>("mr.nrrd");
    t::expectSameImage<short, 3>(image, expected);
    // Checked against the written numbers as well, since the comparison above would also pass if
    // both readers lost the geometry in the same way. NRRD stores direction and spacing multiplied
    // together, so the direction returns through a division and needs a tolerance; 3.25 has an
    // exact binary form.
    EXPECT_NEAR(image->GetDirection()[0][1], -s, 1e-6);
    EXPECT_DOUBLE_EQ(image->GetOrigin()[2], 3.25);
  }

  // ------------------------------------------------------- choosing the source

  struct SourceChoiceCase
  {
    const char* fileName;
    // Kept as int so that the table can also hold values outside the named styles, such as 9 and
    // -1. They are cast to Style::Type just before the call.
    int style;
    bool expectDicom;
  };

  TEST(ImageSeriesLoading, SourceFollowsStyleAndFileName)
  {
    // Nothing is there to read: a DICOM source reports that it found no DICOM
    // files, a single-file source fails in ITK's file reader.
    std::filesystem::create_directories("emptydir");
    // With the default style the last extension decides, in upper or lower case: "head.dcm.gz"
    // ends in ".gz" and is no DICOM name, while an existing directory is. Style None and unknown
    // style values lead to the single-file source even for ".dcm", and the two DICOM styles
    // override a ".png" name.
    const SourceChoiceCase cases[] = {
      {"head.DCM", Style::Default, true},    {"head.dcm", Style::Default, true},
      {"head.dcm.gz", Style::Default, false}, {"head.IMA", Style::Default, true},
      {"head.ima", Style::Default, true},    {"head.png", Style::Default, false},
      {"emptydir", Style::Default, true},    {"head.dcm", Style::None, false},
      {"head.dcm", 9, false},                {"head.dcm", -1, false},
      {"head.png", Style::Dicom, true},      {"head.png", Style::GDCM, true},
    };
    for (const auto& c : cases)
    {
      SCOPED_TRACE(std::string(c.fileName) + " style " + std::to_string(c.style));
      const auto call = [&] { read3D<short>(c.fileName, static_cast<Style::Type>(c.style)); };
      if (c.expectDicom)
      {
        // The message quotes the name exactly as it was passed in, not a directory derived from
        // it, so the table entry can be appended to the expected text.
        const std::string error = crgErrorOf(call);
        EXPECT_TRUE(contains(error, "Image reader is not correctly configured. Preparing a series reading of a "
                                    "DICOM source no(!) dicom files were found. search location: " +
                                      std::string(c.fileName)))
          << error;
      }
      else
      {
        // The type of the error tells the sources apart: a framework exception here would mean
        // that the file was not handed to ITK's file reader.
        EXPECT_TRUE(throwsPlainITKError(call));
      }
    }
  }

  // -------------------------------------------------------------- DICOM series

  class DicomSeriesLoading : public ::testing::Test
  {
  protected:
    // The fixture gives the series different slice counts, 3 and 4, and different start values,
    // 100 and -900, so the size alone already shows which one was read.
    void SetUp() override
    {
      // Two series in one directory. The file names of series A are part of
      // names of series B ("IM1" is in "IM12"), to tell exact from partial hits.
      volumeA = t::makeVolume(6, 5, 3, 100);
      volumeB = t::makeVolume(6, 5, 4, -900);
      t::writeDicomSeries(volumeA, "two", {"IM1", "IM2", "IM3"}, "1.2.826.0.1.3680043.2.1125.77.10");
      t::writeDicomSeries(volumeB, "two", {"IM12", "IM13", "IM14", "IM15"}, "1.2.826.0.1.3680043.2.1125.77.20");
      // Has to follow both writes, since the directory is scanned at once. The assertion after it
      // is fatal: without exactly two series the test bodies do not run.
      listing = listSeries("two");
      ASSERT_EQ(listing.uids.size(), 2u);
    }

    ShortVolume::Pointer volumeA;
    ShortVolume::Pointer volumeB;
    ItkSeriesListing listing;
  };

  TEST_F(DicomSeriesLoading, NamedFilePicksItsSeries)
  {
    struct Case
    {
      const char* fileName;
      unsigned int expectedSlices;
    };
    // Takes the first and the last file of each series: any member has to select the whole series,
    // not just the slices from that file onwards.
    const Case cases[] = {{"two/IM1", 3}, {"two/IM3", 3}, {"two/IM12", 4}, {"two/IM15", 4}};
    for (const auto& c : cases)
    {
      SCOPED_TRACE(c.fileName);
      Dictionaries dictionaries;
      auto image = read3D<short>(c.fileName, Style::Dicom, 255, &dictionaries);
      const auto expectedFiles = seriesFilesHolding(listing, std::filesystem::path(c.fileName).filename());
      Dictionaries expectedDictionaries;
      auto expected = itkReadSeries<ShortVolume>(expectedFiles, &expectedDictionaries);
      t::expectSameImage<short, 3>(image, expected);
      EXPECT_EQ(image->GetLargestPossibleRegion().GetSize(2), c.expectedSlices);
      // Fatal on purpose, because the loop below indexes both lists with the same counter.
      ASSERT_EQ(dictionaries.size(), expectedFiles.size());
      for (std::size_t i = 0; i < dictionaries.size(); ++i)
      {
        // The tag is the SOP Instance UID, which differs from one DICOM file to the next. Equal
        // values at each position show that the dictionaries stand in the same order as the
        // slices.
        EXPECT_EQ(dictionaryString(dictionaries[i], "0008|0018"),
                  dictionaryString(expectedDictionaries[i], "0008|0018"));
      }
    }
  }

  TEST_F(DicomSeriesLoading, SeriesGeometryAndValuesMatchWrittenVolume)
  {
    auto image = read3D<short>("two/IM2", Style::Dicom);
    // Compares with the volume in memory instead of a second read through ITK, so errors in slice
    // order, spacing or origin that both readers share would show up.
    t::expectSameImage<short, 3>(image, volumeA);
  }

  TEST_F(DicomSeriesLoading, PartialNamePicksLaterSeriesInIdentifierList)
  {
    // No file is named "IM", every path contains it: the series that stands
    // later in the identifier list wins.
    auto image = read3D<short>("two/IM", Style::Dicom);
    // Both series match the partial name, so the expected one is taken from the end of ITK's own
    // list. Whether that is series A or B depends on the order of the identifiers, which the test
    // leaves open.
    auto expected = itkReadSeries<ShortVolume>(listing.files.back());
    t::expectSameImage<short, 3>(image, expected);
  }

  TEST_F(DicomSeriesLoading, ExactNameWinsOverPartialHitInLaterSeries)
  {
    // "IM1" occurs in the paths of both series; the series with the file of
    // exactly that name is read whatever the identifier order.
    auto image = read3D<short>("two/IM1", Style::GDCM);
    t::expectSameImage<short, 3>(image, volumeA);
  }

  TEST_F(DicomSeriesLoading, NameInNoSeriesIsReported)
  {
    // The name is split at its last separator: "CT7" is the file looked for and "two" the
    // directory scanned. The count of 2 in the message covers both series written by the fixture.
    const std::string error = crgErrorOf([] { read3D<short>("two/CT7", Style::Dicom); });
    EXPECT_TRUE(startsWith(error, "Exception: ImageReader(")) << error;
    EXPECT_TRUE(contains(error, "the named file was not found in any of the 2 DICOM series of the search "
                                "location. File name: CT7; search location: two"))
      << error;
  }

  TEST_F(DicomSeriesLoading, EmptyNamePartReadsFirstSeries)
  {
    // A trailing separator leaves the name part empty, so there is nothing to match and the first
    // series is taken. The second spelling shows that a leading "./" makes no difference.
    for (const char* name : {"two/", "./two/"})
    {
      SCOPED_TRACE(name);
      auto image = read3D<short>(name, Style::Default);
      auto expected = itkReadSeries<ShortVolume>(listing.firstSeriesFiles);
      t::expectSameImage<short, 3>(image, expected);
    }
  }

  TEST_F(DicomSeriesLoading, DirectoryNameWithoutSeparatorIsLookedUpInParent)
  {
    // "two" names a directory: the parent (the working directory) is scanned
    // for a file "two", and the working directory holds no DICOM files.
    const std::string error = crgErrorOf([] { read3D<short>("two", Style::Default); });
    EXPECT_TRUE(contains(error, "no(!) dicom files were found. search location: two")) << error;
  }

  TEST_F(DicomSeriesLoading, NameWithoutDirectoryIsLookedUpInWorkingDirectory)
  {
    // The working directory belongs to the whole process, so it is set back right after the read.
    // Later relative names such as "two" depend on it.
    std::filesystem::current_path("two");
    auto image = read3D<short>("IM13", Style::Dicom);
    std::filesystem::current_path("..");
    t::expectSameImage<short, 3>(image, volumeB);
  }

  TEST_F(DicomSeriesLoading, DebugModeTracesTheSeriesSearch)
  {
    // Debug mode has to be on before the reads, or the trace is not written. It is switched back
    // once the log text has been fetched, since the mode is shared and would otherwise carry over
    // into later tests.
    crg::core::Logbook::setLogbookToDebugMode();
    // The two reads cover both routes: a named file, which ends with a series being found, and an
    // empty name part, which takes the first series. The file count of 4 expected below belongs to
    // series B, which holds IM13.
    read3D<short>("two/IM13", Style::Dicom);
    read3D<short>("two/", Style::Dicom);
    const std::string log = t::flushedLogbookText();
    crg::core::Logbook::setLogbookToInfoMode();

    EXPECT_TRUE(contains(log, "Checking found DICOM series\n")) << log;
    EXPECT_TRUE(contains(log, "\nChecking series: ")) << log;
    EXPECT_TRUE(contains(log, " (file count: 4)\n")) << log;
    EXPECT_TRUE(contains(log, "Found right series!\n")) << log;
    EXPECT_TRUE(contains(log, "No file name specified. Use first DICOM series found in directory.\n")) << log;
    EXPECT_TRUE(contains(log, "In ")) << log;
  }

  TEST_F(DicomSeriesLoading, NoTraceOutsideDebugMode)
  {
    read3D<short>("two/IM13", Style::Dicom);
    EXPECT_FALSE(contains(t::flushedLogbookText(), "Checking found DICOM series"));
  }

  TEST(ImageSeriesLoading, DicomSeriesIgnoresUpperSeriesLimit)
  {
    // 300 slices lie above the limit of 255 passed below. That limit bounds numbered series, and a
    // DICOM series has to come back complete.
    auto volume = t::makeVolume(3, 2, 300, 0);
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i)
    {
      // The numbers are not padded, so as text "slice10" sorts before "slice2". The match with the
      // source volume therefore also shows that the slices are not put in order by file name.
      names.push_back("slice" + std::to_string(i));
    }
    t::writeDicomSeries(volume, "many", names, "1.2.826.0.1.3680043.2.1125.77.30");
    Dictionaries dictionaries;
    auto image = read3D<short>("many/", Style::Default, 255, &dictionaries);
    t::expectSameImage<short, 3>(image, volume);
    EXPECT_EQ(dictionaries.size(), 300u);
  }

  TEST(ImageSeriesLoading, RealDicomSeriesFromTwoStudiesInOneDirectory)
  {
    // Two real CT series (16x16 slices) side by side in one directory.
    const std::vector<std::string> seriesA = {"2062", "2392", "2693", "3023", "3353"};
    const std::vector<std::string> seriesB = {"17106", "17136", "17166", "17196"};
    for (const auto& f : seriesA)
    {
      const std::string path = t::data::pydicom("dicomdirtests/98892001/CT5N/" + f);
      CRG_REQUIRE_DATA_FILE(path);
      t::copyFile(path, "ct/" + f);
    }
    for (const auto& f : seriesB)
    {
      const std::string path = t::data::pydicom("dicomdirtests/77654033/CT2/" + f);
      CRG_REQUIRE_DATA_FILE(path);
      t::copyFile(path, "ct/" + f);
    }
    const auto listing = listSeries("ct");
    ASSERT_EQ(listing.uids.size(), 2u);

    // The names are picked so that neither occurs in a file name of the other series. Each has to
    // bring back its own series in full, with 5 and 4 slices.
    for (const auto& [name, slices] : {std::pair<std::string, unsigned int>{"2693", 5}, {"17166", 4}})
    {
      SCOPED_TRACE(name);
      Dictionaries dictionaries;
      auto image = read3D<short>("ct/" + name, Style::Dicom, 255, &dictionaries);
      auto expected = itkReadSeries<ShortVolume>(seriesFilesHolding(listing, name));
      t::expectSameImage<short, 3>(image, expected);
      // Checks the size against fixed numbers too, because the reference image above is built from
      // the list that ITK's name generator delivers.
      EXPECT_EQ(image->GetLargestPossibleRegion().GetSize(), (ShortVolume::SizeType{{16, 16, slices}}));
      EXPECT_EQ(dictionaries.size(), slices);
    }

    // Independent of ITK's series reader: the headers of the CT5N files give
    // 0.488281 mm pixels, slice positions 2.5 mm apart and x/y origin -72.2/-143.
    auto ct5n = read3D<short>("ct/2062", Style::Dicom);
    EXPECT_NEAR(ct5n->GetSpacing()[0], 0.488281, 1e-6);
    EXPECT_NEAR(ct5n->GetSpacing()[2], 2.5, 1e-4);
    EXPECT_NEAR(ct5n->GetOrigin()[0], -72.2, 1e-4);
    EXPECT_NEAR(ct5n->GetOrigin()[1], -143.0, 1e-4);
  }

  // ------------------------------------------------------------ numbered series

  class NumberedSeriesLoading : public ::testing::Test
  {
  protected:
    // Puts s1.png to s3.png beside a decoy s0.png. The decoy starts with pixel value 200 and slice
    // 1 with 5, so a series that began at index 0 would differ from the first pixel on.
    void SetUp() override
    {
      volume = makeUCharVolume(9, 7, 3, 5);
      writePngSeries(volume, "s%d.png", 1);
      // A file for index 0 that must never be read.
      writePngSeries(makeUCharVolume(9, 7, 1, 200), "s%d.png", 0);
    }

    UCharVolume::Pointer volume;
  };

  TEST_F(NumberedSeriesLoading, ReadsIndicesOneToLimitInOrder)
  {
    Dictionaries dictionaries;
    auto image = read3D<unsigned char>("s%d.png", Style::Numeric, 3, &dictionaries);
    auto expected = itkReadSeries<UCharVolume>({"s1.png", "s2.png", "s3.png"});
    t::expectSameImage<unsigned char, 3>(image, expected);
    // The written slices come back in index order.
    itk::ImageRegionConstIterator<UCharVolume> a(image, image->GetLargestPossibleRegion());
    itk::ImageRegionConstIterator<UCharVolume> b(volume, volume->GetLargestPossibleRegion());
    // Both iterators advance together and only the first is tested for its end, so the two regions
    // must hold the same number of pixels. The fatal assertion stops at the first difference
    // instead of reporting each pixel.
    for (; !a.IsAtEnd(); ++a, ++b)
    {
      ASSERT_EQ(a.Get(), b.Get());
    }
    EXPECT_EQ(dictionaries.size(), 3u);
  }

  TEST_F(NumberedSeriesLoading, LimitBoundsTheSeries)
  {
    // The limit is the last index read, and it is inclusive: 2 gives s1.png and s2.png, while
    // s3.png is left out although it exists.
    auto image = read3D<unsigned char>("s%d.png", Style::Numeric, 2);
    EXPECT_EQ(image->GetLargestPossibleRegion().GetSize(2), 2u);
  }

  TEST_F(NumberedSeriesLoading, ZeroPaddedPattern)
  {
    writePngSeries(volume, "slice%03d.png", 1);
    // Makes sure the padding worked on the writing side (index 2 becomes "002") before the reader
    // is judged by it.
    ASSERT_TRUE(t::fileExists("slice002.png"));
    auto image = read3D<unsigned char>("slice%03d.png", Style::Numeric, 3);
    t::expectSameImage<unsigned char, 3>(image, itkReadSeries<UCharVolume>({"slice001.png", "slice002.png",
                                                                             "slice003.png"}));
  }

  TEST_F(NumberedSeriesLoading, MissingFileFailsInITKWhenThePipelineRuns)
  {
    // Takes out the middle file, so s1.png and s3.png remain. The reader builds its names from the
    // index range without looking which files exist; the gap is an error and not a shorter volume.
    std::filesystem::remove("s2.png");
    EXPECT_TRUE(throwsPlainITKError([] { read3D<unsigned char>("s%d.png", Style::Numeric, 3); }));
  }

  TEST_F(NumberedSeriesLoading, LimitBeyondTheFilesFailsInITK)
  {
    // The range 1 to 4 asks for s4.png, while the fixture writes nothing beyond s3.png. The limit
    // is thus no mere upper bound for files that happen to exist.
    EXPECT_TRUE(throwsPlainITKError([] { read3D<unsigned char>("s%d.png", Style::Numeric, 4); }));
  }

  TEST_F(NumberedSeriesLoading, LimitZeroIsRefusedByTheNameGenerator)
  {
    // ITK's name generator refuses an end index below the start index; its
    // error passes unchanged.
    EXPECT_TRUE(throwsPlainITKError([] { read3D<unsigned char>("s%d.png", Style::Numeric, 0); }));
  }

  TEST_F(NumberedSeriesLoading, PatternWithOtherDirectivesIsRefused)
  {
    // A valid pattern has exactly one integer directive. The list covers a string directive, "%n",
    // which makes printf write to memory, two numbers, no number at all, "*", which takes its
    // width from a further argument, and "%%", which prints a percent sign and leaves no
    // directive.
    for (const char* pattern : {"s%s.png", "s%n%d.png", "s%d_%d.png", "s.png", "s%*d.png", "s%%d.png"})
    {
      SCOPED_TRACE(pattern);
      const std::string error = crgErrorOf([&] { read3D<unsigned char>(pattern, Style::Numeric, 3); });
      EXPECT_TRUE(startsWith(error, "Exception: ImageReader(")) << error;
      EXPECT_TRUE(contains(error, "Invalid numeric series pattern")) << error;
      EXPECT_TRUE(contains(error, std::string("Pattern: ") + pattern)) << error;
    }
    // The refusal is written to the logbook as well as thrown.
    EXPECT_TRUE(contains(t::flushedLogbookText(), "Throw exception: "));
  }

  TEST_F(NumberedSeriesLoading, RescaleMapsRangeOntoBounds)
  {
    // Uses the reader class directly, because read3D() offers no way to ask for rescaling. All
    // settings are made before GetOutput(), which triggers the load.
    io::ImageReader<unsigned char, unsigned char, 3> reader;
    reader.setFileName("s%d.png");
    reader.setSeriesReadStyle(Style::Numeric);
    reader.setUpperSeriesLimit(3);
    reader.setRescaleImage(true);
    reader.setRescaleMinimum(10);
    reader.setRescaleMaximum(90);
    auto calculator = itk::MinimumMaximumImageCalculator<UCharVolume>::New();
    calculator->SetImage(reader.GetOutput());
    calculator->Compute();
    // The smallest and largest pixel of the whole series land on the two bounds. The range is thus
    // taken over all three slices: scaled one by one, slices would still meet the bounds, but a
    // range left unscaled would not.
    EXPECT_EQ(calculator->GetMinimum(), 10);
    EXPECT_EQ(calculator->GetMaximum(), 90);
  }

  // Follows one reader through a good load, two failures and another good load. Image and
  // dictionaries are to be replaced together, and only when a load succeeds.
  TEST_F(NumberedSeriesLoading, FailedLoadKeepsPreviousResult)
  {
    io::ImageReader<unsigned char, unsigned char, 3> reader;
    reader.setFileName("s%d.png");
    reader.setSeriesReadStyle(Style::Numeric);
    reader.setUpperSeriesLimit(3);
    auto first = reader.GetOutput();
    ASSERT_EQ(reader.getMetaDictionaryArray().size(), 3u);

    // Changing the limit makes the loaded result out of date. Files end at s3.png, so a range up
    // to 5 cannot be read, and the three dictionaries of the earlier load have to stay.
    reader.setUpperSeriesLimit(5);
    EXPECT_THROW(reader.GetOutput(), itk::ExceptionObject);
    EXPECT_EQ(reader.getMetaDictionaryArray().size(), 3u);
    // Still not up to date: the next request tries again (and fails again).
    EXPECT_THROW(reader.GetOutput(), itk::ExceptionObject);

    reader.setUpperSeriesLimit(2);
    auto second = reader.GetOutput();
    // A new load delivers a new image object and does not write into the old one, so the pointer
    // held in first still shows three slices after the reader has moved on to two.
    EXPECT_NE(second.GetPointer(), first.GetPointer());
    EXPECT_EQ(second->GetLargestPossibleRegion().GetSize(2), 2u);
    EXPECT_EQ(first->GetLargestPossibleRegion().GetSize(2), 3u);
    EXPECT_EQ(reader.getMetaDictionaryArray().size(), 2u);
  }

  TEST(ImageSeriesLoading, RealSlicesAsNumberedPngSeries)
  {
    // The three real MR slices of ITK's example volume, written as PNG files.
    const std::string path = t::data::itkExample("BrainProtonDensity3Slices.mha");
    CRG_REQUIRE_DATA_FILE(path);
    auto real = itk::ReadImage<UCharVolume>(path);
    writePngSeries(real, "brain_%02d.png", 1);
    auto image = read3D<unsigned char>("brain_%02d.png", Style::Numeric, 3);
    auto expected = itkReadSeries<UCharVolume>({"brain_01.png", "brain_02.png", "brain_03.png"});
    t::expectSameImage<unsigned char, 3>(image, expected);
    // Compares pixel values only, since the PNG slices were written without the spacing and origin
    // of the source volume.
    itk::ImageRegionConstIterator<UCharVolume> a(image, image->GetLargestPossibleRegion());
    itk::ImageRegionConstIterator<UCharVolume> b(real, real->GetLargestPossibleRegion());
    for (; !a.IsAtEnd(); ++a, ++b)
    {
      ASSERT_EQ(a.Get(), b.Get());
    }
  }
} // namespace
