// Registrations that involve a 2D space written as registration files: 2D to
// 2D on the grid of a real 2D slice, every kernel kind read back by the
// registration file reader and mapping 1,000 points the same; 3D to 2D and
// 2D to 3D with null kernels read back, and with matrix, field and inverting
// kernels written in their shapes (but not readable); sampled fields against
// their closed form; the stacks of the three pairs; failures on a mixed pair.

#include "crgRegistrationFileWriter.h"

#include "crgExpandingFieldKernelWriter.h"
#include "crgInvertingKernelWriter.h"
#include "crgKernelWriterStack.h"
#include "crgMatrixModelBasedKernelWriter.h"
#include "crgNullRegistrationKernelWriter.h"
#include "crgRegistrationFileReader.h"
#include "crgRegistrationKernelWriteRequest.h"
#include "crgRegistrationWritingTestSupport.h"

#include "crgFieldByModelInversionFunctor.h"
#include "crgIOTestSupport.h"
#include "crgMissingProviderException.h"
#include "crgServiceException.h"

#include "itkImageFileReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

// ITK 5.2 cannot compile the inverse of a matrix transform between spaces of
// unequal dimension (it assigns the inverse matrix to the matrix). Such a
// transform has no inverse; these two members say so, so that the test can
// build 3D-to-2D and 2D-to-3D affine mappings.
#define CRG_TEST_NO_INVERSE_OF_MATRIX_TRANSFORM(VInput, VOutput)                                                      \
  namespace itk                                                                                                      \
  {                                                                                                                  \
    template <>                                                                                                      \
    bool MatrixOffsetTransformBase<double, VInput, VOutput>::GetInverse(Self*) const                                 \
    {                                                                                                                \
      return false;                                                                                                  \
    }                                                                                                                \
    template <>                                                                                                      \
    auto MatrixOffsetTransformBase<double, VInput, VOutput>::GetInverseTransform() const                             \
      -> InverseTransformBasePointer                                                                                 \
    {                                                                                                                \
      return nullptr;                                                                                                \
    }                                                                                                                \
  }
// The specializations have to stand at global scope, since the macro opens namespace itk itself,
// and before anything instantiates these members, or the compiler would already have tried the
// generic bodies. Both orders are needed because a mixed registration always carries one kernel in
// each direction.
CRG_TEST_NO_INVERSE_OF_MATRIX_TRANSFORM(3, 2)
CRG_TEST_NO_INVERSE_OF_MATRIX_TRANSFORM(2, 3)

namespace
{
  using namespace crg::io;
  using namespace crg::io::testing;
  namespace fs = std::filesystem;

  // Only the grid of this image is used, not its pixels. The slice test asserts that the file
  // exists, so a machine without the ITK example data fails there and does not skip.
  const char* const Slice = "/usr/share/doc/insighttoolkit5-examples/examples/Data/BrainProtonDensitySlice.png";

  bool textContains(const std::string& text, const std::string& part)
  {
    // A match at position 0 is still a match, so the result is compared with npos and not used as
    // a truth value.
    return text.find(part) != std::string::npos;
  }

  // The inverse kernel has the dimensions swapped, so a 3D-to-2D registration takes a 2D-to-3D
  // inverse. Callers name the dimensions explicitly because they pass smart pointers, which
  // convert to the raw pointer parameters only when nothing has to be deduced. The inverse may be
  // nullptr; the test of the unset inverse builds its registration that way.
  template <unsigned int VMoving, unsigned int VTarget>
  typename crg::core::Registration<VMoving, VTarget>::Pointer makeRegistration(
    crg::core::RegistrationKernelBase<VMoving, VTarget>* direct,
    crg::core::RegistrationKernelBase<VTarget, VMoving>* inverse)
  {
    auto registration = crg::core::Registration<VMoving, VTarget>::New();
    registration->setDirectMapping(direct);
    registration->setInverseMapping(inverse);
    return registration;
  }

  // The result has the dimension-free base type because the dimensions come from the file, so
  // callers find out by dynamic_cast what was read. Exceptions of the reader pass through, which
  // the mixed-kernel test relies on.
  crg::core::RegistrationBase::Pointer readBack(const std::string& path, bool lazy)
  {
    RegistrationFileReader::Pointer reader = RegistrationFileReader::New();
    reader->setPreferLazyLoading(lazy);
    return reader->read(path);
  }

