// The kernel writers between 3D spaces and their process-wide stack: which
// writer takes which kernel (for both values of expandLazyKernels), the
// elements they build, the field files (the transform's own field, a sampled
// field equal to ITK's), the checked copy of the lazy field-file writer,
// the path and name warnings and every refusal.

#include "crgExpandingFieldKernelWriter.h"
#include "crgInvertingKernelWriter.h"
#include "crgKernelWriterStack.h"
#include "crgLazyFieldFileKernelWriter.h"
#include "crgMatrixModelBasedKernelWriter.h"
#include "crgNullRegistrationKernelWriter.h"
#include "crgRegistrationWritingTestSupport.h"

#include "crgFieldByModelInversionFunctor.h"
#include "crgIOTestSupport.h"
#include "crgLogbook.h"
#include "crgServiceException.h"

#include "itkBSplineTransform.h"
#include "itkIdentityTransform.h"
#include "itkTransformToDisplacementFieldFilter.h"
#include "itkTranslationTransform.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
  using namespace crg::io;
  using namespace crg::io::testing;
  using crg::testing::endsWith;
  using crg::testing::startsWith;
  namespace fs = std::filesystem;

  using Request3D = RegistrationKernelWriteRequest<3, 3>;
  using Kernel3D = crg::core::RegistrationKernelBase<3, 3>;
  using Field3D = itk::Image<itk::Vector<double, 3>, 3>;
  using Model3D = itk::Transform<double, 3, 3>::Pointer;

  bool contains(const std::string& text, const std::string& part)
  {
    return text.find(part) != std::string::npos;
  }

  // Gives the diagonal 1.5 and the other entries 0.1 * (r + 1) * (c + 2), so entry (0,1) is 0.3
  // and entry (1,0) is 0.4: the matrix is not symmetric, and swapped rows and columns would show.
  // Its determinant is about 2.04, so the inversion functors built on it have an inverse to find.
  // The offset is (-1, 0, 1); subtracting the double 1.0 keeps the unsigned r from wrapping at 0.
  itk::MatrixOffsetTransformBase<double, 3, 3>::Pointer affine()
  {
    return makeAffine<3, 3>([](unsigned int r, unsigned int c) { return r == c ? 1.5 : 0.1 * (r + 1) * (c + 2); },
                            [](unsigned int r) { return r - 1.0; });
  }

  // The three lists hold a different value for each axis, so a writer or sampler that mixes up
  // axes gives a visibly different result.
  Representation<3>::Pointer grid()
  {
    return makeRepresentation<3>({ -4, -3, -2 }, { 2, 1.5, 1 }, { 5, 6, 4 });
  }

  // Builds a cubic B-spline over the cube from -8 to 8 on each axis. Two mesh cells per axis plus
  // the spline order 3 give 5 control points per axis, so 125 nodes with 3 components make 375
  // parameters. Repeated calls give equal transforms, which the sampling test needs because its
  // kernel and its reference filter each build their own.
  itk::BSplineTransform<double, 3, 3>::Pointer bspline()
  {
    using BSplineType = itk::BSplineTransform<double, 3, 3>;
    auto transform = BSplineType::New();
    BSplineType::PhysicalDimensionsType extent;
    BSplineType::MeshSizeType mesh;
    BSplineType::OriginType origin;
    for (unsigned int d = 0; d < 3; ++d)
    {
      extent[d] = 16.0;
      mesh[d] = 2;
      origin[d] = -8.0;
    }
    transform->SetTransformDomainOrigin(origin);
    transform->SetTransformDomainPhysicalDimensions(extent);
    transform->SetTransformDomainMeshSize(mesh);
    // The parameter count follows from the mesh, so it can be asked for only after the domain and
    // mesh size are set; an array of another length would be refused by SetParameters.
    BSplineType::ParametersType parameters(transform->GetNumberOfParameters());
    for (unsigned int i = 0; i < parameters.Size(); ++i)
    {
      // A fixed sequence within -1 and 1, starting with 1 and about 0.765. The spline weights are
      // not negative and add up to at most 1, so no displacement component exceeds 1 in size.
      parameters[i] = std::cos(0.7 * i);
    }
    transform->SetParameters(parameters);
    return transform;
  }

  // Takes the arguments in the order the tests vary them and passes them on in the order the
  // request wants, where the complementary kernel comes second. Several tests pass a kernel
  // created in the call itself: that temporary lives until the end of the whole statement, so it
  // outlasts a storeKernel() in the same statement.
  Request3D request(const Kernel3D* kernel, bool expand, const std::string& path = "", const std::string& name = "k",
                    const Kernel3D* complementary = nullptr)
  {
    return Request3D(kernel, complementary, path, name, expand);
  }

  /** The name of the writer the process-wide stack chooses, or "none". */
  std::string chosenWriter(const Request3D& r)
  {
    // The stack hands back a null pointer when no writer accepts the request; it is turned into a
    // word so that the table of choices can name that outcome.
    const auto writer = StaticKernelWriterStack<3, 3>::getProvider(r);
    return writer.IsNull() ? "none" : writer->getProviderName();
  }

  // ---------------------------------------------------------------- choice

  TEST(KernelWriterStack, ChoosesTheWriterByKernelKindAndExpansion)
  {
    const std::string directory = freshDirectory("choice");
    writeFieldFile(sampleTransform<3, 3>(*affine(), *grid()).GetPointer(), directory + "/f.nrrd");
    auto matrixKernel = preCachedKernel<3, 3>(affine().GetPointer());
    auto inverting = crg::core::InvertingRegistrationKernel<3, 3>::New();
    // The functor holds the model to invert, while the source kernel set next is what a request's
    // complementary kernel is compared with.
    inverting->setTransformFunctor(crg::core::functors::FieldByModelInversionFunctor<3, 3>::New(affine(), grid()));
    inverting->setSourceKernel(matrixKernel);
    // Has the same mapping as matrixKernel but is another object. The row that uses it shows that
    // an inverting kernel is stored as an inversion only beside its very own source, not beside an
    // equal one.
    auto otherSource = preCachedKernel<3, 3>(affine().GetPointer());

    struct ChoiceCase
    {
      std::string kernelKind;
      // Smart pointers, not raw ones: most rows create their kernel in the initializer, and the
      // reference taken here keeps it alive until the loop has used it.
      Kernel3D::ConstPointer kernel;
      Kernel3D::ConstPointer complementary;
      std::string whenExpanding;
      std::string whenNotExpanding;
    };
    // With expansion on, the inverting and lazy kernels go to the field writer, even those that
    // have a writer of their own. With it off they need that special writer, so the generated
    // kernel and the inversion of a foreign source end up with none. Null and pre-cached kernels
    // are not affected by the flag. The B-spline goes to the field writer because it has no matrix
    // decomposition, as the refusals at the end show.
    const ChoiceCase cases[] = {
      { "no kernel", nullptr, nullptr, "none", "none" },
      { "null kernel", crg::core::NullRegistrationKernel<3, 3>::New().GetPointer(), nullptr,
        "NullRegistrationKernelWriter<3,3>", "NullRegistrationKernelWriter<3,3>" },
      { "pre-cached affine", matrixKernel.GetPointer(), nullptr, "MatrixModelBasedKernelWriter<3,3>",
        "MatrixModelBasedKernelWriter<3,3>" },
      { "pre-cached translation",
        preCachedKernel<3, 3>(itk::TranslationTransform<double, 3>::New().GetPointer()).GetPointer(), nullptr,
        "MatrixModelBasedKernelWriter<3,3>", "MatrixModelBasedKernelWriter<3,3>" },
      { "pre-cached field", fieldKernel<3, 3>(*affine(), *grid()).GetPointer(), nullptr,
        "ExpandingFieldKernelWriter<3,3>", "ExpandingFieldKernelWriter<3,3>" },
      { "pre-cached B-spline", preCachedKernel<3, 3>(bspline().GetPointer()).GetPointer(), nullptr,
        "ExpandingFieldKernelWriter<3,3>", "ExpandingFieldKernelWriter<3,3>" },
      { "inverting, its source complementary", inverting.GetPointer(), matrixKernel.GetPointer(),
        "ExpandingFieldKernelWriter<3,3>", "InvertingKernelWriter<3,3>" },
      { "inverting, another complementary", inverting.GetPointer(), otherSource.GetPointer(),
        "ExpandingFieldKernelWriter<3,3>", "none" },
      { "lazy field file", fileKernel<3, 3>(directory + "/f.nrrd").GetPointer(), nullptr,
        "ExpandingFieldKernelWriter<3,3>", "LazyFieldFileKernelWriter<3,3>" },
      { "lazy generated", generatedKernel<3, 3>([] { return Model3D(affine().GetPointer()); }, grid()).GetPointer(),
        nullptr, "ExpandingFieldKernelWriter<3,3>", "none" },
    };
    for (const ChoiceCase& c : cases)
    {
      SCOPED_TRACE(c.kernelKind);
      // Only the choice is asked for, nothing is stored, so the empty path writes no file and logs
      // no warning here.
      EXPECT_EQ(chosenWriter(request(c.kernel, true, "", "k", c.complementary)), c.whenExpanding);
      EXPECT_EQ(chosenWriter(request(c.kernel, false, "", "k", c.complementary)), c.whenNotExpanding);
    }
  }

  TEST(KernelWriterStack, HoldsTheFiveWritersWithTheirNamesAndDescriptions)
  {
    std::ostringstream printed;
    StaticKernelWriterStack<3, 3>::getStack()->Print(printed);
    const std::string text = printed.str();
    EXPECT_TRUE(contains(text, "Provider count: 5")) << text;
    // In descending priority: the last added first.
    const char* order[] = { "NullRegistrationKernelWriter<3,3>", "InvertingKernelWriter<3,3>",
                            "MatrixModelBasedKernelWriter<3,3>", "LazyFieldFileKernelWriter<3,3>",
                            "ExpandingFieldKernelWriter<3,3>" };
    // Each search starts where the previous name was found, so a name that is printed earlier than
    // its place in the list is not found and stops the test. No name is part of another, so a
    // match cannot be mistaken for a different writer.
    std::size_t position = 0;
    for (const char* name : order)
    {
      const auto found = text.find(name, position);
      ASSERT_NE(found, std::string::npos) << name;
      position = found;
    }

    // The extra parentheses around the first argument are needed: without them the preprocessor
    // would split the macro's arguments at the comma in <3, 3>.
    EXPECT_EQ((ExpandingFieldKernelWriter<3, 3>::New()->getDescription()),
              "ExpandingFieldKernelWriter, InputDimension: 3, OutputDimension: 3.");
    EXPECT_EQ((LazyFieldFileKernelWriter<3, 3>::New()->getDescription()),
              "LazyFieldFileKernelWriter, InputDimension: 3, OutputDimension: 3.");
    EXPECT_EQ((MatrixModelBasedKernelWriter<3, 3>::New()->getDescription()),
              "MatrixModelBasedKernelWriter, InputDimension: 3, OutputDimension: 3.");
    EXPECT_EQ((InvertingKernelWriter<3, 3>::New()->getDescription()),
              "InvertingKernelWriter, InputDimension: 3, OutputDimension: 3.");
    EXPECT_EQ((NullRegistrationKernelWriter<3, 3>::New()->getDescription()),
              "NullRegistrationKernelWriter, InputDimension: 3, OutputDimension: 3.");
    // The class name is a C string, so its characters are compared with EXPECT_STREQ; EXPECT_EQ
    // would compare addresses. Unlike the provider name it carries no "<3,3>".
    EXPECT_STREQ((ExpandingFieldKernelWriter<3, 3>::New()->GetNameOfClass()), "ExpandingFieldKernelWriter");
  }

  // ---------------------------------------------------------------- elements

  TEST(MatrixModelBasedKernelWriter, WritesMatrixAndOffsetInBothNumberForms)
  {
    // Apart from entry (0,0), each value equals its row-major index r * 3 + c, so a wrong order in
    // the output shows at once. The first value has more digits than either number form keeps.
    auto transform = makeAffine<3, 3>([](unsigned int r, unsigned int c) { return r == 0 && c == 0 ? 0.1234567891234 : r * 3.0 + c; },
                                      [](unsigned int r) { return r == 2 ? -0.5 : 1.0; });
    auto kernel = preCachedKernel<3, 3>(transform.GetPointer());
    const auto element = MatrixModelBasedKernelWriter<3, 3>::New()->storeKernel(request(kernel, true));
    EXPECT_EQ(element->getTag(), "Kernel");
    EXPECT_EQ(element->getAttribute("InputDimensions"), "3");
    EXPECT_EQ(element->getAttribute("OutputDimensions"), "3");
    EXPECT_EQ(childTags(*element),
              (std::vector<std::string>{ "StreamProvider", "KernelType", "Matrix", "MatrixStr", "Offset", "OffsetStr" }));
    EXPECT_EQ(childText(*element, "StreamProvider"), "MatrixModelBasedKernelWriter<3,3>");
    EXPECT_EQ(childText(*element, "KernelType"), "MatrixModelKernel");
    // The string form has six significant digits and a space after every number, the last one
    // included. The single elements checked below have ten significant digits, padded with zeros:
    // 0.1234567891, 5.000000000 and -0.5000000000.
    EXPECT_EQ(childText(*element, "MatrixStr"), "0.123457 1 2 3 4 5 6 7 8 ");
    EXPECT_EQ(childText(*element, "OffsetStr"), "1 1 -0.5 ");
    const auto* matrix = child(*element, "Matrix");
    ASSERT_NE(matrix, nullptr);
    // An assertion that stops the test, because the elements are fetched by index afterwards.
    ASSERT_EQ(matrix->getSubElementsCount(), 9u);
    EXPECT_EQ(matrix->getSubElement(0)->getValue(), "0.1234567891");
    // Index 5 is row 1, column 2, since 1 * 3 + 2 = 5; its value is 5 as well.
    EXPECT_EQ(matrix->getSubElement(5)->getAttribute("Row"), "1");
    EXPECT_EQ(matrix->getSubElement(5)->getAttribute("Column"), "2");
    EXPECT_EQ(matrix->getSubElement(5)->getValue(), "5.000000000");
    EXPECT_EQ(child(*element, "Offset")->getSubElement(2)->getValue(), "-0.5000000000");
  }

  // Neither transform class stores a matrix, so the writer has to supply the identity matrix
  // itself and take the offset from the transform.
  TEST(MatrixModelBasedKernelWriter, IdentityAndTranslationDecomposeIntoIdentityMatrices)
  {
    auto translation = itk::TranslationTransform<double, 3>::New();
    itk::Vector<double, 3> shift;
    shift[0] = 1.5;
    shift[1] = -2;
    shift[2] = 0;
    // Adds the shift to the zero offset of a new transform, so the stored offset is the shift
    // itself: "1.5 -2 0 ".
    translation->Translate(shift);
    const auto translated = MatrixModelBasedKernelWriter<3, 3>::New()->storeKernel(
      request(preCachedKernel<3, 3>(translation.GetPointer()), false));
    EXPECT_EQ(childText(*translated, "MatrixStr"), "1 0 0 0 1 0 0 0 1 ");
    EXPECT_EQ(childText(*translated, "OffsetStr"), "1.5 -2 0 ");
    const auto identity = MatrixModelBasedKernelWriter<3, 3>::New()->storeKernel(
      request(preCachedKernel<3, 3>(itk::IdentityTransform<double, 3>::New().GetPointer()), false));
    EXPECT_EQ(childText(*identity, "OffsetStr"), "0 0 0 ");
  }

  // Runs through the four combinations of grid and null point. The expected tags are built up in
  // the order in which they must be written, so a missing, surplus or misplaced element fails the
  // comparison.
  TEST(InvertingKernelWriter, WritesTheInverseGridAndNullPointOnlyWhenPresent)
  {
    auto source = preCachedKernel<3, 3>(affine().GetPointer());
    for (const bool withGrid : { true, false })
    {
      for (const bool useNullPoint : { false, true })
      {
        // The trace shows the two flags as digits: "10" is a functor with a grid and without a
        // null point.
        SCOPED_TRACE(std::to_string(withGrid) + std::to_string(useNullPoint));
        auto functor =
          crg::core::functors::FieldByModelInversionFunctor<3, 3>::New(affine(), withGrid ? grid().GetPointer() : nullptr);
        functor->setNullPointUsage(useNullPoint);
        itk::Point<double, 3> nullPoint;
        nullPoint.Fill(-99.0);
        // Set in both cases, so that a missing NullPoint element proves that the usage flag
        // decides, not the presence of a value.
        functor->setNullPoint(nullPoint);
        auto kernel = crg::core::InvertingRegistrationKernel<3, 3>::New();
        kernel->setTransformFunctor(functor);
        kernel->setSourceKernel(source);
        // The source kernel goes along as the complementary one; the writer stores an inversion as
        // a reference to the other kernel of the registration and holds no copy of it.
        const auto element =
          InvertingKernelWriter<3, 3>::New()->storeKernel(request(kernel, false, "", "k", source));
        std::vector<std::string> expected = { "StreamProvider", "KernelType" };
        if (withGrid)
        {
          expected.push_back("InverseFieldRepresentation");
        }
        // Written in all four combinations, as "0" or "1"; the grid and the point themselves may
        // be absent.
        expected.push_back("UseNullPoint");
        if (useNullPoint)
        {
          expected.push_back("NullPoint");
        }
        EXPECT_EQ(childTags(*element), expected);
        EXPECT_EQ(childText(*element, "UseNullPoint"), useNullPoint ? "1" : "0");
        if (withGrid)
        {
          const auto* representation = child(*element, "InverseFieldRepresentation");
          EXPECT_EQ(representation->getAttribute("Dimensions"), "3");
          EXPECT_EQ(childTags(*representation), (std::vector<std::string>{ "Size", "Origin", "Spacing", "Direction" }));
        }
        if (useNullPoint)
        {
          // The second coordinate of the point, again with ten significant digits: two before the
          // decimal point and eight after it.
          EXPECT_EQ(child(*element, "NullPoint")->getSubElement(1)->getValue(), "-99.00000000");
        }
      }
    }
  }

  TEST(NullRegistrationKernelWriter, WritesTheCommonStartOnly)
  {
    const auto element = NullRegistrationKernelWriter<3, 3>::New()->storeKernel(
      request(crg::core::NullRegistrationKernel<3, 3>::New(), false));
    EXPECT_EQ(childTags(*element), (std::vector<std::string>{ "StreamProvider", "KernelType" }));
    EXPECT_EQ(childText(*element, "KernelType"), "NullRegistrationKernel");
    // The element as it leaves the writer has no ID attribute, so code that needs one cannot count
    // on the writer for it.
    EXPECT_FALSE(element->attributeExists("ID"));
  }

  // ---------------------------------------------------------------- field files

  TEST(ExpandingFieldKernelWriter, WritesAFieldTransformsOwnFieldVoxelForVoxel)
  {
    const std::string directory = freshDirectory("ownField");
    // The field is sampled from the B-spline, but the kernel below holds the resulting field
    // transform. The writer can therefore store that field as it is, without sampling anything.
    auto field = sampleTransform<3, 3>(*bspline(), *grid());
    auto transform = itk::GenericVectorFieldTransform<double, 3, 3>::New();
    transform->SetDisplacementField(field);
    itk::Point<double, 3> nullPoint;
    nullPoint.Fill(-1000.0);
    transform->SetNullPoint(nullPoint);
    transform->SetUseNullPoint(true);
    const auto element = ExpandingFieldKernelWriter<3, 3>::New()->storeKernel(
      request(preCachedKernel<3, 3>(transform.GetPointer()), false, directory + "/", "own"));
    EXPECT_EQ(childTags(*element), (std::vector<std::string>{ "StreamProvider", "KernelType", "FieldPath",
                                                               "UseNullPoint", "NullPoint" }));
    // FieldPath holds the bare file name although the request names a directory. The field is thus
    // looked for beside the registration file, and both can be moved together.
    EXPECT_EQ(childText(*element, "FieldPath"), "own_field.nrrd");
    // The tolerance is 0 because the field is stored without resampling; any interpolation on the
    // way would break the equality.
    expectSameField(*readFieldFile<Field3D>(directory + "/own_field.nrrd"), *field, 0.0);
  }

  TEST(ExpandingFieldKernelWriter, SamplesALazyKernelAsITKDoes)
  {
    const std::string directory = freshDirectory("sampled");
    // A generated kernel has no field to take over, but it knows its grid, and on that grid the
    // writer samples the model.
    auto kernel = generatedKernel<3, 3>([] { return Model3D(bspline().GetPointer()); }, grid());
    const auto element =
      ExpandingFieldKernelWriter<3, 3>::New()->storeKernel(request(kernel, true, directory, "sampled"));
    // A sampled model without a null point still gets the usage element, while the point itself is
    // left out.
    EXPECT_EQ(childText(*element, "UseNullPoint"), "0");
    EXPECT_EQ(child(*element, "NullPoint"), nullptr);

    using FilterType = itk::TransformToDisplacementFieldFilter<Field3D, double>;
    // The reference field comes from ITK's own filter, fed with an equal B-spline and the geometry
    // of the same grid, so this check does not depend on the writer's sampling code.
    auto filter = FilterType::New();
    filter->SetTransform(bspline());
    filter->SetSize(grid()->getRepresentedLocalImageRegion(grid()->getOrigin(), grid()->getDirection()).GetSize());
    filter->SetOutputOrigin(grid()->getOrigin());
    filter->SetOutputSpacing(grid()->getSpacing());
    filter->SetOutputDirection(grid()->getDirection());
    filter->Update();
    // Both fields are computed separately here, so rounding differences up to 1e-12 are allowed,
    // unlike the exact comparison of a field that is stored unchanged.
    expectSameField(*readFieldFile<Field3D>(directory + "/sampled_field.nrrd"), *filter->GetOutput(), 1e-12);
  }

  // A pre-cached B-spline has neither a field of its own nor a grid that says where to sample it,
  // so storing must end in an error. The text is compared as the code words it, with its doubled
  // "is".
  TEST(ExpandingFieldKernelWriter, APreCachedKernelWithoutGridCannotBeSampled)
  {
    const std::string text = thrownDescription<crg::core::ExceptionObject>([] {
      ExpandingFieldKernelWriter<3, 3>::New()->storeKernel(
        request(preCachedKernel<3, 3>(bspline().GetPointer()), false, freshDirectory("noGrid"), "x"));
    });
    EXPECT_TRUE(endsWith(text, "Passed input field representation descriptor is is NULL.")) << text;
  }

  TEST(ExpandingFieldKernelWriter, EmptyPathAndNameGiveTheBareFileNameAndBothWarnings)
  {
    crg::core::Logbook::setLogbookToInfoMode();
    const auto element = ExpandingFieldKernelWriter<3, 3>::New()->storeKernel(
      request(fieldKernel<3, 3>(*affine(), *grid()), false, "", ""));
    // The file name is the request name followed by "_field.nrrd", so an empty name leaves the
    // suffix alone. With the empty path the file lands in the current directory.
    EXPECT_EQ(childText(*element, "FieldPath"), "_field.nrrd");
    EXPECT_TRUE(fs::exists("_field.nrrd"));
    const std::string log = flushedLogbookText();
    const auto pathWarning = log.find("No request path set for field storing. Will be stored to current directory.");
    const auto nameWarning =
      log.find("No request name specified. Field will be stored to unspecified file '_field.nrrd'.");
    // Both messages must be found before their positions are compared, as npos would make the
    // order check meaningless.
    ASSERT_NE(pathWarning, std::string::npos);
    ASSERT_NE(nameWarning, std::string::npos);
    EXPECT_LT(pathWarning, nameWarning);
  }

  TEST(ExpandingFieldKernelWriter, JoinsThePathWithExactlyOneSlash)
  {
    const std::string directory = freshDirectory("slashes");
    fs::create_directories(directory + "/sub");
    // No separator, a slash at the end, and a backslash inside the path must all lead to the same
    // file; the last one shows that backslashes are taken as separators.
    for (const std::string& path : { directory + "/sub", directory + "/sub/", directory + "\\sub" })
    {
      SCOPED_TRACE(path);
      // Removes the file of the previous round, so that its existence afterwards proves that this
      // round wrote it. In the first round there is nothing to remove, which is no error.
      fs::remove(directory + "/sub/j_field.nrrd");
      ExpandingFieldKernelWriter<3, 3>::New()->storeKernel(request(fieldKernel<3, 3>(*affine(), *grid()), false, path, "j"));
      EXPECT_TRUE(fs::exists(directory + "/sub/j_field.nrrd"));
    }
  }

  // ---------------------------------------------------------------- lazy field files

  class LazyFieldFileWriting : public ::testing::Test
  {
  protected:
    // Runs before each test of this fixture and leaves source.nrrd as the single file in the
    // directory. The tests that count directory entries start from that one.
    void SetUp() override
    {
      _directory = freshDirectory("lazy");
      writeFieldFile(sampleTransform<3, 3>(*affine(), *grid()).GetPointer(), _directory + "/source.nrrd");
    }

    // Calls the writer directly and without expansion, the only setting in which the stack would
    // choose it for a file kernel. With the default name the destination is copy_field.nrrd,
    // beside the source.
    crg::structuredData::Element::Pointer store(const Kernel3D* kernel, const std::string& name = "copy")
    {
      return LazyFieldFileKernelWriter<3, 3>::New()->storeKernel(request(kernel, false, _directory, name));
    }

    std::string _directory;
  };

  TEST_F(LazyFieldFileWriting, CopiesTheSourceByteForByte)
  {
    const auto element = store(fileKernel<3, 3>(_directory + "/source.nrrd", true));
    EXPECT_EQ(childText(*element, "StreamProvider"), "LazyFieldFileKernelWriter<3,3>");
    EXPECT_EQ(childText(*element, "FieldPath"), "copy_field.nrrd");
    EXPECT_EQ(childText(*element, "UseNullPoint"), "1");
    EXPECT_NE(child(*element, "NullPoint"), nullptr);
    // Comparing the raw bytes, header included, shows that the file was copied and not decoded and
    // written anew.
    EXPECT_EQ(readFile(_directory + "/copy_field.nrrd"), readFile(_directory + "/source.nrrd"));
  }

  TEST_F(LazyFieldFileWriting, ALoadedKernelIsWrittenFromMemory)
  {
    auto kernel = fileKernel<3, 3>(_directory + "/source.nrrd");
    // Loads the field into memory. From then on the lazy writer leaves the work to the field
    // writer, whose name then stands in StreamProvider.
    kernel->precomputeKernel();
    const auto element = store(kernel);
    EXPECT_EQ(childText(*element, "StreamProvider"), "ExpandingFieldKernelWriter<3,3>");
    // Voxels are compared, not bytes: the file is written anew here, so its header may differ from
    // the source.
    expectSameField(*readFieldFile<Field3D>(_directory + "/copy_field.nrrd"),
                    *readFieldFile<Field3D>(_directory + "/source.nrrd"), 0.0);
  }

  TEST_F(LazyFieldFileWriting, AMissingSourceIsReportedWithItsName)
  {
    const std::string missing = _directory + "/missing.nrrd";
    const std::string text =
      thrownDescription<crg::core::ServiceException>([&] { store(fileKernel<3, 3>(missing)); });
    EXPECT_TRUE(contains(text, "Error: cannot store kernel. Reason: cannot copy field file")) << text;
    EXPECT_TRUE(contains(text, "Source: " + missing)) << text;
    EXPECT_FALSE(fs::exists(_directory + "/copy_field.nrrd"));
    // One entry, source.nrrd, may remain, so neither a partial copy nor a helper file survives the
    // failure.
    EXPECT_EQ(directorySnapshot(_directory).size(), 1u) << "no temporary file left";
  }

  TEST_F(LazyFieldFileWriting, ASourceThatIsTheDestinationStaysIntact)
  {
    // The request name "self" makes this very file the destination, so source and destination are
    // one. Opening it for writing before reading would empty it.
    fs::copy_file(_directory + "/source.nrrd", _directory + "/self_field.nrrd");
    const std::string before = readFile(_directory + "/self_field.nrrd");
    // The same file under another spelling of its path.
    store(fileKernel<3, 3>(_directory + "/./self_field.nrrd"), "self");
    EXPECT_EQ(readFile(_directory + "/self_field.nrrd"), before);
    // The two files are source.nrrd and self_field.nrrd.
    EXPECT_EQ(directorySnapshot(_directory).size(), 2u);
  }

  TEST_F(LazyFieldFileWriting, AnMdaSourceIsLoadedNotCopied)
  {
    // An ".mda" source (any case) is accepted but is no NRRD content: it is
    // loaded through the kernel to be written as NRRD, never copied under a
    // ".nrrd" name. ITK 5.2 has no image IO for the extension, so loading
    // fails, naming the source, and nothing is written.
    fs::copy_file(_directory + "/source.nrrd", _directory + "/source.MDA");
    auto kernel = fileKernel<3, 3>(_directory + "/source.MDA");
    EXPECT_EQ(chosenWriter(request(kernel, false)), "LazyFieldFileKernelWriter<3,3>");
    // Stays empty when nothing is thrown, in which case the check for the source name below fails.
    // The base exception class is caught because the test does not fix which kind loading ends
    // with.
    std::string failure;
    try
    {
      store(kernel);
    }
    catch (const itk::ExceptionObject& e)
    {
      failure = e.GetDescription();
    }
    EXPECT_TRUE(contains(failure, "source.MDA")) << failure;
    EXPECT_FALSE(fs::exists(_directory + "/copy_field.nrrd"));
  }

  TEST_F(LazyFieldFileWriting, AnotherSourceFormatIsRefusedAfterTheWarnings)
  {
    crg::core::Logbook::setLogbookToInfoMode();
    // A copy of valid NRRD content under another extension: the refusal goes by the file name, not
    // by what the file holds.
    fs::copy_file(_directory + "/source.nrrd", _directory + "/source.mha");
    // An earlier test leaves this file in the current directory; without the removal, the later
    // check that nothing was written could fail.
    fs::remove("_field.nrrd");
    const std::string text = thrownDescription<crg::core::ServiceException>([&] {
      LazyFieldFileKernelWriter<3, 3>::New()->storeKernel(
        request(fileKernel<3, 3>(_directory + "/source.mha"), false, "", ""));
    });
    EXPECT_TRUE(contains(text, "Reason: Lazy kernel currently only support savely files in NRRD or MDA fromat."))
      << text;
    EXPECT_TRUE(contains(text, "Kernel: 0x")) << text;
    EXPECT_FALSE(fs::exists("_field.nrrd"));
    // The warning is in the logbook although storing failed, which proves that path and name are
    // examined before the source format.
    EXPECT_TRUE(contains(flushedLogbookText(), "No request name specified."));
  }

  // ---------------------------------------------------------------- refusals

  TEST(KernelWriters, RefuseWhatTheyCannotStore)
  {
    // The writers are called directly, past the stack, with kernels they have to turn down
    // themselves. "empty" is a pre-cached kernel without any transform.
    auto nullKernel = crg::core::NullRegistrationKernel<3, 3>::New();
    auto generated = generatedKernel<3, 3>([] { return Model3D(affine().GetPointer()); }, grid());
    auto empty = crg::core::PreCachedRegistrationKernel<3, 3>::New();
    auto bsplineKernel = preCachedKernel<3, 3>(bspline().GetPointer());
    struct Refusal
    {
      std::string name;
      // Stored as a function so that the exception arises inside the check in the loop and not
      // while the table is being built.
      std::function<void()> store;
      // Looked for anywhere in the description, because a kernel address may follow it.
      std::string expectedEnd;
    };
    // Prints the address of the null kernel the way a stream prints a pointer, so that the message
    // can be checked to name that very object.
    const std::string kernelAddress = [&] {
      std::ostringstream address;
      address << static_cast<const void*>(nullKernel.GetPointer());
      return address.str();
    }();
    // Two sorts of report are covered: a request turned down as a whole ("cannot handle request"),
    // and a kernel that was examined and lacks something, such as the expected type, a model or a
    // matrix decomposition.
    const Refusal refusals[] = {
      { "null writer, pre-cached kernel",
        [&] { NullRegistrationKernelWriter<3, 3>::New()->storeKernel(request(empty, false)); },
        "cannot cast to NullRegistrationKernel: " },
      { "matrix writer, null kernel",
        [&] { MatrixModelBasedKernelWriter<3, 3>::New()->storeKernel(request(nullKernel, false)); },
        "cannot cast to ModelBasedKernel: " + kernelAddress },
      { "matrix writer, no model",
        [&] { MatrixModelBasedKernelWriter<3, 3>::New()->storeKernel(request(empty, false)); },
        "Kernel seems to have no valid transform model instance. Kernel: " },
      { "matrix writer, B-spline",
        [&] { MatrixModelBasedKernelWriter<3, 3>::New()->storeKernel(request(bsplineKernel, false)); },
        "Kernel has no valid matrix decompostion. Kernel: " },
      { "inverting writer, no kernel",
        [&] { InvertingKernelWriter<3, 3>::New()->storeKernel(request(nullptr, false)); },
        "Error: cannot store kernel. Reason: cannot handle request." },
      { "expanding writer, lazy kernel without expansion",
        [&] { ExpandingFieldKernelWriter<3, 3>::New()->storeKernel(request(generated, false)); },
        "Error: cannot store kernel. Reason: cannot handle request." },
      { "expanding writer, no model",
        [&] { ExpandingFieldKernelWriter<3, 3>::New()->storeKernel(request(empty, false)); },
        "Kernel seems to have no valid transform model. Kernel: " },
      { "lazy writer, generated kernel",
        [&] { LazyFieldFileKernelWriter<3, 3>::New()->storeKernel(request(generated, false)); },
        "Error: cannot store kernel. Reason: cannot handle request." },
    };
    for (const Refusal& r : refusals)
    {
      SCOPED_TRACE(r.name);
      const std::string text = thrownDescription<crg::core::ServiceException>(r.store);
      EXPECT_TRUE(contains(text, r.expectedEnd)) << text;
      EXPECT_TRUE(startsWith(text, "Exception: ")) << text;
    }
  }
} // namespace
