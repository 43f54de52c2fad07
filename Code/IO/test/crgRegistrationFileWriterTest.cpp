// Registrations between 3D spaces written as registration files and read back
// with the registration file reader: every kernel kind, eagerly and lazily,
// 1,000 random points mapped the same; tags, the golden text of a small
// matrix registration, expat on every file, the field files read by ITK,
// atomic saves over an existing registration, missing writers, file naming
// and a decimal-comma locale.

#include "crgRegistrationFileWriter.h"

#include "crgRegistrationFileReader.h"
#include "crgRegistrationKernelWriteRequest.h"
#include "crgRegistrationWritingTestSupport.h"

#include "crgExceptionObject.h"
#include "crgFieldByModelInversionFunctor.h"
#include "crgIOTestSupport.h"
#include "crgMissingProviderException.h"
#include "crgServiceException.h"
#include "vrexTestLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <locale>

namespace
{
  using namespace crg::io;
  using namespace crg::io::testing;
  using crg::testing::endsWith;
  using crg::testing::startsWith;
  namespace fs = std::filesystem;

  using Registration3D = crg::core::Registration<3, 3>;
  using Kernel3D = crg::core::RegistrationKernelBase<3, 3>;
  using Writer3D = RegistrationFileWriter<3, 3>;

  bool contains(const std::string& text, const std::string& part)
  {
    return text.find(part) != std::string::npos;
  }

  /** The affine mapping of the tests and its inverse; both have entries of
   * few decimal digits, so the 10-digit numbers of the file hold them
   * exactly. */
  itk::MatrixOffsetTransformBase<double, 3, 3>::Pointer directAffine()
  {
    // Static storage lets the captureless lambdas below name both arrays. The determinant is 1.25
    // * 0.8 * 1.0 = 1, so the matrix can be inverted. New entries have to keep it non-zero and
    // keep the mapped points inside grid().
    static const double a[3][3] = { { 1.25, 0.2, 0.0 }, { 0.0, 0.8, 0.0 }, { 0.0, 0.1, 1.0 } };
    static const double t[3] = { 1.0, -2.0, 0.5 };
    return makeAffine<3, 3>([](unsigned int r, unsigned int c) { return a[r][c]; },
                            [](unsigned int r) { return t[r]; });
  }

  itk::MatrixOffsetTransformBase<double, 3, 3>::Pointer inverseAffine()
  {
    auto inverse = itk::MatrixOffsetTransformBase<double, 3, 3>::New();
    // GetInverse fills the transform passed to it. For these numbers the inverse has the rows (0.8
    // -0.2 0), (0 1.25 0), (0 -0.125 1) and the offset (-1.2, 2.5, -0.75), again short decimals.
    directAffine()->GetInverse(inverse);
    return inverse;
  }

  /** The field grid: [-10, 10] x [-8, 8] x [-6, 6] at spacing 2. */
  Representation<3>::Pointer grid()
  {
    // The arguments are origin, spacing and number of samples: along x, 11 samples from -10 at
    // spacing 2 end at -10 + 10 * 2 = 10.
    return makeRepresentation<3>({ -10, -8, -6 }, { 2, 2, 2 }, { 11, 9, 7 });
  }

  /** Points well inside the grid, also after the affine mapping. */
  std::vector<PointN<3>> interiorPoints()
  {
    // The affine mapping takes this box to x in [-7.5, 9.5], y in [-6, 2] and z in [-3.5, 4.5].
    // For example, the largest x is 1.25 * 6 + 0.2 * 5 + 1 = 9.5, still below the grid's end at
    // 10. Wider limits here would send inverse lookups outside the field.
    return randomPoints<3>(1000, { -6, -5, -3.5 }, { 6, 5, 3.5 });
  }

  // Callers often pass temporary smart pointers, which are gone after the calling statement, so
  // the registration has to keep the kernels alive itself. A null kernel is let through, which the
  // missing writer test uses.
  Registration3D::Pointer makeRegistration(Kernel3D* direct, Kernel3D* inverse)
  {
    Registration3D::Pointer registration = Registration3D::New();
    registration->setDirectMapping(direct);
    registration->setInverseMapping(inverse);
    return registration;
  }

  // Reads a file with the given loading wish and casts the result to 3D-3D. If the file held other
  // dimensions the cast gives null; the expectation records that but does not stop the test, so
  // callers assert on the pointer before they use it.
  Registration3D::Pointer readRegistration(const std::string& path, bool lazy)
  {
    RegistrationFileReader::Pointer reader = RegistrationFileReader::New();
    reader->setPreferLazyLoading(lazy);
    auto base = reader->read(path);
    Registration3D::Pointer registration = dynamic_cast<Registration3D*>(base.GetPointer());
    EXPECT_TRUE(registration.IsNotNull());
    return registration;
  }

