// Interpolator choice and the saturating conversion of padding and error values.
#include "vrexImageMappingHelperInternal.h"
#include "vrexRegistrationMappingInstances.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
  // Creates an interpolator for each choice and identifies it by dynamic_cast to the full template
  // type. Window function, radius 4 and boundary condition are part of that type, so a change to
  // one of them makes the cast give null.
  template <class TPixel, unsigned int D>
  void checkInterpolators()
  {
    using ImageType = itk::Image<TPixel, D>;
    using Boundary = itk::ZeroFluxNeumannBoundaryCondition<ImageType, ImageType>;
    using Nearest = itk::NearestNeighborInterpolateImageFunction<ImageType, double>;
    using Linear = itk::LinearInterpolateImageFunction<ImageType, double>;
    using BSpline = itk::BSplineInterpolateImageFunction<ImageType, double, double>;
    using Hamming = itk::WindowedSincInterpolateImageFunction<
      ImageType, 4, itk::Function::HammingWindowFunction<4, double, double>, Boundary, double>;
    using Welch = itk::WindowedSincInterpolateImageFunction<
      ImageType, 4, itk::Function::WelchWindowFunction<4, double, double>, Boundary, double>;
    using Type = vrex::ImageMappingInterpolator::Type;

    const std::string name = std::string(typeid(TPixel).name()) + " " + std::to_string(D) + "D";
    EXPECT_NE(dynamic_cast<Nearest*>(generateInterpolator<ImageType>(vrex::ImageMappingInterpolator::Nearest).GetPointer()),
              nullptr)
      << name;
    // 2 is Linear itself; 0, 6 and -1 are no enumerators and must fall back to linear
    // interpolation instead of giving null.
    for (const int value : { 2, 0, 6, -1 })
    {
      auto interpolator = generateInterpolator<ImageType>(static_cast<Type>(value));
      // The class name is checked besides the cast because a subclass of the linear interpolator
      // would pass the cast but report its own name.
      EXPECT_STREQ(interpolator->GetNameOfClass(), "LinearInterpolateImageFunction") << name << " " << value;
      EXPECT_NE(dynamic_cast<Linear*>(interpolator.GetPointer()), nullptr) << name << " " << value;
    }
    auto bSplineInterpolator = generateInterpolator<ImageType>(vrex::ImageMappingInterpolator::BSplineCubic);
    auto* bSpline = dynamic_cast<BSpline*>(bSplineInterpolator.GetPointer());
    // The pointer is used on the next line, so a failed cast has to end this helper here.
    ASSERT_NE(bSpline, nullptr) << name;
    EXPECT_EQ(bSpline->GetSplineOrder(), 3u);
    EXPECT_NE(
      dynamic_cast<Hamming*>(generateInterpolator<ImageType>(vrex::ImageMappingInterpolator::SincHamming).GetPointer()),
      nullptr)
      << name;
    EXPECT_NE(
      dynamic_cast<Welch*>(generateInterpolator<ImageType>(vrex::ImageMappingInterpolator::SincWelch).GetPointer()),
      nullptr)
      << name;
    auto first = generateInterpolator<ImageType>(vrex::ImageMappingInterpolator::Linear);
    auto second = generateInterpolator<ImageType>(vrex::ImageMappingInterpolator::Linear);
    // Each call must give a new object, held by nobody else and without an input image. An
    // interpolator stores the image it reads, so a shared one would tie separate mappings
    // together.
    EXPECT_NE(first.GetPointer(), second.GetPointer());
    EXPECT_EQ(first->GetReferenceCount(), 1);
    EXPECT_EQ(first->GetInputImage(), nullptr);
  }
} // namespace

TEST(ImageMappingInterpolatorTest, EnumeratorValues)
{
  // The numbers matter to callers that cast integers to the type, as the loops from 1 to 5 in the
  // mapping tests do.
  EXPECT_EQ(vrex::ImageMappingInterpolator::Nearest, 1);
  EXPECT_EQ(vrex::ImageMappingInterpolator::Linear, 2);
  EXPECT_EQ(vrex::ImageMappingInterpolator::BSplineCubic, 3);
  EXPECT_EQ(vrex::ImageMappingInterpolator::SincHamming, 4);
  EXPECT_EQ(vrex::ImageMappingInterpolator::SincWelch, 5);
  EXPECT_EQ(sizeof(vrex::ImageMappingInterpolator::Type), 4u);
}

