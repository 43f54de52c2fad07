/*
 * Writes small NRRD files with known grids and vectors, then reads them back in two ways:
 * createFieldRepresentationOfMetaImageFile takes the grid from the header, and
 * FieldByFileLoadFunctor loads the vectors themselves. Most expected values follow from
 * writeField, which stores each voxel's index as its vector, so a mapped point can be worked out
 * by hand. The functor is mostly driven through a LazyRegistrationKernel, which does not load the
 * field until a point is mapped or precomputeKernel is called. Files go to the working directory
 * under fixed names, and a test that reads an image writes it first.
 */
#include "crgFieldByFileLoadFunctor.h"
#include "crgLazyRegistrationKernel.h"

#include "crgDimRepresentationException.h"
#include "crgNULLVectorAwareLinearInterpolateImageFunction.h"

#include "../../Core/test/common/crgKernelTestSupport.h"

#include "itkDefaultConvertPixelTraits.h"
#include "itkImageFileWriter.h"
#include "itkImageRegionIteratorWithIndex.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <regex>
#include <sstream>

using crg::core::createFieldRepresentationOfMetaImageFile;
using crg::core::LazyRegistrationKernel;
using crg::core::functors::FieldByFileLoadFunctor;

namespace
{
  // Vectors are double here whatever the file stores; the interpolator cast further down depends
  // on this exact image type.
  template <unsigned int D>
  using LoadedField = itk::Image<itk::Vector<double, D>, D>;

  /** Writes a field whose vector at index i is (i0, i1, ...) + offset. */
  template <unsigned int D, class TPixel = itk::Vector<double, D>>
  void writeField(const std::string& path, const typename itk::Image<TPixel, D>::SizeType& size,
                  const itk::Vector<double, D>& spacing, const itk::Point<double, D>& origin,
                  const itk::Matrix<double, D, D>& direction, double offset = 0.0)
  {
    using Image = itk::Image<TPixel, D>;
    auto image = Image::New();
    image->SetRegions(size);
    image->SetSpacing(spacing);
    image->SetOrigin(origin);
    image->SetDirection(direction);
    // The region has to be set before this call, because it decides how much memory is reserved.
    image->Allocate();
    itk::ImageRegionIteratorWithIndex<Image> it(image, image->GetLargestPossibleRegion());
    for (; !it.IsAtEnd(); ++it)
    {
      using Traits = itk::DefaultConvertPixelTraits<TPixel>;
      TPixel value{};
      // The pixel traits let one loop fill scalars and vectors alike: a float pixel has one
      // component and gets i0 + offset, a 2D vector gets both indexes. The k % D keeps the index
      // lookup in range for whatever component count the pixel type has.
      for (unsigned int k = 0; k < Traits::GetNumberOfComponents(); ++k)
      {
        Traits::SetNthComponent(static_cast<int>(k), value,
                                static_cast<typename Traits::ComponentType>(it.GetIndex()[k % D] + offset));
      }
      it.Set(value);
    }
    auto writer = itk::ImageFileWriter<Image>::New();
    writer->SetInput(image);
    writer->SetFileName(path);
    // Nothing is written until this call runs the pipeline.
    writer->Update();
  }

  template <unsigned int D>
  itk::Matrix<double, D, D> identity()
  {
    itk::Matrix<double, D, D> m;
    m.SetIdentity();
    return m;
  }

  // Needs exactly D values: the loop does not compare the list's length with D. The same holds for
  // pt.
  template <unsigned int D>
  itk::Vector<double, D> vec(std::initializer_list<double> values)
  {
    itk::Vector<double, D> v;
    unsigned int i = 0;
    for (double value : values)
    {
      v[i++] = value;
    }
    return v;
  }

  template <unsigned int D>
  itk::Point<double, D> pt(std::initializer_list<double> values)
  {
    itk::Point<double, D> p;
    unsigned int i = 0;
    for (double value : values)
    {
      p[i++] = value;
    }
    return p;
  }



