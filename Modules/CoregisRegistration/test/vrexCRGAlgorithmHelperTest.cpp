// The algorithm data hand-over: every pixel-type pair in 2D and 3D through
// SetData, exact-type deep copies, the float casts, CheckData's codes and the
// refusals.
#include "vrexCRGAlgorithmHelper.h"
#include "vrexCRGAlgorithmHelper.tpp"
#include "vrexHandOverTestSupport.h"
#include "vrexMappingTestSupport.h"

#include "crgTestHelpers.h"

#include <vrexAccessByItkException.h>
#include <vrexImageCast.h>
#include <vrexPointSet.h>

#include <itkRGBPixel.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace vrex::testing;
using Helper = vrex::CRGAlgorithmHelper;

namespace
{
  // Lets callers pass a callback without a result: the wrapper returns false for every type, so
  // the walk goes on through the whole list. The value passed serves only to carry its type, which
  // callers recover with decltype.
  template <class F>
  void forEachPixel(F&& f)
  {
    vrex::detail::forEachHandOverPixelType([&](auto pixel) {
      f(pixel);
      return false;
    });
  }

  /** The what() of the access exception the call throws ("" when none). */
  template <class TCall>
  std::string thrownWhat(TCall&& call)
  {
    // Only the access exception is caught. Any other exception passes through and fails the test,
    // so it cannot be mistaken for an empty text.
    try
    {
      call();
    }
    catch (const vrex::AccessByItkException& e)
    {
      return e.what();
    }
    return {};
  }

  /** An algorithm with nothing but the image facet for TMoving/TTarget (any dimensions). */
  template <class TMovingImage, class TTargetImage>
  class FacetOnlyAlgorithm : public DimensionsAlgorithm,
                             public crg::algorithm::facet::ImageRegistrationAlgorithmInterface<TMovingImage, TTargetImage>
  {
  public:
    using Pointer = itk::SmartPointer<FacetOnlyAlgorithm>;
    // An ITK object starts with a reference count of 1 and the smart pointer raises it to 2.
    // UnRegister() brings it back to 1, so the object is deleted along with its last pointer.
    static Pointer New()
    {
      Pointer algorithm = new FacetOnlyAlgorithm;
      algorithm->UnRegister();
      return algorithm;
    }
    // The getters return null and the setters drop their argument. That is enough for the
    // interface check, which asks for the type of the facet and not for any data.
    typename TMovingImage::ConstPointer getMovingImage() const override { return nullptr; }
    typename TTargetImage::ConstPointer getTargetImage() const override { return nullptr; }
    void setMovingImage(const TMovingImage*) override {}
    void setTargetImage(const TTargetImage*) override {}
  };

  template <class T>
  const char* name()
  {
    return vrex::detail::AccessTypeName<T>();
  }

