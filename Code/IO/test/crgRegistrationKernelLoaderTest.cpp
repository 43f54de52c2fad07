// The kernel loaders one by one: names, which requests each accepts, what
// they build from a kernel element, how they refuse malformed elements, and
// how they put kernels into registrations.

#include "crgFieldKernelLoader.h"
#include "crgInvertingKernelLoader.h"
#include "crgLazyFileFieldKernelLoader.h"
#include "crgMatrixModelBasedKernelLoader.h"
#include "crgNullRegistrationKernelLoader.h"

#include "crgRegistrationFileTestSupport.h"

#include "crgDimRepresentationException.h"
#include "crgInvertingRegistrationKernel.h"
#include "crgLazyRegistrationKernel.h"
#include "crgMissingIdentifierException.h"
#include "crgNullRegistrationKernel.h"
#include "crgPreCachedRegistrationKernel.h"
#include "crgRegistration.h"
#include "crgServiceException.h"

#include "itkAffineTransform.h"
#include "itkImageFileReaderException.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <vector>

namespace
{
  using namespace crg::io;
  using namespace crg::io::testing;
  using crg::structuredData::Element;
  using LoaderPointer = RegistrationKernelLoaderBase::Pointer;

  // Gives fresh instances of twelve loaders. Null loaders cover the four combinations of 2D and
  // 3D, the other kinds just equal dimensions, which is why mixed dimensions find no loader but
  // the null one. GetPointer() turns the typed smart pointers into base pointers, and the vector
  // takes its references before the temporaries end.
  std::vector<LoaderPointer> builtInLoaders()
  {
    return { MatrixModelBasedKernelLoader<2>::New().GetPointer(),
             MatrixModelBasedKernelLoader<3>::New().GetPointer(),
             NullRegistrationKernelLoader<2, 2>::New().GetPointer(),
             NullRegistrationKernelLoader<2, 3>::New().GetPointer(),
             NullRegistrationKernelLoader<3, 3>::New().GetPointer(),
             NullRegistrationKernelLoader<3, 2>::New().GetPointer(),
             InvertingKernelLoader<2, 2>::New().GetPointer(),
             InvertingKernelLoader<3, 3>::New().GetPointer(),
             FieldKernelLoader<2, 2>::New().GetPointer(),
             FieldKernelLoader<3, 3>::New().GetPointer(),
             LazyFileFieldKernelLoader<2, 2>::New().GetPointer(),
             LazyFileFieldKernelLoader<3, 3>::New().GetPointer() };
  }

  /** "Exception: <class>(<address>): " as the loader's exceptions begin. */
  std::string exceptionPrefix(const itk::Object* loader)
  {
    // The text contains the loader's address, which changes between runs, so the prefix has to be
    // built from the very instance that throws. The cast to const void* makes the stream print the
    // address itself.
    std::ostringstream prefix;
    prefix << "Exception: " << loader->GetNameOfClass() << "(" << static_cast<const void*>(loader) << "): ";
    return prefix.str();
  }

  // Puts the matrix before the offset. Both arguments are inserted as they are, so tests can hand
  // in broken content.
  std::string matrixChildren2D(const std::string& matrixValues, const std::string& offsetValues)
  {
    return "<Matrix>" + matrixValues + "</Matrix><Offset>" + offsetValues + "</Offset>";
  }

  // Four cells, as a 2x2 matrix requires; the cases for malformed matrices are this text with one
  // thing changed.
  const std::string identity2D = "<Value Row='0' Column='0'>1</Value><Value Row='0' Column='1'>0</Value>"
                                 "<Value Row='1' Column='0'>0</Value><Value Row='1' Column='1'>1</Value>";
  // Together with the identity this maps (1, 2) to (11, -3), the pair used by the matrix test and,
  // turned around, by the analytic inversion test.
  const std::string offset2D = "<Value Row='0'>10</Value><Value Row='1'>-5</Value>";

  /** The loader's prefix, then whatever a lower layer put before the text,
   * then the expected ending. */
  void expectPrefixAndEnding(const std::string& description, const std::string& prefix, const std::string& ending)
  {
    // rfind with start position 0 can match just at the beginning, so this is a test for the
    // prefix without searching the whole text.
    EXPECT_EQ(description.rfind(prefix, 0), 0u) << description;
    // The length is compared first: for a description shorter than the ending the unsigned
    // subtraction would wrap around and compare() would throw instead of reporting a failed
    // expectation.
    EXPECT_TRUE(description.size() >= ending.size() &&
                description.compare(description.size() - ending.size(), ending.size(), ending) == 0)
      << description << "\n does not end with\n" << ending;
  }

  // ---------------------------------------------------------------- names

  struct NameCase
  {
    // Held as a base pointer, so the names are asked through the interface that all loaders share.
    LoaderPointer loader;
    // Result of the static function, stored next to the instance so that both ways to the provider
    // name are checked against one expected text.
    std::string staticName;
    // The class name without template arguments, unlike the provider name, so the 2D and 3D
    // loaders share it.
    const char* className;
    const char* description;
  };

  TEST(RegistrationKernelLoader, NamesAndDescriptions)
  {
    // Matched by position with expectedNames below: a new entry has to go to the same place in
    // both lists.
    const std::vector<NameCase> cases = {
      { MatrixModelBasedKernelLoader<2>::New().GetPointer(), MatrixModelBasedKernelLoader<2>::getStaticProviderName(),
        "MatrixModelBasedKernelLoader", "MatrixModelBasedKernelLoader, InputDimension: 2, OutputDimension: 2." },
      { MatrixModelBasedKernelLoader<3>::New().GetPointer(), MatrixModelBasedKernelLoader<3>::getStaticProviderName(),
        "MatrixModelBasedKernelLoader", "MatrixModelBasedKernelLoader, InputDimension: 3, OutputDimension: 3." },
      { NullRegistrationKernelLoader<2, 3>::New().GetPointer(),
        NullRegistrationKernelLoader<2, 3>::getStaticProviderName(), "NullRegistrationKernelLoader",
        "NullRegistrationKernelLoader, InputDimension: 2, OutputDimension: 3." },
      { NullRegistrationKernelLoader<3, 2>::New().GetPointer(),
        NullRegistrationKernelLoader<3, 2>::getStaticProviderName(), "NullRegistrationKernelLoader",
        "NullRegistrationKernelLoader, InputDimension: 3, OutputDimension: 2." },
      { FieldKernelLoader<2, 2>::New().GetPointer(), FieldKernelLoader<2, 2>::getStaticProviderName(),
        "FieldKernelLoader", "FieldKernelLoader, InputDimension: 2, OutputDimension: 2." },
      { LazyFileFieldKernelLoader<3, 3>::New().GetPointer(), LazyFileFieldKernelLoader<3, 3>::getStaticProviderName(),
        "LazyFileFieldKernelLoader", "LazyFileFieldKernelLoader, InputDimension: 3, OutputDimension: 3." },
      { InvertingKernelLoader<2, 2>::New().GetPointer(), InvertingKernelLoader<2, 2>::getStaticProviderName(),
        "InvertingKernelLoader", "InvertingKernelLoader, InputDimension: 2, OutputDimension: 2." },
    };
    const std::vector<std::string> expectedNames = {
      "MatrixModelBasedKernelLoader<2,2>", "MatrixModelBasedKernelLoader<3,3>", "NullRegistrationKernelLoader<2,3>",
      "NullRegistrationKernelLoader<3,2>", "FieldKernelLoader<2,2>",            "LazyFileFieldKernelLoader<3,3>",
      "InvertingKernelLoader<2,2>"
    };
    // Stops the test if the lists differ in length, because the loop indexes both with the same i
    // and would read past the shorter one.
    ASSERT_EQ(cases.size(), expectedNames.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
      SCOPED_TRACE(expectedNames[i]);
      EXPECT_EQ(cases[i].staticName, expectedNames[i]);
      EXPECT_EQ(cases[i].loader->getProviderName(), expectedNames[i]);
      EXPECT_STREQ(cases[i].loader->GetNameOfClass(), cases[i].className);
      EXPECT_EQ(cases[i].loader->getDescription(), cases[i].description);
    }
    // The additional parentheses keep the comma between the template arguments from being read as
    // a separator of macro arguments. These two names belong to loaders that are not in the table
    // above.
    EXPECT_EQ((LazyFileFieldKernelLoader<2, 2>::getStaticProviderName()), "LazyFileFieldKernelLoader<2,2>");
    EXPECT_EQ((NullRegistrationKernelLoader<3, 3>::getStaticProviderName()), "NullRegistrationKernelLoader<3,3>");
  }