  /** The numbers of a NRRD header field such as "sizes: 2 64 32" or
   * "space directions: none (2,0) (0,3)", read from the file's text header
   * without ITK. */
  std::vector<double> nrrdHeaderNumbers(const std::string& path, const std::string& field)
  {
    // Binary mode, since raw voxel data may follow the text header.
    std::ifstream file(path, std::ios::binary);
    std::string line;
    // A NRRD header ends at its first empty line, so the search stops there and never takes voxel
    // data for header text.
    while (std::getline(file, line) && !line.empty())
    {
      // The colon is part of the comparison, so a field name that is only the beginning of a
      // longer one does not match: "space" would not find "space directions:".
      if (line.compare(0, field.size() + 1, field + ":") == 0)
      {
        std::vector<double> numbers;
        // Words without digits yield nothing, so "none (2,0) (0,3)" gives 2, 0, 0, 3.
        const std::regex number(R"([-+]?[0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?)");
        // Kept in a named string because the regex iterators point into it during the loop.
        const std::string rest = line.substr(field.size() + 1);
        for (auto it = std::sregex_iterator(rest.begin(), rest.end(), number); it != std::sregex_iterator(); ++it)
        {
          numbers.push_back(std::stod(it->str()));
        }
        return numbers;
      }
    }
    // A fatal assertion cannot be used in a function that returns a value. The empty result makes
    // the caller's ASSERT on the count stop the test before anything is indexed.
    ADD_FAILURE() << "no header field " << field << " in " << path;
    return {};
  }
} // namespace

TEST(CreateFieldRepresentationOfMetaImageFile, ReadsTheHeaderGrid)
{
  LoadedField<2>::SizeType size;
  size[0] = 64;
  size[1] = 32;
  writeField<2>("field2.nrrd", size, vec<2>({ 2, 3 }), pt<2>({ -10, 5 }), identity<2>());
  const auto d = createFieldRepresentationOfMetaImageFile<2>("field2.nrrd");
  // The descriptor's size is an extent, not a voxel count: 64 voxels * 2 = 128 and 32 * 3 = 96.
  EXPECT_EQ(128.0, d->getSize()[0]);
  EXPECT_EQ(96.0, d->getSize()[1]);
  EXPECT_EQ(vec<2>({ 2, 3 }), d->getSpacing());
  EXPECT_EQ(pt<2>({ -10, 5 }), d->getOrigin());
  EXPECT_EQ(identity<2>(), d->getDirection());

  // A rotated 3D grid, checked against the NRRD header text itself.
  itk::Matrix<double, 3, 3> rotation;
  // A quarter turn about the third axis: column 0 is (0, 1, 0) and column 1 is (-1, 0, 0). The
  // matrix is not symmetric, so mixing up rows and columns would show.
  rotation.Fill(0);
  rotation[0][1] = -1;
  rotation[1][0] = 1;
  rotation[2][2] = 1;
  LoadedField<3>::SizeType size3;
  // Size and spacing differ on each axis, so swapped axes cannot go unnoticed.
  size3[0] = 7;
  size3[1] = 5;
  size3[2] = 3;
  writeField<3>("field3.nrrd", size3, vec<3>({ 0.5, 1.25, 4 }), pt<3>({ 1, -2, 30 }), rotation);
  const auto d3 = createFieldRepresentationOfMetaImageFile<3>("field3.nrrd");
  const auto sizes = nrrdHeaderNumbers("field3.nrrd", "sizes");         // 3 7 5 3 (components first)
  const auto axes = nrrdHeaderNumbers("field3.nrrd", "space directions"); // none, then three vectors
  const auto origin = nrrdHeaderNumbers("field3.nrrd", "space origin");
  // These counts guard the indexing below. There are nine axis numbers, not more, because "none"
  // for the component axis contributes no number.
  ASSERT_EQ(4u, sizes.size());
  ASSERT_EQ(9u, axes.size());
  ASSERT_EQ(3u, origin.size());
  for (unsigned int i = 0; i < 3; ++i)
  {
    // The header stores direction times spacing, so the length of an axis vector is the spacing:
    // axis 0 is (0, 0.5, 0) with length 0.5.
    const double length =
      std::sqrt(axes[3 * i] * axes[3 * i] + axes[3 * i + 1] * axes[3 * i + 1] + axes[3 * i + 2] * axes[3 * i + 2]);
    EXPECT_DOUBLE_EQ(length, d3->getSpacing()[i]);
    // sizes[0] is the component count, hence i + 1. For axis 0 this is 0.5 * 7 = 3.5.
    EXPECT_DOUBLE_EQ(length * sizes[i + 1], d3->getSize()[i]);
    EXPECT_DOUBLE_EQ(origin[i], d3->getOrigin()[i]);
    for (unsigned int j = 0; j < 3; ++j)
    {
      // The header lists one axis after the other, while the direction matrix holds the axes as
      // columns, hence [j][i].
      EXPECT_DOUBLE_EQ(axes[3 * i + j] / length, d3->getDirection()[j][i]) << "column " << i << " is axis " << i;
    }
  }
  // The way back from extent to voxels has to give the written size again, for axis 0 3.5 / 0.5 =
  // 7.
  const auto region = d3->getRepresentedLocalImageRegion(d3->getOrigin(), d3->getDirection());
  EXPECT_EQ(size3, region.GetSize());
}

