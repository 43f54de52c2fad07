/*
 * Checks read and write access to image pixels against the ITK image the pixels came from. Ramp
 * fills an ITK image with values that spell out their own index and imports it, so a pixel fetched
 * from a wrong offset shows a wrong number. The accessors and ReadPixelComponent are then asked
 * for the same indices as ITK, and for indices, types and volumes that do not fit, which must
 * throw. The colour tests write straight into the volume's buffer and read it back as text.
 */
#include "vrexImageCast.h"
#include "vrexImagePixelReadAccessor.h"
#include "vrexImageReadAccessor.h"

#include <itkImageRegionIteratorWithIndex.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Builds an image of 3 x 4 (x 5 x 6) pixels and hands the ITK image back through the parameter as
// the reference to compare with. The sizes differ per axis, so swapped axes give a different
// offset.
template <class T, unsigned int D>
vrex::Image::Pointer Ramp(typename itk::Image<T, D>::Pointer& itkImage)
{
  using ImageType = itk::Image<T, D>;
  itkImage = ImageType::New();
  typename ImageType::SizeType size;
  for (unsigned int i = 0; i < D; ++i)
    size[i] = 3 + i;
  itkImage->SetRegions(size);
  itkImage->Allocate();
  itk::ImageRegionIteratorWithIndex<ImageType> it(itkImage, itkImage->GetLargestPossibleRegion());
  for (; !it.IsAtEnd(); ++it)
  {
    // The index is written as decimal digits, x first: (2, 1, 3, 5) becomes 2135. Each digit stays
    // below 10, so no two pixels are equal. The largest values are 23 in 2D, which fits an
    // unsigned char, and 2345 in 4D, which fits a short.
    long value = 0;
    for (unsigned int i = 0; i < D; ++i)
      value = value * 10 + it.GetIndex()[i];
    it.Set(static_cast<T>(value));
  }
  return vrex::ImportItkImage(itkImage.GetPointer());
}

TEST(vrexImagePixelReadAccessor, ReadsWhatItkHolds)
{
  itk::Image<float, 3>::Pointer reference;
  auto image = Ramp<float, 3>(reference);
  vrex::ImagePixelReadAccessor<float, 3> accessor(image);
  itk::ImageRegionIteratorWithIndex<itk::Image<float, 3>> it(reference, reference->GetLargestPossibleRegion());
  for (; !it.IsAtEnd(); ++it)
    ASSERT_EQ(it.Get(), accessor.GetPixelByIndex(it.GetIndex()));
  // A row has three pixels, so the run from (1, 2, 0) covers (1, 2, 0), (2, 2, 0) and (0, 3, 0),
  // with the values 120, 220 and 30.
  itk::Index<3> start = { { 1, 2, 0 } };
  const auto row = accessor.GetConsecutivePixelsAsVector(start, 3);
  ASSERT_EQ(3u, row.size());
  EXPECT_EQ(reference->GetPixel(start), row[0]);
  itk::Index<3> next = { { 0, 3, 0 } }; // runs on into the next row
  EXPECT_EQ(reference->GetPixel(next), row[2]);

  itk::Index<3> outside = { { 3, 0, 0 } };
  EXPECT_THROW(accessor.GetPixelByIndex(outside), vrex::Exception);
  // This is the last pixel of the image, so a run of two would end one past the buffer.
  itk::Index<3> last = { { 2, 3, 4 } };
  EXPECT_THROW(accessor.GetConsecutivePixelsAsVector(last, 2), vrex::Exception);
  // A wrong component type, a wrong dimension and a null image are refused on construction, before
  // a pixel can be read.
  EXPECT_THROW((vrex::ImagePixelReadAccessor<double, 3>(image)), vrex::Exception);
  EXPECT_THROW((vrex::ImagePixelReadAccessor<float, 2>(image)), vrex::Exception);
  EXPECT_THROW((vrex::ImagePixelReadAccessor<float, 3>(nullptr)), vrex::Exception);
}

TEST(vrexImagePixelReadAccessor, FourDimensionalIndexReachesEveryStep)
{
  itk::Image<short, 4>::Pointer reference;
  auto image = Ramp<short, 4>(reference);
  vrex::ImagePixelReadAccessor<short, 4> accessor(image);
  itk::Index<4> index = { { 2, 1, 3, 5 } };
  EXPECT_EQ(reference->GetPixel(index), accessor.GetPixelByIndex(index));
  // A 3D accessor on one step's item.
  vrex::ImagePixelReadAccessor<short, 3> step(image, image->GetVolumeData(5));
  // The same pixel without its time index: the accessor was given the volume of step 5, so three
  // coordinates are enough.
  itk::Index<3> spatial = { { 2, 1, 3 } };
  EXPECT_EQ(reference->GetPixel(index), step.GetPixelByIndex(spatial));
}