  /** The float image equals static_cast<float> of the source, with the source's regions and
   * geometry, in a buffer of its own. */
  template <class TSource, unsigned int D>
  void expectFloatCopy(const itk::Image<float, D>* actual, const TSource* source, const void* sourceBuffer)
  {
    // ASSERT leaves only this helper function; the calling test carries on with its next
    // statement.
    ASSERT_NE(actual, nullptr);
    EXPECT_EQ(actual->GetLargestPossibleRegion(), source->GetLargestPossibleRegion());
    EXPECT_EQ(actual->GetBufferedRegion(), source->GetBufferedRegion());
    EXPECT_EQ(actual->GetOrigin(), source->GetOrigin());
    EXPECT_EQ(actual->GetSpacing(), source->GetSpacing());
    EXPECT_EQ(actual->GetDirection(), source->GetDirection());
    // A float source would need no conversion, so equal pixels alone could also come from a shared
    // buffer. Different addresses show that a copy was made.
    EXPECT_NE(static_cast<const void*>(actual->GetBufferPointer()), sourceBuffer);
    const auto count = source->GetBufferedRegion().GetNumberOfPixels();
    std::size_t different = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
      const float expected = static_cast<float>(source->GetBufferPointer()[i]);
      // Compares bit patterns: == would treat 0.0f and -0.0f as equal and would report a NaN as
      // different from itself.
      different += std::memcmp(&expected, actual->GetBufferPointer() + i, sizeof(float)) == 0 ? 0 : 1;
    }
    EXPECT_EQ(different, 0u);
  }

  // The counterpart of expectFloatCopy for images whose pixel type is kept. As nothing is
  // converted, the whole buffer is compared in one go: 10 short pixels of two bytes are 20 bytes.
  template <class TImage>
  void expectExactCopy(const TImage* actual, const TImage* source, const void* sourceBuffer)
  {
    ASSERT_NE(actual, nullptr);
    EXPECT_EQ(actual->GetLargestPossibleRegion(), source->GetLargestPossibleRegion());
    EXPECT_EQ(actual->GetOrigin(), source->GetOrigin());
    EXPECT_EQ(actual->GetSpacing(), source->GetSpacing());
    EXPECT_EQ(actual->GetDirection(), source->GetDirection());
    EXPECT_NE(static_cast<const void*>(actual->GetBufferPointer()), sourceBuffer);
    const auto bytes = source->GetBufferedRegion().GetNumberOfPixels() * sizeof(typename TImage::PixelType);
    EXPECT_EQ(std::memcmp(actual->GetBufferPointer(), source->GetBufferPointer(), bytes), 0);
  }

  /** The pixel buffer of the toolkit image (the memory its ITK view refers to). */
  template <class TPixel, unsigned int D>
  const void* bufferOf(const vrex::Image* image)
  {
    // The ITK view is a temporary, but the pixels belong to the toolkit image, so the address
    // outlives the view. Callers only compare it and never read through it. TPixel and D must be
    // those of the image.
    return vrex::ImageToItkImage<TPixel, D>(image)->GetBufferPointer();
  }

  // Runs each combination of moving and target pixel type against an algorithm that takes only
  // float images, first through CheckData with casting allowed and forbidden, then through
  // SetData. The nested walks cover both orders of two types, such as short/double and
  // double/short.
  template <unsigned int D>
  void everyPairReachesAFloatAlgorithm()
  {
    using FloatImage = itk::Image<float, D>;
    forEachPixel([&](auto movingPixel) {
      using TM = decltype(movingPixel);
      forEachPixel([&](auto targetPixel) {
        using TT = decltype(targetPixel);
        SCOPED_TRACE(std::string(name<TM>()) + "/" + name<TT>() + " " + std::to_string(D) + "D");
        auto movingSource = makeHandOverImage<TM, D>(1);
        auto targetSource = makeHandOverImage<TT, D>(2);
        auto moving = vrex::ImportItkImage(movingSource.GetPointer());
        auto target = vrex::ImportItkImage(targetSource.GetPointer());
        // A new recorder for each pair, so the images found below cannot stem from the pair
        // before.
        auto algorithm = RecordingImageAlgorithm<FloatImage, FloatImage>::New();
        Helper helper(algorithm);

        Helper::CheckError::Type code = Helper::CheckError::unsupportedData;
        // A single non-float side is enough to require a cast, so float/short counts as
        // usableAfterCasting just like short/short.
        const bool bothFloat = std::is_same_v<TM, float> && std::is_same_v<TT, float>;
        EXPECT_TRUE(helper.CheckData(moving, target, code));
        EXPECT_EQ(code, bothFloat ? Helper::CheckError::usableAsIs : Helper::CheckError::usableAfterCasting);
        helper.SetAllowImageCasting(false);
        // Forbidding casts changes the return value but not the code: for short/short CheckData
        // now returns false and still reports usableAfterCasting, which tells the caller that
        // allowing casts would help. Float/float stays usable either way.
        EXPECT_EQ(helper.CheckData(moving, target, code), bothFloat);
        EXPECT_EQ(code, bothFloat ? Helper::CheckError::usableAsIs : Helper::CheckError::usableAfterCasting);
        // Has to be allowed again before SetData, which otherwise refuses each pair that is not
        // float on both sides.
        helper.SetAllowImageCasting(true);

        helper.SetData(moving, target);
        expectFloatCopy<itk::Image<TM, D>, D>(algorithm->getMovingImage(), movingSource, bufferOf<TM, D>(moving));
        expectFloatCopy<itk::Image<TT, D>, D>(algorithm->getTargetImage(), targetSource, bufferOf<TT, D>(target));
        // The helper hands over the target first and the moving image second; the recorder notes
        // the order of the two calls.
        EXPECT_TRUE(algorithm->targetSetBeforeMoving());
        EXPECT_NE(static_cast<const void*>(algorithm->getMovingImage().GetPointer()),
                  static_cast<const void*>(algorithm->getTargetImage().GetPointer()));
      });
    });
  }

  // The algorithm takes exactly the pixel types of the data, so no cast is needed, and yet it must
  // receive copies. After the hand-over the toolkit image is changed, to show that the algorithm
  // shares neither pixels nor geometry with it.
  template <class TM, class TT, unsigned int D>
  void exactPairGetsDeepCopies()
  {
    SCOPED_TRACE(std::string(name<TM>()) + "/" + name<TT>() + " " + std::to_string(D) + "D");
    using MovingImage = itk::Image<TM, D>;
    using TargetImage = itk::Image<TT, D>;
    auto movingSource = makeHandOverImage<TM, D>(1);
    auto targetSource = makeHandOverImage<TT, D>(2);
    auto moving = vrex::ImportItkImage(movingSource.GetPointer());
    auto target = vrex::ImportItkImage(targetSource.GetPointer());
    auto algorithm = RecordingImageAlgorithm<MovingImage, TargetImage>::New();
    Helper helper(algorithm);
    // Deep copies also when casting is forbidden.
    helper.SetAllowImageCasting(false);
    Helper::CheckError::Type code = Helper::CheckError::unsupportedData;
    EXPECT_TRUE(helper.CheckData(moving, target, code));
    EXPECT_EQ(code, Helper::CheckError::usableAsIs);
    helper.SetData(moving, target);
    expectExactCopy<MovingImage>(algorithm->getMovingImage(), movingSource, bufferOf<TM, D>(moving));
    expectExactCopy<TargetImage>(algorithm->getTargetImage(), targetSource, bufferOf<TT, D>(target));
    EXPECT_TRUE(algorithm->targetSetBeforeMoving());

    // Changing the source afterwards changes nothing the algorithm holds.
    auto view = vrex::ImageToItkImage<TM, D>(moving);
    const TM before = algorithm->getMovingImage()->GetBufferPointer()[0];
    // The sum is formed in a wider type for small integers and cast back, so even the largest
    // value gives a different one: 255 in an unsigned char becomes 0.
    const_cast<TM*>(view->GetBufferPointer())[0] = static_cast<TM>(before + 1);
    // Moves the view by 5 along each axis. An algorithm holding the same image object would show
    // the new origin.
    const_cast<MovingImage*>(view.GetPointer())->SetOrigin(view->GetOrigin() + itk::Vector<double, D>(5.0));
    EXPECT_EQ(algorithm->getMovingImage()->GetBufferPointer()[0], before);
    EXPECT_EQ(algorithm->getMovingImage()->GetOrigin(), movingSource->GetOrigin());
  }
} // namespace

