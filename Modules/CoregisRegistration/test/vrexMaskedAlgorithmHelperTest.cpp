// Masks handed to algorithms as image-mask spatial objects: inside exactly
// where the mask is not 0 for every pixel type, unsigned char masks without a
// copy, and the support table.
#include "vrexMaskedAlgorithmHelper.h"

#include "vrexCRGAlgorithmHelper.tpp"
#include "vrexHandOverTestSupport.h"
#include "vrexMappingTestSupport.h"

#include "crgTestHelpers.h"

#include <vrexImageCast.h>

#include <itkImageMaskSpatialObject.h>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace vrex::testing;

namespace
{
  /** Mask values that a plain cast to unsigned char would lose or keep: 0, 1, 255, 256, -1 and
   * 0.5, as far as the type holds them. */
  template <class T>
  std::vector<T> maskValues()
  {
    // What survives depends on the type: unsigned char keeps 0, 1, 255, 0 and 3, while float keeps
    // all eight. The two zeros make sure that every mask has pixels outside as well as inside.
    std::vector<double> candidates = { 0.0, 1.0, 255.0, 256.0, -1.0, 0.5, 0.0, 3.0 };
    std::vector<T> values;
    for (double candidate : candidates)
    {
      // A value outside the type's range has no conversion (undefined, not a wrap).
      if (candidate < static_cast<double>(std::numeric_limits<T>::lowest()) ||
          candidate > static_cast<double>(std::numeric_limits<T>::max()))
      {
        continue;
      }
      const T value = static_cast<T>(candidate);
      // Keeps a value only if the cast did not change it. For an integer type 0.5 would become 0
      // and is dropped.
      if (static_cast<double>(value) == candidate)
      {
        values.push_back(value);
      }
    }
    return values;
  }

  // Overwrites the pixels of the helper image with the values in turn, starting again when the
  // list ends, so the expected inside pattern follows from the pixel values alone.
  template <class T, unsigned int D>
  typename itk::Image<T, D>::Pointer makeMask()
  {
    auto mask = makeHandOverImage<T, D>(1);
    const auto values = maskValues<T>();
    const auto count = mask->GetLargestPossibleRegion().GetNumberOfPixels();
    for (std::size_t i = 0; i < count; ++i)
    {
      mask->GetBufferPointer()[i] = values[i % values.size()];
    }
    return mask;
  }

  // Hands one mask over for both roles, then asks the resulting spatial objects about every pixel
  // centre. A plain cast to unsigned char would turn 256 and 0.5 into 0 and put those pixels
  // outside.
  template <class T, unsigned int D>
  void insideExactlyWhereNotZero()
  {
    // Adds type and dimension to failure messages, since the same lines run for many template
    // arguments.
    SCOPED_TRACE(std::string(vrex::detail::AccessTypeName<T>()) + " " + std::to_string(D) + "D");
    auto source = makeMask<T, D>();
    auto mask = vrex::ImportItkImage(source.GetPointer());
    auto algorithm = MaskedFloatAlgorithm<D>::New();
    vrex::MaskedAlgorithmHelper helper(algorithm);
    ASSERT_TRUE(helper.SetMasks(mask, mask));
    const auto* spatialObject =
      dynamic_cast<const itk::ImageMaskSpatialObject<D>*>(algorithm->getTargetMask().GetPointer());
    // Fatal, because the pointer is used below. A null would mean that the target mask is missing
    // or not an image mask of this dimension.
    ASSERT_NE(spatialObject, nullptr);
    // The target mask is converted after the moving one, so it is the last conversion when both
    // are given.
    EXPECT_EQ(helper.GetLastConvertedMask(), spatialObject);
    ASSERT_NE(algorithm->getMovingMask().GetPointer(), nullptr);

    std::size_t wrong = 0;
    std::size_t inside = 0;
    itk::ImageRegionConstIteratorWithIndex<itk::Image<T, D>> it(source, source->GetLargestPossibleRegion());
    for (; !it.IsAtEnd(); ++it)
    {
      typename itk::Image<T, D>::PointType centre;
      source->TransformIndexToPhysicalPoint(it.GetIndex(), centre);
      const bool expected = it.Get() != T(0);
      inside += expected ? 1 : 0;
      // Mismatches are counted rather than reported pixel by pixel, which keeps a failure down to
      // one message.
      wrong += spatialObject->IsInsideInWorldSpace(centre) == expected ? 0 : 1;
      wrong += algorithm->getMovingMask()->IsInsideInWorldSpace(centre) == expected ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0u);
    // Guards against a mask without inside pixels, for which the comparison would show little.
    EXPECT_GT(inside, 0u);

    const void* ownBuffer = vrex::ImageToItkImage<T, D>(mask)->GetBufferPointer();
    const void* maskBuffer = spatialObject->GetImage()->GetBufferPointer();
    // Equal buffer addresses mean that no copy was made. That is required for unsigned char and
    // ruled out for the other types, whose values have to be converted first.
    EXPECT_EQ(maskBuffer == ownBuffer, (std::is_same_v<T, unsigned char>));
  }
} // namespace

TEST(MaskedAlgorithmHelperTest, InsideExactlyWhereTheMaskIsNotZero)
{
  // The argument serves only to carry the pixel type into the lambda, where decltype recovers it.
  vrex::detail::forEachHandOverPixelType([](auto pixel) {
    using T = decltype(pixel);
    insideExactlyWhereNotZero<T, 2>();
    insideExactlyWhereNotZero<T, 3>();
    return false;
  });
}