  // An NRRD file starts with a plain text header, so the encoding can be found by searching the
  // raw bytes, without reading the image.
  bool isNrrdGzip(const std::string& path)
  {
    return contains(readFile(path), "encoding: gzip");
  }

  // ---------------------------------------------------------------- round trips

  struct RoundTripCase
  {
    // Also serves as the base name of the registration file, which is why the expected field files
    // below start with it.
    std::string name;
    // Receives the case's directory so that kernels backed by files can put their source fields
    // there before the writer runs.
    std::function<Registration3D::Pointer(const std::string& directory)> build;
    bool expandLazyKernels;
    // Kernel types in the order they stand in the file, direct before inverse.
    std::vector<std::string> expectedTypes;
    // Written with &lt; and &gt; because they are searched in the raw file text, not in parsed
    // XML.
    std::vector<std::string> expectedProviders;
    // Direct field first, inverse second; the byte comparison of the copied files relies on these
    // positions. Empty means that the registration file must be the single new file.
    std::vector<std::string> expectedFieldFiles;
    // Largest accepted distance for the inverse mapping. It is loose, at 1e-2, just for the
    // inverse that is found by iteration; the direct mapping is held to 1e-9 throughout.
    double inverseTolerance;
  };

  std::vector<RoundTripCase> roundTripCases()
  {
    // Writes the exact mapping and its exact inverse as two fields on the same grid. The cases
    // below capture this lambda by copy, since they run after roundTripCases() has returned.
    const auto sourceFields = [](const std::string& directory) {
      writeFieldFile(sampleTransform<3, 3>(*directAffine(), *grid()).GetPointer(), directory + "/src_D.nrrd");
      writeFieldFile(sampleTransform<3, 3>(*inverseAffine(), *grid()).GetPointer(), directory + "/src_I.nrrd");
    };
    return {
      { "matrixWithInvertingInverse",
        [](const std::string&) {
          // The inverse is not stored as data: it is a kernel that inverts the model over the grid
          // and names the direct kernel as its source. The file then holds just the instruction to
          // invert, so no field file is expected.
          auto direct = preCachedKernel<3, 3>(directAffine().GetPointer());
          auto inverse = crg::core::InvertingRegistrationKernel<3, 3>::New();
          auto functor = crg::core::functors::FieldByModelInversionFunctor<3, 3>::New(directAffine(), grid());
          inverse->setTransformFunctor(functor);
          inverse->setSourceKernel(direct);
          return makeRegistration(direct, inverse);
        },
        false,
        { "MatrixModelKernel", "InvertingKernel" },
        { "MatrixModelBasedKernelWriter&lt;3,3&gt;", "InvertingKernelWriter&lt;3,3&gt;" },
        {},
        1e-2 },
      { "matrixBothWays",
        [](const std::string&) {
          // Expansion is switched on here although neither kernel is lazy: matrix kernels must
          // still be written as matrices and not turned into fields.
          return makeRegistration(preCachedKernel<3, 3>(directAffine().GetPointer()),
                                  preCachedKernel<3, 3>(inverseAffine().GetPointer()));
        },
        true,
        { "MatrixModelKernel", "MatrixModelKernel" },
        { "MatrixModelBasedKernelWriter&lt;3,3&gt;", "MatrixModelBasedKernelWriter&lt;3,3&gt;" },
        {},
        1e-9 },
      { "fieldsBothWays",
        [](const std::string&) {
          // Both kernels already hold their fields in memory, so they are written as field files
          // even though expansion is off.
          return makeRegistration(fieldKernel<3, 3>(*directAffine(), *grid()),
                                  fieldKernel<3, 3>(*inverseAffine(), *grid()));
        },
        false,
        { "ExpandedFieldKernel", "ExpandedFieldKernel" },
        { "ExpandingFieldKernelWriter&lt;3,3&gt;", "ExpandingFieldKernelWriter&lt;3,3&gt;" },
        { "fieldsBothWays_D_field.nrrd", "fieldsBothWays_I_field.nrrd" },
        1e-9 },
      { "lazyFileCopied",
        [sourceFields](const std::string& directory) {
          // The source fields have to exist before the kernels that name them are written. These
          // kernels are left unloaded, so with expansion off the writer copies the files instead
          // of decoding and encoding them again.
          sourceFields(directory);
          return makeRegistration(fileKernel<3, 3>(directory + "/src_D.nrrd"),
                                  fileKernel<3, 3>(directory + "/src_I.nrrd"));
        },
        false,
        { "ExpandedFieldKernel", "ExpandedFieldKernel" },
        { "LazyFieldFileKernelWriter&lt;3,3&gt;", "LazyFieldFileKernelWriter&lt;3,3&gt;" },
        { "lazyFileCopied_D_field.nrrd", "lazyFileCopied_I_field.nrrd" },
        1e-9 },
      { "lazyFileLoaded",
        [sourceFields](const std::string& directory) {
          sourceFields(directory);
          auto direct = fileKernel<3, 3>(directory + "/src_D.nrrd");
          auto inverse = fileKernel<3, 3>(directory + "/src_I.nrrd");
          // Loading both fields first is the one difference from the case above. A file kernel
          // whose field is in memory goes to the expanding writer, even with expansion off.
          direct->precomputeKernel();
          inverse->precomputeKernel();
          return makeRegistration(direct, inverse);
        },
        false,
        { "ExpandedFieldKernel", "ExpandedFieldKernel" },
        { "ExpandingFieldKernelWriter&lt;3,3&gt;", "ExpandingFieldKernelWriter&lt;3,3&gt;" },
        { "lazyFileLoaded_D_field.nrrd", "lazyFileLoaded_I_field.nrrd" },
        1e-9 },
      { "lazyGeneratedExpanded",
        [](const std::string&) {
          using Model = itk::Transform<double, 3, 3>::Pointer;
          // These kernels make their field from a function on demand and have no file behind them,
          // so they can be written just because expansion is on;
          // AKernelWithoutWriterFailsBeforeAnythingIsWritten covers the opposite setting.
          return makeRegistration(generatedKernel<3, 3>([] { return Model(directAffine().GetPointer()); }, grid()),
                                  generatedKernel<3, 3>([] { return Model(inverseAffine().GetPointer()); }, grid()));
        },
        true,
        { "ExpandedFieldKernel", "ExpandedFieldKernel" },
        { "ExpandingFieldKernelWriter&lt;3,3&gt;", "ExpandingFieldKernelWriter&lt;3,3&gt;" },
        { "lazyGeneratedExpanded_D_field.nrrd", "lazyGeneratedExpanded_I_field.nrrd" },
        1e-9 },
      { "nullKernels",
        [](const std::string&) {
          return makeRegistration(crg::core::NullRegistrationKernel<3, 3>::New(),
                                  crg::core::NullRegistrationKernel<3, 3>::New());
        },
        false,
        { "NullRegistrationKernel", "NullRegistrationKernel" },
        { "NullRegistrationKernelWriter&lt;3,3&gt;", "NullRegistrationKernelWriter&lt;3,3&gt;" },
        {},
        0.0 },
    };
  }

