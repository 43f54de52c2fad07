// The registration IO module's own classes: the write dispatch over the four
// dimension pairs, the IO service's confidences, failures and output
// streams, the scene serialiser with its factory and failure table (read
// through a recording log back end), the enumeration classes made creatable
// by name, and a scene with a head image and a field registration saved and
// loaded back.

#include <vrexCRGRegistrationWrapperIO.h>
#include <vrexClassByNameFactory.h>
#include <vrexCRGRegistrationWrapperSerializer.h>
#include <vrexWriteReg.h>

#include <vrexCRGRegistrationWrapper.h>
#include <vrexImageMappingHelper.h>
#include <vrexRegEvalPropertyTags.h>
#include <vrexRegEvalStyleProperty.h>
#include <vrexRegEvalWipeStyleProperty.h>
#include <vrexRegVisColorStyleProperty.h>
#include <vrexRegVisDirectionProperty.h>
#include <vrexRegVisPropertyTags.h>
#include <vrexResultNodeGenerationHelper.h>
#include <vrexUIDHelper.h>

#include <vrexImageCast.h>
#include <vrexImageToItk.h>
#include <vrexIOUtil.h>
#include <vrexLogBackendBase.h>
#include <vrexLogBackendRegistry.h>
#include <vrexPointSet.h>
#include <vrexPropertyList.h>
#include <vrexSceneIO.h>
#include <vrexStandaloneDataStorage.h>

#include <crgRegistrationWritingTestSupport.h>

#include <pxModuleRegistry.h>