  // ---------------------------------------------------------------- acceptance

  struct AcceptanceCase
  {
    // Becomes the last part of the test name, so it may hold only letters and digits and must be
    // unique in the table.
    const char* name;
    // Text and not a number, because the table also tests how loaders read " 3", "02", "three" and
    // "-2".
    std::string inputDimensions;
    std::string outputDimensions;
    std::string kernelType;
    // Further XML placed inside the kernel element, used to show that a second KernelType does not
    // count.
    std::string children;
    // The lazy loading wish. In the table it changes the outcome just for fields: with it the lazy
    // file loader accepts next to the eager one.
    bool lazy;
    // Whether the request carries a complementary kernel; the inverting loaders decline without
    // it.
    bool withComplement;
    // Provider names of the loaders that accept. A set, since a lazy field request has two of them
    // and their order does not matter; empty when the request must be declined by all.
    std::set<std::string> accepting;
  };

  // GoogleTest finds this function by its name and prints the case with it; without it a failure
  // would show the raw bytes of the struct.
  void PrintTo(const AcceptanceCase& c, std::ostream* os)
  {
    *os << c.name;
  }

  class LoaderAcceptance : public ::testing::TestWithParam<AcceptanceCase>
  {
  };

  // Asks each built-in loader about the same request and compares the complete set of those that
  // accept, so a loader that accepts too much is noticed as well as one that accepts too little.
  TEST_P(LoaderAcceptance, OnlyTheMatchingLoadersAccept)
  {
    const AcceptanceCase& c = GetParam();
    const Element::Pointer element = kernelElement(c.inputDimensions, c.outputDimensions, c.kernelType, c.children);
    // Stays a 2D kernel even in 3D cases. Acceptance depends on whether a complement is present,
    // not on its dimensions, so the 3D inverting loader still accepts; the dimensions are checked
    // in loadKernel(), as RefusesUnfitComplementsAndElements shows.
    const auto complement = crg::core::NullRegistrationKernel<2, 2>::New();
    // The request gets a plain pointer to the complement, which the local smart pointer keeps
    // alive until the end of the test.
    const RegistrationKernelLoadRequest request(element, c.lazy, c.withComplement ? complement.GetPointer() : nullptr);

    std::set<std::string> accepting;
    for (const LoaderPointer& loader : builtInLoaders())
    {
      if (loader->canHandleRequest(request))
      {
        accepting.insert(loader->getProviderName());
      }
    }
    EXPECT_EQ(accepting, c.accepting);
  }

  // The dimension texts are read as numbers: " 3" and "02" are accepted, while "three", "-2" and a
  // missing output dimension are not. The kernel type is compared exactly, so another case or a
  // leading blank is declined, and just the first KernelType element counts. The inverting loader
  // also answers to the older name InvertingFieldKernel. Children are mostly empty because
  // acceptance does not look into the matrix, path or null point; a bad one is reported when
  // loading.
  INSTANTIATE_TEST_SUITE_P(
    Table, LoaderAcceptance,
    ::testing::Values(
      AcceptanceCase{ "Null2to3", "2", "3", "NullRegistrationKernel", "", false, false,
                      { "NullRegistrationKernelLoader<2,3>" } },
      AcceptanceCase{ "Null3to2LazyWithComplement", "3", "2", "NullRegistrationKernel", "", true, true,
                      { "NullRegistrationKernelLoader<3,2>" } },
      AcceptanceCase{ "NullBlankAroundDigit", " 3", "3 ", "NullRegistrationKernel", "", false, false,
                      { "NullRegistrationKernelLoader<3,3>" } },
      AcceptanceCase{ "NullDimensionAsWord", "three", "3", "NullRegistrationKernel", "", false, false, {} },
      AcceptanceCase{ "NullWithoutOutputDimensions", "2", "", "NullRegistrationKernel", "", false, false, {} },
      AcceptanceCase{ "NullLowerCase", "2", "2", "nullregistrationkernel", "", false, false, {} },
      AcceptanceCase{ "NullOnlyInSecondKernelType", "2", "2", "Unknown",
                      "<KernelType>NullRegistrationKernel</KernelType>", false, false, {} },
      AcceptanceCase{ "Matrix2D", "2", "2", "MatrixModelKernel", "", false, false,
                      { "MatrixModelBasedKernelLoader<2,2>" } },
      AcceptanceCase{ "Matrix3DLazyWithComplement", "3", "3", "MatrixModelKernel", "", true, true,
                      { "MatrixModelBasedKernelLoader<3,3>" } },
      AcceptanceCase{ "MatrixLeadingZero", "02", "2", "MatrixModelKernel", "", false, false,
                      { "MatrixModelBasedKernelLoader<2,2>" } },
      AcceptanceCase{ "Matrix2Dto3D", "2", "3", "MatrixModelKernel", "", false, false, {} },
      AcceptanceCase{ "MatrixWithoutOutputDimensions", "2", "", "MatrixModelKernel", "", false, false, {} },
      AcceptanceCase{ "MatrixLeadingBlankInType", "2", "2", " MatrixModelKernel", "", false, false, {} },
      AcceptanceCase{ "MatrixLowerCase", "2", "2", "matrixmodelkernel", "", false, false, {} },
      AcceptanceCase{ "MatrixNegativeDimension", "-2", "2", "MatrixModelKernel", "", false, false, {} },
      AcceptanceCase{ "Field3DLazy", "3", "3", "ExpandedFieldKernel", "", true, false,
                      { "FieldKernelLoader<3,3>", "LazyFileFieldKernelLoader<3,3>" } },
      AcceptanceCase{ "Field3DEager", "3", "3", "ExpandedFieldKernel", "", false, false,
                      { "FieldKernelLoader<3,3>" } },
      AcceptanceCase{ "Field2DLazyLeadingZero", "02", "2", "ExpandedFieldKernel", "", true, false,
                      { "FieldKernelLoader<2,2>", "LazyFileFieldKernelLoader<2,2>" } },
      AcceptanceCase{ "Field2Dto3D", "2", "3", "ExpandedFieldKernel", "", true, false, {} },
      AcceptanceCase{ "FieldWithoutOutputDimensions", "3", "", "ExpandedFieldKernel", "", true, false, {} },
      AcceptanceCase{ "FieldLowerCase", "3", "3", "expandedfieldkernel", "", true, false, {} },
      AcceptanceCase{ "FieldLeadingBlankInType", "3", "3", " ExpandedFieldKernel", "", true, false, {} },
      AcceptanceCase{ "Inverting2DWithComplement", "2", "2", "InvertingKernel", "", false, true,
                      { "InvertingKernelLoader<2,2>" } },
      AcceptanceCase{ "Inverting3DOldNameLazy", "3", "3", "InvertingFieldKernel", "", true, true,
                      { "InvertingKernelLoader<3,3>" } },
      AcceptanceCase{ "InvertingWithoutComplement", "2", "2", "InvertingKernel", "", true, false, {} },
      AcceptanceCase{ "Inverting2Dto3D", "2", "3", "InvertingKernel", "", true, true, {} },
      AcceptanceCase{ "InvertingLowerCase", "2", "2", "invertingkernel", "", true, true, {} }),
    [](const ::testing::TestParamInfo<AcceptanceCase>& info) { return std::string(info.param.name); });

  // Without an element there are no dimensions and no type to match. canHandleRequest() has to
  // answer false instead of reading through the null pointer, and loadKernel() has to repeat that
  // check, since a caller may skip the question.
  TEST(RegistrationKernelLoader, NoLoaderAcceptsARequestWithoutElement)
  {
    const RegistrationKernelLoadRequest request(nullptr, true, nullptr);
    for (const LoaderPointer& loader : builtInLoaders())
    {
      EXPECT_FALSE(loader->canHandleRequest(request)) << loader->getProviderName();
      EXPECT_THROW(loader->loadKernel(request), crg::core::ServiceException) << loader->getProviderName();
    }
  }

  // ---------------------------------------------------------------- request

