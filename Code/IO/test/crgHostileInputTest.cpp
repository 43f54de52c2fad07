// Hostile registration and image files: deep documents, sizes beyond the
// machine, files that ITK's own readers do not survive. Each is refused with
// the framework's exception naming the file; loaded data and the kernel-loader
// stack stay as they were, and the process goes on.

#include "crgGenericImageReader.h"
#include "crgImageFileGuard.h"
#include "crgImageReader.h"
#include "crgKernelLoaderStack.h"
#include "crgRegistrationFileReader.h"
#include "crgRegistrationFileTestSupport.h"

#include "crgAddressSpaceLimit.h"
#include "crgExceptionObject.h"
#include "crgFieldRepresentationDescriptor.h"
#include "crgRepresentationException.h"

#include "itkImageFileWriter.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using crg::io::GenericImageReader;
using crg::io::ImageSeriesReadStyle;
using crg::io::RegistrationFileReader;
using crg::io::StaticKernelLoaderStack;
using crg::testing::thrownDescription;
using crg::testing::writeTextFile;

namespace
{
  // The length is given, so exactly the eight signature bytes are taken. They are enough for a
  // file to be recognised as PNG, although no chunk follows.
  const std::string pngSignature("\x89PNG\r\n\x1a\n", 8);

  // The data is put directly behind the lines. The lines must therefore end with the
  // ElementDataFile line and its newline, which is where a MetaImage header stops and local data
  // begins.
  std::string metaImage(const std::string& lines, const std::string& data = "")
  {
    return "ObjectType = Image\n" + lines + data;
  }

  /** A 2x2x2 short NIfTI file whose header then claims 32767^3 voxels. */
  void writeHugeNifti(const std::string& path)
  {
    using ImageType = itk::Image<short, 3>;
    auto image = ImageType::New();
    image->SetRegions(ImageType::SizeType{ { 2, 2, 2 } });
    image->Allocate(true);
    itk::WriteImage(image, path);
    // Opened for reading and writing, since opening for writing alone would empty the file. Only
    // the six bytes of the three extents are replaced; the rest stays a valid NIfTI file.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    // The largest value a short can hold. With 2 bytes for each voxel the header then claims about
    // 7 * 10^13 bytes, while the file still has the data of 8 voxels.
    const short dims[3] = { 32767, 32767, 32767 };
    file.seekp(42); // dim[1..3] of the NIfTI-1 header
    file.write(reinterpret_cast<const char*>(dims), sizeof(dims));
  }