TEST(vrexImageReadAccessor, GivesTheVolumeAndKeepsItAlive)
{
  itk::Image<unsigned char, 2>::Pointer reference;
  auto image = Ramp<unsigned char, 2>(reference);
  auto accessor = std::make_unique<vrex::ImageReadAccessor>(image);
  // 3 x 4 pixels of one byte each: the size is in bytes.
  EXPECT_EQ(12u, accessor->GetSize());
  const void* data = accessor->GetData();
  EXPECT_EQ(0, std::memcmp(data, reference->GetBufferPointer(), 12));
  image = nullptr; // the accessor keeps the pixels
  EXPECT_EQ(0, std::memcmp(accessor->GetData(), reference->GetBufferPointer(), 12));
  EXPECT_THROW(vrex::ImageReadAccessor(nullptr), vrex::Exception);

  // The image from above has been let go, so the write test imports the reference anew.
  auto writable = vrex::ImportItkImage(reference.GetPointer());
  const auto t0 = writable->GetMTime();
  {
    // The block ends the writer's life before the modification time is compared and a read
    // accessor is made on the same image.
    vrex::ImageWriteAccessor writer(writable);
    static_cast<unsigned char*>(writer.GetData())[0] = 200;
  }
  EXPECT_GT(writable->GetMTime(), t0);
  EXPECT_EQ(200, static_cast<const unsigned char*>(vrex::ImageReadAccessor(writable).GetData())[0]);
}

TEST(vrexConvertCompositePixelValueToString, ComponentsInParentheses)
{
  auto rgb = vrex::Image::New();
  const unsigned int dims[3] = { 2, 2, 1 };
  rgb->Initialize(vrex::MakePixelTypeOfPixel<itk::RGBPixel<unsigned char>>(), 3, dims);
  auto* pixels = static_cast<unsigned char*>(rgb->GetVolumeData()->GetData());
  // Voxel (1, 1, 0) is number 1 + 2 * 1 = 3 of the buffer, and each voxel takes three bytes, so
  // its components are bytes 9 to 11. They must be printed as numbers, not as characters.
  pixels[3 * 3 + 0] = 255;
  pixels[3 * 3 + 1] = 128;
  pixels[3 * 3 + 2] = 7;
  itk::Index<3> index = { { 1, 1, 0 } };
  EXPECT_EQ("(255, 128, 7)", vrex::ConvertCompositePixelValueToString(rgb, index));

  auto rgba = vrex::Image::New();
  rgba->Initialize(vrex::MakePixelTypeOfPixel<itk::RGBAPixel<float>>(), 3, dims);
  auto* values = static_cast<float*>(rgba->GetVolumeData()->GetData());
  // Only the first and last component are written. The text expected below has zeros for the other
  // two, so it relies on Initialize giving a zeroed buffer.
  values[0] = 0.5f;
  values[3] = 1.0f;
  itk::Index<3> origin = { { 0, 0, 0 } };
  EXPECT_EQ("(0.5, 0, 0, 1)", vrex::ConvertCompositePixelValueToString(rgba, origin));
  itk::Index<3> outside = { { 0, 0, 1 } };
  EXPECT_THROW(vrex::ConvertCompositePixelValueToString(rgba, outside), vrex::Exception);
}
} // namespace