  // Runs each case through the same steps: build, snapshot the directory, write, check the text
  // and the new files, then read back eagerly and lazily and compare mappings. A case needs no
  // code of its own here except where its name is tested below.
  TEST(RegistrationFileWriting, EveryKernelKindRoundTripsThroughTheReader)
  {
    for (const RoundTripCase& c : roundTripCases())
    {
      SCOPED_TRACE(c.name);
      const std::string directory = freshDirectory("roundTrip_" + c.name);
      const Registration3D::Pointer original = c.build(directory);
      // Taken after build(), so that source fields such as src_D.nrrd do not count as output of
      // the writer.
      const auto before = directorySnapshot(directory);

      Writer3D::Pointer writer = Writer3D::New();
      writer->setExpandLazyKernels(c.expandLazyKernels);
      const std::string path = directory + "/" + c.name + ".crgr";
      ASSERT_TRUE(writer->write(original, path));

      EXPECT_EQ(expatError(path), "");
      EXPECT_EQ(kernelTypes(readFile(path)), c.expectedTypes);
      const std::string text = readFile(path);
      for (const std::string& provider : c.expectedProviders)
      {
        EXPECT_TRUE(contains(text, "<StreamProvider>" + provider + "</StreamProvider>")) << provider;
      }
      // Exactly the registration file and its field files were added.
      auto after = directorySnapshot(directory);
      // Removing the earlier names leaves the files the writer created; a forgotten temporary file
      // would show up in this rest.
      for (const auto& entry : before)
      {
        after.erase(entry.first);
      }
      std::set<std::string> added;
      for (const auto& entry : after)
      {
        added.insert(entry.first);
      }
      std::set<std::string> expectedAdded(c.expectedFieldFiles.begin(), c.expectedFieldFiles.end());
      expectedAdded.insert(c.name + ".crgr");
      EXPECT_EQ(added, expectedAdded);
      for (const std::string& fieldFile : c.expectedFieldFiles)
      {
        EXPECT_TRUE(contains(text, "<FieldPath>" + fieldFile + "</FieldPath>"));
        EXPECT_TRUE(isNrrdGzip(directory + "/" + fieldFile)) << fieldFile;
      }
      if (c.name == "lazyFileCopied")
      {
        // Equal bytes show that the field was copied and not compressed anew, which could give
        // other bytes for the same values.
        EXPECT_EQ(readFile(directory + "/" + c.expectedFieldFiles[0]), readFile(directory + "/src_D.nrrd"));
        EXPECT_EQ(readFile(directory + "/" + c.expectedFieldFiles[1]), readFile(directory + "/src_I.nrrd"));
      }

      const auto points = interiorPoints();
      std::vector<PointN<3>> targetPoints;
      for (const auto& p : points)
      {
        // The inverse mapping is defined on the target side, so it is probed at the mapped points.
        // Using the original points would test a different region of the inverse.
        targetPoints.push_back(directAffine()->TransformPoint(p));
      }
      for (const bool lazy : { false, true })
      {
        SCOPED_TRACE(lazy ? "lazy" : "eager");
        const Registration3D::Pointer read = readRegistration(path, lazy);
        ASSERT_TRUE(read.IsNotNull());
        // Compared with the original kernel rather than with the affine formula, so the result
        // tells what saving and loading changed, not how well a field approximates the mapping.
        expectSameMapping<3, 3>(*read->getDirectMapping(), *original->getDirectMapping(), points, 1e-9);
        expectSameMapping<3, 3>(*read->getInverseMapping(), *original->getInverseMapping(), targetPoints,
                                c.inverseTolerance);
        if (c.name == "matrixWithInvertingInverse")
        {
          // Read back, the inverse is computed again from the matrix: the
          // analytic inverse, where the original was an iterative search.
          expectSameMapping<3, 3>(*read->getInverseMapping(), *preCachedKernel<3, 3>(inverseAffine().GetPointer()),
                                  targetPoints, 1e-9);
        }
      }
    }
  }