  bool passesXmllint(const std::string& path)
  {
    // The shell looks the tool up and its output is discarded; only the exit status counts.
    // Without xmllint the check passes, so it is an extra on top of the expat check that the tests
    // make on the same files.
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0)
    {
      return true;
    }
    // The quotes keep a path with spaces in one argument, and --noout stops xmllint from printing
    // the parsed document. Exit status 0 means it parsed without error.
    return std::system(("xmllint --noout '" + path + "'").c_str()) == 0;
  }

  // Builds a request for calling one kernel writer directly, without the file writer. The defaults
  // for path and name suit writers that only return an element; a writer that stores a field needs
  // a real directory and yields name + "_field.nrrd" in it, so "a" gives a_field.nrrd.
  template <unsigned int VInput, unsigned int VOutput>
  RegistrationKernelWriteRequest<VInput, VOutput> request(const crg::core::RegistrationKernelBase<VInput, VOutput>* kernel,
                                                          bool expand, const std::string& path = "",
                                                          const std::string& name = "k")
  {
    // The second argument is where the test of the inverting writer hands over the source kernel;
    // the kernels sent through this helper are requested without one.
    return RegistrationKernelWriteRequest<VInput, VOutput>(kernel, nullptr, path, name, expand);
  }

  // ------------------------------------------------------------------ 2D to 2D

  using Field2D = itk::Image<itk::Vector<double, 2>, 2>;

  /** The grid of the proton-density slice: its origin, spacing and size. */
  Representation<2>::Pointer sliceGrid()
  {
    using SliceType = itk::Image<unsigned char, 2>;
    auto reader = itk::ImageFileReader<SliceType>::New();
    reader->SetFileName(Slice);
    // Reads the header only, which is enough for origin, spacing and size; the pixels are not
    // loaded. Without this call the output would still have its default geometry.
    reader->UpdateOutputInformation();
    const SliceType* slice = reader->GetOutput();
    const auto size = slice->GetLargestPossibleRegion().GetSize();
    // The sizes are cast because ITK's size type is wider than unsigned int and a braced list does
    // not accept a narrowing conversion.
    return makeRepresentation<2>({ slice->GetOrigin()[0], slice->GetOrigin()[1] },
                                 { slice->GetSpacing()[0], slice->GetSpacing()[1] },
                                 { static_cast<unsigned int>(size[0]), static_cast<unsigned int>(size[1]) });
  }

  itk::MatrixOffsetTransformBase<double, 2, 2>::Pointer directAffine2D()
  {
    // The arrays are static so that the two lambdas can use them without capturing. As an example,
    // (100, 100) maps to (102 + 5 + 2, -4 + 98 - 3) = (109, 91).
    static const double a[2][2] = { { 1.02, 0.05 }, { -0.04, 0.98 } };
    static const double t[2] = { 2.0, -3.0 };
    return makeAffine<2, 2>([](unsigned int r, unsigned int c) { return a[r][c]; }, [](unsigned int r) { return t[r]; });
  }

  itk::MatrixOffsetTransformBase<double, 2, 2>::Pointer inverseAffine2D()
  {
    auto inverse = itk::MatrixOffsetTransformBase<double, 2, 2>::New();
    // GetInverse fills the transform passed to it. The matrix is invertible: its determinant is
    // 1.02 * 0.98 + 0.05 * 0.04 = 1.0016.
    directAffine2D()->GetInverse(inverse);
    return inverse;
  }

  // One row of the round-trip table: how to build a registration, how to write it, and what must
  // then be in the file and in the directory.
  struct RoundTrip2DCase
  {
    // Also names the case's directory and its .crgr file, and through that the field files, so the
    // entries of expectedFieldFiles have to start with it.
    std::string name;
    // Gets the case's directory so that file-based kernels can put their source fields there. It
    // runs before the directory is recorded, so those sources do not count as files added by the
    // writer.
    std::function<crg::core::Registration<2, 2>::Pointer(const std::string& directory)> build;
    // Passed on to setExpandLazyKernels of the writer.
    bool expandLazyKernels;
    // In file order: the direct kernel first, then the inverse.
    std::vector<std::string> expectedTypes;
    // The files the save must add next to the .crgr file; empty when the kernels are held
    // completely in the XML.
    std::vector<std::string> expectedFieldFiles;
    // Applies to the inverse mapping only; the direct mapping is compared with a fixed 1e-9 in
    // every case.
    double inverseTolerance;
  };

  // Each case is built, written, checked as text and as a set of new files, and then read back
  // twice, once eagerly and once lazily. Both readings have to map the points as the registration
  // in memory does.
  TEST(RegistrationWriting2D, EveryKernelKindOnASliceGridRoundTripsThroughTheReader)
  {
    ASSERT_TRUE(fs::exists(Slice)) << Slice;
    const auto grid = sliceGrid();
    // Writes the direct and the inverse mapping as field files for the two cases that start from
    // files. The grid is captured by value, so the copies of this lambda inside the table keep
    // their own pointer to it.
    const auto sourceFields = [grid](const std::string& directory) {
      writeFieldFile(sampleTransform<2, 2>(*directAffine2D(), *grid).GetPointer(), directory + "/src_D.nrrd");
      writeFieldFile(sampleTransform<2, 2>(*inverseAffine2D(), *grid).GetPointer(), directory + "/src_I.nrrd");
    };
    using Model = itk::Transform<double, 2, 2>::Pointer;
    const std::vector<RoundTrip2DCase> cases = {
      { "matrixWithInvertingInverse",
        [grid](const std::string&) {
          // The same kernel object serves as direct kernel and as source of the inverse, so the
          // inverse really belongs to this direct mapping.
          auto direct = preCachedKernel<2, 2>(directAffine2D().GetPointer());
          auto inverse = crg::core::InvertingRegistrationKernel<2, 2>::New();
          // The functor computes the inverse field from the model on the slice grid. The kernel is
          // still expected to be written as an InvertingKernel without a field file, so the reader
          // has to set the inversion up again, and the comparison allows 1e-2.
          inverse->setTransformFunctor(
            crg::core::functors::FieldByModelInversionFunctor<2, 2>::New(directAffine2D(), grid));
          inverse->setSourceKernel(direct);
          return makeRegistration<2, 2>(direct, inverse);
        },
        false, { "MatrixModelKernel", "InvertingKernel" }, {}, 1e-2 },
      { "matrixBothWays",
        [](const std::string&) {
          // The direct entries have at most two decimals, so ten digits hold them and the 1e-9 for
          // the direct mapping can be met. For the inverse, an error in the tenth digit times
          // target coordinates below 170 stays far under 1e-6.
          return makeRegistration<2, 2>(preCachedKernel<2, 2>(directAffine2D().GetPointer()),
                                        preCachedKernel<2, 2>(inverseAffine2D().GetPointer()));
        },
        // The inverse matrix has more digits than the file's ten.
        true, { "MatrixModelKernel", "MatrixModelKernel" }, {}, 1e-6 },
      { "fieldsBothWays",
        [grid](const std::string&) {
          // Both fields are sampled on the slice grid before the save. The files take the base
          // name of the .crgr file plus _D_field for the direct and _I_field for the inverse
          // kernel.
          return makeRegistration<2, 2>(fieldKernel<2, 2>(*directAffine2D(), *grid),
                                        fieldKernel<2, 2>(*inverseAffine2D(), *grid));
        },
        false, { "ExpandedFieldKernel", "ExpandedFieldKernel" },
        { "fieldsBothWays_D_field.nrrd", "fieldsBothWays_I_field.nrrd" }, 1e-9 },
      { "lazyFileCopied",
        [sourceFields](const std::string& directory) {
          // The source files have to exist before the kernels that refer to them are used.
          sourceFields(directory);
          // Neither kernel is loaded here, so the writer meets kernels that are still only a file
          // name. The direct field file is compared byte for byte with its source further down.
          return makeRegistration<2, 2>(fileKernel<2, 2>(directory + "/src_D.nrrd"),
                                        fileKernel<2, 2>(directory + "/src_I.nrrd"));
        },
        false, { "ExpandedFieldKernel", "ExpandedFieldKernel" },
        { "lazyFileCopied_D_field.nrrd", "lazyFileCopied_I_field.nrrd" }, 1e-9 },
      { "lazyFileLoaded",
        [sourceFields](const std::string& directory) {
          sourceFields(directory);
          auto direct = fileKernel<2, 2>(directory + "/src_D.nrrd");
          auto inverse = fileKernel<2, 2>(directory + "/src_I.nrrd");
          // Forces both fields into memory before the save, the counterpart to the case before.
          // The expected result is the same: new field files under the registration's name.
          direct->precomputeKernel();
          inverse->precomputeKernel();
          return makeRegistration<2, 2>(direct, inverse);
        },
        false, { "ExpandedFieldKernel", "ExpandedFieldKernel" },
        { "lazyFileLoaded_D_field.nrrd", "lazyFileLoaded_I_field.nrrd" }, 1e-9 },
      { "lazyGeneratedExpanded",
        [grid](const std::string&) {
          // These kernels have no file and no field yet, only a callback that yields the transform
          // and a grid to sample it on. With expansion switched on they must arrive in the file as
          // sampled fields.
          return makeRegistration<2, 2>(
            generatedKernel<2, 2>([] { return Model(directAffine2D().GetPointer()); }, grid),
            generatedKernel<2, 2>([] { return Model(inverseAffine2D().GetPointer()); }, grid));
        },
        true, { "ExpandedFieldKernel", "ExpandedFieldKernel" },
        { "lazyGeneratedExpanded_D_field.nrrd", "lazyGeneratedExpanded_I_field.nrrd" }, 1e-9 },
      { "nullKernels",
        [](const std::string&) {
          return makeRegistration<2, 2>(crg::core::NullRegistrationKernel<2, 2>::New(),
                                        crg::core::NullRegistrationKernel<2, 2>::New());
        },
        false, { "NullRegistrationKernel", "NullRegistrationKernel" }, {}, 0.0 },
    };

    // Well inside the slice, also after the mapping.
    const auto points = randomPoints<2>(1000, { 40, 40 }, { 140, 176 });
    // The inverse kernel takes points of the target space, so it is tested at the images of the
    // moving points. For the two limits above, (40, 40) maps to (44.8, 34.6) and (140, 176) to
    // (153.6, 163.88).
    std::vector<PointN<2>> targetPoints;
    for (const auto& p : points)
    {
      targetPoints.push_back(directAffine2D()->TransformPoint(p));
    }
    for (const RoundTrip2DCase& c : cases)
    {
      SCOPED_TRACE(c.name);
      const std::string directory = freshDirectory("slice_" + c.name);
      const auto original = c.build(directory);
      // Taken after the build and before the write, so that only what the writer creates counts as
      // new.
      const auto before = directorySnapshot(directory);
      auto writer = RegistrationFileWriter<2, 2>::New();
      writer->setExpandLazyKernels(c.expandLazyKernels);
      const std::string path = directory + "/" + c.name + ".crgr";
      ASSERT_TRUE(writer->write(original, path));

      const std::string text = readFile(path);
      EXPECT_EQ(expatError(path), "");
      EXPECT_TRUE(passesXmllint(path));
      EXPECT_EQ(kernelTypes(text), c.expectedTypes);
      EXPECT_TRUE(textContains(text, "<MovingDimensions>2</MovingDimensions>"));
      EXPECT_TRUE(textContains(text, "<TargetDimensions>2</TargetDimensions>"));
      // Comparing the added names as a whole set catches a missing field file as well as a
      // superfluous one, for example a temporary file left behind.
      auto after = directorySnapshot(directory);
      std::set<std::string> added;
      for (const auto& entry : after)
      {
        if (!before.count(entry.first))
        {
          added.insert(entry.first);
        }
      }
      std::set<std::string> expectedAdded(c.expectedFieldFiles.begin(), c.expectedFieldFiles.end());
      // The registration file is new in every case, so the table lists only the field files.
      expectedAdded.insert(c.name + ".crgr");
      EXPECT_EQ(added, expectedAdded);
      if (c.name == "fieldsBothWays")
      {
        // Read by ITK as 2-vectors on the slice's grid.
        expectSameField(*readFieldFile<Field2D>(directory + "/fieldsBothWays_D_field.nrrd"),
                        *sampleTransform<2, 2>(*directAffine2D(), *grid), 0.0);
      }
      if (c.name == "lazyFileCopied")
      {
        // An unloaded field file must arrive as an exact copy, header included, and not as a field
        // that was decoded and written again.
        EXPECT_EQ(readFile(directory + "/lazyFileCopied_D_field.nrrd"), readFile(directory + "/src_D.nrrd"));
      }

      // Eager and lazy reading reach the kernels in different ways, so both have to reproduce the
      // mapping.
      for (const bool lazy : { false, true })
      {
        SCOPED_TRACE(lazy ? "lazy" : "eager");
        const auto readBase = readBack(path, lazy);
        // The cast yields null unless the reader chose the 2D-to-2D type from the file. The raw
        // pointer stays valid only as long as readBase, which owns the registration.
        auto read = dynamic_cast<const crg::core::Registration<2, 2>*>(readBase.GetPointer());
        ASSERT_NE(read, nullptr);
        expectSameMapping<2, 2>(*read->getDirectMapping(), *original->getDirectMapping(), points, 1e-9);
        expectSameMapping<2, 2>(*read->getInverseMapping(), *original->getInverseMapping(), targetPoints,
                                c.inverseTolerance);
      }
    }
  }

  // ------------------------------------------------------------------ between 3D and 2D

  using Field3To2 = itk::Image<itk::Vector<double, 2>, 3>;
  using Field2To3 = itk::Image<itk::Vector<double, 3>, 2>;

  /** (u, v) = A (x, y, z) + t with an exact closed form. */
  itk::MatrixOffsetTransformBase<double, 3, 2>::Pointer affine3To2()
  {
    // The rows are (0.1234567891234, 1, 2) and (0.5, 1.5, 2.5). No two entries are equal, so a
    // swap of rows and columns shows, and the first has more than ten digits, which makes the
    // rounding in the file visible.
    return makeAffine<3, 2>([](unsigned int r, unsigned int c) { return r == 0 && c == 0 ? 0.1234567891234 : 0.5 * r + c; },
                            [](unsigned int r) { return r == 0 ? 1.5 : -2.0; });
  }

  /** (u, v, w) = A (x, y) + t. */
  itk::MatrixOffsetTransformBase<double, 2, 3>::Pointer affine2To3()
  {
    // The rows are (0.1234567891234, -0.25), (1, 0.75) and (2, 1.75), and the offset is (-1, -0.5,
    // 0). The product with 0.25 is a double, so the unsigned row index cannot wrap below zero.
    return makeAffine<2, 3>([](unsigned int r, unsigned int c) { return r == 0 && c == 0 ? 0.1234567891234 : r - 0.25 * c; },
                            [](unsigned int r) { return 0.5 * r - 1.0; });
  }

  Representation<3>::Pointer grid3D()
  {
    // 5 * 6 * 4 = 120 voxels from (-4, -3, -2) to (4, 4.5, 1). Size and spacing differ on each
    // axis, so exchanged axes cannot go unnoticed.
    return makeRepresentation<3>({ -4, -3, -2 }, { 2, 1.5, 1 }, { 5, 6, 4 });
  }

  Representation<2>::Pointer grid2D()
  {
    // 7 * 4 = 28 pixels from (-5, 1) to (-2, 7).
    return makeRepresentation<2>({ -5, 1 }, { 0.5, 2 }, { 7, 4 });
  }

  TEST(RegistrationWriting2D, NullKernelsBetween3DAnd2DWriteTheirDimensionsAndReadBack)
  {
    const std::string directory = freshDirectory("mixedNull");
    struct Case
    {
      const char* name;
      // Returns the base pointer because the two registrations are different types and could not
      // share one table otherwise.
      std::function<crg::core::RegistrationBase::Pointer()> build;
      // Casts back to the concrete type. A null pointer or a registration of other dimensions
      // fails the first cast and gives false, so the kernels are not touched then.
      std::function<bool(const crg::core::RegistrationBase*)> isNullRegistration;
      const char* moving;
      const char* target;
    } cases[] = {
      { "threeToTwo",
        [] {
          auto registration = makeRegistration<3, 2>(crg::core::NullRegistrationKernel<3, 2>::New(),
                                                   crg::core::NullRegistrationKernel<2, 3>::New());
          // The base pointer takes its own reference, which keeps the registration alive after the
          // typed pointer goes out of scope.
          return crg::core::RegistrationBase::Pointer(registration.GetPointer());
        },
        [](const crg::core::RegistrationBase* r) {
          auto* typed = dynamic_cast<const crg::core::Registration<3, 2>*>(r);
          return typed &&
                 dynamic_cast<const crg::core::NullRegistrationKernel<3, 2>*>(typed->getDirectMapping()) &&
                 dynamic_cast<const crg::core::NullRegistrationKernel<2, 3>*>(typed->getInverseMapping());
        },
        "3", "2" },
      { "twoToThree",
        [] {
          auto registration = makeRegistration<2, 3>(crg::core::NullRegistrationKernel<2, 3>::New(),
                                                   crg::core::NullRegistrationKernel<3, 2>::New());
          return crg::core::RegistrationBase::Pointer(registration.GetPointer());
        },
        [](const crg::core::RegistrationBase* r) {
          auto* typed = dynamic_cast<const crg::core::Registration<2, 3>*>(r);
          return typed &&
                 dynamic_cast<const crg::core::NullRegistrationKernel<2, 3>*>(typed->getDirectMapping()) &&
                 dynamic_cast<const crg::core::NullRegistrationKernel<3, 2>*>(typed->getInverseMapping());
        },
        "2", "3" },
    };
    for (const auto& c : cases)
    {
      SCOPED_TRACE(c.name);
      const std::string path = directory + "/" + c.name + ".crgr";
      const auto registration = c.build();
      // The writer's dimensions are template arguments, so the choice made at run time needs one
      // branch for each pair. The cast in each branch fits the type its case has built.
      if (std::string(c.moving) == "3")
      {
        RegistrationFileWriter<3, 2>::New()->write(dynamic_cast<crg::core::Registration<3, 2>*>(registration.GetPointer()), path);
      }
      else
      {
        RegistrationFileWriter<2, 3>::New()->write(dynamic_cast<crg::core::Registration<2, 3>*>(registration.GetPointer()), path);
      }
      const std::string text = readFile(path);
      EXPECT_EQ(expatError(path), "");
      EXPECT_TRUE(passesXmllint(path));
      EXPECT_TRUE(textContains(text, std::string("<MovingDimensions>") + c.moving + "</MovingDimensions>")) << text;
      EXPECT_TRUE(textContains(text, std::string("<TargetDimensions>") + c.target + "</TargetDimensions>")) << text;
      // The direct kernel goes from moving to target and the inverse the other way. For threeToTwo
      // that means input 3 and output 2 for direct, input 2 and output 3 for inverse. Quotes and
      // attribute order are part of the expected text.
      const std::string direct = std::string("<Kernel ID='direct' InputDimensions='") + c.moving +
                                 "' OutputDimensions='" + c.target + "'>";
      const std::string inverse = std::string("<Kernel ID='inverse' InputDimensions='") + c.target +
                                  "' OutputDimensions='" + c.moving + "'>";
      EXPECT_TRUE(textContains(text, direct)) << text;
      EXPECT_TRUE(textContains(text, inverse)) << text;
      EXPECT_EQ(kernelTypes(text), (std::vector<std::string>{ "NullRegistrationKernel", "NullRegistrationKernel" }));
      const auto read = readBack(path, false);
      EXPECT_TRUE(c.isNullRegistration(read)) << (read ? read->GetNameOfClass() : "nothing");
    }
  }

  TEST(RegistrationWriting2D, MixedKernelsAreWrittenInTheirShapesButDoNotReadBack)
  {
    const std::string directory = freshDirectory("mixedShapes");
    // 3D to 2D: a matrix direct kernel and an inverse that inverts it.
    auto direct32 = preCachedKernel<3, 2>(affine3To2().GetPointer());
    auto inverse23 = crg::core::InvertingRegistrationKernel<2, 3>::New();
    // The callback's transform is not the inverse of the direct matrix, which has none between
    // these dimensions. That does not matter here, because this registration is checked for its
    // written form and not for its mapping.
    inverse23->setTransformFunctor(CallbackFunctor<2, 3>::New(
      [] { return itk::Transform<double, 2, 3>::Pointer(affine2To3().GetPointer()); }, grid2D()));
    inverse23->setSourceKernel(direct32);
    const std::string path32 = directory + "/threeToTwo.crgr";
    auto writer32 = RegistrationFileWriter<3, 2>::New();
    // Keeps the inverse as an InvertingKernel element, the type expected below.
    writer32->setExpandLazyKernels(false);
    // The additional parentheses keep the comma between the template arguments from splitting the
    // macro's argument. The same holds for the vectors and template calls in other assertions.
    ASSERT_TRUE((writer32->write(makeRegistration<3, 2>(direct32, inverse23), path32)));
    // 2D to 3D: a matrix direct kernel and a sampled field as inverse.
    auto direct23 = preCachedKernel<2, 3>(affine2To3().GetPointer());
    auto inverse32 = fieldKernel<3, 2>(*affine3To2(), *grid3D());
    const std::string path23 = directory + "/twoToThree.crgr";
    ASSERT_TRUE((RegistrationFileWriter<2, 3>::New()->write(makeRegistration<2, 3>(direct23, inverse32), path23)));

    const std::string text32 = readFile(path32);
    const std::string text23 = readFile(path23);
    for (const auto& path : { path32, path23 })
    {
      EXPECT_EQ(expatError(path), "");
      EXPECT_TRUE(passesXmllint(path));
    }
    EXPECT_EQ(kernelTypes(text32), (std::vector<std::string>{ "MatrixModelKernel", "InvertingKernel" }));
    // The provider name contains angle brackets, which have to be escaped in XML text. The
    // elements tested directly further down hold the same name unescaped.
    EXPECT_TRUE(textContains(text32, "<StreamProvider>MatrixModelBasedKernelWriter&lt;3,2&gt;</StreamProvider>"));
    EXPECT_TRUE(textContains(text32, "<StreamProvider>InvertingKernelWriter&lt;2,3&gt;</StreamProvider>"));
    EXPECT_EQ(kernelTypes(text23), (std::vector<std::string>{ "MatrixModelKernel", "ExpandedFieldKernel" }));
    EXPECT_TRUE(textContains(text23, "<StreamProvider>MatrixModelBasedKernelWriter&lt;2,3&gt;</StreamProvider>"));
    EXPECT_TRUE(textContains(text23, "<StreamProvider>ExpandingFieldKernelWriter&lt;3,2&gt;</StreamProvider>"));
    EXPECT_TRUE(fs::exists(directory + "/twoToThree_I_field.nrrd"));
    // A tolerance of zero: the doubles must survive the file exactly.
    expectSameField(*readFieldFile<Field3To2>(directory + "/twoToThree_I_field.nrrd"),
                    *sampleTransform<3, 2>(*affine3To2(), *grid3D()), 0.0);

    // Neither reads back: the reader has no loaders for such kernels.
    for (const auto& path : { path32, path23 })
    {
      // The exception has to come before the assignment, so the pointer must still be null
      // afterwards; a partly read registration would show here.
      crg::core::RegistrationBase::Pointer read;
      EXPECT_THROW(read = readBack(path, false), crg::core::MissingProviderException) << path;
      EXPECT_TRUE(read.IsNull());
    }
  }

  TEST(RegistrationWriting2D, MatrixKernelsHaveRowsForTheOutputAndColumnsForTheInput)
  {
    {
      // The writer is called directly, so the element can be examined without a file or a parser
      // in between.
      const auto element = MatrixModelBasedKernelWriter<3, 2>::New()->storeKernel(
        request<3, 2>(preCachedKernel<3, 2>(affine3To2().GetPointer()), false));
      EXPECT_EQ(element->getAttribute("InputDimensions"), "3");
      EXPECT_EQ(element->getAttribute("OutputDimensions"), "2");
      EXPECT_EQ(childTags(*element), (std::vector<std::string>{ "StreamProvider", "KernelType", "Matrix", "MatrixStr",
                                                                 "Offset", "OffsetStr" }));
      EXPECT_EQ(childText(*element, "StreamProvider"), "MatrixModelBasedKernelWriter<3,2>");
      const auto* matrix = child(*element, "Matrix");
      // An ASSERT, because the loop below accesses the elements by index.
      ASSERT_EQ(matrix->getSubElementsCount(), 6u);
      for (unsigned int i = 0; i < 6; ++i)
      {
        // Entries are stored row by row with one column per input dimension: with three columns, i
        // = 5 is row 1, column 2, the value 2.5.
        EXPECT_EQ(matrix->getSubElement(i)->getAttribute("Row"), std::to_string(i / 3));
        EXPECT_EQ(matrix->getSubElement(i)->getAttribute("Column"), std::to_string(i % 3));
      }
      // Single entries carry ten significant digits, so 0.1234567891234 is cut to 0.1234567891 and
      // 2.5 is padded to 2.500000000.
      EXPECT_EQ(matrix->getSubElement(0)->getValue(), "0.1234567891");
      EXPECT_EQ(matrix->getSubElement(5)->getValue(), "2.500000000");
      // The string form has six significant digits and a space after each value, the last one
      // included, so it is less precise than the single entries.
      EXPECT_EQ(childText(*element, "MatrixStr"), "0.123457 1 2 0.5 1.5 2.5 ");
      EXPECT_EQ(child(*element, "Offset")->getSubElementsCount(), 2u);
      EXPECT_EQ(childText(*element, "OffsetStr"), "1.5 -2 ");
    }
    {
      const auto element = MatrixModelBasedKernelWriter<2, 3>::New()->storeKernel(
        request<2, 3>(preCachedKernel<2, 3>(affine2To3().GetPointer()), false));
      EXPECT_EQ(element->getAttribute("InputDimensions"), "2");
      EXPECT_EQ(element->getAttribute("OutputDimensions"), "3");
      const auto* matrix = child(*element, "Matrix");
      ASSERT_EQ(matrix->getSubElementsCount(), 6u);
      for (unsigned int i = 0; i < 6; ++i)
      {
        // Now there are two columns, so i = 5 is row 2, column 1, the value 1.75.
        EXPECT_EQ(matrix->getSubElement(i)->getAttribute("Row"), std::to_string(i / 2));
        EXPECT_EQ(matrix->getSubElement(i)->getAttribute("Column"), std::to_string(i % 2));
      }
      EXPECT_EQ(childText(*element, "MatrixStr"), "0.123457 -0.25 1 0.75 2 1.75 ");
      EXPECT_EQ(child(*element, "Offset")->getSubElementsCount(), 3u);
      EXPECT_EQ(childText(*element, "OffsetStr"), "-1 -0.5 0 ");
    }
  }

  TEST(RegistrationWriting2D, NullAndInvertingElementsBetween3DAnd2D)
  {
    const auto null23 = NullRegistrationKernelWriter<2, 3>::New()->storeKernel(
      request<2, 3>(crg::core::NullRegistrationKernel<2, 3>::New(), false));
    EXPECT_EQ(childTags(*null23), (std::vector<std::string>{ "StreamProvider", "KernelType" }));
    EXPECT_EQ(childText(*null23, "StreamProvider"), "NullRegistrationKernelWriter<2,3>");

    auto source = preCachedKernel<2, 3>(affine2To3().GetPointer());
    for (const bool useNullPoint : { false, true })
    {
      SCOPED_TRACE(useNullPoint);
      auto functor = CallbackFunctor<3, 2>::New(
        [] { return itk::Transform<double, 3, 2>::Pointer(affine3To2().GetPointer()); }, grid3D());
      // The null point is set in both rounds, but its element may appear only when its use is
      // switched on; UseNullPoint is written either way.
      functor->setNullPointUsage(useNullPoint);
      // Two coordinates, because the null point lies in the output space of the 3D-to-2D kernel.
      itk::Point<double, 2> nullPoint;
      nullPoint.Fill(-99.0);
      functor->setNullPoint(nullPoint);
      auto kernel = crg::core::InvertingRegistrationKernel<3, 2>::New();
      kernel->setTransformFunctor(functor);
      kernel->setSourceKernel(source);
      // The request is built by hand, since an inverting kernel is stored together with its source
      // kernel, which the helper leaves null.
      const auto element = InvertingKernelWriter<3, 2>::New()->storeKernel(
        RegistrationKernelWriteRequest<3, 2>(kernel, source, "", "k", false));
      std::vector<std::string> expected = { "StreamProvider", "KernelType", "InverseFieldRepresentation",
                                            "UseNullPoint" };
      if (useNullPoint)
      {
        expected.push_back("NullPoint");
      }
      EXPECT_EQ(childTags(*element), expected);
      // The inverse field is sampled in the kernel's input space, so its grid has three dimensions
      // although its vectors have two.
      EXPECT_EQ(child(*element, "InverseFieldRepresentation")->getAttribute("Dimensions"), "3");
      if (useNullPoint)
      {
        EXPECT_EQ(child(*element, "NullPoint")->getSubElementsCount(), 2u);
      }
    }
  }

  /** Fields sampled from a transform with a closed form, read with ITK's
   * reader, against that closed form at every voxel. */
  TEST(RegistrationWriting2D, SampledFieldsHoldTheClosedFormBetween3DAnd2D)
  {
    const std::string directory = freshDirectory("sampled");
    {
      auto kernel = generatedKernel<3, 2>(
        [] { return itk::Transform<double, 3, 2>::Pointer(affine3To2().GetPointer()); }, grid3D());
      ExpandingFieldKernelWriter<3, 2>::New()->storeKernel(request<3, 2>(kernel, true, directory, "a"));
      const auto field = readFieldFile<Field3To2>(directory + "/a_field.nrrd");
      const auto matrix = affine3To2()->GetMatrix();
      const auto offset = affine3To2()->GetOffset();
      ASSERT_EQ(field->GetLargestPossibleRegion().GetNumberOfPixels(), 5u * 6u * 4u);
      // Deviations are counted and checked once at the end, so a wrong field gives one failure and
      // not one for each voxel and component.
      std::size_t mismatches = 0;
      for (itk::ImageRegionConstIteratorWithIndex<Field3To2> it(field, field->GetLargestPossibleRegion()); !it.IsAtEnd();
           ++it)
      {
        PointN<3> p;
        field->TransformIndexToPhysicalPoint(it.GetIndex(), p);
        for (unsigned int r = 0; r < 2; ++r)
        {
          // A field stores the mapped point minus the input point, component by component. At (-4,
          // -3, -2) the second output is -2 - 4.5 - 5 - 2 = -13.5, and the voxel holds -13.5 + 3 =
          // -10.5. The input's third coordinate enters the mapping but is not subtracted.
          const double q = matrix[r][0] * p[0] + matrix[r][1] * p[1] + matrix[r][2] * p[2] + offset[r];
          mismatches += std::abs(it.Get()[r] - (q - p[r])) > 1e-12;
        }
      }
      EXPECT_EQ(mismatches, 0u);
    }
    {
      auto kernel = generatedKernel<2, 3>(
        [] { return itk::Transform<double, 2, 3>::Pointer(affine2To3().GetPointer()); }, grid2D());
      ExpandingFieldKernelWriter<2, 3>::New()->storeKernel(request<2, 3>(kernel, true, directory, "b"));
      const auto field = readFieldFile<Field2To3>(directory + "/b_field.nrrd");
      const auto matrix = affine2To3()->GetMatrix();
      const auto offset = affine2To3()->GetOffset();
      ASSERT_EQ(field->GetLargestPossibleRegion().GetNumberOfPixels(), 7u * 4u);
      EXPECT_NEAR(field->GetOrigin()[0], -5.0, 1e-12);
      EXPECT_NEAR(field->GetSpacing()[1], 2.0, 1e-12);
      std::size_t mismatches = 0;
      for (itk::ImageRegionConstIteratorWithIndex<Field2To3> it(field, field->GetLargestPossibleRegion()); !it.IsAtEnd();
           ++it)
      {
        PointN<2> p;
        field->TransformIndexToPhysicalPoint(it.GetIndex(), p);
        for (unsigned int r = 0; r < 3; ++r)
        {
          const double q = matrix[r][0] * p[0] + matrix[r][1] * p[1] + offset[r];
          // The third output has no input coordinate to subtract, so the field holds its full
          // value. At (-5, 1) it is -10 + 1.75 + 0 = -8.25, stored as it is, while the second
          // output, -5 + 0.75 - 0.5 = -4.75, is stored as -5.75.
          mismatches += std::abs(it.Get()[r] - (q - (r < 2 ? p[r] : 0.0))) > 1e-12;
        }
      }
      EXPECT_EQ(mismatches, 0u);
    }
  }

  TEST(RegistrationWriting2D, AFieldTransformBetween3DAnd2DIsWrittenWithItsOwnField)
  {
    const std::string directory = freshDirectory("ownField");
    // An oblique grid no kernel representation describes: the kernel has no
    // representation, so only the transform's own field can be written.
    auto field = sampleTransform<3, 2>(*affine3To2(), *grid3D());
    // This is a copy, so the changes below take effect only through SetDirection. They turn the
    // grid by 90 degrees about the third axis: a step along the first index now moves along the
    // second physical axis. The vectors in the field stay as they were sampled.
    auto direction = field->GetDirection();
    direction[0][0] = 0;
    direction[0][1] = -1;
    direction[1][0] = 1;
    direction[1][1] = 0;
    field->SetDirection(direction);
    auto transform = itk::GenericVectorFieldTransform<double, 3, 2>::New();
    transform->SetDisplacementField(field);
    itk::Point<double, 2> nullPoint;
    nullPoint.Fill(-1000.0);
    transform->SetNullPoint(nullPoint);
    transform->SetUseNullPoint(true);
    // Expansion is off and still a field file is expected, because the transform already holds a
    // field and has no matrix to write.
    const auto element = ExpandingFieldKernelWriter<3, 2>::New()->storeKernel(
      request<3, 2>(preCachedKernel<3, 2>(transform.GetPointer()), false, directory, "own"));
    EXPECT_EQ(childTags(*element), (std::vector<std::string>{ "StreamProvider", "KernelType", "FieldPath",
                                                               "UseNullPoint", "NullPoint" }));
    EXPECT_EQ(child(*element, "NullPoint")->getSubElementsCount(), 2u);
    expectSameField(*readFieldFile<Field3To2>(directory + "/own_field.nrrd"), *field, 0.0);
  }

  TEST(RegistrationWriting2D, TheStacksOfThePairsHoldFiveWritersNamedAfterTheirPair)
  {
    const auto check = [](const std::string& printed, const std::string& pair, const std::string& description) {
      EXPECT_TRUE(textContains(printed, "Provider count: 5")) << printed;
      std::size_t position = 0;
      // The writers in the order the stack must print them. Each search starts at the previous
      // hit, so a writer that is present but listed too early counts as not found.
      for (const char* name : { "NullRegistrationKernelWriter", "InvertingKernelWriter", "MatrixModelBasedKernelWriter",
                                "LazyFieldFileKernelWriter", "ExpandingFieldKernelWriter" })
      {
        const auto found = printed.find(std::string(name) + pair, position);
        ASSERT_NE(found, std::string::npos) << name << pair << "\n" << printed;
        position = found;
      }
      (void)description;
    };
    std::ostringstream p32, p23, p22;
    StaticKernelWriterStack<3, 2>::getStack()->Print(p32);
    StaticKernelWriterStack<2, 3>::getStack()->Print(p23);
    StaticKernelWriterStack<2, 2>::getStack()->Print(p22);
    check(p32.str(), "<3,2>", "InputDimension: 3, OutputDimension: 2.");
    check(p23.str(), "<2,3>", "InputDimension: 2, OutputDimension: 3.");
    check(p22.str(), "<2,2>", "InputDimension: 2, OutputDimension: 2.");
    EXPECT_EQ((ExpandingFieldKernelWriter<2, 3>::New()->getDescription()),
              "ExpandingFieldKernelWriter, InputDimension: 2, OutputDimension: 3.");
    EXPECT_EQ((NullRegistrationKernelWriter<3, 2>::New()->getDescription()),
              "NullRegistrationKernelWriter, InputDimension: 3, OutputDimension: 2.");
    EXPECT_EQ((MatrixModelBasedKernelWriter<2, 2>::New()->getDescription()),
              "MatrixModelBasedKernelWriter, InputDimension: 2, OutputDimension: 2.");
    // Messages name the writers by their pair too.
    const std::string text = thrownDescription<crg::core::ServiceException>([] {
      // The request holds a null kernel, which is not an inverting one, so the writer has to
      // refuse it with an exception whose text names the writer.
      InvertingKernelWriter<3, 2>::New()->storeKernel(request<3, 2>(crg::core::NullRegistrationKernel<3, 2>::New(), false));
    });
    EXPECT_TRUE(textContains(text, "InvertingKernelWriter")) << text;
  }

  // ------------------------------------------------------------------ failures on a mixed pair

  TEST(RegistrationWriting2D, AnUnsetInverseKernelFindsNoWriterAndLeavesNoFile)
  {
    const std::string directory = freshDirectory("noInverse");
    const std::string path = directory + "/reg.crgr";
    const std::string text = thrownDescription<crg::core::MissingProviderException>([&] {
      // The direct kernel is valid, so the failure arises at the inverse, and the message must
      // speak of the inverse request.
      RegistrationFileWriter<2, 3>::New()->write(
        makeRegistration<2, 3>(crg::core::NullRegistrationKernel<2, 3>::New(), nullptr), path);
    });
    EXPECT_TRUE(textContains(text, "No responsible writer available for given inverse request. Request:Kernel: NULL"))
      << text;
    // Neither a registration file nor a leftover of the started save may remain.
    EXPECT_TRUE(directorySnapshot(directory).empty());
  }

  TEST(RegistrationWriting2D, OnlyTheLastExtensionNamesTheKernels)
  {
    const std::string directory = freshDirectory("scans");
    auto direct = fieldKernel<2, 3>(*affine2To3(), *grid2D());
    // Only .xml is taken off, so the base name is reg.crgr and the direct field becomes
    // reg.crgr_D_field.nrrd. FieldPath holds the bare file name, without the directory.
    RegistrationFileWriter<2, 3>::New()->write(
      makeRegistration<2, 3>(direct, crg::core::NullRegistrationKernel<3, 2>::New()), directory + "/reg.crgr.xml");
    EXPECT_TRUE(textContains(readFile(directory + "/reg.crgr.xml"), "<FieldPath>reg.crgr_D_field.nrrd</FieldPath>"));
    expectSameField(*readFieldFile<Field2To3>(directory + "/reg.crgr_D_field.nrrd"),
                    *sampleTransform<2, 3>(*affine2To3(), *grid2D()), 0.0);
  }

  /** A save that fails because a lazy field file is missing reports the
   * missing source and leaves the registration saved before byte for byte. */
  TEST(RegistrationWriting2D, AFailedSaveOverAMixedRegistrationLeavesItAsItWas)
  {
    const std::string directory = freshDirectory("atomic");
    const std::string path = directory + "/reg.crgr";
    auto previous = makeRegistration<3, 2>(fieldKernel<3, 2>(*affine3To2(), *grid3D()),
                                           crg::core::NullRegistrationKernel<2, 3>::New());
    ASSERT_TRUE((RegistrationFileWriter<3, 2>::New()->write(previous, path)));
    const auto before = directorySnapshot(directory);
    // The registration file and the field of its direct kernel; the null inverse adds no file.
    // Without this check the comparison at the end could pass on a directory that never held a
    // complete save.
    ASSERT_EQ(before.size(), 2u);

    const std::string missing = directory + "/gone.nrrd";
    // The direct kernel can be written, and under the same field name as in the first save. Only
    // the inverse fails, so the save breaks off with part of its work possible and the earlier
    // files at stake.
    auto failing = makeRegistration<3, 2>(fieldKernel<3, 2>(*affine3To2(), *grid3D()), fileKernel<2, 3>(missing));
    auto writer = RegistrationFileWriter<3, 2>::New();
    // Expansion is off, so the inverse is handled as a file to take over, and its missing source
    // is what must be reported.
    writer->setExpandLazyKernels(false);
    const std::string text = thrownDescription<crg::core::ServiceException>([&] { writer->write(failing, path); });
    EXPECT_TRUE(textContains(text, "Source: " + missing)) << text;
    EXPECT_EQ(directorySnapshot(directory), before);
  }
} // namespace