TEST(CRGAlgorithmHelperTest, EveryPairReachesAFloatAlgorithm2D)
{
  everyPairReachesAFloatAlgorithm<2>();
}

TEST(CRGAlgorithmHelperTest, EveryPairReachesAFloatAlgorithm3D)
{
  everyPairReachesAFloatAlgorithm<3>();
}

TEST(CRGAlgorithmHelperTest, ExactTypeAlgorithmsGetDeepCopies)
{
  forEachPixel([&](auto pixel) {
    using T = decltype(pixel);
    exactPairGetsDeepCopies<T, T, 2>();
    exactPairGetsDeepCopies<T, T, 3>();
  });
  // Mixed pairs in both orders show that the moving type and the target type are not confused with
  // each other, which pairs of equal types could not reveal.
  exactPairGetsDeepCopies<short, double, 3>();
  exactPairGetsDeepCopies<double, short, 3>();

  // A double/short pair does not fit an algorithm for short/double images.
  auto algorithm = RecordingImageAlgorithm<itk::Image<short, 3>, itk::Image<double, 3>>::New();
  Helper helper(algorithm);
  auto moving = vrex::ImportItkImage(makeHandOverImage<double, 3>(1).GetPointer());
  auto target = vrex::ImportItkImage(makeHandOverImage<short, 3>(2).GetPointer());
  // Starts as a success code, so the refusal has to overwrite it.
  Helper::CheckError::Type code = Helper::CheckError::usableAsIs;
  EXPECT_FALSE(helper.CheckData(moving, target, code));
  EXPECT_EQ(code, Helper::CheckError::unsupportedData);
  // Created only now, so the single entry counted below comes from SetData and not from the
  // CheckData call above.
  LogbookCapture logbook;
  try
  {
    helper.SetData(moving, target);
    ADD_FAILURE() << "no exception";
  }
  catch (const crg::core::ExceptionObject& e)
  {
    EXPECT_STREQ(e.GetDescription(), "Exception: Error, algorithm is not able to use the based images.");
    // The location is compared character by character, so the spelling here has to match the text
    // that the exception carries.
    EXPECT_STREQ(e.GetLocation(), "unkown");
  }
  EXPECT_EQ(logbook.entries("CRITICAL").size(), 1u);
  // A refusal must come before either setter is called, so the algorithm is not left with one
  // image of a pair it cannot use.
  EXPECT_TRUE(algorithm->getMovingImage().IsNull());
  EXPECT_TRUE(algorithm->getTargetImage().IsNull());
}