  TEST(RegistrationFileWriting, FieldFilesAreCompressedNrrdWithTheFieldsGeometry)
  {
    const std::string directory = freshDirectory("fieldFiles");
    // Origin, spacing and sample counts differ on each axis, so a swapped axis in the written
    // geometry cannot go unnoticed.
    auto representation = makeRepresentation<3>({ -3.5, 2, 10 }, { 0.5, 1.25, 3 }, { 6, 5, 4 });
    auto direction = representation->getDirection();
    // The four entries set the upper left block to (0 -1) (1 0), a quarter turn about the third
    // axis. Its determinant is 0 * 0 - (-1) * 1 = 1, so the direction stays a valid rotation.
    direction[0][0] = 0;
    direction[0][1] = -1;
    direction[1][0] = 1;
    direction[1][1] = 0;
    representation->setDirection(direction);
    auto direct = fieldKernel<3, 3>(*directAffine(), *representation);
    auto inverse = fieldKernel<3, 3>(*inverseAffine(), *representation);
    // Only the last extension is dropped for the field names: reg.crgr.xml gives the base reg.crgr
    // and so reg.crgr_D_field.nrrd.
    Writer3D::New()->write(makeRegistration(direct, inverse), directory + "/reg.crgr.xml");

    using FieldType = itk::Image<itk::Vector<double, 3>, 3>;
    const auto written = readFieldFile<FieldType>(directory + "/reg.crgr_D_field.nrrd");
    const auto expected = sampleTransform<3, 3>(*directAffine(), *representation);
    // A tolerance of 0.0 is possible because the samples are stored as doubles and gzip loses
    // nothing.
    expectSameField(*written, *expected, 0.0);
    EXPECT_TRUE(isNrrdGzip(directory + "/reg.crgr_I_field.nrrd"));
    EXPECT_TRUE(contains(readFile(directory + "/reg.crgr.xml"), "<FieldPath>reg.crgr_I_field.nrrd</FieldPath>"));
  }

  // ---------------------------------------------------------------- tags and the text form

