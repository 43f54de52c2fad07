// Registration files read back into registrations: hand-written fixtures of
// every readable kind (matrix, null, inverting and field kernels, the fields
// written by ITK beside the file), read eagerly and lazily and checked against
// the analytic mappings; damaged files, each refused with a clear error that
// names the file; the fixtures themselves checked by expat.

#include "crgRegistrationFileReader.h"

#include "crgFieldKernelLoader.h"
#include "crgKernelLoaderStack.h"
#include "crgLazyFileFieldKernelLoader.h"
#include "crgRegistrationFileTestSupport.h"

#include "crgDimRepresentationException.h"
#include "crgInvertingRegistrationKernel.h"
#include "crgLazyRegistrationKernel.h"
#include "crgLogbook.h"
#include "crgMissingProviderException.h"
#include "crgNullRegistrationKernel.h"
#include "crgPreCachedRegistrationKernel.h"
#include "crgRegistration.h"
#include "crgServiceException.h"

#include "itkImageFileReaderException.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
  using namespace crg::io;
  using namespace crg::io::testing;
  using crg::core::Registration;

  /** Copies the fixtures into the working directory, with the field files
   * they name written beside them. */
  class RegistrationFileReading : public ::testing::Test
  {
  protected:
    // Runs once before the first test of the suite. The tests share these files, so a test that
    // needs a special one makes its own copy.
    static void SetUpTestSuite()
    {
      const std::string directory = crg::testing::testWorkingDirectory();
      for (const auto& entry : std::filesystem::directory_iterator(fixturePath("registrations")))
      {
        copyFixture("registrations/" + entry.path().filename().string(), directory);
      }
      writeFixtureFields(directory);
    }

    static std::string fixture(const std::string& name)
    {
      return crg::testing::testWorkingDirectory() + "/" + name;
    }

    // Uses a new reader for each call. Its pointer goes out of scope on return, so a lazily read
    // registration must be able to load its fields later without help from the caller's side.
    static RegistrationFileReader::RegistrationPointer read(const std::string& name, bool preferLazyLoading)
    {
      RegistrationFileReader::Pointer reader = RegistrationFileReader::New();
      reader->setPreferLazyLoading(preferLazyLoading);
      return reader->read(fixture(name));
    }
  };

  // The list must hold exactly VDimension values, since the count is not checked: point<2>({ 1.0,
  // 2.0 }) sets both axes.
  template <unsigned int VDimension>
  Point<VDimension> point(std::initializer_list<double> coordinates)
  {
    Point<VDimension> p;
    unsigned int d = 0;
    for (const double c : coordinates)
    {
      p[d++] = c;
    }
    return p;
  }

  // The tolerance applies to each axis on its own, not to the distance between the points.
  template <unsigned int VDimension>
  void expectNear(const Point<VDimension>& actual, const Point<VDimension>& expected, double tolerance)
  {
    for (unsigned int d = 0; d < VDimension; ++d)
    {
      EXPECT_NEAR(actual[d], expected[d], tolerance) << "axis " << d;
    }
  }

  /** Maps every point both ways through the registration and compares with
   * the analytic mappings. */
  template <unsigned int VDimension>
  void expectMappings(const Registration<VDimension, VDimension>& registration,
                      const std::vector<Point<VDimension>>& movingPoints,
                      const std::function<Point<VDimension>(const Point<VDimension>&)>& direct,
                      const std::function<Point<VDimension>(const Point<VDimension>&)>& inverse, double tolerance)
  {
    for (const Point<VDimension>& x : movingPoints)
    {
      Point<VDimension> y;
      // A failed assertion leaves this helper only; the calling test goes on with its next
      // statement.
      ASSERT_TRUE(registration.mapPoint(x, y));
      expectNear(y, direct(x), tolerance);
      // The way back starts from the analytic target point and not from the mapped y, so an error
      // in the direct kernel does not spill over into the check of the inverse one. The result is
      // compared with inverse(targetPoint) instead of x, so the two mappings need not be exact
      // inverses of each other.
      const Point<VDimension> targetPoint = direct(x);
      Point<VDimension> back;
      ASSERT_TRUE(registration.mapPointInverse(targetPoint, back));
      expectNear(back, inverse(targetPoint), tolerance);
    }
  }

  // A rotation by 90 degrees and a shift: (1, 2) goes to (8, -4), and the inverse below takes (8,
  // -4) back to (1, 2).
  Point<2> matrix2DDirect(const Point<2>& x)
  {
    return point<2>({ -x[1] + 10.0, x[0] - 5.0 });
  }
  Point<2> matrix2DInverse(const Point<2>& y)
  {
    return point<2>({ y[1] + 5.0, -y[0] + 10.0 });
  }
  // Doubles the first axis, turns the other two by 90 degrees and shifts: (1.3, 2.2, 0.7) goes to
  // (3.6, 1.3, 5.2), which the inverse below takes back to the start.
  Point<3> matrix3DDirect(const Point<3>& x)
  {
    return point<3>({ 2.0 * x[0] + 1.0, -x[2] + 2.0, x[1] + 3.0 });
  }
  Point<3> matrix3DInverse(const Point<3>& y)
  {
    return point<3>({ 0.5 * y[0] - 0.5, y[2] - 3.0, -y[1] + 2.0 });
  }

  // The same points serve the matrix and the field kernels. A field covers a limited region, so a
  // changed point must still lie in the written fields, and so must its mapped position.
  const std::vector<Point<2>> probes2D = { point<2>({ 1.0, 2.0 }), point<2>({ -2.5, 5.0 }), point<2>({ 6.0, 0.5 }) };
  const std::vector<Point<3>> probes3D = { point<3>({ 1.3, 2.2, 0.7 }), point<3>({ -2.5, 5.0, -1.2 }),
                                           point<3>({ 6.0, 0.5, 2.0 }) };

  // Gives null when the kernel is of another type, so the tests check the result against nullptr.
  // The source type is deduced; the caller names just the target type.
  template <class TKernel, class TBase>
  const TKernel* as(const TBase* kernel)
  {
    return dynamic_cast<const TKernel*>(kernel);
  }

  // ---------------------------------------------------------------- matrix kernels

  TEST_F(RegistrationFileReading, MatrixKernelsIn2DAnd3D)
  {
    for (const bool lazy : { true, false })
    {
      SCOPED_TRACE(lazy ? "lazy" : "eager");
      {
        const auto registration = read("matrix2D.crgr", lazy);
        // A raw pointer into the registration, valid as long as the smart pointer in this block
        // lives. The cast is also the check of the dimensions, as it gives null for any other
        // pair.
        const auto* concrete = dynamic_cast<const Registration<2, 2>*>(registration.GetPointer());
        ASSERT_NE(concrete, nullptr) << "the kernels decide the dimensions, not MovingDimensions";
        // Holds in both loading modes: the matrix is in the registration file itself, so there is
        // nothing to put off.
        EXPECT_NE((as<crg::core::PreCachedRegistrationKernel<2, 2>>(concrete->getDirectMapping())), nullptr);
        EXPECT_NE((as<crg::core::PreCachedRegistrationKernel<2, 2>>(concrete->getInverseMapping())), nullptr);
        // The stored matrices are applied directly, which leaves rounding errors alone and allows
        // the tight tolerance.
        expectMappings<2>(*concrete, probes2D, &matrix2DDirect, &matrix2DInverse, 1e-12);
      }
      {
        const auto registration = read("matrix3D.crgr", lazy);
        const auto* concrete = dynamic_cast<const Registration<3, 3>*>(registration.GetPointer());
        ASSERT_NE(concrete, nullptr);
        expectMappings<3>(*concrete, probes3D, &matrix3DDirect, &matrix3DInverse, 1e-12);
      }
    }
  }

  TEST_F(RegistrationFileReading, TagsFirstNameWinsAndUIDIsKeptOrGenerated)
  {
    const auto registration = read("matrix2D.crgr", true);
    // The whole map is compared, so a surplus tag fails as well. The comment must arrive with its
    // XML entities resolved and the degree sign as the two UTF-8 bytes C2 B0.
    const crg::core::RegistrationBase::TagMapType expected = {
      { "Comment", "rotation < 90\xC2\xB0 & shift" }, { "RegistrationUID", "fixture-matrix2D" }
    };
    EXPECT_EQ(registration->getTags(), expected);

    // This file brings no UID of its own. Reading it twice must give two different ones, so a
    // generated UID identifies a single read and not the file.
    const auto first = read("matrix3D.crgr", true);
    const auto second = read("matrix3D.crgr", true);
    EXPECT_EQ(first->getTags().size(), 2u);
    EXPECT_EQ(first->getTags().at("AlgorithmUID"), "vrex.test::MatrixFixture::1.0::default");
    EXPECT_FALSE(first->getRegistrationUID().empty());
    EXPECT_NE(first->getRegistrationUID(), second->getRegistrationUID());
  }

  // ---------------------------------------------------------------- null kernels

  template <unsigned int VMoving, unsigned int VTarget>
  void expectNullRegistration(const crg::core::RegistrationBase* registration)
  {
    // The inverse kernel runs the other way and so has its dimensions swapped: for a registration
    // from 2 to 3 dimensions it is a null kernel from 3 to 2.
    const auto* concrete = dynamic_cast<const Registration<VMoving, VTarget>*>(registration);
    ASSERT_NE(concrete, nullptr);
    EXPECT_NE((as<crg::core::NullRegistrationKernel<VMoving, VTarget>>(concrete->getDirectMapping())), nullptr);
    EXPECT_NE((as<crg::core::NullRegistrationKernel<VTarget, VMoving>>(concrete->getInverseMapping())), nullptr);
    Point<VMoving> x;
    x.Fill(1.0);
    Point<VTarget> y;
    // A null kernel stands for a mapping that does not exist, so mapping a point reports failure
    // and y gets no meaning.
    EXPECT_FALSE(concrete->mapPoint(x, y));
  }

  TEST_F(RegistrationFileReading, NullKernelsOfEveryDimensionPair)
  {
    for (const bool lazy : { true, false })
    {
      // The registration returned by read() is a temporary that lives until the call has ended, so
      // the raw pointer the helper gets stays valid.
      expectNullRegistration<2, 2>(read("null_2_2.crgr", lazy));
      expectNullRegistration<2, 3>(read("null_2_3.crgr", lazy));
      expectNullRegistration<3, 3>(read("null_3_3.crgr", lazy));
      expectNullRegistration<3, 2>(read("null_3_2.crgr", lazy));
    }
    EXPECT_EQ(read("null_3_2.crgr", true)->getRegistrationUID(), "fixture-null-3-2");
  }

  // ---------------------------------------------------------------- inverting kernels

  TEST_F(RegistrationFileReading, InvertingKernelOnEitherSideOfAMatrixKernel)
  {
    for (const bool lazy : { true, false })
    {
      SCOPED_TRACE(lazy ? "lazy" : "eager");
      {
        // The inverse is stored as the inversion of the direct matrix kernel.
        const auto registration = read("matrixInverting2D.crgr", lazy);
        const auto* concrete = dynamic_cast<const Registration<2, 2>*>(registration.GetPointer());
        ASSERT_NE(concrete, nullptr);
        // One of the two kernels is computed by inversion and not read from the file, hence 1e-9
        // in place of the 1e-12 used for stored matrices.
        expectMappings<2>(*concrete, probes2D, &matrix2DDirect, &matrix2DInverse, 1e-9);
        EXPECT_EQ(registration->getRegistrationUID(), "fixture-matrixInverting2D");
      }
      {
        // The direct kernel ("InvertingFieldKernel") is read only after the
        // inverse matrix kernel, as its inversion.
        const auto registration = read("invertingMatrix3D.crgr", lazy);
        const auto* concrete = dynamic_cast<const Registration<3, 3>*>(registration.GetPointer());
        ASSERT_NE(concrete, nullptr);
        // The mappings are those of matrix3D.crgr, so the outcome must not depend on which side of
        // the registration holds the matrix and which the inversion.
        expectMappings<3>(*concrete, probes3D, &matrix3DDirect, &matrix3DInverse, 1e-9);
      }
    }
  }

  // The eager reader computes the inverse field while reading; the lazy one leaves it until a
  // point is mapped backwards. The test looks at transformExists() before and after the mapping to
  // tell the two apart.
  TEST_F(RegistrationFileReading, InvertedFieldIsComputedAtOnceOrOnFirstUse)
  {
    for (const bool lazy : { true, false })
    {
      SCOPED_TRACE(lazy ? "lazy" : "eager");
      const auto registration = read("fieldInverting3D.crgr", lazy);
      const auto* concrete = dynamic_cast<const Registration<3, 3>*>(registration.GetPointer());
      ASSERT_NE(concrete, nullptr);
      const auto* inverse = as<crg::core::InvertingRegistrationKernel<3, 3>>(concrete->getInverseMapping());
      ASSERT_NE(inverse, nullptr);
      // Has to be checked before any point is mapped inversely, since that would create the
      // transform in the lazy case too.
      EXPECT_EQ(inverse->transformExists(), !lazy);
      // Compares the pointers: the inversion must refer to the direct kernel of this registration
      // and not to a second copy of it.
      EXPECT_EQ(inverse->getSourceKernel(), concrete->getDirectMapping());
      // The inverse field is found iteratively; the direct field is exact.
      for (const Point<3>& x : probes3D)
      {
        Point<3> y;
        ASSERT_TRUE(concrete->mapPoint(x, y));
        expectNear(y, directFieldMapping<3>(x), 1e-9);
        Point<3> back;
        ASSERT_TRUE(concrete->mapPointInverse(y, back));
        // The way back is compared with the starting point itself. The tolerance of 0.05 leaves
        // room for the iterative inversion and for interpolating its result.
        expectNear(back, x, 0.05);
      }
      EXPECT_TRUE(inverse->transformExists());
    }
  }

  // ---------------------------------------------------------------- field kernels

  template <unsigned int VDimension>
  void expectFieldRegistration(const crg::core::RegistrationBase* registration, bool lazy, bool inverseUsesNullPoint,
                               double inverseNullCoordinate)
  {
    // Must be called on a freshly read registration: mapping a point loads the field, and the
    // checks that no transform exists yet would then fail for lazy kernels.
    const auto* concrete = dynamic_cast<const Registration<VDimension, VDimension>*>(registration);
    ASSERT_NE(concrete, nullptr);
    using LazyKernel = crg::core::LazyRegistrationKernel<VDimension, VDimension>;
    using PreCachedKernel = crg::core::PreCachedRegistrationKernel<VDimension, VDimension>;
    using ModelKernel = crg::core::RegistrationKernel<VDimension, VDimension>;
    // Both kernels can share one loop because equal moving and target dimensions give them the
    // same base type.
    for (const auto* kernel : { concrete->getDirectMapping(), concrete->getInverseMapping() })
    {
      if (lazy)
      {
        ASSERT_NE(as<LazyKernel>(kernel), nullptr);
        EXPECT_FALSE(as<LazyKernel>(kernel)->transformExists());
      }
      else
      {
        ASSERT_NE(as<PreCachedKernel>(kernel), nullptr);
        EXPECT_TRUE(as<PreCachedKernel>(kernel)->transformExists());
      }
    }
    // Lazy and pre-cached kernels are both reached through this common base class, so the
    // null-point checks do not depend on the loading mode.
    const auto* inverse = as<ModelKernel>(concrete->getInverseMapping());
    EXPECT_FALSE(as<ModelKernel>(concrete->getDirectMapping())->usesNullPoint());
    EXPECT_EQ(inverse->usesNullPoint(), inverseUsesNullPoint);
    for (unsigned int d = 0; d < VDimension; ++d)
    {
      // One number is enough for the expected point, as the fixtures give it the same value on
      // every axis.
      EXPECT_DOUBLE_EQ(inverse->getNullPoint()[d], inverseNullCoordinate);
    }
    if (lazy)
    {
      // Asked again after the null-point queries above, which must not have triggered loading.
      EXPECT_FALSE(as<LazyKernel>(concrete->getInverseMapping())->transformExists())
        << "null-point settings come without reading the field";
    }
  }

  TEST_F(RegistrationFileReading, FieldKernelsNamedBesideTheFile)
  {
    for (const bool lazy : { true, false })
    {
      SCOPED_TRACE(lazy ? "lazy" : "eager");
      const auto registration2D = read("field2D.crgr", lazy);
      // Comes before the mapping check, which would load the lazy fields.
      expectFieldRegistration<2>(registration2D, lazy, true, -100.0);
      expectMappings<2>(*dynamic_cast<const Registration<2, 2>*>(registration2D.GetPointer()), probes2D,
                        &directFieldMapping<2>, &inverseFieldMapping<2>, 1e-9);

      // The inverse kernel stores its settings under the older names
      // "UseNullVector" and "NullVector".
      const auto registration3D = read("field3D.crgr", lazy);
      expectFieldRegistration<3>(registration3D, lazy, true, -100.0);
      expectMappings<3>(*dynamic_cast<const Registration<3, 3>*>(registration3D.GetPointer()), probes3D,
                        &directFieldMapping<3>, &inverseFieldMapping<3>, 1e-9);
    }
  }

  TEST_F(RegistrationFileReading, FieldsMoveWithTheirRegistrationFile)
  {
    // A copy in another directory, read by a relative path: the fields are
    // found beside the copy, not in the working directory.
    const std::string directory = crg::testing::testWorkingDirectory() + "/moved/case";
    copyFixture("registrations/field3D.crgr", directory);
    // The direct field file gets the inverse mapping, and the next line does the opposite. Fields
    // of the same names with the usual content lie in the working directory, so a reader that
    // looked there would find files but give the wrong mappings.
    writeField<3>(sampleField<3>(&inverseFieldMapping<3>), directory + "/field3D_D_field.nrrd");
    writeField<3>(sampleField<3>(&directFieldMapping<3>), directory + "/field3D_I_field.nrrd");

    for (const bool lazy : { true, false })
    {
      RegistrationFileReader::Pointer reader = RegistrationFileReader::New();
      reader->setPreferLazyLoading(lazy);
      // A relative path is taken from the process's current directory, which must therefore be the
      // test working directory.
      const auto registration = reader->read("moved/case/field3D.crgr");
      const auto* concrete = dynamic_cast<const Registration<3, 3>*>(registration.GetPointer());
      ASSERT_NE(concrete, nullptr);
      // The moved copy has the two fields swapped.
      expectMappings<3>(*concrete, probes3D, &inverseFieldMapping<3>, &directFieldMapping<3>, 1e-9);
    }
  }

  // ---------------------------------------------------------------- the reader itself

  TEST_F(RegistrationFileReading, PreferenceDefaultsToLazyAndPrints)
  {
    RegistrationFileReader::Pointer reader = RegistrationFileReader::New();
    EXPECT_TRUE(reader->getPreferLazyLoading());
    std::ostringstream lazyPrint;
    reader->Print(lazyPrint);
    EXPECT_NE(lazyPrint.str().find("Prefere lazy loading :1\n"), std::string::npos) << lazyPrint.str();

    // Changing the preference does not touch the modification time, although setters of ITK
    // objects usually do so.
    const auto modified = reader->GetMTime();
    reader->setPreferLazyLoading(false);
    EXPECT_FALSE(reader->getPreferLazyLoading());
    EXPECT_EQ(reader->GetMTime(), modified);
    std::ostringstream eagerPrint;
    reader->Print(eagerPrint);
    EXPECT_NE(eagerPrint.str().find("Prefere lazy loading :0\n"), std::string::npos) << eagerPrint.str();
    EXPECT_STREQ(reader->GetNameOfClass(), "RegistrationFileReader");
  }

  TEST_F(RegistrationFileReading, WritesToTheLogbookOnlyWithItsDebugFlag)
  {
    crg::core::Logbook::setLogbookToInfoMode();
    // Both copies get names that no other test reads. A log entry can then be traced to one of the
    // two readers, even when other tests in the same process write to the same log.
    const std::string quiet = fixture("quiet.crgr");
    const std::string verbose = fixture("verbose.crgr");
    std::filesystem::copy_file(fixture("matrix2D.crgr"), quiet, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(fixture("matrix2D.crgr"), verbose, std::filesystem::copy_options::overwrite_existing);

    RegistrationFileReader::New()->read(quiet);
    RegistrationFileReader::Pointer debugReader = RegistrationFileReader::New();
    // The flag belongs to this one reader object; the first reader was created without it and must
    // leave no trace of its file.
    debugReader->DebugOn();
    debugReader->read(verbose);

    // The messages have to be written out before the log file is read from disk.
    crg::core::Logbook::flush();
    const std::string log = crg::testing::readFile(crg::core::Logbook::getDefaultLogFileName());
    EXPECT_EQ(log.find("quiet.crgr"), std::string::npos) << log;
    EXPECT_NE(log.find("Read registration file. File: " + verbose), std::string::npos) << log;
    // The fixture holds a tag without a name. It does not stop the reading, and the message about
    // it appears in the log.
    EXPECT_NE(log.find("Error when reading registration. Tag is invalid, no tag name. Tag value: a tag without a "
                       "name is ignored"),
              std::string::npos)
      << log;
  }

  // Six threads read eight times each, 48 reads in all, half of them the field file and half the
  // inverted matrix. Threads 0, 2 and 4 use one common reader, the others a reader of their own,
  // so both ways of sharing are covered.
  TEST_F(RegistrationFileReading, ConcurrentReadsWithOneAndSeveralReaders)
  {
    RegistrationFileReader::Pointer shared = RegistrationFileReader::New();
    std::vector<std::thread> threads;
    // One counter per thread, sized before the first thread starts. As no two threads write to the
    // same element, no lock is needed.
    std::vector<int> failures(6, 0);
    for (int t = 0; t < 6; ++t)
    {
      // The number t is copied because the loop goes on changing it. The rest is captured by
      // reference, which is valid since the threads are joined before these variables go out of
      // scope.
      threads.emplace_back([&, t] {
        RegistrationFileReader::Pointer own = RegistrationFileReader::New();
        for (int i = 0; i < 8; ++i)
        {
          try
          {
            const RegistrationFileReader* reader = (t % 2 == 0) ? shared.GetPointer() : own.GetPointer();
            const auto registration = reader->read(fixture(i % 2 == 0 ? "field3D.crgr" : "matrixInverting2D.crgr"));
            if (registration.IsNull())
            {
              ++failures[t];
            }
          }
          catch (...)
          {
            // An exception that left the thread function would end the whole process, so it is
            // counted as a failure.
            ++failures[t];
          }
        }
      });
    }
    for (std::thread& thread : threads)
    {
      // The counters may be read only after all threads have ended, and destroying a thread that
      // was not joined would end the process.
      thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(6, 0));
  }

  // ---------------------------------------------------------------- damaged files

  enum class Kind
  {
    Framework,
    Service,
    MissingProvider,
    FileReader,
    DimRepresentation,
    Toolkit
  };

  // The casts also accept classes derived from the named one. Toolkit is the loosest kind: every
  // ITK exception passes, so for those rows the expected texts do the real checking.
  bool isKind(const itk::ExceptionObject& e, Kind kind)
  {
    switch (kind)
    {
      case Kind::Framework:
        return dynamic_cast<const crg::core::ExceptionObject*>(&e) != nullptr;
      case Kind::Service:
        return dynamic_cast<const crg::core::ServiceException*>(&e) != nullptr;
      case Kind::MissingProvider:
        return dynamic_cast<const crg::core::MissingProviderException*>(&e) != nullptr;
      case Kind::FileReader:
        return dynamic_cast<const itk::ImageFileReaderException*>(&e) != nullptr;
      case Kind::DimRepresentation:
        return dynamic_cast<const crg::core::DimRepresentationException*>(&e) != nullptr;
      case Kind::Toolkit:
        return true;
    }
    // Reached only for a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new kind has no case.
    return false;
  }

  struct Expected
  {
    Kind kind;
    /** Texts the description holds, in this order. */
    std::vector<std::string> texts;
  };

  struct DamagedCase
  {
    // The base name without folder and extension; damaged() adds both.
    const char* file;
    // Applies to both loading modes unless a separate expectation for eager reading is given
    // below.
    Expected lazy;
    /** For files whose report depends on the lazy-loading preference. */
    std::optional<Expected> eager = std::nullopt;
  };

  // This text and the next five are used in the table below and must stay above it, because
  // objects at namespace scope in one file are initialized in the order of their definition.
  const std::string matrixReason = "Error: convert structured data into itk matrix. Reason: ";
  const std::string arrayReason = "Error: convert structured data into itk fixed array. Reason: ";
  const std::string noDirect = "Illegal registration file. No direct kernel entry found";
  const std::string noDirectLoader = "No responsible loader available for given direct request. The direct kernel ";
  // Ends at the parenthesis, since the text that follows it in the message is not fixed by the
  // test.
  const std::string matrixLoader = "Exception: MatrixModelBasedKernelLoader(";
  // Written without "Exception: " in front, so it also matches a longer class name with this
  // ending, such as LazyFileFieldKernelLoader. One row can then serve both loading modes.
  const std::string fieldLoader = "FieldKernelLoader(";

  // Each row breaks one thing. In "matrixHugeColumn" the index 4294967297 is 2^32 + 1, which would
  // wrap to the valid column 1 in 32 bits and so has to be refused as text. Rows with a second
  // expectation are about the field file itself: a lazy read reports it while describing the file,
  // an eager read while loading it.
  const std::vector<DamagedCase> damagedCases = {
    { "truncated", { Kind::Framework, { "Expat error while parsing raw string. Error: " } } },
    { "emptyDocument", { Kind::Framework, { "Expat error while parsing raw string. Error: " } } },
    { "wrongRoot", { Kind::Framework, { "Exception: RegistrationFileReader(", noDirect } } },
    { "noKernel", { Kind::Framework, { noDirect } } },
    { "onlyDirect", { Kind::Framework, { "Illegal registration file. No inverse kernel entry found" } } },
    { "kernelWithoutID", { Kind::Framework, { noDirect } } },
    { "kernelIDCase", { Kind::Framework, { noDirect } } },
    { "unknownKernelType", { Kind::MissingProvider, { noDirectLoader, "is of the type \"AffineKernel\", from \"2\" to "
                                                      "\"2\" dimensions: no kernel loader of this build reads such a "
                                                      "kernel",
                                                      "Request:Data: ", "Tag: Kernel" } } },
    { "kernelTypeLowerCase", { Kind::MissingProvider, { noDirectLoader } } },
    { "bothInverting",
      { Kind::MissingProvider, { "No responsible loader available for given inverse request. The inverse kernel is of "
                                 "the type \"", "Request:Data: " } } },
    { "mixedDimensions",
      { Kind::Framework, { matrixLoader, "Error. Cannot add kernel. Registration has not the correct dimension." } } },
    { "matrix2Dto3D", { Kind::MissingProvider, { noDirectLoader } } },
    { "noOutputDimensions", { Kind::MissingProvider, { noDirectLoader } } },
    { "badMatrixNumber", { Kind::Service, { matrixLoader, matrixReason + "value is not a number. Value: \"-1.0x\"" } } },
    { "badOffsetNumber", { Kind::Service, { matrixLoader, arrayReason + "value is not a number. Value: \"abc\"" } } },
    { "emptyMatrixNumber", { Kind::Service, { matrixReason + "value is not a number. Value: \"\"" } } },
    { "matrixRowOutOfRange", { Kind::Service, { matrixReason + "Row index out of range. Row: 2; number of rows: 2" } } },
    { "matrixNegativeRow", { Kind::Service, { matrixReason + "Row is not an unsigned index. Row: \"-1\"" } } },
    { "matrixHugeColumn",
      { Kind::Service, { matrixReason + "Column is not an unsigned index. Column: \"4294967297\"" } } },
    { "matrixDuplicateIndex", { Kind::Service, { matrixReason + "element named more than once. Row 0, Column 0" } } },
    { "offsetRowOutOfRange", { Kind::Service, { arrayReason + "Row index out of range. Row: 7; number of rows: 2" } } },
    { "offsetNegativeRow", { Kind::Service, { arrayReason + "Row is not an unsigned index. Row: \"-1\"" } } },
    { "offsetDuplicateRow", { Kind::Service, { arrayReason + "element named more than once. Row 0" } } },
    { "matrixWrongCount",
      { Kind::Service, { matrixReason + "matrix has wrong number of elements. Expected: 4; found: 3" } } },
    { "matrixWrongValueTag",
      { Kind::Service,
        { matrixReason + "contains wrong sub elements, only \"Value\" os allowed. Wrong sub element tag: value" } } },
    { "matrixMissingColumn",
      { Kind::Service, { matrixLoader, "Error. Requested attribute does not exist. Attribute name: Column" } } },
    { "noMatrix", { Kind::Service, { matrixLoader, "Error: cannot load kernel. Reason: no matrix found." } } },
    { "noOffset", { Kind::Service, { matrixLoader, "Error: cannot load kernel. Reason: no offset found." } } },
    { "fieldNoPath",
      { Kind::Service, { fieldLoader, "Error. Cannot load kernel. Description as no file path element." } } },
    { "fieldNoNullPointUsage",
      { Kind::Service,
        { fieldLoader, "Error. Cannot load kernel. Field kernel description has no null vector usage information." } } },
    { "fieldNullPointWrongCount",
      { Kind::Service, { fieldLoader, arrayReason + "matrix has wrong number of elements. Expected: 2; found: 3" } } },
    { "fieldNullPointBadNumber",
      { Kind::Service, { fieldLoader, arrayReason + "value is not a number. Value: \"2,5\"" } } },
    { "fieldNullPointRowOutOfRange",
      { Kind::Service, { fieldLoader, arrayReason + "Row index out of range. Row: 2; number of rows: 2" } } },
    { "missingFieldFile",
      { Kind::FileReader,
        { "The file doesn't exist. Cannot create field description.", "Filename = ", "/damaged/missing_D_field.nrrd" } },
      Expected{ Kind::Toolkit,
                { "Error in FieldByFileLoadFunctor while loading field. File name: ", "/damaged/missing_D_field.nrrd" } } },
    { "damagedFieldFile",
      { Kind::FileReader, { "Cannot create field description. No image io available for field file.",
                            "/damaged/damaged_D_field.nrrd" } },
      Expected{ Kind::Toolkit,
                { "Error in FieldByFileLoadFunctor while loading field. File name: ", "/damaged/damaged_D_field.nrrd" } } },
    { "brokenFieldHeader",
      { Kind::Toolkit, { "ReadImageInformation", "/damaged/broken_D_field.nrrd" } },
      Expected{ Kind::Toolkit,
                { "Error in FieldByFileLoadFunctor while loading field. File name: ", "/damaged/broken_D_field.nrrd" } } },
    { "fieldWrongDimension",
      { Kind::DimRepresentation,
        { "Cannot create field description. Invalid dimensionality. Dimension of meta image: 2; expected Dimension: 3" } },
      Expected{ Kind::DimRepresentation,
                { "Error in FieldByFileLoadFunctor while loading field. File name: ", "field2D_D_field.nrrd",
                  "The field file has 2 dimensions" } } },
    { "invertingNoNullPointUsage",
      { Kind::Service,
        { "Exception: InvertingKernelLoader(",
          "Error. Cannot load kernel. Field kernel description has no null vector usage information." } } },
    { "invertingRepresentationWithoutSpacing",
      { Kind::Framework, { "Error: cannot stream from structured data. Reason: sub element \"Spacing\" is missing." } } },
    { "invertingFieldWithoutRepresentation",
      { Kind::Service, { "Error: cannot invert kernel. Reason: pInverseFieldRepresentation not present." } } },
  };

  /** Copies every damaged file into "damaged/" of the working directory with
   * the field files they name, one that is no image and one with a broken
   * header. */
  class DamagedRegistrationFiles : public ::testing::Test
  {
  protected:
    static void SetUpTestSuite()
    {
      const std::string directory = crg::testing::testWorkingDirectory() + "/damaged";
      for (const auto& entry : std::filesystem::directory_iterator(fixturePath("damaged")))
      {
        copyFixture("damaged/" + entry.path().filename().string(), directory);
      }
      // The proper field files are supplied too, so that a damaged registration file fails for its
      // own defect and not for a missing field.
      writeFixtureFields(directory);
      writeTextFile(directory + "/damaged_D_field.nrrd", "this is no image at all\n");
      // Starts with the NRRD signature, so an image reader takes the file on and then fails in its
      // header. The file above has no such start and finds no reader at all, which gives a
      // different report.
      writeTextFile(directory + "/broken_D_field.nrrd", "NRRD0004\nthis is no NRRD header line\n");
      // The intact file that is read after each failure.
      copyFixture("registrations/matrix2D.crgr", directory);
    }

    static std::string damaged(const std::string& name)
    {
      return crg::testing::testWorkingDirectory() + "/damaged/" + name + ".crgr";
    }
  };

  // Each search begins behind the previous match, so the texts must follow one another without
  // overlapping, and a text listed twice would have to occur twice.
  void expectTextsInOrder(const std::string& description, const std::vector<std::string>& texts)
  {
    std::string::size_type from = 0;
    for (const std::string& text : texts)
    {
      const auto pos = description.find(text, from);
      ASSERT_NE(pos, std::string::npos) << "missing \"" << text << "\" in\n" << description;
      from = pos + text.size();
    }
  }

  TEST_F(DamagedRegistrationFiles, EachIsRefusedWithAClearErrorNamingTheFile)
  {
    // Every damaged file of the data folder has its row.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(fixturePath("damaged")))
    {
      (void)entry;
      ++files;
    }
    // Ties the table to the folder: a damaged file added without a row makes this fail.
    EXPECT_EQ(files, damagedCases.size());

    // Taken before the first failure, as the value to compare with after every refused file.
    const auto loaderCount = StaticKernelLoaderStack::getStack()->getProviderCount();
    for (const DamagedCase& c : damagedCases)
    {
      for (const bool lazy : { true, false })
      {
        SCOPED_TRACE(std::string(c.file) + (lazy ? " lazy" : " eager"));
        // The eager expectation counts only for an eager read of a row that has one; otherwise the
        // common one is used.
        const Expected& expected = (!lazy && c.eager) ? *c.eager : c.lazy;
        RegistrationFileReader::Pointer reader = RegistrationFileReader::New();
        reader->setPreferLazyLoading(lazy);
        const std::string path = damaged(c.file);
        try
        {
          reader->read(path);
          // Reached only when nothing was thrown, that is, when a damaged file was accepted. It
          // records the failure and lets the remaining rows run.
          ADD_FAILURE() << "read without error";
        }
        catch (const itk::ExceptionObject& e)
        {
          const std::string description = e.GetDescription();
          EXPECT_TRUE(isKind(e, expected.kind)) << e.GetNameOfClass() << ": " << description;
          expectTextsInOrder(description, expected.texts);
          // Required of all rows, also where the error arose in a field file, so that the user
          // learns which registration led to it.
          EXPECT_NE(description.find(path), std::string::npos) << "the report names the registration file\n"
                                                               << description;
        }

        // Nothing else is affected: the stack is complete and a sound file
        // still reads.
        EXPECT_EQ(StaticKernelLoaderStack::getStack()->getProviderCount(), loaderCount);
        // Uses the same reader object again, which shows that a failed read leaves no state behind
        // that disturbs the next one.
        EXPECT_NO_THROW(reader->read(damaged("matrix2D")));
      }
    }
  }

  // ---------------------------------------------------------------- the fixtures as XML

  /** Parses the file with expat; the error text when it is not well-formed. */
  std::string expatError(const std::string& path)
  {
    const std::string content = crg::testing::readFile(path);
    XML_Parser parser = XML_ParserCreate(nullptr);
    std::string error;
    // The last argument marks this piece as the final one. Expat then reports elements left open
    // and an empty document as errors, which it could not do while expecting more input.
    if (XML_Parse(parser, content.data(), static_cast<int>(content.size()), 1) == XML_STATUS_ERROR)
    {
      // The error code has to be fetched before the parser is freed; the string takes its own copy
      // of the text.
      error = XML_ErrorString(XML_GetErrorCode(parser));
    }
    XML_ParserFree(parser);
    return error;
  }

  TEST(RegistrationFileFixtures, AreWellFormedXMLExceptTheMalformedOnes)
  {
    std::size_t checked = 0;
    for (const std::string folder : { "registrations", "damaged" })
    {
      for (const auto& entry : std::filesystem::directory_iterator(fixturePath(folder)))
      {
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(folder + "/" + name);
        // The other damaged files must be well-formed, so that their refusal is due to their
        // content and not to broken XML.
        const bool malformed = name == "truncated" || name == "emptyDocument";
        EXPECT_EQ(expatError(entry.path().string()).empty(), !malformed) << expatError(entry.path().string());
        ++checked;
      }
    }
    // Guards against a loop that found nothing and so passed. The table of damaged files has 40
    // rows, so more than 40 checked files means that the other folder was read as well.
    EXPECT_GT(checked, 40u);
  }
} // namespace