  TEST(RegistrationKernelLoadRequest, PrintsElementWishAndComplement)
  {
    const Element::Pointer element = kernelElement("2", "3", "NullRegistrationKernel");
    {
      const RegistrationKernelLoadRequest request(element, true, nullptr);
      std::ostringstream printed;
      printed << request;
      // The expected text takes in the element's own print, so the test fixes the frame around it
      // and not the format of the element.
      std::ostringstream elementPrint;
      element->Print(elementPrint);
      EXPECT_EQ(printed.str(),
                "Data: " + elementPrint.str() + "\nLazy loading: 1\nComplementary kernel: (null)\n");
    }
    {
      // The second request swaps what is present: no element, no lazy wish, but a complement.
      // Between them both forms of the three lines are covered.
      const auto kernel = crg::core::NullRegistrationKernel<3, 2>::New();
      const RegistrationKernelLoadRequest request(nullptr, false, kernel);
      std::ostringstream printed;
      printed << request;
      std::ostringstream kernelPrint;
      kernel->Print(kernelPrint);
      EXPECT_EQ(printed.str(), "Data: (null)\nLazy loading: 0\nComplementary kernel: " + kernelPrint.str() + "\n");
    }
  }

  // ---------------------------------------------------------------- null loaders

  TEST(NullRegistrationKernelLoader, LoadsANullKernelOfItsDimensions)
  {
    const auto loader = NullRegistrationKernelLoader<2, 3>::New();
    // The StreamProvider child has nothing to do with this loader and must not disturb it.
    const Element::Pointer element = kernelElement("2", "3", "NullRegistrationKernel", "<StreamProvider>x</StreamProvider>");
    const RegistrationKernelLoadRequest request(element, true, nullptr);
    const auto kernel = loader->loadKernel(request);
    // The type is checked with both dimensions, since a null kernel of other dimensions would be a
    // different class and give a null pointer here.
    EXPECT_NE((dynamic_cast<crg::core::NullRegistrationKernel<2, 3>*>(kernel.GetPointer())), nullptr);

    // The element asks for 3 to 3 while the loader is for 2 to 3, so loadKernel() must refuse by
    // itself, though nobody asked canHandleRequest() before.
    const RegistrationKernelLoadRequest declined(kernelElement("3", "3", "NullRegistrationKernel"), false, nullptr);
    EXPECT_EQ(thrownDescription<crg::core::ServiceException>([&] { loader->loadKernel(declined); }),
              exceptionPrefix(loader) + "Error: cannot load kernel. Reason: cannot handle request.");
  }

  // ---------------------------------------------------------------- adding to registrations

  TEST(RegistrationKernelLoader, AddsDirectAndInverseKernelsOfMixedDimensions)
  {
    const auto directLoader = NullRegistrationKernelLoader<2, 3>::New();
    const auto inverseLoader = NullRegistrationKernelLoader<3, 2>::New();
    const auto direct = crg::core::NullRegistrationKernel<2, 3>::New();
    const auto inverse = crg::core::NullRegistrationKernel<3, 2>::New();

    // Starts out null. The first call creates a Registration<2, 3> through the reference, the
    // second call has to find it suitable and add to it rather than make a new one.
    RegistrationKernelLoaderBase::RegistrationPointer registration;
    directLoader->addAsDirectKernel(direct, registration);
    // This loader has the dimensions 3 to 2, so as the source of an inverse kernel it must expect
    // a registration with the dimensions the other way round, 2 to 3.
    inverseLoader->addAsInverseKernel(inverse, registration);

    const auto* concrete = dynamic_cast<crg::core::Registration<2, 3>*>(registration.GetPointer());
    ASSERT_NE(concrete, nullptr);
    // The same objects are expected, not copies of them.
    EXPECT_EQ(concrete->getDirectMapping(), direct.GetPointer());
    EXPECT_EQ(concrete->getInverseMapping(), inverse.GetPointer());
  }

  struct AddCase
  {
    const char* name;
    // Its dimensions decide what fits. Added as direct they are those of the registration, added
    // as inverse they are swapped.
    LoaderPointer loader;
    bool asDirect;
    // A plain itk::Object, so that the table can also hold something that is no kernel, such as an
    // affine transform.
    itk::Object::Pointer kernel;
    // Passed by reference to the call, which creates the registration if this is null; read again
    // afterwards.
    RegistrationKernelLoaderBase::RegistrationPointer registration;
    // The text after the loader's prefix; the prefix itself holds an address and is added in the
    // loop.
    const char* message;
    /** Expected registration type afterwards: "2,2", "3,3" ... */
    const char* registrationAfter;
  };

  // Turns the dimensions into a short text such as "2,3", moving before target, and gives "none"
  // for a null pointer so that a registration that was not created can be told apart.
  std::string registrationKind(const crg::core::RegistrationBase* registration)
  {
    if (registration == nullptr)
    {
      return "none";
    }
    return std::to_string(registration->getMovingDimensions()) + "," +
           std::to_string(registration->getTargetDimensions());
  }

  // Two rules are fixed here. A null kernel is reported before a registration of wrong dimensions,
  // as the second case has both faults. And a registration that was null is created even if the
  // kernel is then refused, so the caller is left with an empty one.
  TEST(RegistrationKernelLoader, RefusesKernelsThatDoNotFitInFixedOrder)
  {
    // In the case InverseOfNull2to3On2to3Registration kernel and loader agree, but an inverse from
    // 2 to 3 belongs to a registration from 3 to 2, so the given 2 to 3 is refused. In the last
    // case the loader is 3 to 2 and the kernel is an inverse, so the registration made on the way
    // is 2 to 3.
    std::vector<AddCase> cases = {
      { "NullKernelEmptyRegistration", MatrixModelBasedKernelLoader<2>::New().GetPointer(), true, nullptr, nullptr,
        "Error. Cannot add kernel. Kernel pointer is null.", "2,2" },
      { "NullKernelWrongRegistration", FieldKernelLoader<3, 3>::New().GetPointer(), false, nullptr,
        crg::core::Registration<2, 2>::New().GetPointer(), "Error. Cannot add kernel. Kernel pointer is null.", "2,2" },
      { "InverseOf3DLoaderOn2DRegistration", MatrixModelBasedKernelLoader<3>::New().GetPointer(), false,
        crg::core::PreCachedRegistrationKernel<3, 3>::New().GetPointer(),
        crg::core::Registration<2, 2>::New().GetPointer(),
        "Error. Cannot add kernel. Registration has not the correct dimension.", "2,2" },
      { "Kernel2DOnDirectSideOf3DLoader", MatrixModelBasedKernelLoader<3>::New().GetPointer(), true,
        crg::core::PreCachedRegistrationKernel<2, 2>::New().GetPointer(), nullptr,
        "Error. Cannot add kernel. Kernel has not the correct dimension.", "3,3" },
      { "NullKernel2DOnNullLoader3D", NullRegistrationKernelLoader<3, 3>::New().GetPointer(), true,
        crg::core::NullRegistrationKernel<2, 2>::New().GetPointer(), nullptr,
        "Error. Cannot add kernel. Kernel has not the correct dimension.", "3,3" },
      { "InverseOfNull2to3On2to3Registration", NullRegistrationKernelLoader<2, 3>::New().GetPointer(), false,
        crg::core::NullRegistrationKernel<2, 3>::New().GetPointer(),
        crg::core::Registration<2, 3>::New().GetPointer(),
        "Error. Cannot add kernel. Registration has not the correct dimension.", "2,3" },
      { "ObjectThatIsNoKernel", NullRegistrationKernelLoader<3, 2>::New().GetPointer(), false,
        itk::AffineTransform<double, 3>::New().GetPointer(), nullptr,
        "Error. Cannot add kernel. Kernel has not the correct dimension.", "2,3" },
    };
    // A non-const reference, because the call may put a new registration into the case, and that
    // is what is looked at below.
    for (AddCase& c : cases)
    {
      SCOPED_TRACE(c.name);
      const std::string description = thrownDescription<crg::core::ExceptionObject>([&] {
        if (c.asDirect)
        {
          c.loader->addAsDirectKernel(c.kernel, c.registration);
        }
        else
        {
          c.loader->addAsInverseKernel(c.kernel, c.registration);
        }
      });
      // The whole description must match, so no lower layer may add text of its own here, unlike
      // in the malformed matrix cases.
      EXPECT_EQ(description, exceptionPrefix(c.loader) + c.message);
      EXPECT_EQ(registrationKind(c.registration), c.registrationAfter);
    }
  }

  // ---------------------------------------------------------------- matrix loader