TEST(CreateFieldRepresentationOfMetaImageFile, Failures)
{
  LoadedField<3>::SizeType size;
  size.Fill(3);
  writeField<3>("volume.nrrd", size, vec<3>({ 1, 1, 1 }), pt<3>({ 0, 0, 0 }), identity<3>());
  // The file itself is valid; only the requested dimension differs from the one in its header.
  EXPECT_EQ("Exception: Cannot create field description. Invalid dimensionality. Dimension of meta image: 3; "
            "expected Dimension: 2",
            crg::testing::failureDescription<crg::core::DimRepresentationException>(
              [] { createFieldRepresentationOfMetaImageFile<2>("volume.nrrd"); }));

  EXPECT_EQ("Exception: The file doesn't exist. Cannot create field description.\nFilename = no/such/file.nrrd",
            crg::testing::failureDescription<itk::ImageFileReaderException>(
              [] { createFieldRepresentationOfMetaImageFile<2>("no/such/file.nrrd"); }));

  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // file is opened for reading. An existing file of unknown format has to be told apart from a
  // missing one.
  std::ofstream("junk.unknownformat") << "not an image";
  EXPECT_EQ("Exception: Cannot create field description. No image io available for field file.\nFilename = "
            "junk.unknownformat",
            crg::testing::failureDescription<itk::ImageFileReaderException>(
              [] { createFieldRepresentationOfMetaImageFile<2>("junk.unknownformat"); }));
}

TEST(FieldByFileLoadFunctor, MissingFileFailsAtGenerationOnly)
{
  auto representation = crg::core::FieldRepresentationDescriptor<2>::New();
  auto functor = FieldByFileLoadFunctor<2, 2>::New("missing.nrrd", representation);
  functor->setNullPointUsage(true);
  auto kernel = LazyRegistrationKernel<2, 2>::New();
  kernel->setTransformFunctor(functor);
  // Both answers come from the functor's settings, so they are available although the file can
  // never be loaded.
  EXPECT_EQ(representation.GetPointer(), kernel->getLargestPossibleRepresentation().GetPointer());
  EXPECT_TRUE(kernel->usesNullPoint());

  // The second round shows that a failed load is not remembered as a finished one: the kernel
  // tries again and reports the same error.
  for (int attempt = 0; attempt < 2; ++attempt)
  {
    const std::string text = crg::testing::failureDescription<itk::ExceptionObject>([&] { kernel->precomputeKernel(); });
    // Position 0 means the message starts with this text; what follows "Description: " is left
    // open.
    EXPECT_EQ(0u, text.find("Error in FieldByFileLoadFunctor while loading field. File name: missing.nrrd. "
                            "Description: "))
      << text;
    EXPECT_FALSE(kernel->transformExists());
  }
}