TEST(MaskedAlgorithmHelperTest, SupportTable)
{
  auto mask3D = vrex::ImportItkImage(makeMask<unsigned char, 3>().GetPointer());
  auto mask2D = vrex::ImportItkImage(makeMask<unsigned char, 2>().GetPointer());
  auto masked3D = MaskedFloatAlgorithm<3>::New();
  // An algorithm without the masked interface. It is refused even when no masks are given, as the
  // table shows.
  auto unmasked = RecordingImageAlgorithm<itk::Image<float, 3>, itk::Image<float, 3>>::New();
  struct Case
  {
    const char* name;
    crg::algorithm::RegistrationAlgorithmBase::Pointer algorithm;
    const vrex::Image* moving;
    const vrex::Image* target;
    bool supported;
  };
  // The masked 3D algorithm is shared by several rows, so it still holds masks from the earlier
  // ones. The expected answers depend only on the algorithm and the dimensions of the masks.
  const Case cases[] = {
    { "no masks, masked 3D", masked3D.GetPointer(), nullptr, nullptr, true },
    { "3D masks, masked 3D", masked3D.GetPointer(), mask3D, mask3D, true },
    { "only target, masked 3D", masked3D.GetPointer(), nullptr, mask3D, true },
    { "2D mask, masked 3D", masked3D.GetPointer(), nullptr, mask2D, false },
    { "2D moving mask, masked 3D", masked3D.GetPointer(), mask2D, nullptr, false },
    { "2D masks, masked 2D", MaskedFloatAlgorithm<2>::New().GetPointer(), mask2D, mask2D, true },
    { "no masks, unmasked", unmasked.GetPointer(), nullptr, nullptr, false },
    { "3D masks, unmasked", unmasked.GetPointer(), mask3D, mask3D, false },
    { "3 to 2 algorithm", DimensionsAlgorithm::New(3, 2).GetPointer(), nullptr, nullptr, false },
    { "4D algorithm", DimensionsAlgorithm::New(4, 4).GetPointer(), nullptr, nullptr, false },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    vrex::MaskedAlgorithmHelper helper(c.algorithm);
    EXPECT_EQ(helper.CheckSupport(c.moving, c.target), c.supported);
    // SetMasks must give the same answer as CheckSupport, so a caller may use either to find out
    // about support.
    EXPECT_EQ(helper.SetMasks(c.moving, c.target), c.supported);
  }

  // Null masks clear what was set before.
  vrex::MaskedAlgorithmHelper helper(masked3D);
  ASSERT_TRUE(helper.SetMasks(mask3D, mask3D));
  ASSERT_TRUE(masked3D->getMovingMask().IsNotNull());
  // Null masks count as a supported request. The call returns true and removes both masks instead
  // of leaving the old ones in place.
  ASSERT_TRUE(helper.SetMasks(nullptr, nullptr));
  EXPECT_TRUE(masked3D->getMovingMask().IsNull());
  EXPECT_TRUE(masked3D->getTargetMask().IsNull());
  // With only a moving mask the last conversion is the moving mask's.
  ASSERT_TRUE(helper.SetMasks(mask3D, nullptr));
  EXPECT_EQ(helper.GetLastConvertedMask(), masked3D->getMovingMask().GetPointer());

  EXPECT_TRUE(vrex::MaskedAlgorithmHelper::HasMaskedRegistrationAlgorithmInterface(masked3D));
  EXPECT_FALSE(vrex::MaskedAlgorithmHelper::HasMaskedRegistrationAlgorithmInterface(unmasked));
  // A null algorithm is answered with false, not with an exception.
  EXPECT_FALSE(vrex::MaskedAlgorithmHelper::HasMaskedRegistrationAlgorithmInterface(nullptr));

  // A helper can be built without an algorithm. The exception comes only when it is used, with a
  // text of its own for checking and for setting.
  vrex::MaskedAlgorithmHelper noAlgorithm(nullptr);
  EXPECT_EQ(crg::testing::thrownDescription<crg::core::ExceptionObject>(
              [&] { noAlgorithm.CheckSupport(nullptr, nullptr); }),
            "Exception: Error, cannot check data. Helper has no algorithm defined.");
  EXPECT_EQ(crg::testing::thrownDescription<crg::core::ExceptionObject>(
              [&] { noAlgorithm.SetMasks(nullptr, nullptr); }),
            "Exception: Error, cannot set data. Helper has no algorithm defined.");

  // A mask of another pixel type: the moving mask is already set when the target one fails.
  auto longMask = vrex::Image::New();
  const unsigned int sizes[3] = { 3, 3, 3 };
  longMask->Initialize(vrex::MakePixelTypeOfPixel<long>(), 3, sizes);
  vrex::MaskedAlgorithmHelper fresh(masked3D);
  // Clears the masks left by the earlier calls, so the moving mask found at the end can only come
  // from the failing call.
  fresh.SetMasks(nullptr, nullptr);
  EXPECT_THROW(fresh.SetMasks(mask3D, longMask), vrex::AccessByItkException);
  EXPECT_TRUE(masked3D->getMovingMask().IsNotNull());
}