namespace
{
// Every component of every voxel, read through ReadPixelComponent, equals
// ITK's pixel; 3-vectors of float and 64-bit integer scalars.
TEST(vrexReadPixelComponent, ReadsEachComponentAsItkHoldsIt)
{
  using VectorImage = itk::Image<itk::Vector<float, 3>, 3>;
  auto vectors = VectorImage::New();
  VectorImage::SizeType size = { { 4, 3, 2 } };
  vectors->SetRegions(size);
  vectors->Allocate();
  for (itk::ImageRegionIteratorWithIndex<VectorImage> it(vectors, vectors->GetLargestPossibleRegion()); !it.IsAtEnd();
       ++it)
  {
    const auto& i = it.GetIndex();
    VectorImage::PixelType v;
    // Voxel (3, 2, 1) holds 123, -123.25 and 1061.5. A float represents all of these values
    // exactly, so the comparison needs no tolerance, and the components of a voxel differ from one
    // another.
    v[0] = static_cast<float>(i[0] + 10 * i[1] + 100 * i[2]);
    v[1] = -v[0] - 0.25f;
    v[2] = v[0] * 0.5f + 1000.0f;
    it.Set(v);
  }
  auto image = vrex::ImportItkImage(vectors.GetPointer());
  ASSERT_EQ(3u, image->GetPixelType().GetNumberOfComponents());
  const auto volume = image->GetVolumeData(0);
  for (itk::ImageRegionIteratorWithIndex<VectorImage> it(vectors, vectors->GetLargestPossibleRegion()); !it.IsAtEnd();
       ++it)
  {
    for (unsigned int c = 0; c < 3; ++c)
      ASSERT_EQ(static_cast<double>(it.Get()[c]), vrex::ReadPixelComponent<float>(image, volume, it.GetIndex(), c))
        << it.GetIndex() << " component " << c;
  }

  // The value read is 234, which a double holds exactly; larger 64-bit integers may lose digits
  // when returned as double.
  itk::Image<long long, 3>::Pointer wide;
  auto scalars = Ramp<long long, 3>(wide);
  itk::Index<3> index = { { 2, 3, 4 } };
  EXPECT_EQ(static_cast<double>(wide->GetPixel(index)),
            vrex::ReadPixelComponent<long long>(scalars, scalars->GetVolumeData(0), index, 0));
}

// Reads that do not fit the image throw instead of reading past the buffer.
TEST(vrexReadPixelComponent, ThrowsForReadsThatDoNotFit)
{
  itk::Image<short, 3>::Pointer reference;
  auto image = Ramp<short, 3>(reference); // 3 x 4 x 5
  itk::Image<short, 2>::Pointer flatReference;
  auto other = Ramp<short, 2>(flatReference); // 3 x 4
  const auto volume = image->GetVolumeData(0);
  const itk::Index<3> inside = { { 2, 3, 4 } };
  // The read that fits comes first, so that each case below fails for the one argument it changes.
  EXPECT_EQ(static_cast<double>(reference->GetPixel(inside)), vrex::ReadPixelComponent<short>(image, volume, inside, 0));
  // The read is kept as a function, so that it runs, and throws, inside EXPECT_THROW and not while
  // the table is built.
  struct Case
  {
    const char* what;
    std::function<double()> read;
  };
  // Unsigned short has the size of short and is still refused: the type counts, not the width. For
  // x = 3 the offset would still lie within the buffer, at voxel (0, 1, 0), so each axis has to be
  // checked on its own and not just the final offset. The smaller volume has 12 pixels where the
  // image needs 60.
  const Case cases[] = {
    { "another component type", [&] { return vrex::ReadPixelComponent<unsigned short>(image, volume, inside, 0); } },
    { "a wider component type", [&] { return vrex::ReadPixelComponent<int>(image, volume, inside, 0); } },
    { "no volume", [&] { return vrex::ReadPixelComponent<short>(image, nullptr, inside, 0); } },
    { "a smaller volume", [&] { return vrex::ReadPixelComponent<short>(image, other->GetVolumeData(0), inside, 0); } },
    { "no image", [&] { return vrex::ReadPixelComponent<short>(nullptr, volume, inside, 0); } },
    { "x beyond", [&] { return vrex::ReadPixelComponent<short>(image, volume, { { 3, 0, 0 } }, 0); } },
    { "z beyond", [&] { return vrex::ReadPixelComponent<short>(image, volume, { { 0, 0, 5 } }, 0); } },
    { "negative y", [&] { return vrex::ReadPixelComponent<short>(image, volume, { { 0, -1, 0 } }, 0); } },
    { "component 1 of a scalar", [&] { return vrex::ReadPixelComponent<short>(image, volume, inside, 1); } },
  };
  for (const Case& c : cases)
    EXPECT_THROW(c.read(), vrex::Exception) << c.what;

  // A 2D image is one slice: z = 0 is inside, z = 1 is not.
  const itk::Index<3> flat = { { 2, 3, 0 } };
  const itk::Index<2> flat2 = { { 2, 3 } };
  EXPECT_EQ(static_cast<double>(flatReference->GetPixel(flat2)),
            vrex::ReadPixelComponent<short>(other, other->GetVolumeData(0), flat, 0));
  EXPECT_THROW(vrex::ReadPixelComponent<short>(other, other->GetVolumeData(0), { { 2, 3, 1 } }, 0), vrex::Exception);
}
} // namespace