TEST(FieldByFileLoadFunctor, GeneratesOnceAndNoLongerNeedsTheFile)
{
  LoadedField<2>::SizeType size;
  size.Fill(6);
  writeField<2>("once.nrrd", size, vec<2>({ 1, 1 }), pt<2>({ 0, 0 }), identity<2>());
  auto kernel = LazyRegistrationKernel<2, 2>::New();
  kernel->setTransformFunctor(FieldByFileLoadFunctor<2, 2>::New("once.nrrd", nullptr));
  // There is no model to name before the field is loaded, so a placeholder comes back. After the
  // first mapped point the transform's class name takes its place.
  EXPECT_EQ("Unkown", kernel->getModelName());

  LazyRegistrationKernel<2, 2>::OutputPointType out;
  // The first mapPoint call triggers the load.
  ASSERT_TRUE(kernel->mapPoint(pt<2>({ 2, 3 }), out));
  EXPECT_EQ(pt<2>({ 4, 6 }), out) << "displacement (2, 3) at voxel (2, 3)";
  EXPECT_TRUE(kernel->transformExists());
  EXPECT_EQ("GenericVectorFieldTransform", kernel->getModelName());

  // With the file gone, the next mapping can only succeed from the field held in memory.
  std::remove("once.nrrd");
  ASSERT_TRUE(kernel->mapPoint(pt<2>({ 2.5, 3 }), out));
  // Halfway between voxels 2 and 3 the interpolated vector is (2.5, 3), so (2.5, 3) maps to (5,
  // 6).
  EXPECT_EQ(pt<2>({ 5, 6 }), out);
}

TEST(FieldByFileLoadFunctor, CarriesTheNullPointSettings)
{
  LoadedField<2>::SizeType size;
  size.Fill(4);
  // vector at voxel i is i - 1: voxel (0, 0) moves (0, 0) onto (-1, -1)
  writeField<2>("nullpoint.nrrd", size, vec<2>({ 1, 1 }), pt<2>({ 0, 0 }), identity<2>(), -1.0);
  auto functor = FieldByFileLoadFunctor<2, 2>::New("nullpoint.nrrd", nullptr);
  functor->setNullPointUsage(true);
  functor->setNullPoint(pt<2>({ -1, -1 }));

  // This smart pointer keeps the transform alive for the raw pointers taken from it below.
  const auto model = functor->generateTransform();
  const auto* transform = dynamic_cast<const itk::GenericVectorFieldTransform<double, 2, 2>*>(model.GetPointer());
  ASSERT_NE(nullptr, transform);
  EXPECT_TRUE(transform->GetUseNullPoint());
  EXPECT_EQ(pt<2>({ -1, -1 }), transform->GetNullPoint());
  using Interpolator = itk::crg::NULLVectorAwareLinearInterpolateImageFunction<LoadedField<2>, double>;
  const auto* interpolator = dynamic_cast<const Interpolator*>(transform->GetInterpolator());
  ASSERT_NE(nullptr, interpolator);
  // The null point reaches two places: the transform, and the interpolator as its null vector,
  // which marks voxels without a valid displacement.
  EXPECT_TRUE(interpolator->GetUseNullVector());
  EXPECT_EQ(vec<2>({ -1, -1 }), interpolator->GetNullVector());

  auto kernel = LazyRegistrationKernel<2, 2>::New();
  kernel->setTransformFunctor(functor);
  LazyRegistrationKernel<2, 2>::OutputPointType out;
  EXPECT_FALSE(kernel->mapPoint(pt<2>({ 0, 0 }), out)) << "mapped onto the null point";
  // After a failed mapping the output is the zero point, not the null point.
  EXPECT_EQ(pt<2>({ 0, 0 }), out);
  EXPECT_TRUE(kernel->mapPoint(pt<2>({ 1, 0 }), out));
  // Voxel (1, 0) holds (0, -1). It shares one component with the null vector, which does not make
  // it null, so the point moves to (1, -1).
  EXPECT_EQ(pt<2>({ 1, -1 }), out);
}