  /** A 4x4x4 short NIfTI file whose sound gzip stream holds half its data:
   * ITK's reader would fill the rest with zeros. */
  void writeShortCompressedNifti()
  {
    using ImageType = itk::Image<short, 3>;
    auto image = ImageType::New();
    image->SetRegions(ImageType::SizeType{ { 4, 4, 4 } });
    image->Allocate(true);
    itk::WriteImage(image, "whole.nii");
    std::ifstream whole("whole.nii", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
    // 348 header bytes and 4 extension bytes, then 4 * 4 * 4 voxels of 2 bytes. The cut below
    // relies on this layout.
    ASSERT_EQ(bytes.size(), 352u + 128u);
    gzFile file = gzopen("halfData.nii.gz", "wb");
    ASSERT_NE(file, nullptr);
    // Writes the header and 64 of the 128 data bytes. gzclose then finishes the stream with a
    // checksum that matches, so decompression itself reports no error; only the length tells that
    // data is missing.
    ASSERT_EQ(gzwrite(file, bytes.data(), 352 + 64), 352 + 64);
    ASSERT_EQ(gzclose(file), Z_OK);
  }

  // One bad file and a fragment of the message it must cause. The file name is also used as
  // expected text, because the report has to name the file.
  struct HostileImage
  {
    const char* file;
    std::string content;
    /** The text the report holds besides the file name. */
    const char* reason;
  };

  // Both texts have 300 characters, beyond the 254 that the report for keys gives as the limit.
  const std::string longKey(300, 'K');
  const std::string longText(300, 't');
  // Asks for 4 * 4 * 4 * 2 = 128 bytes, the number found in several reasons below. The
  // ElementDataFile line is missing here, because it has to come last and differs between the
  // cases.
  const std::string header3D = "NDims = 3\nDimSize = 4 4 4\nElementType = MET_SHORT\n";

  // Each entry breaks one rule of the header, the rest of it being plausible, so the reason tells
  // which check refused it. Lengths are given for the strings with a NUL, as the literal would
  // otherwise end there. The compressed size 9223372036854775808 is 2^63, one more than a signed
  // 64-bit number holds. The order counts in one place: the registration test takes the content of
  // longKey.mha by its index 5, so new entries belong behind it.
  const std::vector<HostileImage> hostileImages = {
    { "signatureOnly.png", pngSignature, "does not begin with its image header (IHDR chunk)" },
    { "signatureAndJunk.png", pngSignature + std::string(40, 'x'), "IHDR chunk" },
    { "hugeDims.mha", metaImage("NDims = 3\nDimSize = 100000 100000 100000\nElementType = MET_UCHAR\n"
                                "ElementDataFile = LOCAL\n"),
      "bytes, more than the" },
    { "hugeCompressedSize.mha",
      metaImage(header3D + "CompressedData = True\nCompressedDataSize = 9223372036854775808\n"
                           "ElementDataFile = LOCAL\n",
                "xx"),
      "bytes of compressed data, the file holds 2" },
    { "truncatedData.mha", metaImage(header3D + "ElementDataFile = LOCAL\n", std::string(100, '\0')),
      "claims 128 bytes of image data, the file holds 100" },
    { "longKey.mha", metaImage(longKey + " = 1\n" + header3D + "ElementDataFile = LOCAL\n", std::string(128, '\0')),
      "header key is longer than 254 characters" },
    { "longComment.mha",
      metaImage("Comment = " + longText + "\n" + header3D + "ElementDataFile = LOCAL\n", std::string(128, '\0')),
      "\"Comment\" is too long" },
    { "percentDataFile.mha", metaImage(header3D + "ElementDataFile = %\n"), "is not a valid file pattern" },
    { "missingDataFile.mha", metaImage(header3D + "ElementDataFile = nosuch.raw\n"),
      "The MetaImage data file \"nosuch.raw\" does not exist." },
    { "oddTypeCompressedSize.mha",
      metaImage("NDims = 3\nDimSize = 4 4 4\nElementType = & MET_SHORT\nCompressedData = True\n"
                "CompressedDataSize = 922337203685\nElementDataFile = LOCAL\n",
                "xx"),
      "bytes of compressed data, the file holds 2" },
    { "twiceDimSize.mha", metaImage(header3D + "DimSize = 4 4 4\nElementDataFile = LOCAL\n", std::string(128, '\0')),
      "The MetaImage header key \"DimSize\" appears more than once." },
    { "hugeNDims.mha", metaImage("NDims = 100000000000000000000 3\nDimSize = 4 4 4\nElementType = MET_SHORT\n"
                                 "ElementDataFile = LOCAL\n"),
      "is not a whole number from 1 to 10" },
    { "zeroStepPattern.mha", metaImage(header3D + "ElementDataFile = slice%03d.raw 1 4 0\n"),
      "is not a valid file pattern" },
    // Without a step MetaIO divides by (last - first) / 4 here, which is 0.
    { "derivedZeroStepPattern.mha", metaImage(header3D + "ElementDataFile = slice%03d.raw 3 0\n"),
      "is not a valid file pattern" },
    // Counting down from 0 never passes 3.
    { "backwardStepPattern.mha", metaImage(header3D + "ElementDataFile = slice%03d.raw 0 3 -1\n"),
      "is not a valid file pattern" },
    // An 80-character file name overruns MetaIO's word buffer.
    { "longPatternName.mha", metaImage(header3D + "ElementDataFile = " + std::string(72, 's') + "%03d.raw 1 4 1\n"),
      "is not a valid file pattern" },
    { "lineWithoutSeparator.mha", metaImage(header3D + "m\nElementDataFile = LOCAL\n", std::string(128, '\0')),
      "A MetaImage header line has no \"=\"." },
    // MetaIO keeps the form feeds in the key: 260 characters.
    { "formFeedKey.mha",
      metaImage(std::string(250, 'K') + std::string(10, '\f') + " = 1\n" + header3D + "ElementDataFile = LOCAL\n",
                std::string(128, '\0')),
      "header key is longer than 254 characters" },
    // MetaIO reads -3 as 4294967293.
    { "negativeDimSize.mha",
      metaImage("NDims = 2\nBinaryData = True\nDimSize = -3 4\nElementType = MET_UCHAR\nElementDataFile = LOCAL\n",
                "1 2 3\n"),
      "The MetaImage DimSize \"-3 4\" is not a list of whole numbers." },
    { "textDataTooShort.mha",
      metaImage("NDims = 2\nBinaryData = False\nDimSize = 40000 40000\nElementType = MET_UCHAR\n"
                "ElementDataFile = LOCAL\n",
                "1 2 3\n"),
      "claims 1.6e+09 values of text image data, the file holds 6 characters." },
    // MetaIO reads keys and values as C strings: the NUL byte hides the rest
    // of the line from the checks, not from MetaIO.
    { "nulAfterPatternKey.mha",
      metaImage(header3D + std::string("ElementDataFile\0 = ", 19) + std::string(100, 'a') + "%d.raw 1 4 1\n"),
      "holds the control byte 0" },
    { "nulAfterLocalKey.mha",
      metaImage("NDims = 2\nDimSize = 40000 40000\nElementType = MET_UCHAR\n" +
                std::string("ElementDataFile\0 = LOCAL\n", 25)),
      "holds the control byte 0" },
    { "nulInValue.mha",
      metaImage("NDims = 2\nDimSize = 40000 40000\n" + std::string("ElementType = MET_UCHAR\0\n", 25) +
                "ElementDataFile = LOCAL\n"),
      "holds the control byte 0" },
    { "patternWithoutFiles.mha", metaImage(header3D + "ElementDataFile = gone%03d.raw 1 4 1\n"),
      "claims 128 bytes of image data, the file holds 0." },
    { "listWithoutFiles.mha", metaImage(header3D + "ElementDataFile = LIST\ngone1.raw\ngone2.raw\n"),
      "claims 128 bytes of image data, the file holds 0." },
    { "compressedBeyondRatio.mha",
      metaImage("NDims = 2\nDimSize = 10000 10000\nElementType = MET_UCHAR\nCompressedData = True\n"
                "ElementDataFile = LOCAL\n",
                "xx"),
      "more than the 2 compressed bytes of the file can hold." },
  };

  class HostileFiles : public ::testing::Test
  {
  protected:
    // Runs once before the first test of this fixture and writes into the working directory. The
    // tests only read these files, so they can share them.
    static void SetUpTestSuite()
    {
      for (const HostileImage& image : hostileImages)
      {
        writeTextFile(image.file, image.content);
      }
      writeHugeNifti("hugeDims.nii");
      writeShortCompressedNifti();
      using ImageType = itk::Image<short, 3>;
      auto image = ImageType::New();
      image->SetRegions(ImageType::SizeType{ { 3, 2, 1 } });
      image->Allocate(true);
      // The sound counterpart. Its extent of 3 along x is what the typed reader's test looks for
      // after the refusals.
      itk::WriteImage(image, "good.mha");
    }

    static std::vector<HostileImage> allImages()
    {
      // Adds the two files that are made by functions. Their content is left empty, because they
      // are already on disk and only name and reason are needed.
      std::vector<HostileImage> all = hostileImages;
      all.push_back({ "hugeDims.nii", "", "bytes, more than the" });
      // 352 header bytes and 64 of the 128 data bytes
      all.push_back({ "halfData.nii.gz", "", "decode to 416 bytes, the header asks for 480 (the data is cut short)." });
      return all;
    }
  };

  // Looks for both texts anywhere in the description, so the wording around them may change
  // without breaking the tests.
  void expectRefusal(const std::string& description, const std::string& file, const std::string& reason)
  {
    EXPECT_NE(description.find(reason), std::string::npos) << description;
    EXPECT_NE(description.find(file), std::string::npos) << "the report names the file\n" << description;
  }
} // namespace

TEST_F(HostileFiles, TheTypedReaderRefusesEachAndStillReadsAGoodFile)
{
  for (const HostileImage& image : allImages())
  {
    SCOPED_TRACE(image.file);
    // The expected type is the framework's own exception: the file has to be refused by the
    // framework's checks, with a message of its own, and not by an error from inside a format
    // library.
    expectRefusal(thrownDescription<crg::core::ExceptionObject>([&] {
                    crg::io::readImage<short, short, 3>(image.file, ImageSeriesReadStyle::None, false, 0, 0, 255,
                                                        nullptr);
                  }),
                  image.file, image.reason);
  }
  // Read after all the refusals and in the same process, which shows that none of them left the
  // reading code in a bad state.
  const auto good =
    crg::io::readImage<short, short, 3>("good.mha", ImageSeriesReadStyle::None, false, 0, 0, 255, nullptr);
  EXPECT_EQ(good->GetLargestPossibleRegion().GetSize()[0], 3u);
}

TEST_F(HostileFiles, TheGenericReaderRefusesEachAndKeepsItsLastImage)
{
  GenericImageReader::Pointer reader = GenericImageReader::New();
  reader->setFileName("good.mha");
  unsigned int dimensions = 0;
  GenericImageReader::IOPixelType pixelType;
  GenericImageReader::IOComponentType componentType;
  // Loads the good image first, so that there is something to keep while the other files are
  // refused.
  ASSERT_NE(reader->GetOutput(dimensions, pixelType, componentType), nullptr);

  for (const HostileImage& image : allImages())
  {
    SCOPED_TRACE(image.file);
    // A reader of its own for each bad file. The first reader's settings stay unchanged, so its
    // later call can return the image it already has.
    GenericImageReader::Pointer hostile = GenericImageReader::New();
    hostile->setFileName(image.file);
    expectRefusal(thrownDescription<crg::core::ExceptionObject>(
                    [&] { hostile->GetOutput(dimensions, pixelType, componentType); }),
                  image.file, image.reason);
  }
  EXPECT_NE(reader->GetOutput(dimensions, pixelType, componentType), nullptr);
  EXPECT_EQ(dimensions, 3u);
}

namespace
{
  // The two parameters are of different kinds: the first is only the path within a field kernel,
  // the second the whole body of the inverse kernel. That way a test can pair a bad direct field
  // with a sound inverse, or a sound field with an inverse that has to be computed.
  std::string registrationWithFields(const std::string& directField, const std::string& inverseKernel)
  {
    return "<?xml version=\"1.0\"?>\n<Registration>\n"
           "  <MovingDimensions>2</MovingDimensions>\n  <TargetDimensions>2</TargetDimensions>\n"
           "  <Kernel ID='direct' InputDimensions='2' OutputDimensions='2'>\n"
           "    <KernelType>ExpandedFieldKernel</KernelType>\n"
           "    <FieldPath>" +
           directField +
           "</FieldPath>\n    <UseNullPoint>0</UseNullPoint>\n  </Kernel>\n"
           "  <Kernel ID='inverse' InputDimensions='2' OutputDimensions='2'>\n" +
           inverseKernel + "  </Kernel>\n</Registration>\n";
  }