// Calls the typed hand-over directly with ITK images and so bypasses the checks that SetData makes
// first. At this level a null algorithm and one without an image facet give the same text; SetData
// has a text of its own for the missing algorithm.
TEST(CRGAlgorithmHelperTest, TypedHandOverFailures)
{
  auto moving = makeHandOverImage<short, 3>(1);
  auto target = makeHandOverImage<short, 3>(2);
  struct Case
  {
    const char* name;
    crg::algorithm::RegistrationAlgorithmBase::Pointer algorithm;
    bool allowCasting;
    const char* text;
  };
  const Case cases[] = {
    { "no algorithm", nullptr, true, "Exception: Error, algorithm is not able to use the based images." },
    { "no image facet", DimensionsAlgorithm::New(3, 3).GetPointer(), true,
      "Exception: Error, algorithm is not able to use the based images." },
    { "cast forbidden", RecordingImageAlgorithm<itk::Image<float, 3>, itk::Image<float, 3>>::New().GetPointer(), false,
      "Exception: Error, cannot set images. CRGAlgorithmHelper has to convert them into Coregis default images, but "
      "is not allowed. Please reconfigure helper." },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Helper helper(c.algorithm);
    // Makes a difference only in the last case: short images for a float algorithm could be set,
    // but only by the cast that is forbidden there.
    helper.SetAllowImageCasting(c.allowCasting);
    LogbookCapture logbook;
    try
    {
      helper.DoSetImages<short, 3, short, 3>(moving, target);
      ADD_FAILURE() << "no exception";
    }
    catch (const crg::core::ExceptionObject& e)
    {
      EXPECT_STREQ(e.GetDescription(), c.text);
      EXPECT_STREQ(e.GetLocation(), "unkown");
    }
    const auto critical = logbook.entries("CRITICAL");
    // ASSERT and not EXPECT, because the next line reads the first entry and there would be none
    // in an empty list.
    ASSERT_EQ(critical.size(), 1u);
    EXPECT_NE(critical[0].text.find("Throw exception: "), std::string::npos);
  }
}