  TEST(MatrixModelBasedKernelLoader, BuildsTheAffineKernel)
  {
    const auto loader = MatrixModelBasedKernelLoader<2>::New();
    // The wish for lazy loading makes no difference to a matrix: the transform is there at once in
    // both runs.
    for (const bool lazy : { true, false })
    {
      // StreamProvider and MatrixStr are present but play no part. The x in MatrixStr is no number
      // and would fail if it were parsed, so the values must come from the Matrix element.
      const RegistrationKernelLoadRequest request(
        kernelElement("2", "2", "MatrixModelKernel",
                      "<StreamProvider>ignored</StreamProvider><MatrixStr>x</MatrixStr>" +
                        matrixChildren2D(identity2D, offset2D)),
        lazy, nullptr);
      const auto kernel = loader->loadKernel(request);
      const auto* preCached = dynamic_cast<crg::core::PreCachedRegistrationKernel<2, 2>*>(kernel.GetPointer());
      ASSERT_NE(preCached, nullptr);
      // Checked before the first mapping, so it is loading and not use that built the transform.
      EXPECT_TRUE(preCached->transformExists());
      EXPECT_FALSE(preCached->usesNullPoint());
      Point<2> in;
      in[0] = 1.0;
      in[1] = 2.0;
      Point<2> out;
      ASSERT_TRUE(preCached->mapPoint(in, out));
      // Identity plus offset: 1 + 10 = 11 and 2 - 5 = -3.
      EXPECT_DOUBLE_EQ(out[0], 11.0);
      EXPECT_DOUBLE_EQ(out[1], -3.0);
    }
  }

  TEST(MatrixModelBasedKernelLoader, ReadsTheFirstMatrixAndOffsetInAnyOrderWithAnyOffsetTags)
  {
    const auto loader = MatrixModelBasedKernelLoader<3>::New();
    // M = rows (1 2 3) (4 5 6) (7 8 10), cells and components in shuffled order.
    const std::string matrix =
      "<Matrix><Value Column='2' Row='2'>10</Value><Value Column='0' Row='1'>4</Value>"
      "<Value Column='1' Row='0'>2</Value><Value Column='2' Row='1'>6</Value><Value Column='0' Row='0'>1</Value>"
      "<Value Column='1' Row='2'>8</Value><Value Column='2' Row='0'>3</Value><Value Column='1' Row='1'>5</Value>"
      "<Value Column='0' Row='2'>7</Value></Matrix>"
      "<Matrix><Value Column='0' Row='0'>99</Value></Matrix>";
    // The components are found by their Row attribute: row 0 gives -1, row 1 gives 2e1 = 20, row 2
    // gives 0.5. Their tag names are free, unlike those of matrix cells. The second Offset would
    // not parse, which shows that reading stops at the first one.
    const std::string offset = "<Offset><Entry Row='2'>0.5</Entry><Value Row='0'>-1</Value><x Row='1'>2e1</x></Offset>"
                               "<Offset>broken</Offset>";
    const RegistrationKernelLoadRequest request(kernelElement("3", "3", "MatrixModelKernel", matrix + offset), true,
                                                nullptr);
    const auto kernel = loader->loadKernel(request);
    const auto* preCached = dynamic_cast<crg::core::PreCachedRegistrationKernel<3, 3>*>(kernel.GetPointer());
    ASSERT_NE(preCached, nullptr);
    Point<3> in;
    in[0] = 1.0;
    in[1] = -1.0;
    in[2] = 2.0;
    Point<3> out;
    ASSERT_TRUE(preCached->mapPoint(in, out));
    // Row 0 gives 1*1 + 2*(-1) + 3*2 - 1 = 4. With rows and columns exchanged it would be 1 - 4 +
    // 14 - 1 = 10, so the unsymmetric matrix exposes a transposed reading. The second Matrix
    // element with its 99 must leave no trace.
    EXPECT_DOUBLE_EQ(out[0], 1.0 - 2.0 + 6.0 - 1.0);
    EXPECT_DOUBLE_EQ(out[1], 4.0 - 5.0 + 12.0 + 20.0);
    EXPECT_DOUBLE_EQ(out[2], 7.0 - 8.0 + 20.0 + 0.5);
  }

  struct MatrixFailureCase
  {
    const char* name;
    // Children of the kernel element, normally a Matrix and an Offset with a single fault in one
    // of them.
    std::string children;
    /** How the description ends after the loader's prefix. */
    std::string message;
  };

  TEST(MatrixModelBasedKernelLoader, RefusesMalformedMatricesAndOffsets)
  {
    // The loader puts its own prefix in front of the message of the conversion below it, so that
    // inner message with its own "Exception: " is part of the expected ending.
    const std::string matrixStream = "Exception: Error: convert structured data into itk matrix. Reason: ";
    const std::string arrayStream = "Exception: Error: convert structured data into itk fixed array. Reason: ";
    // Notable values: the row index 2 is the first one outside a 2x2 matrix. The column 4294967297
    // is 2^32 + 1 and would become the valid column 1 if it were cut to 32 bits, so it must be
    // refused as text. SameCellTwice holds four values, so it passes the count and reaches the
    // check for repeated cells. With neither matrix nor offset the matrix is reported. Messages
    // are matched letter for letter, odd spellings included.
    const std::vector<MatrixFailureCase> cases = {
      { "ThreeValues",
        matrixChildren2D("<Value Row='0' Column='0'>1</Value><Value Row='0' Column='1'>0</Value>"
                         "<Value Row='1' Column='0'>0</Value>",
                         offset2D),
        matrixStream + "matrix has wrong number of elements. Expected: 4; found: 3" },
      { "LowerCaseValueTag",
        matrixChildren2D("<Value Row='0' Column='0'>1</Value><Value Row='0' Column='1'>0</Value>"
                         "<Value Row='1' Column='0'>0</Value><value Row='1' Column='1'>1</value>",
                         offset2D),
        matrixStream + "contains wrong sub elements, only \"Value\" os allowed. Wrong sub element tag: value" },
      { "ValueWithoutColumn",
        matrixChildren2D("<Value Row='0' Column='0'>1</Value><Value Row='0' Column='1'>0</Value>"
                         "<Value Row='1' Column='0'>0</Value><Value Row='1'>1</Value>",
                         offset2D),
        "Error. Requested attribute does not exist. Attribute name: Column" },
      { "ValueThatIsNoNumber",
        matrixChildren2D("<Value Row='0' Column='0'>abc</Value><Value Row='0' Column='1'>0</Value>"
                         "<Value Row='1' Column='0'>0</Value><Value Row='1' Column='1'>1</Value>",
                         offset2D),
        matrixStream + "value is not a number. Value: \"abc\"" },
      { "ValueWithTrailingGarbage",
        matrixChildren2D("<Value Row='0' Column='0'>1</Value><Value Row='0' Column='1'>0</Value>"
                         "<Value Row='1' Column='0'>0</Value><Value Row='1' Column='1'>1.5.2</Value>",
                         offset2D),
        matrixStream + "value is not a number. Value: \"1.5.2\"" },
      { "SameCellTwice",
        matrixChildren2D("<Value Row='0' Column='0'>1</Value><Value Row='0' Column='0'>2</Value>"
                         "<Value Row='0' Column='0'>3</Value><Value Row='0' Column='0'>4</Value>",
                         offset2D),
        matrixStream + "element named more than once. Row 0, Column 0" },
      { "RowAtTheSize",
        matrixChildren2D("<Value Row='0' Column='0'>1</Value><Value Row='0' Column='1'>0</Value>"
                         "<Value Row='2' Column='0'>0</Value><Value Row='1' Column='1'>1</Value>",
                         offset2D),
        matrixStream + "Row index out of range. Row: 2; number of rows: 2" },
      { "NegativeColumn",
        matrixChildren2D("<Value Row='0' Column='0'>1</Value><Value Row='0' Column='-1'>0</Value>"
                         "<Value Row='1' Column='0'>0</Value><Value Row='1' Column='1'>1</Value>",
                         offset2D),
        matrixStream + "Column is not an unsigned index. Column: \"-1\"" },
      { "ColumnBeyondUnsignedRange",
        matrixChildren2D("<Value Row='0' Column='0'>1</Value><Value Row='0' Column='4294967297'>0</Value>"
                         "<Value Row='1' Column='0'>0</Value><Value Row='1' Column='1'>1</Value>",
                         offset2D),
        matrixStream + "Column is not an unsigned index. Column: \"4294967297\"" },
      { "OffsetRowOutOfRange", matrixChildren2D(identity2D, "<Value Row='0'>1</Value><Value Row='5'>2</Value>"),
        arrayStream + "Row index out of range. Row: 5; number of rows: 2" },
      { "OffsetRowTwice", matrixChildren2D(identity2D, "<Value Row='1'>1</Value><Value Row='1'>2</Value>"),
        arrayStream + "element named more than once. Row 1" },
      { "OffsetThreeComponents",
        matrixChildren2D(identity2D, "<Value Row='0'>1</Value><Value Row='1'>2</Value><Value Row='2'>3</Value>"),
        arrayStream + "matrix has wrong number of elements. Expected: 2; found: 3" },
      { "OffsetEmptyValue", matrixChildren2D(identity2D, "<Value Row='0'>1</Value><Value Row='1'></Value>"),
        arrayStream + "value is not a number. Value: \"\"" },
      { "NoMatrix", "<Offset>" + offset2D + "</Offset>", "Error: cannot load kernel. Reason: no matrix found." },
      { "NeitherMatrixNorOffset", "", "Error: cannot load kernel. Reason: no matrix found." },
      { "NoOffset", "<Matrix>" + identity2D + "</Matrix>", "Error: cannot load kernel. Reason: no offset found." },
    };
    // One loader serves the whole table, so a refused element must not leave anything behind that
    // changes the next result.
    const auto loader = MatrixModelBasedKernelLoader<2>::New();
    for (const MatrixFailureCase& c : cases)
    {
      SCOPED_TRACE(c.name);
      const RegistrationKernelLoadRequest request(kernelElement("2", "2", "MatrixModelKernel", c.children), false,
                                                  nullptr);
      // Only beginning and ending are compared, because text of a lower layer may stand between
      // the loader's prefix and the message.
      expectPrefixAndEnding(thrownDescription<crg::core::ServiceException>([&] { loader->loadKernel(request); }),
                            exceptionPrefix(loader), c.message);
    }

    // An element that the loader does not accept is turned away before its missing matrix is
    // noticed, since the message speaks of the request and not of the matrix.
    const RegistrationKernelLoadRequest declined(kernelElement("2", "3", "MatrixModelKernel"), false, nullptr);
    EXPECT_EQ(thrownDescription<crg::core::ServiceException>([&] { loader->loadKernel(declined); }),
              exceptionPrefix(loader) + "Error: cannot load kernel. Reason: cannot handle request.");
  }