  // A sound inverse, read from one of the fixture fields. With it the direct field is the only
  // thing that can be refused.
  const std::string inverseField = "    <KernelType>ExpandedFieldKernel</KernelType>\n"
                                   "    <FieldPath>field2D_I_field.nrrd</FieldPath>\n"
                                   "    <UseNullPoint>0</UseNullPoint>\n";

  /** An inverting kernel over a grid of extent x extent points. */
  std::string invertingOver(unsigned int extent)
  {
    // The same extent for both axes. The document stays a few lines long whatever the number is;
    // the memory is needed only for the field on that grid.
    const std::string size = std::to_string(extent);
    return "    <KernelType>InvertingKernel</KernelType>\n"
           "    <InverseFieldRepresentation Dimensions='2'>\n"
           "      <Size><Value Row='0'>" +
           size + "</Value><Value Row='1'>" + size +
           "</Value></Size>\n"
           "      <Origin><Value Row='0'>0</Value><Value Row='1'>0</Value></Origin>\n"
           "      <Spacing><Value Row='0'>1</Value><Value Row='1'>1</Value></Spacing>\n"
           "      <Direction><Value Column='0' Row='0'>1</Value><Value Column='1' Row='0'>0</Value>"
           "<Value Column='0' Row='1'>0</Value><Value Column='1' Row='1'>1</Value></Direction>\n"
           "    </InverseFieldRepresentation>\n"
           "    <UseNullPoint>0</UseNullPoint>\n";
  }