#include <itkImageFileReader.h>
#include <itkImageRegionConstIterator.h>
#include <itkShrinkImageFilter.h>
#include <itkVersion.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace
{
  using namespace crg::io::testing;
  namespace fs = std::filesystem;

  // An empty part counts as contained, because find returns 0 for it; npos alone means that
  // nothing was found.
  bool contains(const std::string& text, const std::string& part)
  {
    return text.find(part) != std::string::npos;
  }

  // The inverse kernel swaps the dimensions, since it maps from target back to moving: for <3, 2>
  // the direct kernel goes from 3D to 2D and the inverse one from 2D to 3D. Null kernels hold no
  // field, so such a registration also suits the stream test.
  template <unsigned int VMoving, unsigned int VTarget>
  vrex::CRGRegistrationWrapper::Pointer nullRegistration()
  {
    auto registration = crg::core::Registration<VMoving, VTarget>::New();
    registration->setDirectMapping(crg::core::NullRegistrationKernel<VMoving, VTarget>::New());
    registration->setInverseMapping(crg::core::NullRegistrationKernel<VTarget, VMoving>::New());
    return vrex::CRGRegistrationWrapper::New(registration);
  }

  // With r as row and c as column the rows are (1.1, 0.1, 0.15), (0.05, 1.1, 0.15) and (0.05, 0.1,
  // 1.1). The matrix is not symmetric, so a mix-up of rows and columns changes the mapping. The
  // second function gives -1, 0 and 1; the double 1.0 keeps r - 1.0 from wrapping at r = 0.
  itk::MatrixOffsetTransformBase<double, 3, 3>::Pointer affine()
  {
    return makeAffine<3, 3>([](unsigned int r, unsigned int c) { return r == c ? 1.1 : 0.05 * (c + 1); },
                            [](unsigned int r) { return r - 1.0; });
  }

  itk::MatrixOffsetTransformBase<double, 3, 3>::Pointer inverseAffine()
  {
    auto inverse = itk::MatrixOffsetTransformBase<double, 3, 3>::New();
    // GetInverse fills the transform handed to it and would report false for a singular matrix. In
    // affine() the diagonal value 1.1 exceeds the sum of the other entries in each row (at most
    // 0.25), so an inverse exists.
    affine()->GetInverse(inverse);
    return inverse;
  }

  /** A registration with field kernels on the grid. */
  vrex::CRGRegistrationWrapper::Pointer fieldRegistration(const Representation<3>& grid)
  {
    auto registration = crg::core::Registration<3, 3>::New();
    // Both fields are made on the same grid, the second from the analytic inverse of the matrix
    // and not by inverting the first field. The dereferenced temporaries live until the end of
    // their statement, which covers the whole fieldKernel call.
    registration->setDirectMapping(fieldKernel<3, 3>(*affine(), grid));
    registration->setInverseMapping(fieldKernel<3, 3>(*inverseAffine(), grid));
    return vrex::CRGRegistrationWrapper::New(registration);
  }

  Representation<3>::Pointer smallGrid()
  {
    // With origin -8, spacing 2 and 9 nodes along each axis, the nodes run from -8 to -8 + 8 * 2 =
    // 8. The scene test draws its points from -5 to 5, so that they stay inside this grid.
    return makeRepresentation<3>({ -8, -8, -8 }, { 2, 2, 2 }, { 9, 9, 9 });
  }

  // ------------------------------------------------------------------ dispatch

  TEST(RegistrationWriteDispatch, EachPairIsWrittenByItsOwnMemberOnly)
  {
    const std::string directory = freshDirectory("dispatch");
    // The keys name moving and target dimension in this order and have to match the keys in
    // members, because the expected results below come from comparing the two strings.
    const std::vector<std::pair<std::string, vrex::CRGRegistrationWrapper::Pointer>> wrappers = {
      { "33", nullRegistration<3, 3>() },
      { "32", nullRegistration<3, 2>() },
      { "23", nullRegistration<2, 3>() },
      { "22", nullRegistration<2, 2>() },
    };
    using Execute = bool (*)(const vrex::CRGRegistrationWrapper*, const std::string&);
    // In each entry the first function writes and the second one only asks whether writing is
    // possible. Both have the same signature, so one pointer type serves for the two.
    const std::vector<std::pair<std::string, std::pair<Execute, Execute>>> members = {
      { "33", { &vrex::WriteReg<3, 3>::Execute, &vrex::CanWrite<3, 3>::Execute } },
      { "32", { &vrex::WriteReg<3, 2>::Execute, &vrex::CanWrite<3, 2>::Execute } },
      { "23", { &vrex::WriteReg<2, 3>::Execute, &vrex::CanWrite<2, 3>::Execute } },
      { "22", { &vrex::WriteReg<2, 2>::Execute, &vrex::CanWrite<2, 2>::Execute } },
    };
    for (const auto& [pair, wrapper] : wrappers)
    {
      // Started at <3, 3>, the helper has to find the fitting pair for all four wrappers: the 2D
      // to 2D one is accepted here although CanWrite<3, 3> alone refuses it in the loop below.
      EXPECT_TRUE((vrex::DimHelper<3, 3, vrex::CanWrite>::Execute(wrapper, ""))) << pair;
      for (const auto& [member, execute] : members)
      {
        SCOPED_TRACE(pair + " by " + member);
        // The sixteen combinations get a path each, for example 32_by_33.crgr, so a file left by
        // one combination cannot satisfy or spoil the existence check of another.
        const std::string path = directory + "/" + pair + "_by_" + member + ".crgr";
        EXPECT_EQ(execute.second(wrapper, ""), pair == member);
        // A member of another pair has to return false and leave no file behind; only the four
        // combinations with equal keys write one.
        EXPECT_EQ(execute.first(wrapper, path), pair == member);
        EXPECT_EQ(fs::exists(path), pair == member);
      }
    }
    // Null is refused with false by the search through the pairs as well as by a single writer,
    // without an exception.
    EXPECT_FALSE((vrex::DimHelper<3, 3, vrex::CanWrite>::Execute(nullptr, "")));
    EXPECT_FALSE((vrex::WriteReg<3, 3>::Execute(nullptr, directory + "/none.crgr")));
  }

  // ------------------------------------------------------------------ the service

  TEST(RegistrationFileIO, ConfidencesFollowTheFileAndTheData)
  {
    const std::string directory = freshDirectory("confidence");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the reader looks at it.
    std::ofstream(directory + "/notes.txt") << "any readable file";
    vrex::CRGRegistrationWrapperIO io;
    // The text file has neither the extension nor the content of a registration and is still
    // expected as Supported. The confidence thus says that a readable file is there, not that it
    // can be parsed; a missing file and a directory are turned down.
    const struct
    {
      std::string location;
      vrex::IFileIO::ConfidenceLevel expected;
    } readerCases[] = {
      { directory + "/notes.txt", vrex::IFileIO::Supported },
      { directory + "/missing.crgr", vrex::IFileIO::Unsupported },
      { directory, vrex::IFileIO::Unsupported },
    };
    for (const auto& c : readerCases)
    {
      // The reader base and the writer base both bring a SetInput, so the call names the base it
      // means; here a location goes in, below a data object.
      io.vrex::AbstractFileReader::SetInput(c.location);
      EXPECT_EQ(io.GetReaderConfidenceLevel(), c.expected) << c.location;
    }
    // Null and data of another class are unsupported, while wrappers with mixed or lower
    // dimensions are accepted, so the answer must not depend on the pair being 3D to 3D.
    const struct
    {
      const char* name;
      vrex::BaseData::Pointer data;
      vrex::IFileIO::ConfidenceLevel expected;
    } writerCases[] = {
      { "none", nullptr, vrex::IFileIO::Unsupported },
      { "point set", vrex::PointSet::New().GetPointer(), vrex::IFileIO::Unsupported },
      { "3D to 2D", nullRegistration<3, 2>().GetPointer(), vrex::IFileIO::Supported },
      { "2D to 2D", nullRegistration<2, 2>().GetPointer(), vrex::IFileIO::Supported },
    };
    for (const auto& c : writerCases)
    {
      io.vrex::AbstractFileWriter::SetInput(c.data);
      EXPECT_EQ(io.GetWriterConfidenceLevel(), c.expected) << c.name;
    }
    EXPECT_EQ(io.GetWriterDescription(), "Coregis Registration File");
    EXPECT_EQ(io.GetWriterMimeType()->GetExtensions(), (std::vector<std::string>{ "crgr" }));
    // The reader takes more extensions than the writer offers: files are proposed for saving as
    // crgr, but crgr.xml and the upper case spellings can be opened too.
    EXPECT_EQ(io.GetReaderMimeType()->GetExtensions(),
              (std::vector<std::string>{ "crgr", "crgr.xml", "CRGR", "CRGR.XML" }));
  }

  TEST(RegistrationFileIO, WritingRefusesWhatItCannotWriteAndTakesAnyPath)
  {
    const std::string directory = freshDirectory("write");
    vrex::CRGRegistrationWrapperIO io;
    // Turns the outcome of Write into text, so that a missing exception shows up as a plain
    // mismatch with "nothing thrown". An exception that is not a vrex::Exception passes through
    // and fails the test.
    const auto thrownText = [&io]() -> std::string {
      try
      {
        io.Write();
      }
      catch (const vrex::Exception& exception)
      {
        return exception.what();
      }
      return "nothing thrown";
    };
    // A valid location is set first, so the two refusals that follow can only come from the data.
    io.SetOutputLocation(directory + "/reg.crgr");
    io.vrex::AbstractFileWriter::SetInput(nullptr);
    EXPECT_EQ(thrownText(), "Cannot write data. Data pointer is nullptr.");
    io.vrex::AbstractFileWriter::SetInput(vrex::PointSet::New());
    EXPECT_EQ(thrownText(), "Cannot write data. Data pointer is not a Registration wrapper.");
    // Both refusals have to happen before the output file is opened; even an empty reg.crgr would
    // show up here.
    EXPECT_TRUE(directorySnapshot(directory).empty());

    // The path is used as it is, also with ".xml" or without extension.
    for (const char* name : { "reg.xml", "reg" })
    {
      // Both names share the stem "reg", and the checks after the loop look for the field files
      // under that stem, without ".xml" in their names.
      io.vrex::AbstractFileWriter::SetInput(fieldRegistration(*smallGrid()));
      io.SetOutputLocation(directory + "/" + name);
      ASSERT_NO_THROW(io.Write()) << name;
      EXPECT_EQ(expatError(directory + "/" + name), "") << name;
    }
    EXPECT_TRUE(fs::exists(directory + "/reg_D_field.nrrd"));
    EXPECT_TRUE(fs::exists(directory + "/reg_I_field.nrrd"));
    // Under a reader's name the file loads, with its field files.
    fs::copy_file(directory + "/reg.xml", directory + "/copy.crgr");
    // There are no field files named after "copy", so the loader cannot derive their names from
    // the path it was given; it has to follow what the registration file itself records.
    EXPECT_EQ(vrex::IOUtil::Load(directory + "/copy.crgr").size(), 1u);
  }

  TEST(RegistrationFileIO, AnOutputStreamGetsARegistrationWithoutFieldFilesOnly)
  {
    const std::string directory = freshDirectory("stream");
    vrex::CRGRegistrationWrapperIO io;
    // A location naming another file: never written, only the stream is.
    io.vrex::AbstractFileReader::SetInput(directory + "/lastRead.crgr");
    {
      std::ostringstream stream;
      io.vrex::AbstractFileWriter::SetInput(nullRegistration<3, 3>());
      // io gets a mere pointer to the stream, so the stream has to outlive the Write call. The
      // second block sets a new one before it writes again.
      io.SetOutputStream(directory + "/streamed.crgr", &stream);
      io.Write();
      // expatError works on a file, so the stream's text is stored first. This file is also the
      // single one that the directory check at the end allows.
      std::ofstream(directory + "/fromStream.crgr") << stream.str();
      EXPECT_EQ(expatError(directory + "/fromStream.crgr"), "");
      EXPECT_TRUE(contains(stream.str(), "<KernelType>NullRegistrationKernel</KernelType>"));
    }
    {
      std::ostringstream stream;
      io.vrex::AbstractFileWriter::SetInput(fieldRegistration(*smallGrid()));
      io.SetOutputStream(directory + "/streamed.crgr", &stream);
      try
      {
        io.Write();
        // Reached only if Write did not throw. Without this line a registration with fields that
        // was written silently would pass the test.
        ADD_FAILURE() << "written";
      }
      catch (const vrex::Exception& exception)
      {
        EXPECT_TRUE(contains(exception.what(), "a stream cannot carry")) << exception.what();
      }
      // The refusal must come before the first character is written, or the caller would be left
      // with half a document in the stream.
      EXPECT_TRUE(stream.str().empty());
    }
    // The one file is fromStream.crgr, written by the test itself. The count also rules out field
    // files from the refused registration, whatever their names.
    EXPECT_EQ(directorySnapshot(directory).size(), 1u);
    EXPECT_FALSE(fs::exists(directory + "/lastRead.crgr"));
    EXPECT_FALSE(fs::exists(directory + "/streamed.crgr"));
  }

  // ------------------------------------------------------------------ the serialiser

  /** Keeps every log record while it is registered. */
  class RecordingBackend : public vrex::LogBackendBase
  {
  public:
    // Registration follows the object's lifetime. The constructor body runs once records exists,
    // and the destructor body unregisters before records is destroyed, so no message can reach a
    // dead vector.
    RecordingBackend() { vrex::RegisterBackend(this); }
    ~RecordingBackend() override { vrex::UnregisterBackend(this); }
    void ProcessMessage(const vrex::LogMessage& message) override { records.push_back(message); }
    OutputType GetOutputType() const override { return static_cast<OutputType>(77); }
    std::vector<vrex::LogMessage> records;
  };

  // If no factory knows the class name, instance is null and the cast passes the null on, which
  // the unregistering test relies on. The returned smart pointer takes its own reference before
  // instance gives up its one.
  vrex::BaseDataSerializer::Pointer newSerializer()
  {
    itk::LightObject::Pointer instance = vrex::CreateInstanceByClassName("CRGRegistrationWrapperSerializer");
    return dynamic_cast<vrex::BaseDataSerializer*>(instance.GetPointer());
  }

  TEST(RegistrationSerializer, IsCreatedByTheFactoryAtTheBackOfITKsList)
  {
    auto serializer = newSerializer();
    ASSERT_TRUE(serializer);
    EXPECT_STREQ(serializer->GetNameOfClass(), "CRGRegistrationWrapperSerializer");
    const auto factories = itk::ObjectFactoryBase::GetRegisteredFactories();
    ASSERT_FALSE(factories.empty());
    // The factory is expected as the very last entry, so another one registered behind it would
    // break the three checks that follow.
    itk::ObjectFactoryBase* last = factories.back();
    EXPECT_STREQ(last->GetNameOfClass(), "CRGRegistrationWrapperSerializerFactory");
    EXPECT_STREQ(last->GetDescription(), "Generated factory for CRGRegistrationWrapperSerializer");
    // The macro is expanded in the build of this test, so equality means that the factory was
    // built against the same ITK sources.
    EXPECT_STREQ(last->GetITKSourceVersion(), ITK_SOURCE_VERSION);

    // As at unload: unregistered, the request gives nothing.
    itk::ObjectFactoryBase::Pointer keep = last;
    // keep holds a reference, so the factory survives being taken off the list and can be
    // registered again below.
    itk::ObjectFactoryBase::UnRegisterFactory(last);
    EXPECT_TRUE(newSerializer().IsNull());
    // Puts the factory back at the end of the list, where it was found, because the list is global
    // and later tests create serialisers by name too. The position stays 0, as it has a meaning
    // only when inserting at a given position.
    itk::ObjectFactoryBase::RegisterFactory(keep, itk::ObjectFactoryEnums::InsertionPosition::INSERT_AT_BACK, 0);
    EXPECT_TRUE(newSerializer().IsNotNull());
  }

  TEST(RegistrationSerializer, FailuresLogOneErrorAndWriteNothing)
  {
    using Model = itk::Transform<double, 3, 3>::Pointer;
    auto unwritable = crg::core::Registration<3, 3>::New();
    // The kernel produces its transform by calling the function, and no writer takes this kind. It
    // sits on the direct side, hence the "direct request" in the expected text, while the inverse
    // is a null kernel.
    unwritable->setDirectMapping(generatedKernel<3, 3>([] { return Model(affine().GetPointer()); }, smallGrid()));
    unwritable->setInverseMapping(crg::core::NullRegistrationKernel<3, 3>::New());
    // The expected texts are parts of the message and not the whole of it, so whatever the
    // serialiser puts before or after them is left open.
    const struct
    {
      const char* name;
      vrex::BaseData::Pointer data;
      std::string expectedText;
    } cases[] = {
      { "no data", nullptr, " is not an vrex::CRGRegistrationWrapper. Cannot serialize as CRGRegistrationWrapper" },
      { "a point set", vrex::PointSet::New().GetPointer(), " is not an vrex::CRGRegistrationWrapper." },
      { "a kernel without writer", vrex::CRGRegistrationWrapper::New(unwritable).GetPointer(),
        "No responsible writer available for given direct request. Request:" },
    };
    for (const auto& c : cases)
    {
      SCOPED_TRACE(c.name);
      const std::string directory = freshDirectory("serializerFailure");
      auto serializer = newSerializer();
      serializer->SetData(c.data);
      serializer->SetFilenameHint("reg");
      serializer->SetWorkingDirectory(directory);
      // Created after the serialiser has been set up, so the records contain only what Serialize
      // itself logs, and destroyed at the end of each case, so that the next one starts with an
      // empty list.
      RecordingBackend backend;
      ::testing::internal::CaptureStdout();
      // Standard output is captured around this call and thrown away; only the recorded messages
      // are judged.
      const std::string result = serializer->Serialize();
      ::testing::internal::GetCapturedStdout();
      EXPECT_EQ(result, "");
      // Asserted, since records[0] is read next. Exactly one record also means that a failure is
      // not reported a second time on its way up.
      ASSERT_EQ(backend.records.size(), 1u);
      EXPECT_EQ(backend.records[0].level, vrex::LogLevel::Error);
      EXPECT_EQ(backend.records[0].functionName, "Serialize");
      EXPECT_TRUE(contains(backend.records[0].message, c.expectedText)) << backend.records[0].message;
      EXPECT_TRUE(directorySnapshot(directory).empty());
    }
  }

  TEST(RegistrationSerializer, NamesStayInsideTheWorkingDirectory)
  {
    // Slashes and dots of the hint become underscores one by one, while a space and "#" stay.
    // "../../escape" has six such characters; with the separating underscore in front this makes
    // the seven in the expected suffix. An empty hint leaves only the separator.
    const struct
    {
      std::string hint;
      std::string suffix;
    } cases[] = {
      { "Reg #1", "_Reg #1.crgr" },
      { "", "_.crgr" },
      { "../../escape", "_______escape.crgr" },
      { "a/b", "_a_b.crgr" },
    };
    for (const auto& c : cases)
    {
      SCOPED_TRACE(c.hint);
      const std::string directory = freshDirectory("serializerNames");
      auto serializer = newSerializer();
      serializer->SetData(fieldRegistration(*smallGrid()));
      serializer->SetFilenameHint(c.hint);
      serializer->SetWorkingDirectory(directory);
      const std::string name = serializer->Serialize();
      // The name is a prefix of 32 characters plus the suffix: for "Reg #1" that is 32 + 12 = 44.
      // The assertion also protects substr(32), which throws if the name is shorter.
      ASSERT_EQ(name.size(), 32 + c.suffix.size()) << name;
      EXPECT_EQ(name.substr(32), c.suffix);
      // Cuts off the five characters of ".crgr"; the field files are named after the rest.
      const std::string stem = name.substr(0, name.size() - 5);
      // The registration file and its two field files, nothing else. For the "../../escape" hint
      // this shows that all three landed in the working directory.
      EXPECT_EQ(directorySnapshot(directory).size(), 3u);
      EXPECT_TRUE(fs::is_regular_file(directory + "/" + name));
      EXPECT_TRUE(fs::is_regular_file(directory + "/" + stem + "_D_field.nrrd"));
      EXPECT_TRUE(fs::is_regular_file(directory + "/" + stem + "_I_field.nrrd"));
    }
  }

  TEST(RegistrationPropertyClasses, AreCreatableByClassName)
  {
    // An unknown name would give a null pointer, and an object of another class fails the cast, so
    // each pair of lines checks the registration of the name and the class behind it.
    itk::LightObject::Pointer direction = vrex::CreateInstanceByClassName("RegVisDirectionProperty");
    EXPECT_TRUE(dynamic_cast<vrex::RegVisDirectionProperty*>(direction.GetPointer()));
    itk::LightObject::Pointer style = vrex::CreateInstanceByClassName("RegVisColorStyleProperty");
    EXPECT_TRUE(dynamic_cast<vrex::RegVisColorStyleProperty*>(style.GetPointer()));
    itk::LightObject::Pointer evalStyle = vrex::CreateInstanceByClassName("RegEvalStyleProperty");
    EXPECT_TRUE(dynamic_cast<vrex::RegEvalStyleProperty*>(evalStyle.GetPointer()));
    itk::LightObject::Pointer wipeStyle = vrex::CreateInstanceByClassName("RegEvalWipeStyleProperty");
    EXPECT_TRUE(dynamic_cast<vrex::RegEvalWipeStyleProperty*>(wipeStyle.GetPointer()));
  }

  // ------------------------------------------------------------------ scenes

  using ShortImage = itk::Image<short, 3>;

  ShortImage::Pointer smallHead()
  {
    auto reader = itk::ImageFileReader<ShortImage>::New();
    reader->SetFileName("/usr/share/mricron/templates/ch2.nii.gz");
    auto shrink = itk::ShrinkImageFilter<ShortImage, ShortImage>::New();
    shrink->SetInput(reader->GetOutput());
    shrink->SetShrinkFactors(8);
    // Runs the reader as well, and throws if the template image is not installed at this path. A
    // factor of 8 along each axis leaves about 1/512 of the voxels, which keeps mapping, saving
    // and loading short.
    shrink->Update();
    return shrink->GetOutput();
  }

  /** Every data property of the original comes back with the same text. */
  void expectSameDataProperties(const vrex::BaseData* original, const vrex::BaseData* loaded)
  {
    const auto keys = original->GetPropertyList()->GetPropertyKeys();
    // Without any key the loop would check nothing and still pass, so an empty list counts as a
    // failure. Keys found only in the loaded data are not looked at.
    EXPECT_FALSE(keys.empty());
    for (const std::string& key : keys)
    {
      auto property = loaded->GetProperty(key);
      // Guards the dereference below. The assertion leaves only this helper, and the calling test
      // goes on.
      ASSERT_TRUE(property) << key;
      EXPECT_EQ(property->GetValueAsString(), original->GetProperty(key)->GetValueAsString()) << key;
    }
  }

  template <class TPixel>
  std::size_t voxelDifferences(const vrex::Image* a, const vrex::Image* b)
  {
    auto left = vrex::ImageToItkImage<TPixel, 3>(a);
    auto right = vrex::ImageToItkImage<TPixel, 3>(b);
    // Only the left iterator is tested for its end, so the regions have to agree before the loop
    // starts. If they differ, the largest number is returned, which can never be taken for the 0
    // the callers expect.
    if (left->GetLargestPossibleRegion() != right->GetLargestPossibleRegion())
    {
      return std::numeric_limits<std::size_t>::max();
    }
    itk::ImageRegionConstIterator<itk::Image<TPixel, 3>> l(left, left->GetLargestPossibleRegion());
    itk::ImageRegionConstIterator<itk::Image<TPixel, 3>> r(right, right->GetLargestPossibleRegion());
    std::size_t differences = 0;
    for (; !l.IsAtEnd(); ++l, ++r)
    {
      // The comparison adds 1 for each differing voxel and 0 otherwise; it is exact, with no
      // tolerance.
      differences += l.Get() != r.Get();
    }
    return differences;
  }

  // The head, the registration node the registration views make of a field
  // registration (with its provenance), the head mapped through it as the
  // registration's child (with its provenance), and the display enumerations
  // of both the visualizer and the evaluator.
  TEST(RegistrationScene, ARegistrationAndItsMappedImageComeBackWithProvenanceAndEnumerations)
  {
    const auto head = smallHead();
    auto storage = vrex::StandaloneDataStorage::New();
    auto headImage = vrex::ImportItkImage(head.GetPointer());
    auto headNode = vrex::DataNode::New();
    headNode->SetName("Colin");
    headNode->SetData(headImage);
    headNode->SetProperty(vrex::nodeProp_RegEvalStyle, vrex::RegEvalStyleProperty::New(std::string("Checkerboard")));
    headNode->SetProperty(vrex::nodeProp_RegEvalWipeStyle,
                          vrex::RegEvalWipeStyleProperty::New(std::string("Vertical wipe")));
    storage->Add(headNode);
    // The UID has to exist before the result nodes are made, because both get it as the reference
    // to their input image.
    const std::string headUID = vrex::EnsureUID(headImage.GetPointer());

    auto wrapper = fieldRegistration(*smallGrid());
    // The head's UID is passed for both images, as if the head had been registered to itself.
    auto regNode = vrex::generateRegistrationResultNode("Reg #1", wrapper, "org.vrex.test.field.1.0", headUID, headUID);
    regNode->SetProperty(vrex::nodeProp_RegVisDirection, vrex::RegVisDirectionProperty::New("Direct"));
    regNode->SetProperty(vrex::nodeProp_RegVisColorStyle, vrex::RegVisColorStyleProperty::New("VectorMagnitude"));
    // The second argument is the source node. Together with the mapped node below this gives the
    // chain Colin, Reg #1, Colin mapped, which is checked again after loading.
    storage->Add(regNode, headNode);

    auto mapped = vrex::ImageMappingHelper::map(headImage, wrapper.GetPointer(), false, 0.0, headImage->GetGeometry(),
                                                false, 0.0, vrex::ImageMappingInterpolator::Linear);
    auto mappedNode = vrex::generateMappedResultNode("Colin mapped", mapped.GetPointer(),
                                                     wrapper->GetRegistration()->getRegistrationUID(), headUID, false,
                                                     "Linear");
    storage->Add(mappedNode, regNode);

    const std::string directory = freshDirectory("scene");
    auto sceneIO = vrex::SceneIO::New();
    ASSERT_TRUE(sceneIO->SaveScene(nullptr, storage, directory)) << ::testing::PrintToString(sceneIO->GetReport());
    const std::string index = directory + "/index.xml";
    EXPECT_EQ(expatError(index), "");
    // The second XML check is optional: it runs only where the shell finds xmllint. The quotes
    // around the path keep a space in it from splitting the argument.
    if (std::system("command -v xmllint >/dev/null 2>&1") == 0)
    {
      EXPECT_EQ(std::system(("xmllint --noout '" + index + "'").c_str()), 0);
    }
    // The registration file is on disk exactly as the index records it.
    std::string registrationFile;
    for (const auto& entry : fs::directory_iterator(directory))
    {
      const std::string name = entry.path().filename().string();
      // The file starts with a generated prefix the test cannot know, so it is found by its
      // ending, the cleaned node name of 12 characters. The size test keeps the subtraction from
      // wrapping and demands a prefix.
      if (name.size() > 12 && name.substr(name.size() - 12) == "_Reg #1.crgr")
      {
        registrationFile = name;
      }
    }
    ASSERT_FALSE(registrationFile.empty());
    // Neither "#" nor the space needs escaping in an XML attribute, so the name can be searched
    // for as it is.
    EXPECT_TRUE(contains(readFile(index), "file=\"" + registrationFile + "\""));
    const std::string stem = registrationFile.substr(0, registrationFile.size() - 5);
    EXPECT_TRUE(fs::exists(directory + "/" + stem + "_D_field.nrrd"));
    EXPECT_TRUE(fs::exists(directory + "/" + stem + "_I_field.nrrd"));

    auto loaded = vrex::StandaloneDataStorage::New();
    sceneIO->LoadScene(directory, loaded);
    ASSERT_EQ(loaded->GetAll()->size(), 3u);
    auto copy = loaded->GetNamedNode("Reg #1");
    auto copyHead = loaded->GetNamedNode("Colin");
    auto copyMapped = loaded->GetNamedNode("Colin mapped");
    ASSERT_TRUE(copy && copyHead && copyMapped);
    const auto sources = loaded->GetSources(copy);
    ASSERT_EQ(sources->size(), 1u);
    EXPECT_EQ(sources->front()->GetName(), "Colin");
    const auto mappedSources = loaded->GetSources(copyMapped);
    // Only the registration counts as a source here; the head is one step further up the chain and
    // must not be listed.
    ASSERT_EQ(mappedSources->size(), 1u);
    EXPECT_EQ(mappedSources->front()->GetName(), "Reg #1");
    EXPECT_TRUE(loaded->GetSources(copyHead)->empty());

    // Provenance of the registration and of the mapped image.
    expectSameDataProperties(regNode->GetData(), copy->GetData());
    expectSameDataProperties(mappedNode->GetData(), copyMapped->GetData());
    auto uid = copyMapped->GetData()->GetProperty(vrex::Provenance::RegistrationUID);
    ASSERT_TRUE(uid);
    // Compared with the registration in memory and not with the loaded one, so the link must have
    // kept the value it had before saving.
    EXPECT_EQ(uid->GetValueAsString(), wrapper->GetRegistration()->getRegistrationUID());

    // Each enumeration is an instance of its own class again.
    auto* direction = dynamic_cast<vrex::RegVisDirectionProperty*>(copy->GetProperty(vrex::nodeProp_RegVisDirection));
    ASSERT_NE(direction, nullptr);
    EXPECT_EQ(direction->GetValueAsString(), "Direct");
    auto* colorStyle = dynamic_cast<vrex::RegVisColorStyleProperty*>(copy->GetProperty(vrex::nodeProp_RegVisColorStyle));
    ASSERT_NE(colorStyle, nullptr);
    EXPECT_EQ(colorStyle->GetValueAsString(), "VectorMagnitude");
    // The two evaluation styles were set on the image node, so they are looked up there and not on
    // the registration node.
    auto* evalStyle = dynamic_cast<vrex::RegEvalStyleProperty*>(copyHead->GetProperty(vrex::nodeProp_RegEvalStyle));
    ASSERT_NE(evalStyle, nullptr);
    EXPECT_EQ(evalStyle->GetValueAsString(), "Checkerboard");
    auto* wipeStyle = dynamic_cast<vrex::RegEvalWipeStyleProperty*>(copyHead->GetProperty(vrex::nodeProp_RegEvalWipeStyle));
    ASSERT_NE(wipeStyle, nullptr);
    EXPECT_EQ(wipeStyle->GetValueAsString(), "Vertical wipe");

    auto* copyWrapper = dynamic_cast<vrex::CRGRegistrationWrapper*>(copy->GetData());
    ASSERT_NE(copyWrapper, nullptr);
    const auto* read = dynamic_cast<const crg::core::Registration<3, 3>*>(copyWrapper->GetRegistration());
    const auto* original = dynamic_cast<const crg::core::Registration<3, 3>*>(wrapper->GetRegistration());
    ASSERT_NE(read, nullptr);
    // The points keep a distance of 3 from the edge of the field grid at 8, so both mappings are
    // compared where their fields are defined. The tolerance of 1e-9 leaves room for rounding
    // only.
    const auto points = randomPoints<3>(1000, { -5, -5, -5 }, { 5, 5, 5 });
    expectSameMapping<3, 3>(*read->getDirectMapping(), *original->getDirectMapping(), points, 1e-9);
    expectSameMapping<3, 3>(*read->getInverseMapping(), *original->getInverseMapping(), points, 1e-9);

    // Both images voxel for voxel.
    EXPECT_EQ(voxelDifferences<short>(headImage, dynamic_cast<vrex::Image*>(copyHead->GetData())), 0u);
    // Read as short, the pixel type of the head, so mapping and saving both have to keep that
    // type.
    EXPECT_EQ(voxelDifferences<short>(mapped, dynamic_cast<vrex::Image*>(copyMapped->GetData())), 0u);
  }
} // namespace