TEST(ImageMappingInterpolatorTest, ClassForEveryValueAndImageType)
{
// The macro is expanded once for each mapped pixel type and checks it in 2D and 3D; its second
// parameter is not used.
#define VREX_CHECK_INTERPOLATORS(T, N)                                                                    \
  checkInterpolators<T, 2>();                                                                             \
  checkInterpolators<T, 3>();
  VREX_MAPPED_PIXEL_TYPES(VREX_CHECK_INTERPOLATORS)
#undef VREX_CHECK_INTERPOLATORS
}

TEST(PixelValueConversionTest, SaturatesTruncatesAndRounds)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  using vrex::ConvertToPixelValue;

  struct ByteCase
  {
    double value;
    int asUnsignedChar;
    int asChar;
  };
  // The fraction is cut toward zero and the rest is clamped: 255.9 gives 255 as unsigned char and
  // 127 as char, and -0.9 gives 0 in both. NaN becomes 0, while the infinities go to the ends of
  // the range. The char column expects a signed char.
  const ByteCase byteCases[] = {
    { -1.0, 0, -1 },    { 255.9, 255, 127 }, { 256.0, 255, 127 },   { 300.0, 255, 127 }, { -0.9, 0, 0 },
    { nan, 0, 0 },      { 3.0e9, 255, 127 }, { 200.0, 200, 127 },  { -129.0, 0, -128 }, { 127.9, 127, 127 },
    { inf, 255, 127 },  { -inf, 0, -128 },   { 65.0, 65, 65 },     { -128.0, 0, -128 },
  };
  for (const auto& c : byteCases)
  {
    // The cast to int makes a failure print numbers instead of characters.
    EXPECT_EQ(static_cast<int>(ConvertToPixelValue<unsigned char>(c.value)), c.asUnsignedChar) << c.value;
    EXPECT_EQ(static_cast<int>(ConvertToPixelValue<char>(c.value)), c.asChar) << c.value;
  }

  EXPECT_EQ(ConvertToPixelValue<short>(-40000.0), -32768);
  EXPECT_EQ(ConvertToPixelValue<short>(32767.5), 32767);
  EXPECT_EQ(ConvertToPixelValue<unsigned short>(-3.0), 0);
  EXPECT_EQ(ConvertToPixelValue<unsigned short>(1e9), 65535);
  EXPECT_EQ(ConvertToPixelValue<int>(-2.7), -2);
  EXPECT_EQ(ConvertToPixelValue<int>(3.0e10), std::numeric_limits<int>::max());
  EXPECT_EQ(ConvertToPixelValue<int>(-inf), std::numeric_limits<int>::min());
  EXPECT_EQ(ConvertToPixelValue<int>(nan), 0);
  // The fraction is cut before it can count as overflow: 4294967295.9 becomes the largest unsigned
  // int, the same result that the clamped 5e12 gives.
  EXPECT_EQ(ConvertToPixelValue<unsigned int>(4294967295.9), 4294967295u);
  EXPECT_EQ(ConvertToPixelValue<unsigned int>(5e12), 4294967295u);
  EXPECT_EQ(ConvertToPixelValue<unsigned int>(-1.0), 0u);

  EXPECT_EQ(ConvertToPixelValue<float>(0.1), 0.1f);
  // For float, a value too large becomes the largest finite number rather than infinity, whereas
  // NaN is kept. A double passes through unchanged, infinity included.
  EXPECT_EQ(ConvertToPixelValue<float>(1e300), std::numeric_limits<float>::max());
  EXPECT_EQ(ConvertToPixelValue<float>(-inf), std::numeric_limits<float>::lowest());
  EXPECT_TRUE(std::isnan(ConvertToPixelValue<float>(nan)));
  EXPECT_EQ(ConvertToPixelValue<double>(0.1), 0.1);
  EXPECT_EQ(ConvertToPixelValue<double>(inf), inf);
}