  std::string deepRegistration(std::size_t depth)
  {
    std::string text = "<Registration>";
    // The elements are never closed. The depth limit has to stop the parser long before it reaches
    // the end of the text, so the expected error is the one about nesting and not one about
    // missing end tags.
    for (std::size_t i = 0; i < depth; ++i)
    {
      text += "<Tag>";
    }
    return text;
  }

  // Like HostileImage, but the file is the registration document. The report must name that
  // document even where the fault lies in a field file it refers to.
  struct HostileRegistration
  {
    const char* file;
    std::string content;
    const char* reason;
  };
} // namespace

TEST_F(HostileFiles, TheRegistrationReaderRefusesEachAndTheLoaderStackStays)
{
  crg::io::testing::writeFixtureFields(".");
  writeTextFile("signature_D_field.png", pngSignature);
  // Index 5 is longKey.mha: the same header with the key of 300 characters, now used as the field
  // of a registration.
  writeTextFile("longKey_D_field.mha", hostileImages[5].content);
  // A field file that is in truth a damaged DICOM file (a fuzzing finding):
  // GDCM must not see it in this process.
  std::ifstream finding(std::string(CRG_TEST_DATA_DIR) + "/../../fuzz/corpus/field_is_dicom/field3D_D_field.nrrd",
                        std::ios::binary);
  // Without this check a missing file would give an empty field file, which would be refused for
  // another reason.
  ASSERT_TRUE(finding.is_open());
  writeTextFile("dicom_D_field.nrrd", std::string(std::istreambuf_iterator<char>(finding), {}));

  // 2^31 grid points pass the grid check; their 16-byte vectors exceed what
  // a machine of less than 32 GiB holds.
  const bool gridExceedsMemory = crg::core::getPhysicalMemoryBytes() < (std::uint64_t(1) << 35);
  std::vector<HostileRegistration> cases = {
    { "deep.crgr", deepRegistration(40000), "elements nested deeper than 1000 levels" },
    { "pngSignatureField.crgr", registrationWithFields("signature_D_field.png", inverseField), "IHDR chunk" },
    { "longKeyField.crgr", registrationWithFields("longKey_D_field.mha", inverseField),
      "header key is longer than 254 characters" },
    { "dicomField.crgr", registrationWithFields("dicom_D_field.nrrd", inverseField),
      "It is a DICOM file, which only the DICOM reader reads" },
    // A named pipe as the field file, which an open would wait on for a
    // writer: refused by name, unopened.
    { "pipeField.crgr", registrationWithFields("pipe_D_field.nrrd", inverseField),
      "It is a named pipe (FIFO), not a regular file: it is not read." },
  };
  // A pipe left from an earlier run would make mkfifo fail, since it does not replace what exists.
  // The pipe must be there before the documents are read.
  std::remove("pipe_D_field.nrrd");
  ASSERT_EQ(0, ::mkfifo("pipe_D_field.nrrd", 0600));
  if (gridExceedsMemory)
  {
    // 46340 * 46340 = 2147395600 points, just under 2^31, times 16 bytes for a vector of two
    // doubles gives the 34358329600 bytes of the message. The case is left out where the memory
    // would suffice, because the field would then not be refused for this reason.
    cases.push_back({ "hugeInverseGrid.crgr", registrationWithFields("field2D_D_field.nrrd", invertingOver(46340)),
                      "The field of the inverse kernel would need 34358329600 bytes" });
  }
  for (const HostileRegistration& c : cases)
  {
    writeTextFile(c.file, c.content);
  }
  writeTextFile("good.crgr", registrationWithFields("field2D_D_field.nrrd", inverseField));

  // The stack is shared by the whole process, so its count is taken before the first read and must
  // be the same after each one.
  const auto loaderCount = StaticKernelLoaderStack::getStack()->getProviderCount();
  for (const HostileRegistration& c : cases)
  {
    // Lazy loading may put off reading the fields, but the refusal must come from read() in both
    // modes, and not later when the kernel is first used.
    for (const bool lazy : { true, false })
    {
      SCOPED_TRACE(std::string(c.file) + (lazy ? " lazy" : " eager"));
      RegistrationFileReader::Pointer reader = RegistrationFileReader::New();
      reader->setPreferLazyLoading(lazy);
      try
      {
        reader->read(c.file);
        // Records the failure without leaving the test, so the remaining cases still run.
        ADD_FAILURE() << "read without error";
      }
      catch (const itk::ExceptionObject& e)
      {
        expectRefusal(e.GetDescription(), c.file, c.reason);
      }
      // A read that fails half-way must not leave loaders behind, since later reads in this
      // process would find them on the stack.
      EXPECT_EQ(StaticKernelLoaderStack::getStack()->getProviderCount(), loaderCount);
      // The reader that has just refused a document must be able to read a sound one.
      EXPECT_NO_THROW(reader->read("good.crgr"));
    }
  }
}

namespace
{
  // The test that limits the address space cannot run under a sanitizer and uses this to skip
  // itself.
  constexpr bool sanitized = crg::testing::underSanitizer;