  // ---------------------------------------------------------------- field loaders: path and null point

  struct PathCase
  {
    const char* name;
    // Says how the element was read. Just "file" makes the URI count as a location.
    const char* sourceReader; // null: no source attributes
    // Path of the registration file; its directory is the base for a relative field path.
    const char* sourceURI;
    const char* fieldPath;
    // The result as normalised text, with dots and parent steps resolved.
    const char* expected;
  };

  // Calls getFilePath() directly, so none of the named files has to exist: resolving a path is
  // pure work on text.
  TEST(FieldKernelLoaderBase, ResolvesTheFieldPathAgainstTheRegistrationFile)
  {
    // A relative path is joined to the directory of the registration file and then tidied:
    // /data/regs plus ../fields/f.nrrd gives /data/fields/f.nrrd. Absolute paths stay as they are,
    // and backslashes in the URI count as separators. Without source attributes, or with another
    // source reader, there is no base directory and the path is returned unchanged.
    const std::vector<PathCase> cases = {
      { "BareName", "file", "/data/regs/case1.crgr", "case1_D_field.nrrd", "/data/regs/case1_D_field.nrrd" },
      { "ParentDirectory", "file", "/data/regs/case1.crgr", "../fields/f.nrrd", "/data/fields/f.nrrd" },
      { "DotComponents", "file", "/data/regs/case1.crgr", "./sub/./f.nrrd", "/data/regs/sub/f.nrrd" },
      { "Absolute", "file", "/data/regs/case1.crgr", "/abs/f.nrrd", "/abs/f.nrrd" },
      { "RelativeRegistrationFile", "file", "cases/reg.crgr", "reg_D_field.nrrd", "cases/reg_D_field.nrrd" },
      { "BareRegistrationFile", "file", "reg.crgr", "reg_D_field.nrrd", "reg_D_field.nrrd" },
      { "BackslashesInURI", "file", "/data\\regs\\case1.crgr", "f.nrrd", "/data/regs/f.nrrd" },
      { "ParsedInMemory", nullptr, nullptr, "case1_D_field.nrrd", "case1_D_field.nrrd" },
      { "OtherSourceReader", "string", "/data/regs/case1.crgr", "case1_D_field.nrrd", "case1_D_field.nrrd" },
    };
    const auto loader = FieldKernelLoader<3, 3>::New();
    for (const PathCase& c : cases)
    {
      SCOPED_TRACE(c.name);
      // A second FieldPath is added in all cases; the expected results show that the first one is
      // taken.
      const Element::Pointer element = kernelElement(
        "3", "3", "ExpandedFieldKernel",
        std::string("<FieldPath>") + c.fieldPath + "</FieldPath><FieldPath>second.nrrd</FieldPath>");
      // The attributes are left out entirely for a null reader, as with an element that was parsed
      // from memory.
      if (c.sourceReader != nullptr)
      {
        element->setAttribute("sdInternal:SourceReader", c.sourceReader);
        element->setAttribute("sdInternal:SourceURI", c.sourceURI);
      }
      const RegistrationKernelLoadRequest request(element, false, nullptr);
      EXPECT_EQ(loader->getFilePath(request), c.expected);
    }

    const auto lazyLoader = LazyFileFieldKernelLoader<2, 2>::New();
    // The usage setting is present, so the missing path is the one fault. The message is checked
    // on the lazy loader while the table ran on the eager one, since both share this step.
    const RegistrationKernelLoadRequest withoutPath(
      kernelElement("2", "2", "ExpandedFieldKernel", "<UseNullPoint>0</UseNullPoint>"), true, nullptr);
    EXPECT_EQ(thrownDescription<crg::core::ServiceException>([&] { lazyLoader->getFilePath(withoutPath); }),
              exceptionPrefix(lazyLoader) + "Error. Cannot load kernel. Description as no file path element.");
  }

  struct NullPointCase
  {
    const char* name;
    std::string children;
    // The expected return value of hasNullPoint(): whether the kernel uses its null point, not
    // whether the element contains one.
    bool usage;
    // The expected coordinates, left empty for cases that fail and therefore give no point.
    std::vector<double> point;
    /** Non-empty: the text after the loader's prefix of the expected failure. */
    std::string failure;
  };

