// Registrations load and save like any other data: through the toolkit's file
// IO alone (this test never links the registration IO module, which comes up
// through the registration module's auto-loads), with every kernel kind
// mapping 1,000 points as before, field kernels loaded at once, the file name
// variants, and failures that change nothing.

#include <vrexCRGRegistrationWrapper.h>
#include <vrexIOUtil.h>
#include <vrexPlatformDiagnostics.h>
#include <vrexReadCancellation.h>
#include <vrexReaderProcess.h>
#include <vrexImage.h>
#include <vrexImageReadAccessor.h>
#include <vrexStandaloneDataStorage.h>

#include <crgImageReader.h>
#include <crgRegistrationFileReader.h>
#include <crgRegistrationWritingTestSupport.h>

#include <crgFieldByModelInversionFunctor.h>
#include <pxModule.h>
#include <pxModuleRegistry.h>

#include <gtest/gtest.h>

#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>

#include <zlib.h>

#include <crgAddressSpaceLimit.h>

#include <cstdlib>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace
{
  using namespace crg::io::testing;
  namespace fs = std::filesystem;

  using Registration3D = crg::core::Registration<3, 3>;

  bool contains(const std::string& text, const std::string& part)
  {
    return text.find(part) != std::string::npos;
  }

  // The determinant is 1.25 * 0.8 * 1 = 1, so the inverse used by the tests exists. The
  // off-diagonal entries are not symmetric, so a file that swapped rows and columns would change
  // the mapping and be noticed.
  itk::MatrixOffsetTransformBase<double, 3, 3>::Pointer directAffine()
  {
    static const double a[3][3] = { { 1.25, 0.2, 0.0 }, { 0.0, 0.8, 0.0 }, { 0.0, 0.1, 1.0 } };
    static const double t[3] = { 1.0, -2.0, 0.5 };
    return makeAffine<3, 3>([](unsigned int r, unsigned int c) { return a[r][c]; },
                            [](unsigned int r) { return t[r]; });
  }

  itk::MatrixOffsetTransformBase<double, 3, 3>::Pointer inverseAffine()
  {
    auto inverse = itk::MatrixOffsetTransformBase<double, 3, 3>::New();
    directAffine()->GetInverse(inverse);
    return inverse;
  }

  // With origin, spacing and size in this order, the grid runs from (-10, -8, -6) to (10, 8, 6):
  // on the first axis -10 + 2 * 10 = 10. The test points have to stay inside this box, before and
  // after mapping, for the field kernels to cover them.
  Representation<3>::Pointer grid()
  {
    return makeRepresentation<3>({ -10, -8, -6 }, { 2, 2, 2 }, { 11, 9, 7 });
  }

  // The inverse kernel has the dimensions swapped. Null kernels are passed on as they are, which
  // one of the failure tests relies on.
  template <unsigned int VMoving, unsigned int VTarget>
  vrex::CRGRegistrationWrapper::Pointer wrap(crg::core::RegistrationKernelBase<VMoving, VTarget>* direct,
                                             crg::core::RegistrationKernelBase<VTarget, VMoving>* inverse)
  {
    auto registration = crg::core::Registration<VMoving, VTarget>::New();
    registration->setDirectMapping(direct);
    registration->setInverseMapping(inverse);
    return vrex::CRGRegistrationWrapper::New(registration);
  }

  /** The one registration data object of the file, read through IOUtil. */
  const crg::core::RegistrationBase* load(const std::string& path, vrex::BaseData::Pointer& holder)
  {
    const auto data = vrex::IOUtil::Load(path);
    EXPECT_EQ(data.size(), 1u);
    // The returned pointer is a plain one into the wrapper, so the caller has to keep holder alive
    // for as long as it uses the registration.
    holder = data.front();
    auto* wrapper = dynamic_cast<vrex::CRGRegistrationWrapper*>(holder.GetPointer());
    EXPECT_NE(wrapper, nullptr) << holder->GetNameOfClass();
    return wrapper ? wrapper->GetRegistration() : nullptr;
  }

  // Tells by type whether the kernel is the pre-cached kind, which is how the tests recognise a
  // field that was loaded at once and not left for later.
  bool isPreCached(const crg::core::RegistrationKernelBase<3, 3>* kernel)
  {
    return dynamic_cast<const crg::core::PreCachedRegistrationKernel<3, 3>*>(kernel) != nullptr;
  }

  // The test asks the module registry for the auto-loads itself, then checks that the IO module is
  // there, that its library lies in the folder named after the registration module, and that
  // saving offers exactly one writer for a registration.
  TEST(RegistrationFileIOService, ComesUpWithTheRegistrationModuleFromItsAutoLoadFolder)
  {
    px::ModuleRegistry::ProcessAutoLoads();
    px::Module* module = px::ModuleRegistry::GetModule("VrexCoregisRegistrationIO");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(fs::path(module->GetLocation()).parent_path().filename(), "VrexCoregisRegistration");
    auto wrapper = wrap<3, 3>(crg::core::NullRegistrationKernel<3, 3>::New(), crg::core::NullRegistrationKernel<3, 3>::New());
    EXPECT_EQ(vrex::IOUtil::GetWriterCandidates(wrapper, "reg.crgr"),
              (std::vector<std::string>{ "Coregis Registration File" }));
  }

  // One registration for the round trip. build gets the test directory because the lazy case must
  // first put its source field files there; fieldKernels marks the cases whose kernels must come
  // back pre-cached.
  struct RoundTripCase
  {
    std::string name;
    std::function<vrex::CRGRegistrationWrapper::Pointer(const std::string& directory)> build;
    bool fieldKernels;
    double inverseTolerance;
  };

  // Each case is built, saved and loaded through IOUtil, and the loaded mapping is compared with
  // the original at the same points. The direct mapping is compared at the random points, the
  // inverse mapping at their images under the direct affine.
  TEST(RegistrationFileIOService, EveryKernelKindComesBackMappingTheSame)
  {
    const std::vector<RoundTripCase> cases = {
      { "matrixWithInverting",
        [](const std::string&) {
          auto direct = preCachedKernel<3, 3>(directAffine().GetPointer());
          auto inverse = crg::core::InvertingRegistrationKernel<3, 3>::New();
          // This inverse is computed numerically from the affine model over the grid, not stored
          // as a matrix, hence the looser tolerance of 1e-2 for its comparison.
          inverse->setTransformFunctor(crg::core::functors::FieldByModelInversionFunctor<3, 3>::New(directAffine(), grid()));
          inverse->setSourceKernel(direct);
          return wrap<3, 3>(direct, inverse);
        },
        false, 1e-2 },
      { "preCachedFields",
        [](const std::string&) {
          return wrap<3, 3>(fieldKernel<3, 3>(*directAffine(), *grid()), fieldKernel<3, 3>(*inverseAffine(), *grid()));
        },
        true, 1e-9 },
      { "lazyFields",
        [](const std::string& directory) {
          // The source fields carry other names than the case's crgr file, so saving the
          // registration beside them does not have to overwrite the files its kernels refer to.
          writeFieldFile(sampleTransform<3, 3>(*directAffine(), *grid()).GetPointer(), directory + "/src_D.nrrd");
          writeFieldFile(sampleTransform<3, 3>(*inverseAffine(), *grid()).GetPointer(), directory + "/src_I.nrrd");
          return wrap<3, 3>(fileKernel<3, 3>(directory + "/src_D.nrrd"), fileKernel<3, 3>(directory + "/src_I.nrrd"));
        },
        true, 1e-9 },
    };
    // The box is smaller than the grid so that the mapped points stay inside the grid too. On the
    // first axis the largest image is 1.25 * 6 + 0.2 * 5 + 1 = 9.5, below 10; on the second the
    // smallest is 0.8 * -5 - 2 = -6, above -8.
    const auto points = randomPoints<3>(1000, { -6, -5, -3.5 }, { 6, 5, 3.5 });
    std::vector<PointN<3>> targetPoints;
    for (const auto& p : points)
    {
      targetPoints.push_back(directAffine()->TransformPoint(p));
    }
    for (const auto& c : cases)
    {
      SCOPED_TRACE(c.name);
      const std::string directory = freshDirectory(c.name);
      const auto original = c.build(directory);
      const std::string path = directory + "/" + c.name + ".crgr";
      vrex::IOUtil::Save(original, path);
      // Checks the saved file as plain XML, apart from the reader, so that a file only this reader
      // accepts would not pass.
      EXPECT_EQ(expatError(path), "");
      vrex::BaseData::Pointer holder;
      const auto* read = dynamic_cast<const Registration3D*>(load(path, holder));
      ASSERT_NE(read, nullptr);
      // The original is still in memory and unchanged by the save, so it serves as the reference
      // for both directions.
      const auto* originalRegistration = dynamic_cast<const Registration3D*>(original->GetRegistration());
      expectSameMapping<3, 3>(*read->getDirectMapping(), *originalRegistration->getDirectMapping(), points, 1e-9);
      expectSameMapping<3, 3>(*read->getInverseMapping(), *originalRegistration->getInverseMapping(), targetPoints,
                              c.inverseTolerance);
      if (c.fieldKernels)
      {
        // Loaded at once, also by the framework reader used directly later.
        EXPECT_TRUE(isPreCached(read->getDirectMapping()));
        EXPECT_TRUE(isPreCached(read->getInverseMapping()));
        auto reader = crg::io::RegistrationFileReader::New();
        // Lazy loading is asked for on purpose: the load through IOUtil above has already taken
        // the lazy loaders off the static stack, so even this reader returns a pre-cached kernel.
        // Without that earlier load the check would depend on what ran before.
        reader->setPreferLazyLoading(true);
        const auto direct = reader->read(path);
        const auto* typed = dynamic_cast<const Registration3D*>(direct.GetPointer());
        ASSERT_NE(typed, nullptr);
        EXPECT_TRUE(isPreCached(typed->getDirectMapping()));
      }
    }
  }

  TEST(RegistrationFileIOService, A2DRegistrationComesBackMappingTheSame)
  {
    const std::string directory = freshDirectory("twoD");
    // The matrix has 1.1 on the diagonal, 0.05 beside it in the first row and 0.1 in the second,
    // with offsets 0.5 and 1.5.
    auto affine = makeAffine<2, 2>([](unsigned int r, unsigned int c) { return r == c ? 1.1 : 0.05 * (r + 1); },
                                   [](unsigned int r) { return r + 0.5; });
    auto representation = makeRepresentation<2>({ -20, -20 }, { 1, 1 }, { 41, 41 });
    // The inverse slot holds a field of the same affine, not its inverse. That is enough here,
    // because each kernel is compared only with its own copy from the file.
    auto original = wrap<2, 2>(preCachedKernel<2, 2>(affine.GetPointer()), fieldKernel<2, 2>(*affine, *representation));
    const std::string path = directory + "/twoD.crgr";
    vrex::IOUtil::Save(original, path);
    vrex::BaseData::Pointer holder;
    const auto* read = dynamic_cast<const crg::core::Registration<2, 2>*>(load(path, holder));
    ASSERT_NE(read, nullptr);
    const auto* originalRegistration = dynamic_cast<const crg::core::Registration<2, 2>*>(original->GetRegistration());
    // The grid has 41 samples with spacing 1 from -20, so it ends at 20 and the points within 10
    // of the centre lie well inside it.
    const auto points = randomPoints<2>(1000, { -10, -10 }, { 10, 10 });
    expectSameMapping<2, 2>(*read->getDirectMapping(), *originalRegistration->getDirectMapping(), points, 1e-9);
    expectSameMapping<2, 2>(*read->getInverseMapping(), *originalRegistration->getInverseMapping(), points, 1e-9);
  }

  TEST(RegistrationFileIOService, EveryReaderExtensionLoadsAndReadsRepeat)
  {
    const std::string directory = freshDirectory("names");
    auto original = wrap<3, 3>(preCachedKernel<3, 3>(directAffine().GetPointer()),
                               preCachedKernel<3, 3>(inverseAffine().GetPointer()));
    const std::string path = directory + "/reg.crgr";
    vrex::IOUtil::Save(original, path);
    // These are the reader's extensions beyond the one used for saving. The files are copies,
    // since the writer type knows "crgr" alone.
    for (const char* name : { "reg.crgr.xml", "REG.CRGR", "REG.CRGR.XML" })
    {
      SCOPED_TRACE(name);
      fs::copy_file(path, directory + "/" + name);
      // The second read runs after the first has already removed the lazy loaders, so it shows
      // that removing them again does no harm.
      for (int read = 0; read < 2; ++read)
      {
        vrex::BaseData::Pointer holder;
        EXPECT_NE(dynamic_cast<const Registration3D*>(load(directory + "/" + name, holder)), nullptr);
      }
    }
  }

  TEST(RegistrationFileIOService, FailedSavesChangeNothing)
  {
    const std::string directory = freshDirectory("failures");
    const std::string path = directory + "/reg.crgr";
    // The first two saves fail for want of data and of a file name; both must surface as the
    // platform's own exception type.
    EXPECT_THROW(vrex::IOUtil::Save(nullptr, path), vrex::Exception);
    EXPECT_THROW(vrex::IOUtil::Save(wrap<3, 3>(nullptr, nullptr), ""), vrex::Exception);
    // A kernel no writer accepts: a lazily generated kernel with expansion
    // off. The writer's message reaches standard output and the exception.
    using Model = itk::Transform<double, 3, 3>::Pointer;
    // The kernel is given a function that makes the model on demand, so there is no finished field
    // to store, and WriteReg has switched expansion off.
    auto lazy = generatedKernel<3, 3>([] { return Model(directAffine().GetPointer()); }, grid());
    ::testing::internal::CaptureStdout();
    std::string message;
    try
    {
      vrex::IOUtil::Save(wrap<3, 3>(lazy, crg::core::NullRegistrationKernel<3, 3>::New()), path);
    }
    catch (const vrex::Exception& exception)
    {
      message = exception.what();
    }
    // The capture ends before the checks, so their own messages reach the real output again.
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // The same text has to arrive twice: WriteReg prints it and throws it on, and WriteToPath
    // turns the exception into the platform's type with the text kept.
    EXPECT_TRUE(contains(message, "No responsible writer available for given direct request. Request:")) << message;
    EXPECT_TRUE(contains(printed, "No responsible writer available for given direct request. Request:")) << printed;
    // No file may be left behind, not even a partly written one.
    EXPECT_TRUE(directorySnapshot(directory).empty());

  }

  // The file is well-formed and names its kernels and dimensions, so the refusal has to come from
  // the search for a kernel loader and not from the XML parser. The inverse is a null kernel,
  // which leaves the direct one as the cause.
  TEST(RegistrationFileIOService, AMixedFileWithAMatrixKernelDoesNotLoad)
  {
    // A 3D-to-2D registration file whose direct kernel is a matrix model.
    const std::string directory = freshDirectory("mixed");
    const std::string path = directory + "/mixed.crgr";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Load opens it.
    std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<Registration><MovingDimensions>3</MovingDimensions><TargetDimensions>2</TargetDimensions>"
                           "<Kernel ID='direct' InputDimensions='3' OutputDimensions='2'>"
                           "<StreamProvider>MatrixModelBasedKernelWriter&lt;3,2&gt;</StreamProvider>"
                           "<KernelType>MatrixModelKernel</KernelType></Kernel>"
                           "<Kernel ID='inverse' InputDimensions='2' OutputDimensions='3'>"
                           "<StreamProvider>NullRegistrationKernelWriter&lt;2,3&gt;</StreamProvider>"
                           "<KernelType>NullRegistrationKernel</KernelType></Kernel></Registration>\n";
    try
    {
      vrex::IOUtil::Load(path);
      ADD_FAILURE() << "loaded";
    }
    catch (const vrex::Exception& exception)
    {
      EXPECT_TRUE(contains(exception.what(), "No responsible loader available for given direct request"))
        << exception.what();
    }
  }

  // ------------------------------------------------ damaged compressed files

  const char* const colin27 = "/usr/share/mricron/templates/ch2.nii.gz";

  // A file that cannot be opened gives an empty string and no error, so callers that need the
  // content have to check it.
  std::string fileBytes(const std::string& path)
  {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  // Opening truncates an existing file, so a shorter damaged copy leaves no tail of the longer
  // one. The file is closed when the statement ends.
  void writeBytes(const std::string& path, const std::string& bytes)
  {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  /** The voxels of a .nii.gz file as zlib decodes them, after the header's
   * data offset: read without ITK. */
  std::string niftiVoxelsByZlib(const std::string& path, std::size_t voxelBytes)
  {
    gzFile file = gzopen(path.c_str(), "rb");
    std::string decoded;
    char buffer[1 << 16];
    // gzread returns 0 at the end and a negative value on an error; both end the loop with what
    // was decoded so far.
    for (int count; (count = gzread(file, buffer, sizeof(buffer))) > 0;)
    {
      decoded.append(buffer, static_cast<std::size_t>(count));
    }
    gzclose(file);
    float offset = 0.0f;
    // The offset is a 32-bit float at byte 108 of the header, taken in the machine's own byte
    // order. With an offset of 352, the voxels begin at byte 352 of the decoded data. Copying the
    // bytes avoids an unaligned read.
    std::memcpy(&offset, decoded.data() + 108, sizeof(offset)); // vox_offset
    return decoded.substr(static_cast<std::size_t>(offset), voxelBytes);
  }

  /** Copies of a file cut inside the header, inside the data and one byte
   * short of its end, and one with a byte flipped in its compressed data. */
  std::vector<std::pair<std::string, std::string>> damagedCopies(const std::string& bytes, std::size_t headerCut)
  {
    std::string flipped = bytes;
    // XOR with a value other than zero always changes the byte, so this copy really differs from
    // the original while its length stays the same.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x5a);
    // For a file of 1000 bytes and a header cut of 40, the copies have 40, 500, 999 and 1000
    // bytes, the last with byte 500 changed. The input must not be empty, since its middle byte is
    // accessed.
    return { { "cut inside the header", bytes.substr(0, headerCut) },
             { "cut inside the data", bytes.substr(0, bytes.size() / 2) },
             { "one byte short", bytes.substr(0, bytes.size() - 1) },
             { "flipped byte", flipped } };
  }

  // An empty result means that the read did not throw, so a later search for the file name in it
  // fails and reports a damaged file that was accepted.
  std::string failureText(const std::function<void()>& read)
  {
    try
    {
      read();
    }
    catch (const std::exception& exception)
    {
      return exception.what();
    }
    return "";
  }

  // Truncated or corrupted gzip/zlib data: ITK's readers fill a short stream
  // with zeros and do not test the check sums, so each reader of outside
  // images must refuse such a file itself, name it, and add nothing.
  /** A field registration reg.crgr in directory whose direct field is a
   * .nii.gz file (the writer stores lazy fields as NRRD; the file then names
   * a NIfTI copy): the path of that field file, empty when it cannot be
   * made. */
  std::string writeRegistrationWithNiftiField(const std::string& directory)
  {
    writeFieldFile(sampleTransform<3, 3>(*directAffine(), *grid()).GetPointer(), directory + "/field_D.nrrd");
    // The same field is stored in a second format, so exchanging the name in the registration file
    // below changes the format read but not the mapping.
    writeFieldFile(sampleTransform<3, 3>(*directAffine(), *grid()).GetPointer(), directory + "/field_D.nii.gz");
    writeFieldFile(sampleTransform<3, 3>(*inverseAffine(), *grid()).GetPointer(), directory + "/field_I.nrrd");
    vrex::IOUtil::Save(wrap<3, 3>(fileKernel<3, 3>(directory + "/field_D.nrrd"),
                                  fileKernel<3, 3>(directory + "/field_I.nrrd")),
                       directory + "/reg.crgr");
    // The first field file the registration file names (by whatever path)
    // becomes the NIfTI copy.
    std::string registrationText = fileBytes(directory + "/reg.crgr");
    const std::string::size_type end = registrationText.find(".nrrd");
    EXPECT_NE(end, std::string::npos) << registrationText;
    if (end == std::string::npos)
      return std::string();
    // The name reaches from the character after the nearest delimiter to the end of ".nrrd", which
    // is 5 characters long. In "<F>/t/D.nrrd</F>" the extension is found at 7 and the name begins
    // at 3, so 7 + 5 - 3 = 9 characters are replaced. If no delimiter precedes the name, npos + 1
    // wraps to 0 and the text is replaced from its start.
    const std::string::size_type begin = registrationText.find_last_of("<>\"'", end) + 1;
    registrationText.replace(begin, end + 5 - begin, directory + "/field_D.nii.gz");
    writeBytes(directory + "/reg.crgr", registrationText);
    return directory + "/field_D.nii.gz";
  }

  // The intact files are read first, so that a refusal afterwards can be put down to the damage.
  // Then four files, one of them a field of a registration, are each damaged in four ways and read
  // through IOUtil and directly through the framework.
  TEST(DamagedCompressedFiles, AreRefusedByEveryReaderAndAddNothing)
  {
    const std::string directory = freshDirectory("damaged");
    using Head = itk::Image<unsigned char, 3>;
    auto reader = itk::ImageFileReader<Head>::New();
    // The template has to be installed on the machine; without it Update throws and the test fails
    // here.
    reader->SetFileName(colin27);
    reader->Update();
    const Head::Pointer head = reader->GetOutput();
    const auto writeCompressed = [&head](const std::string& path) {
      auto writer = itk::ImageFileWriter<Head>::New();
      writer->SetInput(head);
      writer->SetFileName(path);
      // Compression must be on, otherwise the damage would hit plain voxels and not compressed
      // data.
      writer->UseCompressionOn();
      writer->Update();
    };
    writeCompressed(directory + "/head.nrrd");
    writeCompressed(directory + "/head.mha");

    const std::string fieldPath = writeRegistrationWithNiftiField(directory);
    ASSERT_FALSE(fieldPath.empty());

    // The intact files load, with the voxels zlib decodes from the file.
    const std::string voxels = niftiVoxelsByZlib(colin27, head->GetLargestPossibleRegion().GetNumberOfPixels());
    for (const std::string& path : { std::string(colin27), directory + "/head.nrrd", directory + "/head.mha" })
    {
      SCOPED_TRACE(path);
      const auto loaded = vrex::IOUtil::Load(path);
      ASSERT_EQ(loaded.size(), 1u);
      auto* image = dynamic_cast<vrex::Image*>(loaded.front().GetPointer());
      ASSERT_NE(image, nullptr);
      vrex::ImageReadAccessor access(image);
      // The sizes are asserted first because memcmp below reads voxels.size() bytes from the
      // image.
      ASSERT_EQ(image->GetChannelData(0)->GetSize(), voxels.size());
      EXPECT_EQ(std::memcmp(access.GetData(), voxels.data(), voxels.size()), 0);
    }
    vrex::BaseData::Pointer holder;
    // The registration with its exchanged field name has to load while the field is intact, or the
    // refusals below would prove nothing.
    EXPECT_NE(load(directory + "/reg.crgr", holder), nullptr);

    const struct
    {
      std::string original;
      std::string damaged;
      std::size_t headerCut;
      bool registration; // the damaged file is a field of reg.crgr
    } files[] = { { colin27, directory + "/cut.nii.gz", 40, false },
                  { directory + "/head.nrrd", directory + "/cut.nrrd", 60, false },
                  { directory + "/head.mha", directory + "/cut.mha", 60, false },
                  { fieldPath, fieldPath, 40, true } };
    for (const auto& file : files)
    {
      // In the registration's case the original and the damaged file are the same path, so the
      // bytes have to be read before the first damaged copy is written over them.
      const std::string intact = fileBytes(file.original);
      for (const auto& [damage, bytes] : damagedCopies(intact, file.headerCut))
      {
        SCOPED_TRACE(file.damaged + ": " + damage);
        writeBytes(file.damaged, bytes);
        // A damaged field is reached through its registration file, yet the message must still
        // name the field file, as that is the one to replace.
        const std::string loaded = file.registration ? directory + "/reg.crgr" : file.damaged;
        // A new storage for each damaged copy, so the count of zero below speaks for this read
        // alone.
        auto storage = vrex::StandaloneDataStorage::New();
        const std::string byIOUtil = failureText([&] { vrex::IOUtil::Load(loaded, *storage); });
        EXPECT_TRUE(contains(byIOUtil, file.damaged)) << byIOUtil;
        EXPECT_EQ(storage->GetAll()->size(), 0u);
        const std::string byFramework = failureText([&] {
          if (file.registration)
            crg::io::RegistrationFileReader::New()->read(loaded);
          else
            crg::io::readImage<unsigned char, unsigned char, 3>(loaded, crg::io::ImageSeriesReadStyle::None, false,
                                                                0, 255, 0, nullptr);
        });
        EXPECT_TRUE(contains(byFramework, file.damaged)) << byFramework;
      }
      // Puts the intact content back, which restores the field file that was overwritten in its
      // own place.
      writeBytes(file.damaged, intact);
    }
  }

  // A broken registration file is refused with what is wrong and the file's
  // name; the source locations and object addresses of the framework's
  // exception reach the log at debug level only.
  TEST(RegistrationFileIOService, ABrokenFileIsRefusedWithoutTheDevelopersInternals)
  {
    const std::string directory = freshDirectory("broken");
    const std::string path = directory + "/broken.crgr";
    // The text breaks off inside a closing tag, so the XML parser itself must report the error.
    std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Registration><MovingDimensions>3</Moving";
    std::vector<std::pair<vrex::platform::Diagnostics::Level, std::string>> log;
    vrex::platform::Diagnostics::SetSink([&log](vrex::platform::Diagnostics::Level level, const std::string& text) {
      log.emplace_back(level, text);
    });
    const std::string text = failureText([&] { vrex::IOUtil::Load(path); });
    // The sink refers to the local log, so it is taken out before the log goes out of scope and
    // before anything else can write to it.
    vrex::platform::Diagnostics::SetSink({});
    EXPECT_TRUE(contains(text, path)) << text;
    EXPECT_TRUE(contains(text, "Expat error while parsing raw string. Error: ")) << text;
    // These pieces mark a source location, an object address, ITK's own prefix and an internal
    // class name; none may reach the user's message.
    for (const char* internal : { ".cpp:", "(0x", "itk::ERROR", "XMLStrReaderImpl" })
      EXPECT_FALSE(contains(text, internal)) << internal << " in " << text;
    // A single debug entry must hold both a source location and an address, which shows that the
    // full text was kept for developers and not just cut away.
    const bool fullTextLogged = std::any_of(log.begin(), log.end(), [](const auto& entry) {
      return entry.first == vrex::platform::Diagnostics::Level::Debug && contains(entry.second, ".cpp:") &&
             contains(entry.second, "(0x");
    });
    EXPECT_TRUE(fullTextLogged);
  }

  // A read of a registration whose field file's reader stalls (the test's
  // inflate, preloaded into the reader, holds while a marker says so),
  // cancelled from another thread: the field file's read in the reader
  // process stops at once and the read is refused as cancelled.
  TEST(RegistrationFileIOService, ACancelledFieldFileReadStopsAtOnce)
  {
    if (crg::testing::underSanitizer)
      GTEST_SKIP() << "a preloaded library cannot go ahead of a sanitizer's runtime in the reader";
    const std::string directory = freshDirectory("cancelled");
    ASSERT_FALSE(writeRegistrationWithNiftiField(directory).empty());
    // The readers that start from now on have the test's inflate.
    vrex::detail::EndIdleHelpers(VREX_IMAGE_READER_HELPER);
    ::setenv("VREX_READER_TEST_MARKERS", directory.c_str(), 1);
    ::setenv("LD_PRELOAD", VREX_READER_TEST_SHIM, 1);
    // The marker has to exist before the read starts, as the preloaded inflate holds only while it
    // is there.
    std::ofstream(directory + "/stall") << "stall";
    vrex::ReadCancellation cancellation;
    auto read = std::async(std::launch::async, [&cancellation, &directory]() {
      // The scope is opened on the thread that does the reading, while the cancellation object
      // itself stays with the test, which cancels from its own thread.
      const vrex::ReadCancellation::Scope scope(cancellation);
      return failureText([&] { vrex::IOUtil::Load(directory + "/reg.crgr"); });
    });
    // A reader in its sandbox makes no file: its shim writes into the marker
    // "stalled.<process id>" it opened as the reader started.
    const auto readerStalled = [&directory]() {
      std::error_code error;
      // An empty "stalled." file only shows that a reader has started; content shows that it has
      // reached the stall. The error code keeps a failing directory listing from throwing, and
      // such a pass counts as not stalled yet.
      for (const fs::directory_entry& entry : fs::directory_iterator(directory, error))
        if (entry.path().filename().string().rfind("stalled.", 0) == 0 && fs::file_size(entry.path(), error) > 0)
          return true;
      return false;
    };
    // Waits at most 3000 * 10 ms, about 30 seconds, so a reader that never stalls cannot hang the
    // loop.
    for (int i = 0; i < 3000 && !readerStalled(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Kept before the cancellation, because the state found now decides whether the measured time
    // means anything.
    const bool stalled = readerStalled();
    const auto cancelled = std::chrono::steady_clock::now();
    cancellation.Cancel();
    // get waits for the reading thread to finish, so the time below covers the whole way from
    // Cancel to the refused read.
    const std::string text = read.get();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - cancelled).count();
    ::unsetenv("LD_PRELOAD");
    // The environment, the marker and the preloaded helpers are cleared before the first ASSERT,
    // which would leave the test early; otherwise later tests could get a reader that stalls.
    fs::remove(directory + "/stall");
    vrex::detail::EndIdleHelpers(VREX_IMAGE_READER_HELPER);
    ASSERT_TRUE(stalled) << "the field file's reader never stalled: " << text;
    EXPECT_TRUE(contains(text, "the read was cancelled")) << text;
    // The marker was still in place when the read returned, so a time this short can only come
    // from the cancellation and not from the stall ending by itself.
    EXPECT_LT(seconds, 0.5);
  }
} // namespace