  // Serves two ends: its presence tells the test binary that it runs as the child, and its value
  // is the limit in bytes.
  const char* const addressSpaceLimitVariable = "CRG_TEST_ADDRESS_SPACE_LIMIT";
  // 2 GiB of address space for the child; its inverse field needs more.
  constexpr std::uint64_t childAddressSpace = std::uint64_t(1) << 31;
  // 17000 x 17000 grid points of 2D double vectors: 4.6 GB.
  constexpr unsigned int limitedGridExtent = 17000;
} // namespace

// Run as a child by AProcessLimitRefusesWhatTheMachineCouldHold, with its
// address space limited (ulimit -v) to what the variable says.
TEST(HostileFilesProcess, Role)
{
  const char* limit = std::getenv(addressSpaceLimitVariable);
  // In an ordinary run of all tests the variable is not set, and this test steps aside. Otherwise
  // it would limit the memory of the tests that follow in the same process.
  if (limit == nullptr)
  {
    GTEST_SKIP() << "only run as a child";
  }
  rlimit value{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &value), 0);
  // Changes only the soft limit and keeps the hard one as read, which needs no special rights.
  value.rlim_cur = static_cast<rlim_t>(std::stoull(limit));
  ASSERT_EQ(setrlimit(RLIMIT_AS, &value), 0);
  // Checks that the framework sees the limit just set. If it did not, the refusals below would
  // have another cause.
  ASSERT_EQ(crg::core::getProcessMemoryLimitBytes(), childAddressSpace);