  // Covers both generations of tag names: UseNullPoint and NullPoint, and the older UseNullVector
  // and NullVector, where the newer name wins if both are present.
  TEST(FieldKernelLoaderBase, ReadsTheNullPointSettings)
  {
    // Needed by several loaders' errors in the same form: a point alone does not say whether it
    // should be used, so the usage setting is mandatory.
    const std::string usageMissing =
      "Error. Cannot load kernel. Field kernel description has no null vector usage information.";
    // The words "false" and "False" switch the null point off, while "1", "no" and an empty text
    // leave it on. Without coordinates the point is (0, 0). Coordinates are read even if the null
    // point is switched off: ThreeComponentsUnused fails although its usage is false. The text 2,5
    // is refused as a whole and not read as 2.
    const std::vector<NullPointCase> cases = {
      { "FalseAndTrue", "<UseNullPoint>false</UseNullPoint><UseNullVector>true</UseNullVector>", false, { 0, 0 }, "" },
      { "OldNameOne", "<UseNullVector>1</UseNullVector>", true, { 0, 0 }, "" },
      { "EmptyText", "<UseNullPoint></UseNullPoint>", true, { 0, 0 }, "" },
      { "WordNo", "<UseNullPoint>no</UseNullPoint>", true, { 0, 0 }, "" },
      { "CapitalFalse", "<UseNullPoint>False</UseNullPoint>", false, { 0, 0 }, "" },
      { "BothPointsNullPointWins",
        "<UseNullPoint>1</UseNullPoint><NullVector><Value Row='0'>7</Value><Value Row='1'>8</Value></NullVector>"
        "<NullPoint><Value Row='1'>-2.5</Value><Value Row='0'>1.5</Value></NullPoint>",
        true,
        { 1.5, -2.5 },
        "" },
      { "OldPointName", "<UseNullPoint>1</UseNullPoint><NullVector><Value Row='0'>7</Value><Value Row='1'>8</Value></NullVector>",
        true, { 7, 8 }, "" },
      { "NoUsage", "<NullPoint><Value Row='0'>1</Value><Value Row='1'>2</Value></NullPoint>", false, {}, usageMissing },
      { "ThreeComponentsUnused",
        "<UseNullPoint>false</UseNullPoint><NullPoint><Value Row='0'>1</Value><Value Row='1'>2</Value>"
        "<Value Row='2'>3</Value></NullPoint>",
        false,
        {},
        "Exception: Error: convert structured data into itk fixed array. Reason: matrix has wrong number of elements. "
        "Expected: 2; found: 3" },
      { "ComponentWithoutRow", "<UseNullPoint>1</UseNullPoint><NullPoint><Value Row='0'>1</Value><Value>2</Value></NullPoint>",
        false, {}, "Error. Requested attribute does not exist. Attribute name: Row" },
      { "ComponentWithComma",
        "<UseNullPoint>1</UseNullPoint><NullPoint><Value Row='0'>1</Value><Value Row='1'>2,5</Value></NullPoint>",
        false,
        {},
        "Exception: Error: convert structured data into itk fixed array. Reason: value is not a number. Value: \"2,5\"" },
      { "ComponentRowTwice",
        "<UseNullPoint>1</UseNullPoint><NullPoint><Value Row='0'>1</Value><Value Row='0'>2</Value></NullPoint>",
        false,
        {},
        "Exception: Error: convert structured data into itk fixed array. Reason: element named more than once. Row 0" },
    };
    const auto loader = FieldKernelLoader<2, 2>::New();
    for (const NullPointCase& c : cases)
    {
      SCOPED_TRACE(c.name);
      const RegistrationKernelLoadRequest request(kernelElement("2", "2", "ExpandedFieldKernel", c.children), false,
                                                  nullptr);
      Point<2> nullPoint;
      // 42 occurs in no expected point, so a loader that left the output untouched would be
      // caught, also where (0, 0) is expected.
      nullPoint.Fill(42.0);
      if (c.failure.empty())
      {
        EXPECT_EQ(loader->hasNullPoint(request, nullPoint), c.usage);
        EXPECT_DOUBLE_EQ(nullPoint[0], c.point[0]);
        EXPECT_DOUBLE_EQ(nullPoint[1], c.point[1]);
      }
      else
      {
        // For the failing cases the exception is the result; the content of nullPoint is not
        // looked at.
        expectPrefixAndEnding(
          thrownDescription<crg::core::ServiceException>([&] { loader->hasNullPoint(request, nullPoint); }),
          exceptionPrefix(loader), c.failure);
      }
    }
  }

  // ---------------------------------------------------------------- field loaders: loading

