/*
 * Checks the image class from its creation to its views in ITK and VTK, its copies, geometry,
 * properties and pixel types. MakeImage gives an empty image of a wanted type and size, and
 * MakeItkRamp an ITK image with known values, spacing and, if asked, rotation. Most data tests put
 * pixels in on one side, by SetVolume, an import or a view, and look at them from another,
 * comparing buffer addresses where memory must be shared or must be separate. Errors are checked
 * by exception type, and for the dispatch over pixel types by their exact text.
 */
#include "vrexImage.h"

#include "vrexArbitraryTimeGeometry.h"
#include "vrexGeometry3D.h"
#include "vrexImageAccessByItk.h"
#include "vrexImageCast.h"
#include "vrexImageToItk.h"
#include "vrexProperties.h"
#include "vrexProportionalTimeGeometry.h"
#include "vrexWeakPointer.h"

#include <itkEuler3DTransform.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace
{
// The number of entries in dims is the dimension asked for; two entries make a 2D image and a
// fourth one counts time steps.
vrex::Image::Pointer MakeImage(const vrex::PixelType& type, std::vector<unsigned int> dims, unsigned int channels = 1)
{
  auto image = vrex::Image::New();
  image->Initialize(type, static_cast<unsigned int>(dims.size()), dims.data(), channels);
  return image;
}

// Sizes are 3, 4, 5, 6 per axis, spacings 0.5, 1.25, 2, 2.75 and origins -3, -1.75, -0.5, 0.75.
// All differ, so a mixed-up axis shows.
template <class T, unsigned int D>
typename itk::Image<T, D>::Pointer MakeItkRamp(bool rotated)
{
  using ImageType = itk::Image<T, D>;
  auto image = ImageType::New();
  typename ImageType::SizeType size;
  for (unsigned int i = 0; i < D; ++i)
    size[i] = 3 + i;
  image->SetRegions(size);
  typename ImageType::SpacingType spacing;
  typename ImageType::PointType origin;
  for (unsigned int i = 0; i < D; ++i)
  {
    spacing[i] = 0.5 + 0.75 * i;
    origin[i] = -3.0 + 1.25 * i;
  }
  image->SetSpacing(spacing);
  image->SetOrigin(origin);
  if (rotated && D >= 3)
  {
    auto rotation = itk::Euler3DTransform<double>::New();
    rotation->SetRotation(0.4, -0.2, 0.9);
    // The 3 x 3 rotation goes into the corner of an identity matrix, so in 4D the time axis stays
    // apart from the spatial ones. A 2D image ignores the rotated flag.
    typename ImageType::DirectionType direction;
    direction.SetIdentity();
    for (unsigned int r = 0; r < 3; ++r)
      for (unsigned int c = 0; c < 3; ++c)
        direction[r][c] = rotation->GetMatrix()[r][c];
    image->SetDirection(direction);
  }
  image->Allocate();
  itk::ImageRegionIteratorWithIndex<ImageType> it(image, image->GetLargestPossibleRegion());
  for (; !it.IsAtEnd(); ++it)
  {
    // The index is read as a number in base 7, enough for the largest index of 5, and cut to two
    // decimal digits so that it fits an unsigned char. (1, 2, 3, 2) gives 464 and is stored as 64,
    // so values may repeat within an image.
    long value = 0;
    for (unsigned int i = 0; i < D; ++i)
      value = value * 7 + it.GetIndex()[i];
    it.Set(static_cast<T>(value % 100));
  }
  return image;
}

// The sizes passed in and what the image must report for them. An axis the image does not have
// counts as 1.
struct DimensionCase
{
  const char* label;
  std::vector<unsigned int> dims;
  unsigned int dimension;
  unsigned int spatial;
  std::vector<unsigned int> perAxis; // GetDimension(0..4)
  double zMax;
};

// A single slice given as a third size stays 3D with z bounds 0 to 1, while a 2D image has z
// bounds 0 to 0. A single time step does not count as a dimension: four sizes ending in 1 give
// dimension 3.
TEST(vrexImage, DimensionsAndGeometryConventions)
{
  const std::vector<DimensionCase> cases = {
    { "2D", { 4, 5 }, 2, 2, { 4, 5, 1, 1, 1 }, 0 },
    { "3D", { 4, 5, 6 }, 3, 3, { 4, 5, 6, 1, 1 }, 6 },
    { "3D one slice", { 4, 5, 1 }, 3, 3, { 4, 5, 1, 1, 1 }, 1 },
    { "3D+t", { 4, 5, 6, 3 }, 4, 3, { 4, 5, 6, 3, 1 }, 6 },
    { "3D with one time step", { 4, 5, 6, 1 }, 3, 3, { 4, 5, 6, 1, 1 }, 6 },
  };
  for (const auto& c : cases)
  {
    auto image = MakeImage(vrex::MakeScalarPixelType<itk::Image<short, 3>>(), c.dims);
    EXPECT_EQ(c.dimension, image->GetDimension()) << c.label;
    EXPECT_EQ(c.spatial, image->GetSpatialDimension()) << c.label;
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(c.perAxis[i], image->GetDimension(i)) << c.label << " axis " << i;
    const auto& bounds = image->GetGeometry()->GetBounds();
    EXPECT_EQ(0.0, bounds[0]);
    EXPECT_EQ(double(c.dims[0]), bounds[1]) << c.label;
    EXPECT_EQ(0.0, bounds[4]);
    EXPECT_EQ(c.zMax, bounds[5]) << c.label;
    EXPECT_EQ(1.0, image->GetGeometry()->GetSpacing()[2]);
    EXPECT_TRUE(image->GetGeometry()->GetImageGeometry());
    EXPECT_NE(nullptr, image->GetSlicedGeometry(0));
    // The axis after the spatial ones is the time axis, so its entry is also the number of time
    // steps: 3 for the 3D+t case, 1 for the others.
    EXPECT_EQ(c.perAxis[c.spatial], image->GetTimeSteps()) << c.label;
  }
  // One size alone, or a size of zero, is refused.
  EXPECT_THROW(MakeImage(vrex::MakeScalarPixelType<itk::Image<short, 3>>(), { 4 }), vrex::Exception);
  EXPECT_THROW(MakeImage(vrex::MakeScalarPixelType<itk::Image<short, 3>>(), { 4, 0, 2 }), vrex::Exception);
}

TEST(vrexImage, ItkViewSharesTheBufferWithImageAndVtk)
{
  auto image = MakeImage(vrex::MakeScalarPixelType<itk::Image<float, 3>>(), { 6, 5, 4 });
  auto filter = vrex::ImageToItk<itk::Image<float, 3>>::New();
  filter->SetInput(image);
  filter->Update();
  itk::Image<float, 3>::Pointer view = filter->GetOutput();
  itk::Index<3> index = { { 2, 3, 1 } };
  view->SetPixel(index, 42.5f);

  auto item = image->GetVolumeData(0, 0);
  const float* pixels = static_cast<const float*>(item->GetData());
  EXPECT_EQ(pixels, view->GetBufferPointer()); // one buffer
  // x runs fastest: pixel (2, 3, 1) of a 6 x 5 x 4 image is at 2 + 6 * (3 + 5 * 1) = 50.
  EXPECT_EQ(42.5f, pixels[2 + 6 * (3 + 5 * 1)]);
  vtkImageData* vtk = image->GetVtkImageData(0, 0);
  // VTK has to use the same memory too, not a copy, so the value written through ITK is there
  // without an update.
  EXPECT_EQ(static_cast<const void*>(pixels), vtk->GetScalarPointer());
  EXPECT_EQ(42.5, vtk->GetScalarComponentAsDouble(2, 3, 1, 0));
  int dims[3];
  vtk->GetDimensions(dims);
  EXPECT_EQ(6, dims[0]);
  EXPECT_EQ(4, dims[2]);

  // The view outlives the image.
  vrex::WeakPointer<vrex::Image> weak = image;
  // The image, the data item and the filter are all let go, which leaves the view as the one
  // holder of the pixels in this test. The weak pointer proves that the view keeps the buffer and
  // not the whole image.
  image = nullptr;
  item = nullptr;
  filter = nullptr;
  EXPECT_TRUE(weak.IsExpired());
  EXPECT_EQ(42.5f, view->GetPixel(index));
  // Writing shows that the memory is still usable, not merely that an old value can be read.
  view->SetPixel(index, 1.0f);
  EXPECT_EQ(1.0f, view->GetPixel(index));
}

TEST(vrexImage, VtkViewUsesTheSpacingAndComponents)
{
  using RGB = itk::RGBPixel<unsigned char>;
  auto image = MakeImage(vrex::MakePixelTypeOfPixel<RGB>(), { 3, 2 });
  // The spacing is set before the VTK image is first asked for, and must appear in it.
  image->GetGeometry()->SetSpacing(vrex::Vector3D(0.5, 2, 1));
  vtkImageData* vtk = image->GetVtkImageData();
  EXPECT_EQ(3, vtk->GetNumberOfScalarComponents());
  EXPECT_EQ(VTK_UNSIGNED_CHAR, vtk->GetScalarType());
  EXPECT_EQ(0.5, vtk->GetSpacing()[0]);
  EXPECT_EQ(2.0, vtk->GetSpacing()[1]);
  EXPECT_EQ(0.0, vtk->GetOrigin()[0]);
  // VTK has no scalar type for long double. Such an image can be made, but its VTK view is
  // refused.
  auto longImage = MakeImage(vrex::PixelType(itk::IOPixelEnum::SCALAR, itk::IOComponentEnum::LDOUBLE, 1), { 2, 2 });
  EXPECT_THROW(longImage->GetVtkImageData(), vrex::Exception);
}

// Takes an ITK image into a vrex image by copy and looks at it again through a view, then compares
// region, geometry and pixels.
template <class T, unsigned int D>
void CheckRoundTrip(bool rotated)
{
  auto original = MakeItkRamp<T, D>(rotated);
  vrex::Image::Pointer image;
  vrex::CastToVrexImage(original.GetPointer(), image);
  ASSERT_TRUE(image);
  EXPECT_EQ(D, image->GetDimension());
  typename itk::Image<T, D>::Pointer view;
  vrex::ImageToItkImage(image.GetPointer(), view);
  ASSERT_TRUE(view);
  EXPECT_EQ(original->GetLargestPossibleRegion(), view->GetLargestPossibleRegion());
  for (unsigned int i = 0; i < D; ++i)
  {
    // The origin is compared almost to the last bit, whereas spacing and direction get a small
    // tolerance, since they are taken apart from their combined matrix.
    EXPECT_DOUBLE_EQ(original->GetOrigin()[i], view->GetOrigin()[i]);
    EXPECT_NEAR(original->GetSpacing()[i], view->GetSpacing()[i], 1e-12);
    for (unsigned int j = 0; j < D; ++j)
      EXPECT_NEAR(original->GetDirection()[i][j], view->GetDirection()[i][j], 1e-12);
  }
  EXPECT_NE(original->GetBufferPointer(), view->GetBufferPointer()); // CastToVrexImage copies
  const std::size_t count = original->GetLargestPossibleRegion().GetNumberOfPixels();
  // The bytes are compared, so the values must come through unconverted.
  EXPECT_EQ(0, std::memcmp(original->GetBufferPointer(), view->GetBufferPointer(), count * sizeof(T)));
  // World positions agree with ITK's.
  typename itk::Image<T, D>::IndexType index;
  for (unsigned int i = 0; i < D; ++i)
    index[i] = 1;
  typename itk::Image<T, D>::PointType expected;
  original->TransformIndexToPhysicalPoint(index, expected);
  vrex::Point3D world;
  // A 2D image has the single plane z = 0, so the third index is 0 there and 1 otherwise.
  image->GetGeometry()->IndexToWorld(vrex::Point3D(1, 1, D == 2 ? 0 : 1), world);
  // World points have three coordinates; in 4D the last ITK coordinate is time and is left out.
  for (unsigned int i = 0; i < std::min(D, 3u); ++i)
    EXPECT_NEAR(expected[i], world[i], 1e-9);
}

TEST(vrexImage, CastToVrexImageAndBackKeepsGeometryExactly)
{
  // The calls cover 2D, 3D and 4D, with and without rotation, and component types of different
  // widths.
  CheckRoundTrip<short, 3>(true);
  CheckRoundTrip<float, 3>(false);
  CheckRoundTrip<unsigned char, 2>(false);
  CheckRoundTrip<double, 4>(true);
}

TEST(vrexImage, TwoDimensionalCastHasFlatZBounds)
{
  auto original = MakeItkRamp<int, 2>(false);
  vrex::Image::Pointer image;
  vrex::CastToVrexImage(original.GetPointer(), image);
  EXPECT_EQ(2u, image->GetDimension());
  EXPECT_EQ(0.0, image->GetGeometry()->GetBounds()[4]);
  EXPECT_EQ(0.0, image->GetGeometry()->GetBounds()[5]);
}

TEST(vrexImage, FourDimensionalCastCarriesTime)
{
  auto original = MakeItkRamp<short, 4>(false); // size 3x4x5x6, t origin 0.75, spacing 2.75
  vrex::Image::Pointer image;
  vrex::CastToVrexImage(original.GetPointer(), image);
  ASSERT_EQ(4u, image->GetDimension());
  EXPECT_EQ(6u, image->GetTimeSteps());
  EXPECT_DOUBLE_EQ(0.75, image->GetTimeGeometry()->GetMinimumTimePoint(0));
  // A step lasts from its own start to the start of the next, so step 0 ends one time spacing
  // after 0.75, at 3.5.
  EXPECT_DOUBLE_EQ(0.75 + 2.75, image->GetTimeGeometry()->GetMaximumTimePoint(0));
  // Step 2 holds the ITK image's fourth-axis slice 2.
  auto step = image->GetVolumeData(2, 0);
  // Within step 2 the spatial part (1, 2, 3) is at 1 + 3 * (2 + 4 * 3) = 43. The time index is the
  // last digit of the ramp's base 7 number, so a neighbouring step would hold another value.
  itk::Index<4> index = { { 1, 2, 3, 2 } };
  const short* values = static_cast<const short*>(step->GetData());
  EXPECT_EQ(original->GetPixel(index), values[1 + 3 * (2 + 4 * 3)]);
}

// Notes with which type and dimension the dispatch called it. It writes through pointers because
// the probe is a temporary handed to the dispatch, so results kept in the probe would be lost to
// the test.
struct DispatchProbe
{
  std::string* name;
  unsigned int* dimension;
  template <class TImage>
  void operator()(TImage* image)
  {
    *name = vrex::detail::AccessTypeName<typename TImage::PixelType>();
    *dimension = TImage::ImageDimension;
    EXPECT_NE(nullptr, image->GetBufferPointer());
  }
};

template <class T>
void CheckCreateViewAndDispatch(const char* name)
{
  for (unsigned int dimension : { 2u, 3u, 4u })
  {
    // The sizes are cut to the dimension under test. The 3 in the pixel type's ITK image does not
    // matter: the image's dimension comes from the number of sizes.
    std::vector<unsigned int> dims = { 3, 4, 2, 3 };
    dims.resize(dimension);
    auto image = MakeImage(vrex::MakeScalarPixelType<itk::Image<T, 3>>(), dims);
    std::string seen;
    unsigned int seenDimension = 0;
    // The default dimension list has only 2 and 3, so 4 has to be asked for.
    vrex::AccessByItk<vrex::DefaultAccessPixelTypes, vrex::DimensionList<2, 3, 4>>(image,
                                                                                   DispatchProbe{ &seen, &seenDimension });
    EXPECT_EQ(name, seen);
    EXPECT_EQ(dimension, seenDimension);
  }
}

TEST(vrexImage, EverySupportedPixelTypeAndDimensionDispatches)
{
  // These are the types of the default list, whose text is checked in the next test. Char and
  // unsigned char, like the other pairs, must be told apart by name.
  CheckCreateViewAndDispatch<int>("int");
  CheckCreateViewAndDispatch<unsigned int>("unsigned int");
  CheckCreateViewAndDispatch<short>("short");
  CheckCreateViewAndDispatch<unsigned short>("unsigned short");
  CheckCreateViewAndDispatch<char>("char");
  CheckCreateViewAndDispatch<unsigned char>("unsigned char");
  CheckCreateViewAndDispatch<double>("double");
  CheckCreateViewAndDispatch<float>("float");
}

TEST(vrexImage, DispatchErrorTextsAreExact)
{
  // Takes a pointer to any image type and does nothing, since these dispatches must fail before
  // calling it.
  auto ignore = [](auto*) {};
  // C++ treats long as a type of its own, even where it is as wide as int, and the default list
  // does not have it.
  auto longImage = MakeImage(vrex::MakeScalarPixelType<itk::Image<long, 3>>(), { 2, 2, 2 });
  try
  {
    vrex::AccessByItk(longImage, ignore);
    FAIL() << "no exception";
  }
  catch (const vrex::AccessByItkException& e)
  {
    // The text names the kind of pixel, scalar, and not the component type that failed to match.
    // The uneven blanks in the list are part of the expected text.
    EXPECT_STREQ("Pixel type scalar is not in (int)( unsigned int)( short)( unsigned short)( char)( unsigned "
                 "char)(double)( float)",
                 e.what());
  }
  auto fourD = MakeImage(vrex::MakeScalarPixelType<itk::Image<short, 3>>(), { 2, 2, 2, 2 });
  try
  {
    vrex::AccessByItk(fourD, ignore);
    FAIL() << "no exception";
  }
  catch (const vrex::AccessByItkException& e)
  {
    EXPECT_STREQ("Dimension 4 is not in (2)(3)", e.what());
  }
  try
  {
    // A caller's own dimension list replaces the default one, in the check and in the message.
    vrex::AccessByItk<vrex::DefaultAccessPixelTypes, vrex::DimensionList<3>>(
      MakeImage(vrex::MakeScalarPixelType<itk::Image<short, 3>>(), { 2, 2 }), ignore);
    FAIL() << "no exception";
  }
  catch (const vrex::AccessByItkException& e)
  {
    EXPECT_STREQ("Dimension 2 is not in (3)", e.what());
  }
  // A three-component image matches no scalar type.
  auto vectorImage = MakeImage(vrex::MakePixelTypeOfPixel<itk::Vector<short, 3>>(), { 2, 2, 2 });
  EXPECT_THROW(vrex::AccessByItk(vectorImage, ignore), vrex::AccessByItkException);
  // Three short components alone do not make the types equal: the kind of pixel, vector or scalar,
  // counts too.
  EXPECT_NE(vectorImage->GetPixelType(), (vrex::MakePixelType<itk::Image<short, 3>>(3)));
  EXPECT_EQ((vrex::MakeScalarPixelType<itk::Image<short, 3>>()), (vrex::MakePixelType<itk::Image<short, 3>>(1)));
  EXPECT_STREQ(vrex::AccessByItkPixelTypeListText,
               "(int)( unsigned int)( short)( unsigned short)( char)( unsigned char)(double)( float)");
}

TEST(vrexImage, ViewMismatchesThrow)
{
  auto image = MakeImage(vrex::MakeScalarPixelType<itk::Image<short, 3>>(), { 2, 2, 2 });
  itk::Image<float, 3>::Pointer floatView;
  // The views do not convert: another component type or dimension throws. CastToItkImage is the
  // way to get converted values.
  EXPECT_THROW(vrex::ImageToItkImage(image.GetPointer(), floatView), vrex::AccessByItkException);
  itk::Image<short, 2>::Pointer flatView;
  EXPECT_THROW(vrex::ImageToItkImage(image.GetPointer(), flatView), vrex::AccessByItkException);
  auto filter = vrex::ImageToItk<itk::Image<float, 3>>::New();
  filter->SetInput(image);
  // Setting the input is accepted; the mismatch is reported on Update.
  EXPECT_THROW(filter->Update(), vrex::AccessByItkException);
  EXPECT_THROW((vrex::ImageToItkImage<short, 3>(nullptr)), vrex::AccessByItkException);
  // A time step adopted from foreign memory cannot be part of a 4D view.
  auto dynamic = MakeImage(vrex::MakeScalarPixelType<itk::Image<short, 3>>(), { 2, 2, 2, 2 });
  // Eight values are one step of 2 x 2 x 2. With ReferenceMemory the image uses this memory in
  // place, so the vector has to outlive its use by the image.
  std::vector<short> foreign(8, 3);
  dynamic->SetImportVolume(foreign.data(), 1, 0, vrex::Image::ReferenceMemory);
  itk::Image<short, 4>::Pointer view4;
  // A 4D ITK image needs all steps in one block of memory, and step 1 now lies elsewhere. Reading
  // that step by itself still works.
  EXPECT_THROW(vrex::ImageToItkImage(dynamic.GetPointer(), view4), vrex::AccessByItkException);
  EXPECT_EQ(3, static_cast<const short*>(dynamic->GetVolumeData(1)->GetData())[5]);
}

TEST(vrexImage, VolumesAreCopiedSizeCheckedOrAdopted)
{
  auto image = MakeImage(vrex::MakeScalarPixelType<itk::Image<int, 3>>(), { 2, 3, 4, 2 });
  // One time step has 2 * 3 * 4 = 24 values.
  std::vector<int> data(24);
  for (int i = 0; i < 24; ++i)
    data[i] = i;
  // The last argument is the size in bytes, 96 here. One value fewer, as tried below, is refused,
  // so a short buffer is not read past its end.
  EXPECT_TRUE(image->SetVolume(data.data(), 1, 0, data.size() * sizeof(int)));
  EXPECT_EQ(23, static_cast<const int*>(image->GetVolumeData(1)->GetData())[23]);
  data[0] = 99; // copied, not referenced
  EXPECT_EQ(0, static_cast<const int*>(image->GetVolumeData(1)->GetData())[0]);
  EXPECT_THROW(image->SetVolume(data.data(), 1, 0, 23 * sizeof(int)), vrex::Exception);
  // The image has steps 0 and 1 and the single channel 0, so step 2 and channel 1 do not exist.
  EXPECT_THROW(image->SetVolume(data.data(), 2, 0), vrex::Exception);
  EXPECT_THROW(image->SetVolume(data.data(), 0, 1), vrex::Exception);
  EXPECT_THROW(image->SetVolume(nullptr, 0, 0), vrex::Exception);
  // The refused calls for step 0 must not have marked it as set.
  EXPECT_FALSE(image->IsVolumeSet(0));
  EXPECT_TRUE(image->IsVolumeSet(1));

  // Taking over malloc'ed memory.
  int* owned = static_cast<int*>(std::malloc(24 * sizeof(int)));
  for (int i = 0; i < 24; ++i)
    owned[i] = -i;
  image->SetImportVolume(owned, 0, 0, vrex::Image::ManageMemory);
  EXPECT_EQ(owned, image->GetVolumeData(0)->GetData());
  // The steps of a channel are no longer one block once a step has adopted memory, so there is no
  // single pointer to give for the channel.
  EXPECT_EQ(nullptr, image->GetChannelData(0)); // not contiguous any more
  // SetVolume never writes into adopted memory: the step gets its own again.
  image->SetVolume(data.data(), 0, 0);
  // The old pointer is only compared here, not read: after SetVolume the image no longer uses that
  // block.
  EXPECT_NE(static_cast<void*>(owned), image->GetVolumeData(0)->GetData());
  EXPECT_NE(nullptr, image->GetChannelData(0));
}

// Only step 2 of channel 1 is filled, the last volume of the image, so a clone that copied just
// the first step or channel would fail.
TEST(vrexImage, CloneIsDeep)
{
  auto image = MakeImage(vrex::MakeScalarPixelType<itk::Image<short, 3>>(), { 2, 2, 2, 3 }, 2);
  std::vector<short> data(8, 7);
  image->SetVolume(data.data(), 2, 1);
  image->SetProperty("name", vrex::StringProperty::New("original"));
  vrex::Image::Pointer clone = image->Clone();
  EXPECT_EQ(4u, clone->GetDimension());
  EXPECT_EQ(2u, clone->GetNumberOfChannels());
  EXPECT_NE(image->GetUID(), clone->GetUID());
  EXPECT_NE(image->GetVolumeData(2, 1)->GetData(), clone->GetVolumeData(2, 1)->GetData());
  EXPECT_EQ(7, static_cast<const short*>(clone->GetVolumeData(2, 1)->GetData())[3]);
  EXPECT_TRUE(clone->IsVolumeSet(2, 1));
  EXPECT_EQ("original", clone->GetProperty("name")->GetValueAsString());
  // Writing into the clone and finding the original unchanged shows that the pixels were copied
  // and not shared.
  static_cast<short*>(clone->GetVolumeData(2, 1)->GetData())[3] = 1;
  EXPECT_EQ(7, static_cast<const short*>(image->GetVolumeData(2, 1)->GetData())[3]);
  EXPECT_NE(image->GetGeometry(0), clone->GetGeometry(0));
}

TEST(vrexImage, InitializeFromGeometriesKeepsThePhysicalBox)
{
  // A plain (non-image) geometry of 4 x 3 x 2 voxels: its box becomes the
  // image's physical box.
  auto plain = vrex::Geometry3D::New();
  const double bounds[6] = { 0, 4, 0, 3, 0, 2 };
  plain->SetBounds(bounds);
  plain->SetSpacing(vrex::Vector3D(2, 2, 2));
  plain->SetOrigin(vrex::Point3D(10, 0, 0));
  auto time = vrex::ProportionalTimeGeometry::New();
  time->Initialize(plain, 3);
  auto image = vrex::Image::New();
  // A plain geometry has its origin at the corner of the box, an image at the centre of voxel 0.
  // The origin therefore moves by half a voxel, from 10 to 10 + 0.5 * 2 = 11, and the corner at
  // index -0.5 is at 10 again.
  image->Initialize(vrex::MakeScalarPixelType<itk::Image<float, 3>>(), *time);
  EXPECT_EQ(4u, image->GetDimension());
  EXPECT_EQ(3u, image->GetTimeSteps());
  EXPECT_EQ(4u, image->GetDimension(0));
  for (int id = 0; id < 8; ++id)
    EXPECT_NEAR(0.0, plain->GetCornerPoint(id).EuclideanDistanceTo(image->GetGeometry(1)->GetCornerPoint(id)), 1e-9);
  EXPECT_NEAR(11.0, image->GetGeometry()->GetOrigin()[0], 1e-12); // centre of voxel 0

  auto fewer = vrex::Image::New();
  // The last argument, the number of steps, overrides the three steps of the time geometry,
  // downwards here and upwards below.
  fewer->Initialize(vrex::MakeScalarPixelType<itk::Image<float, 3>>(), *time, 1, 2);
  EXPECT_EQ(2u, fewer->GetTimeSteps());
  auto more = vrex::Image::New();
  more->Initialize(vrex::MakeScalarPixelType<itk::Image<float, 3>>(), *time, 1, 5);
  EXPECT_EQ(5u, more->GetTimeSteps());

  auto fractional = vrex::Geometry3D::New();
  // 4.5 voxels along x cannot become a whole number of pixels, so Initialize refuses the geometry.
  const double half[6] = { 0, 4.5, 0, 3, 0, 2 };
  fractional->SetBounds(half);
  auto badTime = vrex::ProportionalTimeGeometry::New();
  badTime->Initialize(fractional, 1);
  EXPECT_THROW(image->Initialize(vrex::MakeScalarPixelType<itk::Image<float, 3>>(), *badTime), vrex::Exception);

  auto copy = vrex::Image::New();
  // The failed Initialize above must have left the image as it was: the copy still gets its three
  // steps, not the single one of the refused geometry. The copy takes over type, size and geometry
  // but no pixels.
  copy->Initialize(image);
  EXPECT_EQ(image->GetPixelType(), copy->GetPixelType());
  EXPECT_EQ(3u, copy->GetTimeSteps());
  EXPECT_NE(image->GetTimeGeometry(), copy->GetTimeGeometry());
  EXPECT_FALSE(copy->IsVolumeSet(0));
}

TEST(vrexImage, GeometryChangesAreChecked)
{
  auto image = MakeImage(vrex::MakeScalarPixelType<itk::Image<float, 3>>(), { 4, 3, 2 });
  auto wrong = vrex::Geometry3D::New();
  // The bounds of a new geometry do not match the image's 4 x 3 x 2 pixels. A geometry may change
  // spacing, but not the size.
  EXPECT_THROW(image->SetGeometry(wrong), vrex::Exception);
  auto right = vrex::Geometry3D::New();
  const double bounds[6] = { 0, 4, 0, 3, 0, 2 };
  right->SetBounds(bounds);
  right->SetSpacing(vrex::Vector3D(3, 3, 3));
  image->SetGeometry(right);
  EXPECT_EQ(3.0, image->GetSlicedGeometry(0)->GetSpacing()[0]);
  auto twoSteps = vrex::ProportionalTimeGeometry::New();
  twoSteps->Initialize(right, 2);
  // The image has one time step, so a time geometry of two does not fit.
  EXPECT_THROW(image->SetTimeGeometry(twoSteps), vrex::Exception);
}

TEST(vrexImage, ScalarRangeRotationAndProperties)
{
  auto original = MakeItkRamp<short, 3>(true);
  auto image = vrex::ImportItkImage(original.GetPointer());
  EXPECT_TRUE(image->IsRotated());
  EXPECT_FALSE(MakeImage(vrex::MakeScalarPixelType<itk::Image<short, 3>>(), { 2, 2 })->IsRotated());
  // The ramp lies between 0 and 99, so the first pixel replaces both start values.
  short minimum = 1000, maximum = -1000;
  for (std::size_t i = 0; i < original->GetLargestPossibleRegion().GetNumberOfPixels(); ++i)
  {
    minimum = std::min(minimum, original->GetBufferPointer()[i]);
    maximum = std::max(maximum, original->GetBufferPointer()[i]);
  }
  EXPECT_EQ(minimum, image->GetScalarValueMin());
  EXPECT_EQ(maximum, image->GetScalarValueMax());
  // A write through a view is seen at once.
  itk::Image<short, 3>::Pointer view;
  vrex::ImageToItkImage(image.GetPointer(), view);
  // The range was already asked for above, and this write does not tell the image of a change. A
  // range kept from that call would still give the old maximum, so it has to come from the current
  // pixels. The value 500 is above anything the ramp holds.
  view->GetBufferPointer()[0] = 500;
  EXPECT_EQ(500, image->GetScalarValueMax());

  // Setting a data property modifies the data.
  const auto t0 = image->GetMTime();
  image->SetProperty("data.UID", vrex::StringProperty::New("x"));
  EXPECT_GT(image->GetMTime(), t0);
  EXPECT_EQ("x", image->GetConstProperty("data.UID")->GetValueAsString());
  EXPECT_EQ(nullptr, image->GetProperty("missing"));
  // The third argument names a context, and an image refuses one.
  EXPECT_THROW(image->SetProperty("k", vrex::IntProperty::New(1), "renderer"), vrex::Exception);
  // The list goes from the class itself to its base.
  const std::vector<std::string> hierarchy = { "Image", "BaseData" };
  EXPECT_EQ(hierarchy, image->GetClassHierarchy());
}

TEST(vrexImage, CastToItkImageConvertsValues)
{
  auto original = MakeItkRamp<unsigned char, 3>(false);
  auto image = vrex::ImportItkImage(original.GetPointer());
  itk::Image<double, 3>::Pointer cast;
  vrex::CastToItkImage(image.GetPointer(), cast);
  ASSERT_TRUE(cast);
  // The conversion makes a new buffer, so unlike a view the result does not follow later changes
  // of the image.
  EXPECT_NE(static_cast<const void*>(cast->GetBufferPointer()), image->GetVolumeData()->GetData());
  for (std::size_t i = 0; i < original->GetLargestPossibleRegion().GetNumberOfPixels(); ++i)
    ASSERT_EQ(double(original->GetBufferPointer()[i]), cast->GetBufferPointer()[i]);
  EXPECT_EQ(original->GetSpacing(), cast->GetSpacing());
  itk::Image<double, 2>::Pointer wrong;
  // Values are converted, but the dimension is not: a 3D image does not become a 2D one.
  EXPECT_THROW(vrex::CastToItkImage(image.GetPointer(), wrong), vrex::AccessByItkException);
}

TEST(vrexPixelType, TextsAndEquality)
{
  const auto shortType = vrex::MakeScalarPixelType<itk::Image<short, 3>>();
  EXPECT_EQ("short", shortType.GetComponentTypeAsString());
  EXPECT_EQ("scalar", shortType.GetPixelTypeAsString());
  EXPECT_EQ("scalar (short)", shortType.GetTypeAsString());
  // GetBpe counts bits and GetSize bytes: 16 and 2 for a short.
  EXPECT_EQ(16u, shortType.GetBpe());
  EXPECT_EQ(2u, shortType.GetSize());
  const auto rgba = vrex::MakePixelTypeOfPixel<itk::RGBAPixel<unsigned char>>();
  EXPECT_EQ("rgba (unsigned_char)", rgba.GetTypeAsString());
  EXPECT_EQ(4u, rgba.GetNumberOfComponents());
  const auto tensor = vrex::MakePixelTypeOfPixel<itk::DiffusionTensor3D<float>>();
  EXPECT_EQ("diffusion_tensor_3D", tensor.GetPixelTypeAsString());
  // A symmetric 3 x 3 tensor has six values of its own, so six are stored and not nine.
  EXPECT_EQ(6u, tensor.GetNumberOfComponents());
  const auto ulong = vrex::MakeScalarPixelType<itk::Image<unsigned long, 3>>();
  EXPECT_EQ("unsigned_long", ulong.GetComponentTypeAsString());
  EXPECT_NE(ulong, (vrex::MakeScalarPixelType<itk::Image<long, 3>>()));
  // Giving component, pixel and dimension by hand must lead to the same type as deriving it from
  // the pixel.
  EXPECT_EQ((vrex::MakePixelType<float, itk::Vector<float, 3>, 3>()), (vrex::MakePixelTypeOfPixel<itk::Vector<float, 3>>()));
}
} // namespace