TEST(CRGAlgorithmHelperTest, CastImageValues)
{
  // CastImage works on its argument alone, so the helper needs no algorithm here.
  Helper helper(nullptr);
  // Puts the value into the first pixel of a small image, casts the image to float and returns the
  // first pixel of the result. Each call also checks that the result has its own buffer and the
  // same region.
  const auto cast = [&](auto value) {
    using T = decltype(value);
    auto image = makeHandOverImage<T, 2>(0);
    image->GetBufferPointer()[0] = value;
    auto result = helper.CastImage<itk::Image<T, 2>, itk::Image<float, 2>>(image);
    EXPECT_NE(static_cast<const void*>(result->GetBufferPointer()), static_cast<const void*>(image->GetBufferPointer()));
    EXPECT_EQ(result->GetLargestPossibleRegion(), image->GetLargestPossibleRegion());
    return result->GetBufferPointer()[0];
  };
  // Copies the float into an integer of the same size, so two values can be compared bit by bit.
  const auto bits = [](float value) {
    std::uint32_t b;
    std::memcpy(&b, &value, sizeof b);
    return b;
  };
  // Whether a plain char is signed depends on the platform. This line follows the platform's own
  // conversion, while the next one insists on a signed char, where 0xFF is -1.
  EXPECT_EQ(cast(static_cast<char>(0xFF)), static_cast<float>(static_cast<char>(0xFF)));
  EXPECT_EQ(cast(static_cast<char>(0xFF)), -1.0f);
  EXPECT_EQ(cast(static_cast<unsigned char>(0xFF)), 255.0f);
  // A float keeps 24 significant bits, so 4294967295 cannot be stored and is rounded to
  // 4294967296, which is 2 to the power of 32.
  EXPECT_EQ(cast(std::numeric_limits<unsigned int>::max()), 4294967296.0f);
  // 16777217 lies halfway between two floats and is rounded to the even one, 16777216.
  EXPECT_EQ(cast(static_cast<int>((1 << 24) + 1)), 16777216.0f);
  // The largest float is about 3.4e38, so 1e300 becomes infinity and is not clamped to that
  // maximum.
  EXPECT_EQ(cast(1e300), std::numeric_limits<float>::infinity());
  EXPECT_EQ(cast(-1e300), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(cast(0.1), static_cast<float>(0.1));
  // A NaN is unequal to everything, itself included, so EXPECT_EQ would fail even for a correct
  // cast.
  EXPECT_TRUE(std::isnan(cast(std::numeric_limits<double>::quiet_NaN())));
  // The float directly above 1 differs from it only in the last bit, so a detour that loses
  // precision would show up here.
  const float odd = std::nextafter(1.0f, 2.0f);
  EXPECT_EQ(bits(cast(odd)), bits(odd));
  // -0.0f == 0.0f holds, so only the bit pattern can show that the sign was kept.
  EXPECT_EQ(bits(cast(-0.0f)), bits(-0.0f));

  // A region that does not start at 0 is kept.
  auto shifted = makeHandOverImage<short, 3>(1);
  auto region = shifted->GetLargestPossibleRegion();
  region.SetIndex({ { 2, -1, 3 } });
  // Only the start index changes. The size stays the same, so the buffer allocated before still
  // fits. A pixel's position follows from its index, so a cast that restarted at 0 would move the
  // image in space.
  shifted->SetRegions(region);
  auto result = helper.CastImage<itk::Image<short, 3>, itk::Image<float, 3>>(shifted);
  EXPECT_EQ(result->GetLargestPossibleRegion(), region);
  EXPECT_EQ(result->GetBufferedRegion(), region);
}

TEST(CRGAlgorithmHelperTest, ChecksAndRefusals)
{
  auto image3D = vrex::ImportItkImage(makeHandOverImage<short, 3>(1).GetPointer());
  auto image2D = vrex::ImportItkImage(makeHandOverImage<short, 2>(1).GetPointer());
  auto pointSet = vrex::PointSet::New();
  // One point makes this a point set with content, so a refusal below cannot be put down to an
  // empty one.
  pointSet->SetPoint(0, makePoint(1.0, 2.0, 3.0), 0);
  // A registration is toolkit data too, but neither an image nor a point set, and so stands for
  // data that the helper cannot hand over.
  auto registration = vrex::CRGRegistrationWrapper::New(RegistrationType<3>::New());
  auto floatAlgorithm = RecordingImageAlgorithm<itk::Image<float, 3>, itk::Image<float, 3>>::New();

  struct CheckCase
  {
    const char* name;
    crg::algorithm::RegistrationAlgorithmBase::Pointer algorithm;
    // Plain pointers that own nothing: the smart pointers above keep the data alive until the test
    // ends.
    const vrex::BaseData* moving;
    const vrex::BaseData* target;
    Helper::CheckError::Type code;
  };
  // Where several reasons apply, the table fixes which one is reported. Unequal dimensions are
  // named even for point sets, while a 4D algorithm gives unsupportedDimension for images but
  // unsupportedData for point sets.
  const CheckCase checks[] = {
    { "2 to 3 algorithm", DimensionsAlgorithm::New(2, 3).GetPointer(), pointSet, pointSet,
      Helper::CheckError::unsupportedDimension },
    { "4D algorithm, images", DimensionsAlgorithm::New(4, 4).GetPointer(), image3D, image3D,
      Helper::CheckError::unsupportedDimension },
    { "4D algorithm, point sets", DimensionsAlgorithm::New(4, 4).GetPointer(), pointSet, pointSet,
      Helper::CheckError::unsupportedData },
    { "image and point set", floatAlgorithm.GetPointer(), image3D, pointSet, Helper::CheckError::unsupportedData },
    { "point set and image", floatAlgorithm.GetPointer(), pointSet, image3D, Helper::CheckError::unsupportedData },
    { "point sets, no facet", floatAlgorithm.GetPointer(), pointSet, pointSet, Helper::CheckError::unsupportedData },
    { "registrations", floatAlgorithm.GetPointer(), registration, registration, Helper::CheckError::unsupportedData },
  };
  for (const CheckCase& c : checks)
  {
    SCOPED_TRACE(c.name);
    Helper helper(c.algorithm);
    Helper::CheckError::Type code = Helper::CheckError::usableAsIs;
    EXPECT_FALSE(helper.CheckData(c.moving, c.target, code));
    EXPECT_EQ(code, c.code);
  }

  // Framework refusals: text and exactly one logbook entry each.
  struct RefusalCase
  {
    const char* name;
    // The lambdas capture by reference and run only in the loop below, so the helpers and data
    // they use have to be declared before the table and outlive it.
    std::function<void()> call;
    const char* text;
  };
  Helper noAlgorithm(nullptr);
  Helper floatHelper(floatAlgorithm);
  Helper unequal(DimensionsAlgorithm::New(3, 2));
  Helper fourD(DimensionsAlgorithm::New(4, 4));
  // Only fills the output argument of calls that are expected to throw; its value is not looked
  // at.
  Helper::CheckError::Type code;
  // With both pointers null the moving data is named, so it is checked first. SetData without an
  // algorithm gives the same text as CheckData. The two GetRegistration texts separate unequal
  // dimensions, such as 3 and 2, from equal ones above 3.
  const RefusalCase refusals[] = {
    { "check, no algorithm", [&] { noAlgorithm.CheckData(image3D, image3D, code); },
      "Exception: Error, cannot check data. Helper has no algorithm defined." },
    { "check, no data", [&] { floatHelper.CheckData(nullptr, nullptr, code); },
      "Exception: Error, cannot check data. Moving data pointer is nullptr." },
    { "check, no target", [&] { floatHelper.CheckData(image3D, nullptr, code); },
      "Exception: Error, cannot check data. Target data pointer is nullptr." },
    { "set, no algorithm", [&] { noAlgorithm.SetData(image3D, image3D); },
      "Exception: Error, cannot check data. Helper has no algorithm defined." },
    { "set, unequal dimensions", [&] { unequal.SetData(image3D, image3D); },
      "Exception: Error, cannot set data. Current version of CRGAlgorithmHelper only supports images/point sets "
      "with same dimensionality." },
    { "set, image and point set", [&] { floatHelper.SetData(image3D, pointSet); },
      "Exception: Error, cannot set data. Data is not supported by the algorithm." },
    { "set, point set and image", [&] { floatHelper.SetData(pointSet, image3D); },
      "Exception: Error, cannot set data. Data is not supported by the algorithm." },
    { "set, registrations", [&] { floatHelper.SetData(registration, registration); },
      "Exception: Error, cannot set data. Data is not supported by the algorithm." },
    { "set, 4D algorithm", [&] { fourD.SetData(image3D, image3D); },
      "Exception: Error, cannot set data. Data is not supported by the algorithm." },
    { "set, point sets without facet", [&] { floatHelper.SetData(pointSet, pointSet); },
      "Exception: Error, cannot set data. Algorithm does not support point sets." },
    { "registration, no algorithm", [&] { noAlgorithm.GetRegistration(); },
      "Exception: Error, cannot get registration. Helper has no algorithm defined." },
    { "wrapper, no algorithm", [&] { noAlgorithm.GetVREXRegistrationWrapper(); },
      "Exception: Error, cannot get registration. Helper has no algorithm defined." },
    { "registration, unequal", [&] { unequal.GetRegistration(); },
      "Exception: Error, algorithm instance has unequal dimensionality and is therefore not supported in the "
      "current version of CRGAlgorithmHelper." },
    { "registration, 4D", [&] { fourD.GetRegistration(); },
      "Exception: Error, algorithm instance has a dimensionality larger than 3 and is therefore not supported in the "
      "current version of CRGAlgorithmHelper." },
  };
  for (const RefusalCase& c : refusals)
  {
    SCOPED_TRACE(c.name);
    // A new capture for each case, so the count of one entry is not mixed up with earlier
    // refusals.
    LogbookCapture logbook;
    EXPECT_EQ(crg::testing::thrownDescription<crg::core::ExceptionObject>(c.call), c.text);
    EXPECT_EQ(logbook.entries("CRITICAL").size(), 1u);
  }
  // The helper of this algorithm took part in many of the refusals above, and none of them may
  // have left an image behind.
  EXPECT_TRUE(floatAlgorithm->getMovingImage().IsNull());

  // The dispatch texts.
  EXPECT_EQ(thrownWhat([&] { floatHelper.SetData(image2D, image2D); }),
            "Dimension 2 is not in (3)");
  // The moving image has the right dimension here, so the text can come only from the check of the
  // target.
  EXPECT_EQ(thrownWhat(
              [&] { floatHelper.CheckData(image3D, image2D, code); }),
            "Dimension 2 is not in (3)");
  using RGBImage = itk::Image<itk::RGBPixel<unsigned char>, 3>;
  auto rgbSource = RGBImage::New();
  RGBImage::SizeType rgbSize;
  rgbSize.Fill(2);
  rgbSource->SetRegions(RGBImage::RegionType(rgbSize));
  // The argument true also initialises the pixels, so the import does not read undefined memory.
  rgbSource->Allocate(true);
  auto rgb = vrex::ImportItkImage(rgbSource.GetPointer());
  // A colour image is named as such: its component type alone is in the list of scalar types.
  EXPECT_EQ(thrownWhat([&] { floatHelper.SetData(rgb, image3D); }),
            "The moving image is a colour image (3 components of unsigned_char a pixel): the algorithm takes scalar "
            "images only.");
  // The SetData call above has the colour image on the moving side; this one puts it on the target
  // side and goes through CheckData, so both sides and both entry points are covered.
  EXPECT_EQ(thrownWhat([&] { floatHelper.CheckData(image3D, rgb, code); }),
            "The target image is a colour image (3 components of unsigned_char a pixel): the algorithm takes scalar "
            "images only.");

  // Interfaces and registrations.
  EXPECT_FALSE(Helper::HasImageAlgorithmInterface(nullptr));
  EXPECT_FALSE(Helper::HasPointSetAlgorithmInterface(nullptr));
  EXPECT_TRUE(Helper::HasImageAlgorithmInterface(floatAlgorithm));
  // An image facet for short images does not count, as the query looks for float images. The next
  // check shows that the dimensions may differ: 3D moving with 2D target is accepted.
  EXPECT_FALSE(Helper::HasImageAlgorithmInterface(
    RecordingImageAlgorithm<itk::Image<short, 3>, itk::Image<short, 3>>::New().GetPointer()));
  EXPECT_TRUE(Helper::HasImageAlgorithmInterface(
    FacetOnlyAlgorithm<itk::Image<float, 3>, itk::Image<float, 2>>::New().GetPointer()));
  EXPECT_FALSE(Helper::HasPointSetAlgorithmInterface(floatAlgorithm));
  // One dimension is neither unequal nor above 3, so nothing is thrown and the result is simply
  // null.
  EXPECT_TRUE(Helper(DimensionsAlgorithm::New(1, 1)).GetRegistration().IsNull());
  // Here the toolkit's own exception is expected, not the framework exception of the refusals
  // above.
  EXPECT_THROW(Helper(DimensionsAlgorithm::New(2, 2)).GetVREXRegistrationWrapper(), vrex::Exception);
  auto result = floatHelper.GetVREXRegistrationWrapper();
  ASSERT_TRUE(result.IsNotNull());
  EXPECT_EQ(result->GetMovingDimensions(), 3u);
  // Nothing has changed this setting on floatHelper, so the check shows that casting is allowed by
  // default.
  EXPECT_TRUE(floatHelper.GetAllowImageCasting());
}