  class FieldKernelLoading : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      // The field files are written anew before each test of this fixture, so a test may delete or
      // add files without harm to the next one.
      _directory = crg::testing::testWorkingDirectory();
      writeFixtureFields(_directory);
    }

    // Builds a 3D field element from a path and the XML of the null point settings. Passing an
    // empty second argument gives an element without usage setting, which one of the tests needs.
    RegistrationKernelLoadRequest::KernelElementConstPointer fieldElement3D(const std::string& fieldPath,
                                                                           const std::string& nullSettings)
    {
      return kernelElement("3", "3", "ExpandedFieldKernel", "<FieldPath>" + fieldPath + "</FieldPath>" + nullSettings)
        .GetPointer();
    }

    static std::vector<Point<3>> probePoints()
    {
      std::vector<Point<3>> points(3);
      // All three points lie well inside the field, which starts at (-4, -3, -2) and spans 16, 12
      // and 6. They fall between samples on at least one axis: 1.3 lies between the samples at 0
      // and 2, so the value has to be interpolated.
      const double coordinates[3][3] = { { 1.3, 2.2, 0.7 }, { -2.5, 5.0, -1.2 }, { 6.0, -1.25, 2.5 } };
      for (unsigned int p = 0; p < 3; ++p)
      {
        for (unsigned int d = 0; d < 3; ++d)
        {
          points[p][d] = coordinates[p][d];
        }
      }
      return points;
    }

    // Compares the kernel with the formula the fixture field was sampled from, so it works for a
    // kernel of any origin: read at once, read lazily or otherwise.
    static void expectDirectMapping(const crg::core::RegistrationKernelBase<3, 3>& kernel)
    {
      for (const Point<3>& x : probePoints())
      {
        Point<3> y;
        // mapPoint is also what makes a lazy kernel load its field, so calling this helper ends
        // the unloaded state. The assertion leaves just this function and the calling test goes
        // on.
        ASSERT_TRUE(kernel.mapPoint(x, y));
        const Point<3> expected = directFieldMapping<3>(x);
        for (unsigned int d = 0; d < 3; ++d)
        {
          // Such a narrow tolerance demands that interpolating between samples reproduces the
          // mapping; a strongly curved one would need a wider limit.
          EXPECT_NEAR(y[d], expected[d], 1e-9) << "axis " << d;
        }
      }
    }

    std::string _directory;
  };

  TEST_F(FieldKernelLoading, EagerLoaderReadsTheFieldAtOnce)
  {
    const auto loader = FieldKernelLoader<3, 3>::New();
    // The eager loader accepts both wishes and has to behave the same for them: the lazy wish
    // permits late loading, it does not demand it.
    for (const bool lazy : { true, false })
    {
      const RegistrationKernelLoadRequest request(
        fieldElement3D(_directory + "/field3D_D_field.nrrd",
                       "<UseNullPoint>1</UseNullPoint><NullPoint><Value Row='0'>-1</Value><Value Row='1'>-2</Value>"
                       "<Value Row='2'>-3</Value></NullPoint>"),
        lazy, nullptr);
      const auto kernel = loader->loadKernel(request);
      const auto* preCached = dynamic_cast<crg::core::PreCachedRegistrationKernel<3, 3>*>(kernel.GetPointer());
      ASSERT_NE(preCached, nullptr);
      // True before the first point is mapped, which is the difference from the lazy loader in the
      // next test.
      EXPECT_TRUE(preCached->transformExists());
      EXPECT_TRUE(preCached->usesNullPoint());
      // The third component is checked, since it would be the first to be lost if the point were
      // read with two dimensions.
      EXPECT_DOUBLE_EQ(preCached->getNullPoint()[2], -3.0);
      expectDirectMapping(*preCached);
    }
  }

  // Follows the state of one lazy kernel step by step: not loaded after loadKernel(), still not
  // loaded after its representation was asked for, loaded after the first mapping. The order of
  // the checks is the point of the test.
  TEST_F(FieldKernelLoading, LazyLoaderReadsOnlyTheHeaderUntilFirstUse)
  {
    const auto loader = LazyFileFieldKernelLoader<3, 3>::New();
    // Uses the older tag names, so they are also covered on the way through loadKernel().
    const RegistrationKernelLoadRequest request(
      fieldElement3D(_directory + "/field3D_D_field.nrrd",
                     "<UseNullVector>1</UseNullVector><NullVector><Value Row='0'>-1</Value><Value Row='1'>-2</Value>"
                     "<Value Row='2'>-3</Value></NullVector>"),
      true, nullptr);
    const auto kernel = loader->loadKernel(request);
    const auto* lazy = dynamic_cast<crg::core::LazyRegistrationKernel<3, 3>*>(kernel.GetPointer());
    ASSERT_NE(lazy, nullptr);
    // Null point and representation have to be available in this state, since they come from the
    // XML and from the file's header.
    EXPECT_FALSE(lazy->transformExists());
    EXPECT_TRUE(lazy->usesNullPoint());
    EXPECT_DOUBLE_EQ(lazy->getNullPoint()[0], -1.0);
    EXPECT_DOUBLE_EQ(lazy->getNullPoint()[1], -2.0);

    const auto representation = lazy->getLargestPossibleRepresentation();
    ASSERT_TRUE(representation.IsNotNull());
    // Asked a second time, because fetching the representation must not load the field as a side
    // effect.
    EXPECT_FALSE(lazy->transformExists());
    // The size is an extent in space and not a number of samples: 16 along x at a spacing of 2.
    const double size[3] = { 16.0, 12.0, 6.0 };
    const double origin[3] = { -4.0, -3.0, -2.0 };
    const double spacing[3] = { 2.0, 1.5, 1.0 };
    for (unsigned int d = 0; d < 3; ++d)
    {
      EXPECT_DOUBLE_EQ(representation->getSize()[d], size[d]);
      EXPECT_DOUBLE_EQ(representation->getOrigin()[d], origin[d]);
      EXPECT_DOUBLE_EQ(representation->getSpacing()[d], spacing[d]);
    }

    // The first mapping triggers the load; the line after it confirms that the transform now
    // exists.
    expectDirectMapping(*lazy);
    EXPECT_TRUE(lazy->transformExists());

    // x.nrrd does not exist, yet the message is about the request: without the lazy wish this
    // loader declines before it touches the file.
    const RegistrationKernelLoadRequest withoutWish(fieldElement3D("x.nrrd", "<UseNullPoint>0</UseNullPoint>"), false,
                                                    nullptr);
    EXPECT_EQ(thrownDescription<crg::core::ServiceException>([&] { loader->loadKernel(withoutWish); }),
              exceptionPrefix(loader) + "Error: cannot load kernel. Reason: cannot handle request.");
  }

  TEST_F(FieldKernelLoading, LazyKernelNeedsItsFileAtFirstUse)
  {
    // A detached NRRD header whose data file is gone: the header alone is
    // enough to load lazily, the first use fails.
    const std::string header = _directory + "/detached.mhd";
    // The .mhd ending yields a MetaImage text header with the samples in a second file beside it,
    // which makes it possible to remove the samples alone.
    writeField<3>(sampleField<3>(&directFieldMapping<3>), header);
    for (const auto& entry : std::filesystem::directory_iterator(_directory))
    {
      const std::string name = entry.path().filename().string();
      // Matches the data file by the common start of the name and by not being the header, so the
      // test does not depend on which ending the data file gets.
      if (name.rfind("detached", 0) == 0 && entry.path().extension() != ".mhd")
      {
        std::filesystem::remove(entry.path());
      }
    }
    const RegistrationKernelLoadRequest detached(fieldElement3D(header, "<UseNullPoint>0</UseNullPoint>"), true,
                                                 nullptr);
    // Succeeds although the samples are gone, which shows that lazy loading reads no more than the
    // header.
    const auto lazyKernel = LazyFileFieldKernelLoader<3, 3>::New()->loadKernel(detached);
    const auto* lazy = dynamic_cast<crg::core::LazyRegistrationKernel<3, 3>*>(lazyKernel.GetPointer());
    ASSERT_NE(lazy, nullptr);
    const std::string firstUse = thrownDescription<itk::ExceptionObject>([&] { lazy->precomputeKernel(); });
    // The search stops after "detached." because the ending of the data file is left open here;
    // the rest of the sentence is checked separately.
    EXPECT_NE(firstUse.find("The MetaImage data file \"detached."), std::string::npos) << firstUse;
    EXPECT_NE(firstUse.find("\" does not exist."), std::string::npos) << firstUse;
    // A failed load must not leave the kernel looking as if its field were present.
    EXPECT_FALSE(lazy->transformExists());
    // The eager loader meets the same missing data already in loadKernel(). The inner parentheses
    // protect the comma in the template arguments from the macro.
    EXPECT_THROW((FieldKernelLoader<3, 3>::New()->loadKernel(detached)), itk::ExceptionObject);

    // A field file deleted after lazy loading.
    const std::string copy = _directory + "/deleted_D_field.nrrd";
    // Works on a copy, since the file is deleted below and the original fixture should stay as it
    // is.
    std::filesystem::copy_file(_directory + "/field3D_D_field.nrrd", copy);
    const RegistrationKernelLoadRequest deleted(fieldElement3D(copy, "<UseNullPoint>0</UseNullPoint>"), true, nullptr);
    const auto deletedKernel = LazyFileFieldKernelLoader<3, 3>::New()->loadKernel(deleted);
    // Has to happen between loading and first use: removed earlier, the header could not be read
    // and loadKernel() itself would throw.
    std::filesystem::remove(copy);
    const auto* lazyDeleted = dynamic_cast<crg::core::LazyRegistrationKernel<3, 3>*>(deletedKernel.GetPointer());
    ASSERT_NE(lazyDeleted, nullptr);
    const std::string description =
      thrownDescription<itk::ExceptionObject>([&] { lazyDeleted->precomputeKernel(); });
    // The user meets this error far from the place of loading, so the message must name the file.
    EXPECT_NE(description.find(copy), std::string::npos) << description;
  }

  TEST_F(FieldKernelLoading, MissingOrUnfitFieldFilesAreRefusedByBothLoaders)
  {
    // The same missing file is given to both loaders, as they report it differently.
    const std::string missing = _directory + "/missing_D_field.nrrd";
    const RegistrationKernelLoadRequest missingRequest(fieldElement3D(missing, "<UseNullPoint>0</UseNullPoint>"),
                                                       true, nullptr);
    // The lazy loader needs the header for its representation, so a file that does not exist is
    // refused when loading and not at first use.
    const std::string lazyText = thrownDescription<itk::ImageFileReaderException>(
      [&] { LazyFileFieldKernelLoader<3, 3>::New()->loadKernel(missingRequest); });
    EXPECT_EQ(lazyText, "Exception: The file doesn't exist. Cannot create field description.\nFilename = " + missing);
    const std::string eagerText =
      thrownDescription<itk::ExceptionObject>([&] { FieldKernelLoader<3, 3>::New()->loadKernel(missingRequest); });
    // Just the beginning is compared; what the file reader adds after it is left open.
    EXPECT_EQ(eagerText.rfind("Error in FieldByFileLoadFunctor while loading field. File name: " + missing, 0), 0u)
      << eagerText;

    // A 2D field named by a 3D kernel element.
    const RegistrationKernelLoadRequest wrongDimension(
      fieldElement3D(_directory + "/field2D_D_field.nrrd", "<UseNullPoint>0</UseNullPoint>"), true, nullptr);
    // The lazy loader sees the wrong dimension in the header and has an exception type of its own
    // for it; the eager one fails while reading, with an ITK exception.
    EXPECT_THROW((LazyFileFieldKernelLoader<3, 3>::New()->loadKernel(wrongDimension)),
                 crg::core::DimRepresentationException);
    EXPECT_THROW((FieldKernelLoader<3, 3>::New()->loadKernel(wrongDimension)), itk::ExceptionObject);

    // The checks come in a fixed order: the path before the usage setting,
    // both before the file.
    const RegistrationKernelLoadRequest nothing(kernelElement("3", "3", "ExpandedFieldKernel"), true, nullptr);
    const auto loader = LazyFileFieldKernelLoader<3, 3>::New();
    // Path and usage setting are both missing, and the path is the one reported.
    EXPECT_EQ(thrownDescription<crg::core::ServiceException>([&] { loader->loadKernel(nothing); }),
              exceptionPrefix(loader) + "Error. Cannot load kernel. Description as no file path element.");
    // Here the file is missing as well as the usage setting. The message about the setting shows
    // that the element is checked completely before the file is opened. The lazy wish is off, so
    // this runs through the eager loader.
    const RegistrationKernelLoadRequest noUsage(fieldElement3D(missing, ""), false, nullptr);
    const auto eager = FieldKernelLoader<3, 3>::New();
    EXPECT_EQ(thrownDescription<crg::core::ServiceException>([&] { eager->loadKernel(noUsage); }),
              exceptionPrefix(eager) +
                "Error. Cannot load kernel. Field kernel description has no null vector usage information.");
  }
  // ---------------------------------------------------------------- inverting loader

  class InvertingKernelLoading : public FieldKernelLoading
  {
  protected:
    /** The eager kernel of the 3D direct field fixture. */
    crg::core::RegistrationKernelBase<3, 3>::Pointer directFieldKernel()
    {
      // Loaded eagerly, so the source field is ready when an inverting loader takes it as
      // complement.
      const RegistrationKernelLoadRequest request(
        fieldElement3D(_directory + "/field3D_D_field.nrrd", "<UseNullPoint>0</UseNullPoint>"), false, nullptr);
      const auto kernel = FieldKernelLoader<3, 3>::New()->loadKernel(request);
      // The returned smart pointer takes its reference before the local one is released, so the
      // kernel survives the end of the function.
      return dynamic_cast<crg::core::RegistrationKernelBase<3, 3>*>(kernel.GetPointer());
    }

    // Describes the grid on which an inverse field is to be computed. Its numbers are those the
    // lazy loading test finds in the header of the direct field, so source and inverse cover the
    // same region.
    static std::string representation3D()
    {
      // Builds one element with three Value children for rows 0 to 2, for example Size with 16, 12
      // and 6.
      const auto triple = [](const char* tag, const char* a, const char* b, const char* c) {
        return std::string("<") + tag + "><Value Row='0'>" + a + "</Value><Value Row='1'>" + b +
               "</Value><Value Row='2'>" + c + "</Value></" + tag + ">";
      };
      // Size is the extent in space, as in the representation read from a file. The direction is
      // the identity, so the axes of the grid are those of the space.
      return "<InverseFieldRepresentation Dimensions='3'>" + triple("Size", "16", "12", "6") +
             triple("Origin", "-4", "-3", "-2") + triple("Spacing", "2", "1.5", "1") +
             "<Direction><Value Row='0' Column='0'>1</Value><Value Row='0' Column='1'>0</Value>"
             "<Value Row='0' Column='2'>0</Value><Value Row='1' Column='0'>0</Value>"
             "<Value Row='1' Column='1'>1</Value><Value Row='1' Column='2'>0</Value>"
             "<Value Row='2' Column='0'>0</Value><Value Row='2' Column='1'>0</Value>"
             "<Value Row='2' Column='2'>1</Value></Direction></InverseFieldRepresentation>";
    }
  };

  TEST_F(InvertingKernelLoading, InvertsAMatrixKernelAnalytically)
  {
    const auto matrixKernel = MatrixModelBasedKernelLoader<2>::New()->loadKernel(RegistrationKernelLoadRequest(
      kernelElement("2", "2", "MatrixModelKernel", matrixChildren2D(identity2D, offset2D)), false, nullptr));
    // The loader returns a general object, while the request wants a kernel, hence the cast. The
    // plain pointer stays valid because matrixKernel lives to the end of the test.
    const auto* complement = dynamic_cast<crg::core::DimensionlessRegistrationKernelBase*>(matrixKernel.GetPointer());
    const auto loader = InvertingKernelLoader<2, 2>::New();
    // There is no inverse field representation in this element. A matrix can be inverted directly,
    // so none is needed, in contrast to a field.
    const RegistrationKernelLoadRequest request(
      kernelElement("2", "2", "InvertingFieldKernel", "<UseNullPoint>0</UseNullPoint>"), true, complement);
    const auto kernel = loader->loadKernel(request);
    const auto* inverse = dynamic_cast<crg::core::RegistrationKernelBase<2, 2>*>(kernel.GetPointer());
    ASSERT_NE(inverse, nullptr);
    Point<2> in;
    in[0] = 11.0;
    in[1] = -3.0;
    Point<2> out;
    ASSERT_TRUE(inverse->mapPoint(in, out));
    // Runs the mapping backwards: (11, -3) minus the offset (10, -5) is (1, 2). The limit of 1e-12
    // would be out of reach for a search by iteration.
    EXPECT_NEAR(out[0], 1.0, 1e-12);
    EXPECT_NEAR(out[1], 2.0, 1e-12);
  }

  // The same element and source are loaded with and without the lazy wish; the two kernels may
  // differ only in whether the inverse field exists yet.
  TEST_F(InvertingKernelLoading, ComputesAnInverseFieldAtOnceOnlyWithoutTheLazyWish)
  {
    const auto source = directFieldKernel();
    const auto loader = InvertingKernelLoader<3, 3>::New();
    const std::string children = representation3D() +
                                 "<UseNullPoint>1</UseNullPoint><NullPoint><Value Row='0'>5</Value>"
                                 "<Value Row='1'>6</Value><Value Row='2'>7</Value></NullPoint>";
    for (const bool lazy : { true, false })
    {
      SCOPED_TRACE(lazy ? "lazy" : "eager");
      const RegistrationKernelLoadRequest request(kernelElement("3", "3", "InvertingKernel", children), lazy, source);
      const auto kernel = loader->loadKernel(request);
      const auto* inverse = dynamic_cast<crg::core::InvertingRegistrationKernel<3, 3>*>(kernel.GetPointer());
      ASSERT_NE(inverse, nullptr);
      // The central check, made before anything is mapped: without the wish the field is computed
      // inside loadKernel(), with it the computation waits.
      EXPECT_EQ(inverse->transformExists(), !lazy);
      // The inverse refers to the given source kernel itself, so it works on the same field and
      // not on a copy.
      EXPECT_EQ(inverse->getSourceKernel(), source.GetPointer());
      EXPECT_TRUE(inverse->usesNullPoint());
      EXPECT_DOUBLE_EQ(inverse->getNullPoint()[0], 5.0);
      EXPECT_DOUBLE_EQ(inverse->getNullPoint()[2], 7.0);
      const auto representation = inverse->getLargestPossibleRepresentation();
      // The representation comes from the XML and so is there in the lazy run too, before an
      // inverse field exists.
      ASSERT_TRUE(representation.IsNotNull());
      EXPECT_DOUBLE_EQ(representation->getSpacing()[1], 1.5);
    }
  }

  TEST_F(InvertingKernelLoading, RefusesUnfitComplementsAndElements)
  {
    const auto loader = InvertingKernelLoader<2, 2>::New();
    const auto complement3D = crg::core::NullRegistrationKernel<3, 3>::New();
    const RegistrationKernelLoadRequest wrongDimension(
      kernelElement("2", "2", "InvertingKernel", "<UseNullPoint>0</UseNullPoint>"), true, complement3D);
    // canHandleRequest() does not look at the dimensions of the complement, so this request is
    // accepted and then refused in loadKernel() with a message that names the cause.
    EXPECT_TRUE(loader->canHandleRequest(wrongDimension));
    EXPECT_EQ(thrownDescription<crg::core::ServiceException>([&] { loader->loadKernel(wrongDimension); }),
              exceptionPrefix(loader) +
                "Error: cannot load kernel. Reason: complementary/source kernel has not the correct dimensionality.");

    // Without a complement the request is declined as such, so the message is the general one.
    const RegistrationKernelLoadRequest noComplement(
      kernelElement("2", "2", "InvertingKernel", "<UseNullPoint>0</UseNullPoint>"), true, nullptr);
    EXPECT_EQ(thrownDescription<crg::core::ServiceException>([&] { loader->loadKernel(noComplement); }),
              exceptionPrefix(loader) + "Error: cannot load kernel. Reason: cannot handle request.");

    const auto complement2D = crg::core::NullRegistrationKernel<2, 2>::New();
    // The usage setting is demanded even though the complement is a null kernel, whose inverse
    // would not need a null point.
    const RegistrationKernelLoadRequest noUsage(kernelElement("2", "2", "InvertingKernel"), true, complement2D);
    EXPECT_EQ(thrownDescription<crg::core::ServiceException>([&] { loader->loadKernel(noUsage); }),
              exceptionPrefix(loader) +
                "Error. Cannot load kernel. Field kernel description has no null vector usage information.");

    // A null kernel's inverse is a null kernel of the other direction.
    const RegistrationKernelLoadRequest ofNull(
      kernelElement("2", "2", "InvertingKernel", "<UseNullPoint>0</UseNullPoint>"), false, complement2D);
    // Nothing has to be computed here, so the missing inverse field representation does no harm,
    // not even with eager loading.
    const auto inverse = loader->loadKernel(ofNull);
    EXPECT_NE((dynamic_cast<crg::core::NullRegistrationKernel<2, 2>*>(inverse.GetPointer())), nullptr);
  }

  TEST_F(InvertingKernelLoading, AFieldWithoutInverseRepresentationCannotBeInverted)
  {
    // A kernel based on a field, unlike the matrix above, can be inverted only on a given grid.
    const auto source = directFieldKernel();
    const auto loader = InvertingKernelLoader<3, 3>::New();
    // The lazy run must fail as well, and already in loadKernel(): the lack of a grid is known
    // from the element, so it is not left to the first mapping.
    for (const bool lazy : { true, false })
    {
      const RegistrationKernelLoadRequest request(
        kernelElement("3", "3", "InvertingKernel", "<UseNullPoint>0</UseNullPoint>"), lazy, source);
      const std::string description =
        thrownDescription<crg::core::ServiceException>([&] { loader->loadKernel(request); });
      // Searched anywhere in the description, because the error arises below the loader and what
      // surrounds it is not fixed by this test.
      EXPECT_NE(description.find("Error: cannot invert kernel. Reason: pInverseFieldRepresentation not present."),
                std::string::npos)
        << description;
    }
  }
} // namespace