  crg::io::testing::writeFixtureFields(".");
  // 17000 * 17000 points of 16 bytes are 4624000000 bytes, more than twice the 2147483648 allowed
  // here. Only the inverse is too large; the direct field is the small fixture field.
  writeTextFile("limitedInverse.crgr",
                registrationWithFields("field2D_D_field.nrrd", invertingOver(limitedGridExtent)));
  writeTextFile("good.crgr", registrationWithFields("field2D_D_field.nrrd", inverseField));
  for (const bool lazy : { true, false })
  {
    SCOPED_TRACE(lazy ? "lazy" : "eager");
    RegistrationFileReader::Pointer reader = RegistrationFileReader::New();
    reader->setPreferLazyLoading(lazy);
    // Refused by name before the allocation would fail.
    expectRefusal(thrownDescription<itk::ExceptionObject>([&]() { reader->read("limitedInverse.crgr"); }), "limitedInverse.crgr",
                  "bytes of memory this program may still take (its address-space limit of 2147483648 bytes, of "
                  "which it holds ");
    // The sound document still fits into the limited address space, so the check weighs the size
    // of the field and does not simply refuse once a limit is set.
    EXPECT_NO_THROW(reader->read("good.crgr"));
  }

  // The framework refuses such a grid itself, whoever gives it, before a
  // field inverted onto it is allocated.
  const std::string kernel = invertingOver(limitedGridExtent);
  // Cuts the grid element out of the kernel text, so both checks use the same grid. The second
  // position is the start of the end tag, which the cut therefore loses and which is appended
  // again for the parser.
  const std::string::size_type begin = kernel.find("<InverseFieldRepresentation");
  const std::string::size_type end = kernel.find("</InverseFieldRepresentation>");
  auto grid = crg::core::FieldRepresentationDescriptor<2>::New();
  grid->streamFromStructuredData(
    crg::io::testing::parseElement(kernel.substr(begin, end - begin) + "</InverseFieldRepresentation>"));
  // Takes the bytes for each point, here two doubles, and the words that begin the message.
  // Nothing is allocated: only the product is compared with what may still be taken.
  EXPECT_NE(thrownDescription<crg::core::RepresentationException>(
              [&]() { grid->checkGridFitsMemory(2 * sizeof(double), "The inverse field"); })
              .find("The inverse field on a grid of 289000000 points would need 4624000000 bytes, more than the "),
            std::string::npos);
}