  TEST(RegistrationFileWriting, TagsComeBackUnchangedInNameOrder)
  {
    const std::string directory = freshDirectory("tags");
    // Null kernels bring no numbers and no field files, so the text consists mainly of the tags
    // under test.
    auto registration = makeRegistration(crg::core::NullRegistrationKernel<3, 3>::New(),
                                         crg::core::NullRegistrationKernel<3, 3>::New());
    // The names are given out of order on purpose. The utf8 value holds sequences of two, three
    // and four bytes; its literal is split before the letter e because a hex escape would
    // otherwise take that letter as a further digit. The last entry puts blanks, markup, a tab and
    // a line break into the test.
    crg::core::RegistrationBase::TagMapType tags = {
      { "z", "last" },
      { "b", "2" },
      { "a", "1" },
      { "markup", "<tag attr='v'> & \"quoted\" >" },
      { "utf8", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80" },
      { "Name with blanks & <sign>", "tab\there\nline" },
    };
    registration->setTagValues(tags);
    const std::string path = directory + "/tags.crgr";
    Writer3D::New()->write(registration, path);

    const std::string text = readFile(path);
    EXPECT_EQ(expatError(path), "");
    // The loop variable is unsigned: as a signed char, a byte such as 0xC3 would be negative and
    // pass the comparison below.
    for (const unsigned char c : text)
    {
      ASSERT_LT(c, 128u) << "the file is pure ASCII";
    }
    // find() returns npos, the largest value, for a missing text, so a missing 'a' fails here and
    // a missing 'b' or 'z' fails in the comparison that follows it.
    EXPECT_LT(text.find("Name='a'"), text.find("Name='b'"));
    EXPECT_LT(text.find("Name='b'"), text.find("Name='z'"));
    EXPECT_LT(text.find("Name='z'"), text.find("<MovingDimensions>"));
    EXPECT_TRUE(contains(text, "&lt;tag attr=&apos;v&apos;&gt; &amp; &quot;quoted&quot; &gt;"));

    const auto read = readRegistration(path, true);
    ASSERT_TRUE(read.IsNotNull());
    // Compared with the registration's own tags instead of the local map, so whatever else the
    // registration holds has to come back too.
    EXPECT_EQ(read->getTags(), registration->getTags());
  }

  TEST(RegistrationFileWriting, SmallMatrixRegistrationEqualsTheGoldenText)
  {
    const std::string directory = freshDirectory("golden");
    // The entries probe number formatting: one with more digits than are written, one as small as
    // 1e-20, a negative one, and below an offset of 1234567.
    const double a[3][3] = { { 0.1234567891234, 0.0, 1e-20 }, { 0.0, 1.0, 0.0 }, { -2.5, 0.0, 1.0 } };
    auto direct = makeAffine<3, 3>([&a](unsigned int r, unsigned int c) { return a[r][c]; },
                                   [](unsigned int r) { return r == 0 ? 0.5 : (r == 1 ? -12.0 : 1234567.0); });
    auto inverse = makeAffine<3, 3>([](unsigned int r, unsigned int c) { return r == c ? 1.0 : 0.0; },
                                    [](unsigned int) { return 0.0; });
    auto registration = makeRegistration(preCachedKernel<3, 3>(direct.GetPointer()),
                                         preCachedKernel<3, 3>(inverse.GetPointer()));
    // Fixed tag values are needed for a comparison of whole texts, and a<b & c makes escaping part
    // of the golden text.
    registration->setTagValues({ { "RegistrationUID", "golden.uid" }, { "Note", "a<b & c" } });
    const std::string path = directory + "/golden.crgr";
    Writer3D::New()->write(registration, path);
    // Compares the complete text, so a change in layout, order or number format fails here and
    // calls for a new fixture.
    EXPECT_EQ(readFile(path), readFile(writingFixturePath("writing/golden.crgr")));
  }

  TEST(RegistrationFileWriting, MovedWithItsFieldFilesTheFileStillReads)
  {
    const std::string first = freshDirectory("moveFrom");
    const std::string second = freshDirectory("moveTo");
    auto original = makeRegistration(fieldKernel<3, 3>(*directAffine(), *grid()),
                                     fieldKernel<3, 3>(*inverseAffine(), *grid()));
    Writer3D::New()->write(original, first + "/moved.crgr");
    for (const auto& entry : fs::directory_iterator(first))
    {
      // Keeps the file names and changes just the directory, as a user would who moves the set
      // together.
      fs::rename(entry.path(), fs::path(second) / entry.path().filename());
    }
    // With the first directory gone, a path stored as absolute would lead nowhere; reading
    // succeeds because the field paths are relative to the registration file.
    fs::remove_all(first);
    for (const bool lazy : { false, true })
    {
      const auto read = readRegistration(second + "/moved.crgr", lazy);
      ASSERT_TRUE(read.IsNotNull());
      expectSameMapping<3, 3>(*read->getDirectMapping(), *original->getDirectMapping(), interiorPoints(), 1e-9);
    }
  }

  // ---------------------------------------------------------------- file names

  TEST(RegistrationFileWriting, FieldFilesAreNamedAfterTheRegistrationFile)
  {
    struct NameCase
    {
      std::string fileName;
      std::string direct;
      std::string inverse;
    };
    // Shows the naming rule: the last extension is cut off, if there is one, then _D_field.nrrd or
    // _I_field.nrrd is added.
    const NameCase cases[] = {
      { "reg.crgr", "reg_D_field.nrrd", "reg_I_field.nrrd" },
      { "reg.crgr.xml", "reg.crgr_D_field.nrrd", "reg.crgr_I_field.nrrd" },
      { "noExtension", "noExtension_D_field.nrrd", "noExtension_I_field.nrrd" },
    };
    for (const NameCase& c : cases)
    {
      SCOPED_TRACE(c.fileName);
      // The cases share one directory name, so it has to be emptied each time; otherwise the files
      // of the previous case would break the exact comparison of names.
      const std::string directory = freshDirectory("names");
      Writer3D::New()->write(makeRegistration(fieldKernel<3, 3>(*directAffine(), *grid()),
                                              fieldKernel<3, 3>(*inverseAffine(), *grid())),
                             directory + "/" + c.fileName);
      const auto snapshot = directorySnapshot(directory);
      std::set<std::string> names;
      for (const auto& entry : snapshot)
      {
        names.insert(entry.first);
      }
      EXPECT_EQ(names, (std::set<std::string>{ c.fileName, c.direct, c.inverse }));
      // The snapshot maps file names to contents, so the text needs no second read.
      const std::string text = snapshot.at(c.fileName);
      EXPECT_TRUE(contains(text, "<FieldPath>" + c.direct + "</FieldPath>"));
      EXPECT_TRUE(contains(text, "<FieldPath>" + c.inverse + "</FieldPath>"));
    }
  }

  TEST(RegistrationFileWriting, BareFileNameWritesIntoTheWorkingDirectoryWithThePathWarning)
  {
    // Has to come before the write, so that the message looked for below reaches the logbook.
    crg::core::Logbook::setLogbookToInfoMode();
    Writer3D::New()->write(makeRegistration(fieldKernel<3, 3>(*directAffine(), *grid()),
                                            crg::core::NullRegistrationKernel<3, 3>::New()),
                           "bare.crgr");
    EXPECT_TRUE(fs::exists("bare.crgr"));
    EXPECT_TRUE(fs::exists("bare_D_field.nrrd"));
    // The inverse is a null kernel, which is written without a field file.
    EXPECT_FALSE(fs::exists("bare_I_field.nrrd"));
    EXPECT_TRUE(contains(flushedLogbookText(),
                         "No request path set for field storing. Will be stored to current directory."));
    const auto read = readRegistration("bare.crgr", false);
    ASSERT_TRUE(read.IsNotNull());
  }

  // ---------------------------------------------------------------- failures

  TEST(RegistrationFileWriting, AKernelWithoutWriterFailsBeforeAnythingIsWritten)
  {
    const std::string directory = freshDirectory("missingWriter");
    using Model = itk::Transform<double, 3, 3>::Pointer;
    // Makes a new generated kernel on request. Its function would work if it were called, so the
    // refusal comes from the missing writer and not from a failing model.
    auto generated = [] {
      return generatedKernel<3, 3>([] { return Model(directAffine().GetPointer()); }, grid());
    };
    Writer3D::Pointer writer = Writer3D::New();
    writer->setExpandLazyKernels(false);

    // A generated lazy kernel has no writer with expansion off, whatever the
    // other kernel is.
    const std::string directText = thrownDescription<crg::core::MissingProviderException>([&] {
      writer->write(makeRegistration(generated(), preCachedKernel<3, 3>(inverseAffine().GetPointer())),
                    directory + "/direct.crgr");
    });
    // The search starts at "): " because the object address printed before it differs from run to
    // run.
    EXPECT_TRUE(contains(directText, "): No responsible writer available for given direct request. Request:Kernel: "))
      << directText;
    EXPECT_TRUE(contains(directText, "\nPath: " + directory + "\nName: direct_D\nExpandLazyKernels: 0\n"))
      << directText;

    const std::string inverseText = thrownDescription<crg::core::MissingProviderException>([&] {
      // The direct kernel has a writer here, so the lookup gets as far as the inverse, which is
      // null and for which no writer answers.
      writer->write(makeRegistration(preCachedKernel<3, 3>(directAffine().GetPointer()), nullptr),
                    directory + "/inverse.crgr");
    });
    EXPECT_TRUE(contains(inverseText, "No responsible writer available for given inverse request. Request:Kernel: "
                                      "NULL\nPath: "))
      << inverseText;
    EXPECT_TRUE(startsWith(inverseText, "Exception: RegistrationFileWriter("));

    // Holds after both attempts, the second of which had a writable direct kernel: writers for
    // both kernels must be found before the first file is created.
    EXPECT_TRUE(directorySnapshot(directory).empty());
  }

  TEST(RegistrationFileWriting, NullRegistrationIsRefused)
  {
    const std::string text =
      thrownDescription<crg::core::ExceptionObject>([] { Writer3D::New()->write(nullptr, "null.crgr"); });
    EXPECT_TRUE(endsWith(text, "): Cannot serialize registration. Passed registration object is NULL.")) << text;
    EXPECT_FALSE(fs::exists("null.crgr"));
  }

  /** A registration saved over an existing one that fails part-way leaves the
   * previous files byte for byte, loadable, with no temporary file. */
  TEST(RegistrationFileWriting, AFailedSaveLeavesThePreviousRegistrationAsItWas)
  {
    const std::string directory = freshDirectory("atomic");
    const std::string path = directory + "/reg.crgr";
    auto previous = makeRegistration(fieldKernel<3, 3>(*directAffine(), *grid()),
                                     fieldKernel<3, 3>(*inverseAffine(), *grid()));
    Writer3D::New()->write(previous, path);
    const auto before = directorySnapshot(directory);
    // The registration file and two field files; with fewer, the comparisons below would prove too
    // little.
    ASSERT_EQ(before.size(), 3u);

    // The new direct kernel differs, so its field file would differ.
    auto otherDirect = [] {
      auto shifted = directAffine();
      auto offset = shifted->GetOffset();
      // Moves the x offset from 1 to 4, so that a field written from this kernel has other values
      // than the saved one.
      offset[0] += 3.0;
      shifted->SetOffset(offset);
      return fieldKernel<3, 3>(*shifted, *grid());
    };
    struct FailureCase
    {
      std::string name;
      bool expandLazyKernels;
      // A factory instead of a kernel, so that the failing kernel is built inside the loop, right
      // before its save.
      std::function<Kernel3D::Pointer()> inverse;
      std::string expectedText;
    };
    using Model = itk::Transform<double, 3, 3>::Pointer;
    // Both failures sit in the inverse kernel, while the direct kernel can be written. One source
    // file is missing when it should be copied, the other field fails while it is generated, which
    // requires expansion to be on.
    const FailureCase cases[] = {
      { "missingSource", false,
        [&] { return Kernel3D::Pointer(fileKernel<3, 3>(directory + "/gone.nrrd").GetPointer()); },
        directory + "/gone.nrrd" },
      { "generationThrows", true,
        [] {
          // The inner lambda states its return type because its body just throws: deduced, the
          // type would be void, which does not convert to the model function expected here.
          return Kernel3D::Pointer(
            generatedKernel<3, 3>([]() -> Model { throw std::runtime_error("generation failed on purpose"); },
                                  grid())
              .GetPointer());
        },
        "generation failed on purpose" },
    };
    for (const FailureCase& c : cases)
    {
      SCOPED_TRACE(c.name);
      Writer3D::Pointer writer = Writer3D::New();
      writer->setExpandLazyKernels(c.expandLazyKernels);
      // Caught by hand as std::exception, since that is the common base of ITK exceptions and
      // std::runtime_error.
      try
      {
        writer->write(makeRegistration(otherDirect(), c.inverse()), path);
        ADD_FAILURE() << "no exception";
      }
      catch (const std::exception& e)
      {
        EXPECT_TRUE(contains(e.what(), c.expectedText)) << e.what();
      }
      // The snapshot holds names and contents, so this catches a replaced file, a lost one and a
      // temporary file left behind.
      EXPECT_EQ(directorySnapshot(directory), before);
      const auto read = readRegistration(path, false);
      ASSERT_TRUE(read.IsNotNull());
      expectSameMapping<3, 3>(*read->getDirectMapping(), *previous->getDirectMapping(), interiorPoints(), 1e-9);
    }
  }

  TEST(RegistrationFileWriting, ATagXMLCannotCarryIsRefusedBeforeAnythingIsWritten)
  {
    const std::string directory = freshDirectory("controlCharacter");
    const std::string path = directory + "/reg.crgr";
    Writer3D::New()->write(makeRegistration(fieldKernel<3, 3>(*directAffine(), *grid()),
                                            crg::core::NullRegistrationKernel<3, 3>::New()),
                           path);
    const auto before = directorySnapshot(directory);
    // A control character, an embedded zero byte and a byte that cannot occur in UTF-8. The length
    // 8 for the second string is needed, since without it the string would end at the zero and be
    // plain "nul".
    for (const std::string& bad : { std::string("bell\x07"), std::string("nul\0byte", 8), std::string("\xFF") })
    {
      for (const bool inName : { false, true })
      {
        // Uses the inverse mapping as the direct one, so a field file written before the refusal
        // would differ from the one already there.
        auto registration = makeRegistration(fieldKernel<3, 3>(*inverseAffine(), *grid()),
                                             crg::core::NullRegistrationKernel<3, 3>::New());
        registration->setTagValues(inName ? crg::core::RegistrationBase::TagMapType{ { bad, "value" } }
                                          : crg::core::RegistrationBase::TagMapType{ { "Note", bad } });
        const std::string text = thrownDescription<crg::core::ExceptionObject>(
          [&] { Writer3D::New()->write(registration, path); });
        EXPECT_TRUE(contains(text, "A tag holds characters that XML cannot carry.")) << text;
        EXPECT_EQ(directorySnapshot(directory), before);
      }
    }
  }

  // ---------------------------------------------------------------- printing and locale

  TEST(RegistrationFileWriting, PrintsItsFlagAndRequestsPrintFiveLines)
  {
    Writer3D::Pointer writer = Writer3D::New();
    std::ostringstream printed;
    writer->Print(printed);
    // The flag is on by default; the checks below then switch it off.
    EXPECT_TRUE(endsWith(printed.str(), "  ExpandLazyKernels: 1\n")) << printed.str();
    EXPECT_TRUE(writer->getExpandLazyKernels());
    writer->setExpandLazyKernels(false);
    EXPECT_FALSE(writer->getExpandLazyKernels());

    RegistrationKernelWriteRequest<3, 3> request(nullptr, nullptr, "dir", "reg_D", true);
    std::ostringstream text;
    text << request;
    // A missing kernel is printed as NULL, so a request can go into an error message whatever it
    // holds.
    EXPECT_EQ(text.str(), "Kernel: NULL\nPath: dir\nName: reg_D\nExpandLazyKernels: 1\nComplementary Kernel: NULL\n");
  }

  /** Numbers are written and read the same under a decimal-comma locale. */
  TEST(RegistrationFileWriting, DecimalCommaLocaleChangesNoNumber)
  {
    const std::string localeName = vrex::testing::MakeDecimalCommaLocale();
    if (localeName.empty())
    {
      GTEST_SKIP() << "no decimal-comma locale can be built here";
    }
    const std::string directory = freshDirectory("locale");
    // A matrix and a field together, so that numbers in the XML text and in the field file both
    // pass through the changed locale.
    auto original = makeRegistration(preCachedKernel<3, 3>(directAffine().GetPointer()),
                                     fieldKernel<3, 3>(*inverseAffine(), *grid()));
    const std::locale previousGlobal = std::locale::global(std::locale(localeName));
    // Copied into a string, because the buffer that setlocale returns may be overwritten by the
    // next call.
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, localeName.c_str());
    // Makes sure the comma is really in force; with a decimal point the rest would pass without
    // testing anything.
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
    Registration3D::Pointer read;
    try
    {
      Writer3D::New()->write(original, directory + "/comma.crgr");
      read = readRegistration(directory + "/comma.crgr", false);
    }
    catch (...)
    {
      // The locale belongs to the whole process, so it is put back before the exception leaves the
      // test; later tests would otherwise run with the comma.
      std::setlocale(LC_ALL, previousC.c_str());
      std::locale::global(previousGlobal);
      throw;
    }
    std::setlocale(LC_ALL, previousC.c_str());
    // Setting a named C++ locale also sets the C locale, so this call comes last and decides both.
    std::locale::global(previousGlobal);

    const std::string text = readFile(directory + "/comma.crgr");
    // Ten significant digits with a point, against the shorter form of the same number in
    // MatrixStr below.
    EXPECT_TRUE(contains(text, "<Value Column='0' Row='0'>1.250000000</Value>")) << text;
    EXPECT_TRUE(contains(text, "<MatrixStr>1.25 0.2 0 0 0.8 0 0 0.1 1 </MatrixStr>")) << text;
    ASSERT_TRUE(read.IsNotNull());
    const auto points = interiorPoints();
    expectSameMapping<3, 3>(*read->getDirectMapping(), *original->getDirectMapping(), points, 1e-9);
  }
} // namespace