TEST(FieldByFileLoadFunctor, CreateAnotherAndPrintout)
{
  auto representation = crg::core::FieldRepresentationDescriptor<3>::New();
  auto functor = FieldByFileLoadFunctor<3, 3>::New("some/field.nrrd", representation);
  functor->setNullPointUsage(true);
  functor->setNullPoint(pt<3>({ 1, 2, 3 }));
  EXPECT_STREQ("FieldByFileLoadFunctor", functor->GetNameOfClass());
  // Held in a variable so that the copy outlives the raw pointer cast from it.
  const itk::LightObject::Pointer anotherObject = functor->CreateAnother();
  const auto* another = dynamic_cast<const FieldByFileLoadFunctor<3, 3>*>(anotherObject.GetPointer());
  ASSERT_NE(nullptr, another);
  EXPECT_EQ("some/field.nrrd", another->getFieldFilePath());
  EXPECT_EQ(representation.GetPointer(), another->getInFieldRepresentation());
  // Path and representation are carried over, but the null point settings are not: the copy is
  // back at unused and at the lowest double.
  EXPECT_FALSE(another->getNullPointUsage());
  EXPECT_EQ(std::numeric_limits<double>::lowest(), another->getNullPoint()[0]);

  std::ostringstream print;
  functor->Print(print);
  EXPECT_NE(std::string::npos, print.str().find("File path: some/field.nrrd\n")) << print.str();
  EXPECT_NE(std::string::npos, print.str().find("In field representation: \n"));
}

// Files that hold no field of the kernel's dimensions are refused instead of
// being read into something else.
TEST(FieldByFileLoadFunctor, RefusesFilesOfAnotherKind)
{
  LoadedField<2>::SizeType size2;
  size2.Fill(4);
  // Right dimension but one component per pixel; the volume below has three dimensions and three
  // components. Each is refused by a 2D functor.
  writeField<2, float>("scalar.nrrd", size2, vec<2>({ 1, 1 }), pt<2>({ 0, 0 }), identity<2>());
  itk::Image<itk::Vector<double, 3>, 3>::SizeType size3;
  size3.Fill(4);
  writeField<3>("volume.nrrd", size3, vec<3>({ 1, 1, 1 }), pt<3>({ 0, 0, 0 }), identity<3>());

  for (const char* path : { "scalar.nrrd", "volume.nrrd" })
  {
    SCOPED_TRACE(path);
    auto kernel = LazyRegistrationKernel<2, 2>::New();
    kernel->setTransformFunctor(FieldByFileLoadFunctor<2, 2>::New(path, nullptr));
    const std::string text = crg::testing::failureDescription<crg::core::DimRepresentationException>([&] { kernel->precomputeKernel(); });
    EXPECT_EQ(0u, text.find(std::string("Error in FieldByFileLoadFunctor while loading field. File name: ") + path))
      << text;
    EXPECT_NE(std::string::npos, text.find("expected 2 dimensions and 2 components")) << text;
    EXPECT_FALSE(kernel->transformExists());
  }

  // a field stored with float components is a field all the same
  writeField<2, itk::Vector<float, 2>>("floatfield.nrrd", size2, vec<2>({ 1, 1 }), pt<2>({ 0, 0 }), identity<2>());
  auto kernel = LazyRegistrationKernel<2, 2>::New();
  kernel->setTransformFunctor(FieldByFileLoadFunctor<2, 2>::New("floatfield.nrrd", nullptr));
  LazyRegistrationKernel<2, 2>::OutputPointType out;
  // The indexes are small whole numbers, exact in float too, so the result can be compared without
  // tolerance: (1, 2) + (1, 2) = (2, 4).
  ASSERT_TRUE(kernel->mapPoint(pt<2>({ 1, 2 }), out));
  EXPECT_EQ(pt<2>({ 2, 4 }), out);
}