TEST(HostileFilesProcesses, AProcessLimitRefusesWhatTheMachineCouldHold)
{
  if (sanitized)
  {
    GTEST_SKIP() << "a sanitizer's shadow memory needs an unlimited address space";
  }
  // The first factor is a double, so the whole product, about 4.6 * 10^9, is computed in floating
  // point.
  const double needed = double(limitedGridExtent) * limitedGridExtent * 2 * sizeof(double);
  // On a smaller machine the physical memory would be the tighter bound, and the message about the
  // address-space limit that the child expects would not appear.
  if (static_cast<double>(crg::core::getPhysicalMemoryBytes()) < needed)
  {
    GTEST_SKIP() << "this machine's memory refuses the field already";
  }
  // The child is this same test binary, found through the link that Linux keeps for the running
  // process. A process of its own is needed because the limit would otherwise hold for the tests
  // still to come.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string log = "limited-child.log";
  // Set before the child starts, since it inherits the environment, and removed right after, so
  // that the child's test still skips itself if it later runs in this process.
  setenv(addressSpaceLimitVariable, std::to_string(childAddressSpace).c_str(), 1);
  // The quotes keep a path with blanks in one piece. The error output is sent to the log as well,
  // and the log is what the checks below print when they fail.
  const int status = std::system(("'" + self + "' --gtest_filter=HostileFilesProcess.Role > " + log + " 2>&1").c_str());
  unsetenv(addressSpaceLimitVariable);
  std::ifstream file(log);
  std::stringstream output;
  output << file.rdbuf();
  ASSERT_TRUE(WIFEXITED(status)) << output.str();
  EXPECT_EQ(WEXITSTATUS(status), 0) << output.str();
  // The exit status is 0 also when the child skipped its test. Skipped tests are not counted as
  // passed, so this line proves that the test really ran.
  EXPECT_NE(output.str().find("[  PASSED  ] 1 test"), std::string::npos) << output.str();
}
