// Geometry refinement (placing images by a registration without resampling)
// and super-sampled result geometries.
#include "vrexImageMappingHelper.h"
#include "vrexImageTestSupport.h"
#include "vrexMappingTestSupport.h"

#include "crgTestHelpers.h"

#include <vrexException.h>
#include <vrexImageReadAccessor.h>
#include <vrexLabelSetImage.h>

#include <itkEuler2DTransform.h>
#include <itkEuler3DTransform.h>
#include <itkIdentityTransform.h>
#include <itkTranslationTransform.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

using namespace vrex::testing;
namespace mapping = vrex::ImageMappingHelper;

namespace
{
  using ShortImage3D = itk::Image<short, 3>;

  // The image is read on the first call and kept in a static pointer, so the tests in this file
  // share one object. Treat it as read-only: a test that changed its voxels or origin would alter
  // what the tests after it see.
  ShortImage3D::Pointer head()
  {
    // 30 x 36 x 30 voxels: every count halves evenly.
    static ShortImage3D::Pointer image = readDownsampled<ShortImage3D>(HeadPath, 6.0);
    return image;
  }

  // Builds a new transform on each call, with rotation angles in radians. The rotation turns about
  // a centre away from the world origin, so an error in the order of rotation, centre and
  // translation shows up as a shifted point. Since the parameters are fixed, two calls give equal
  // transforms, which lets a test compute expected points without asking the registration.
  itk::Euler3DTransform<double>::Pointer euler()
  {
    auto transform = itk::Euler3DTransform<double>::New();
    transform->SetRotation(0.1, -0.07, 0.2);
    transform->SetCenter(makePoint(90.0, 110.0, 70.0));
    transform->SetTranslation(makeVector(5.0, -8.0, 3.5));
    return transform;
  }

  RegistrationType<3>::Pointer rigid()
  {
    // The inverse is derived from a second, equal instance of the transform, so direct and inverse
    // kernel share no object. The direct transform goes first in makeRegistration, and it is the
    // one that geometry refinement applies.
    auto inverse = itk::Euler3DTransform<double>::New();
    euler()->GetInverse(inverse);
    return makeRegistration<3>(euler(), inverse);
  }

  // Compares channel 0 of one time step as raw memory. The byte count is voxels times bytes per
  // pixel, for example 30 * 36 * 30 * 2 = 64800 for the head as short.
  bool sameBytes(const vrex::Image* a, const vrex::Image* b, unsigned int t)
  {
    vrex::ImageReadAccessor left(const_cast<vrex::Image*>(a), a->GetVolumeData(static_cast<int>(t), 0));
    vrex::ImageReadAccessor right(const_cast<vrex::Image*>(b), b->GetVolumeData(static_cast<int>(t), 0));
    const auto size = a->GetVolumeData(static_cast<int>(t), 0)->GetNumberOfPixels() * a->GetPixelType(0).GetSize();
    // The sizes are compared first, and the short-circuit keeps memcmp from reading past the end
    // of a smaller second buffer.
    return size == b->GetVolumeData(static_cast<int>(t), 0)->GetNumberOfPixels() * b->GetPixelType(0).GetSize() &&
           std::memcmp(left.GetData(), right.GetData(), size) == 0;
  }

  /** The world position of the bounds' lower and upper corner in index units. */
  std::pair<vrex::Point3D, vrex::Point3D> boundCorners(const vrex::BaseGeometry* geometry)
  {
    vrex::Point3D lower;
    vrex::Point3D upper;
    // Bounds are stored as min and max pairs per axis, so axis i has its lower value at 2 * i and
    // its upper value at 2 * i + 1. Bounds of (6, 30, 10, 40, 4, 24) give the index corners (6,
    // 10, 4) and (30, 40, 24).
    for (unsigned int i = 0; i < 3; ++i)
    {
      lower[i] = geometry->GetBounds()[2 * i];
      upper[i] = geometry->GetBounds()[2 * i + 1];
    }
    std::pair<vrex::Point3D, vrex::Point3D> world;
    geometry->IndexToWorld(lower, world.first);
    geometry->IndexToWorld(upper, world.second);
    return world;
  }
} // namespace

// Refinement must leave the voxels alone and change only where each time step lies. For one and
// the same index, the new world position has to equal the direct transform applied to the old
// world position.
TEST(GeometryRefinementTest, RigidRegistrationMovesEveryStep)
{
  std::vector<ShortImage3D::Pointer> steps;
  auto series = makeSeries<short>(head(), 4, steps);
  auto registration = rigid();
  ASSERT_TRUE(mapping::canRefineGeometry(registration.GetPointer()));
  auto refined = mapping::refineGeometry(series, registration.GetPointer(), true);
  ASSERT_TRUE(refined.IsNotNull());
  // A new image is required, because the input is used below as the unmoved side of the
  // comparison.
  ASSERT_NE(refined.GetPointer(), series.GetPointer());
  ASSERT_EQ(refined->GetTimeGeometry()->CountTimeSteps(), 4u);

  const auto direct = euler();
  // The fixed seed repeats the same points on every run. The range -2 to 50 goes beyond the voxel
  // counts of 30 and 36, so the geometry is also tested outside the image, where an error in the
  // matrix grows with distance.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-2.0, 50.0);
  for (unsigned int t = 0; t < 4; ++t)
  {
    const auto* before = series->GetGeometry(t);
    const auto* after = refined->GetGeometry(t);
    ASSERT_NE(before, after);
    double largest = 0.0;
    for (int n = 0; n < 1000; ++n)
    {
      // The order in which the three random draws are evaluated is left open by C++, so the points
      // may differ between compilers. That does no harm here, as the axes share one range and the
      // check holds for any index.
      const vrex::Point3D index = makePoint(coordinate(random), coordinate(random), coordinate(random));
      vrex::Point3D oldWorld;
      vrex::Point3D newWorld;
      before->IndexToWorld(index, oldWorld);
      after->IndexToWorld(index, newWorld);
      const auto expected = direct->TransformPoint(oldWorld);
      // Only the largest error is kept, so a failing step gives one message instead of up to 1000.
      largest = std::max(largest, expected.EuclideanDistanceTo(newWorld));
    }
    EXPECT_LT(largest, 1e-9) << "step " << t;
    EXPECT_TRUE(sameBytes(series, refined, t)) << "step " << t;
    // Time bounds are compared exactly: a registration in space has no reason to touch them, and
    // there is no rounding to allow for.
    EXPECT_EQ(refined->GetTimeGeometry()->GetMinimumTimePoint(t), series->GetTimeGeometry()->GetMinimumTimePoint(t));
  }
  // The input stays where it was.
  EXPECT_EQ(series->GetGeometry(0)->GetOrigin(), vrex::ImportItkImage(head().GetPointer())->GetGeometry()->GetOrigin());

  // The wrapper overloads answer as the registration overloads.
  auto wrapper = vrex::CRGRegistrationWrapper::New(registration);
  EXPECT_TRUE(mapping::canRefineGeometry(wrapper.GetPointer()));
  auto viaWrapper = mapping::refineGeometry(series, wrapper.GetPointer(), true);
  ASSERT_TRUE(viaWrapper.IsNotNull());
  // Both calls use the same registration and therefore the same arithmetic, which is why exact
  // equality is expected here. One later step stands for the series.
  EXPECT_EQ(viaWrapper->GetGeometry(2)->GetOrigin(), refined->GetGeometry(2)->GetOrigin());
}

// Refinement has to keep the concrete image class along with the label definitions, not just the
// pixel values.
TEST(GeometryRefinementTest, LabelSetStaysLabelSet)
{
  using LabelImage = itk::Image<unsigned short, 3>;
  // Along x the values run 0, 1, 2, 0, 1, 2. The labels 1 and 2 are defined below, and 0 gets no
  // definition.
  auto labels = makeImage<LabelImage>({ { 6, 5, 4 } }, makeVector(2.0, 2.0, 3.0), [](const LabelImage::IndexType& i) {
    return static_cast<unsigned short>(i[0] % 3);
  });
  auto labelSet = vrex::LabelSetImage::New();
  labelSet->InitializeByItk(labels.GetPointer());
  labelSet->SetVolume(labels->GetBufferPointer());
  labelSet->ReplaceGroupLabels(0, { vrex::Label::New(1, "one").GetPointer(), vrex::Label::New(2, "two").GetPointer() });
  auto refined = mapping::refineGeometry(labelSet, rigid().GetPointer(), true);
  // The result is typed as a plain image, so the cast is what proves the label set survived. The
  // raw pointer stays valid only while the refined image is held.
  auto* refinedSet = dynamic_cast<vrex::LabelSetImage*>(refined.GetPointer());
  ASSERT_NE(refinedSet, nullptr);
  EXPECT_EQ(refinedSet->GetLabelValuesByGroup(0), labelSet->GetLabelValuesByGroup(0));
  EXPECT_TRUE(sameBytes(labelSet, refinedSet, 0));
  // Guards against a result that passes the checks above merely because nothing was moved.
  EXPECT_NE(refinedSet->GetGeometry()->GetOrigin(), labelSet->GetGeometry()->GetOrigin());
}

// Translation and identity kernels are accepted although they are not affine transform classes
// themselves, because they can be expressed as a 3D matrix and offset. Displacement fields, 2D
// kernels and registrations of mixed dimensions cannot, and they are turned down.
TEST(GeometryRefinementTest, WhichRegistrationsQualify)
{
  auto image = vrex::ImportItkImage(head().GetPointer());
  const auto origin = image->GetGeometry()->GetOrigin();

  auto translation = itk::TranslationTransform<double, 3>::New();
  translation->SetOffset(makeVector(3.0, -2.0, 1.0));
  auto inverseTranslation = itk::TranslationTransform<double, 3>::New();
  inverseTranslation->SetOffset(makeVector(-3.0, 2.0, -1.0));
  auto identity = itk::IdentityTransform<double, 3>::New();

  auto shifted = mapping::refineGeometry(image, makeRegistration<3>(translation, inverseTranslation).GetPointer(), true);
  ASSERT_TRUE(shifted.IsNotNull());
  // The rotation-free case moves the origin by exactly the offset of the direct kernel. Using the
  // inverse kernel by mistake would give the opposite sign, (-3, 2, -1).
  EXPECT_EQ(shifted->GetGeometry()->GetOrigin(), origin + makeVector(3.0, -2.0, 1.0));
  auto unmoved = mapping::refineGeometry(image, makeRegistration<3>(identity, identity).GetPointer(), true);
  ASSERT_TRUE(unmoved.IsNotNull());
  EXPECT_EQ(unmoved->GetGeometry()->GetOrigin(), origin);
  EXPECT_EQ(unmoved->GetGeometry()->GetIndexToWorldTransform()->GetMatrix(),
            image->GetGeometry()->GetIndexToWorldTransform()->GetMatrix());

  const std::string noKernel = "Cannot refine image geometry. Registration does not contain a suitable direct mapping "
                               "kernel (3D affine transformation or compatible required).";
  auto euler2D = itk::Euler2DTransform<double>::New();
  // The array holds smart pointers, which keep each registration alive after the temporaries that
  // created it are gone. The last two entries are given no kernels at all.
  const crg::core::RegistrationBase::Pointer unsuitable[] = {
    makeRegistration<3>(makeFieldTransform<3>(0.0, 10.0, 10, 2.0), makeFieldTransform<3>(0.0, 10.0, 10, -2.0))
      .GetPointer(),
    makeRegistration<2>(euler2D, euler2D).GetPointer(),
    crg::core::Registration<2, 3>::New().GetPointer(),
    crg::core::Registration<3, 2>::New().GetPointer(),
  };
  for (const auto& registration : unsuitable)
  {
    // The dimensions added to the class name tell the 2 to 3 entry from the 3 to 2 entry when one
    // of them fails.
    SCOPED_TRACE(registration->GetNameOfClass() + std::to_string(registration->getMovingDimensions()) +
                 std::to_string(registration->getTargetDimensions()));
    EXPECT_FALSE(mapping::canRefineGeometry(registration.GetPointer()));
    // The last argument chooses how an unsuitable registration is reported: false gives a null
    // image, true throws. The call below repeats the request with true.
    EXPECT_TRUE(mapping::refineGeometry(image, registration.GetPointer(), false).IsNull());
    EXPECT_EQ(crg::testing::thrownDescription<vrex::Exception>(
                [&] { mapping::refineGeometry(image, registration.GetPointer(), true); }),
              noKernel);
  }
}

// Null arguments throw whatever the error flag says, unlike an unsuitable registration, which
// gives a null result when the flag is false.
TEST(GeometryRefinementTest, Refusals)
{
  auto image = vrex::ImportItkImage(head().GetPointer());
  auto registration = rigid();
  auto wrapper = vrex::CRGRegistrationWrapper::New(registration);
  // The null pointers are typed so that each call selects the intended overload; a bare nullptr
  // would fit both the registration and the wrapper version.
  const crg::core::RegistrationBase* nullRegistration = nullptr;
  const vrex::CRGRegistrationWrapper* nullWrapper = nullptr;
  struct Case
  {
    std::function<void()> call;
    const char* text;
  };
  // In the first case both arguments are null and the registration text is expected, which fixes
  // the order of the checks: registration first, then image. The second case passes false and
  // still expects an exception.
  const Case cases[] = {
    { [&] { mapping::refineGeometry(nullptr, nullRegistration, true); },
      "Cannot refine image geometry. Passed registration pointer is nullptr." },
    { [&] { mapping::refineGeometry(nullptr, registration.GetPointer(), false); },
      "Cannot refine image geometry. Passed image pointer is nullptr." },
    { [&] { mapping::refineGeometry(image, nullWrapper, true); },
      "Cannot refine image geometry. Passed registration wrapper pointer is nullptr." },
    { [&] { mapping::refineGeometry(nullptr, wrapper.GetPointer(), true); },
      "Cannot refine image geometry. Passed image pointer is nullptr." },
    { [&] { mapping::canRefineGeometry(nullRegistration); },
      "Cannot check refine capability of registration. Passed registration pointer is nullptr." },
    { [&] { mapping::canRefineGeometry(nullWrapper); },
      "Cannot check refine capability of registration. Passed registration wrapper pointer is nullptr." },
  };
  for (const Case& c : cases)
  {
    EXPECT_EQ(crg::testing::thrownDescription<vrex::Exception>(c.call), c.text);
  }
}

// A factor f divides the spacing and multiplies the bounds, so their product, and with it the
// region in the world, stays the same. With f = 2 a lower bound of 10 becomes 20 at half the
// spacing, which is the same position as long as the origin is left alone.
TEST(GeometryRefinementTest, SuperSampledGeometries)
{
  auto input = vrex::ImportItkImage(head().GetPointer());
  const auto* headGeometry = input->GetGeometry();
  // A sub-region of the head whose lower bounds are not 0.
  vrex::BaseGeometry::Pointer subRegion = headGeometry->Clone();
  // Each bound is even, so the factor 0.5 still gives whole numbers: (3, 15, 5, 20, 2, 12). Lower
  // bounds above 0 reveal code that scales only the extent and forgets the start.
  const double subBounds[6] = { 6, 30, 10, 40, 4, 24 };
  subRegion->SetBounds(subBounds);

  auto registration = rigid();
  struct Case
  {
    const char* name;
    // A plain pointer without ownership; the input image and subRegion have to outlive the table.
    const vrex::BaseGeometry* reference;
    double f[3];
  };
  const Case cases[] = {
    { "head, (2, 2, 1)", headGeometry, { 2.0, 2.0, 1.0 } },
    { "head, (0.5, 0.5, 0.5)", headGeometry, { 0.5, 0.5, 0.5 } },
    { "sub-region, (2, 2, 1)", subRegion, { 2.0, 2.0, 1.0 } },
    { "sub-region, (0.5, 0.5, 0.5)", subRegion, { 0.5, 0.5, 0.5 } },
    { "head, (1, 1, 1)", headGeometry, { 1.0, 1.0, 1.0 } },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    auto sampled = mapping::GenerateSuperSampledGeometry(c.reference, c.f[0], c.f[1], c.f[2]);
    ASSERT_TRUE(sampled.IsNotNull());
    // A new geometry is expected even for the factors (1, 1, 1), so a caller may change the result
    // without touching the reference.
    ASSERT_NE(sampled.GetPointer(), c.reference);
    for (unsigned int i = 0; i < 3; ++i)
    {
      EXPECT_NEAR(sampled->GetSpacing()[i], c.reference->GetSpacing()[i] / c.f[i], 1e-12);
      // Exact comparison works because 0.5, 1 and 2 are powers of two and scale these bounds
      // without rounding. Factors such as 3 or 0.1 would need a tolerance once the results are no
      // longer exact.
      EXPECT_EQ(sampled->GetBounds()[2 * i], c.reference->GetBounds()[2 * i] * c.f[i]);
      EXPECT_EQ(sampled->GetBounds()[2 * i + 1], c.reference->GetBounds()[2 * i + 1] * c.f[i]);
      EXPECT_NEAR(sampled->GetAxisDirection(i)[0], c.reference->GetAxisDirection(i)[0], 1e-12);
    }
    EXPECT_EQ(sampled->GetOrigin(), c.reference->GetOrigin());
    const auto expectedCorners = boundCorners(c.reference);
    const auto corners = boundCorners(sampled);
    EXPECT_LT(corners.first.EuclideanDistanceTo(expectedCorners.first), 1e-9);
    EXPECT_LT(corners.second.EuclideanDistanceTo(expectedCorners.second), 1e-9);

    // Mapped onto it: n f voxels at spacing s / f over the reference's region.
    auto mapped = vrex::ImageMappingHelper::map(input, registration.GetPointer(), false, 0.0, sampled, false, 0.0,
                                                vrex::ImageMappingInterpolator::Linear);
    // The output grid comes from the sampled geometry and not from the registration, so the rigid
    // motion changes the content but neither size nor spacing. For the sub-region with factor 0.5,
    // the x axis has (30 - 6) * 0.5 = 12 voxels.
    for (unsigned int i = 0; i < 3; ++i)
    {
      const double n = c.reference->GetBounds()[2 * i + 1] - c.reference->GetBounds()[2 * i];
      EXPECT_EQ(mapped->GetDimension(i), static_cast<unsigned int>(std::lround(n * c.f[i]))) << "axis " << i;
      EXPECT_NEAR(mapped->GetGeometry()->GetSpacing()[i], c.reference->GetSpacing()[i] / c.f[i], 1e-12);
    }
    // Comparing corners in world space holds whatever index the bounds of the mapped image start
    // from.
    const auto mappedCorners = boundCorners(mapped->GetGeometry());
    EXPECT_LT(mappedCorners.first.EuclideanDistanceTo(expectedCorners.first), 1e-9);
    EXPECT_LT(mappedCorners.second.EuclideanDistanceTo(expectedCorners.second), 1e-9);
  }

  // The documented case: spacing (1, 1, 2), bounds (0, 10, 0, 10, 0, 5), factors (2, 2, 1).
  const unsigned int n[3] = { 10, 10, 5 };
  const double spacing[3] = { 1.0, 1.0, 2.0 };
  const double origin[3] = { 3.0, 4.0, 5.0 };
  auto small = makeGeometry(n, spacing, origin, 0.3);
  auto sampled = mapping::GenerateSuperSampledGeometry(small, 2.0, 2.0, 1.0);
  const vrex::BaseGeometry::BoundsArrayType expectedBounds(std::array<double, 6>{ 0, 20, 0, 20, 0, 5 }.data());
  EXPECT_EQ(sampled->GetBounds(), expectedBounds);
  EXPECT_NEAR(sampled->GetSpacing()[0], 0.5, 1e-12);
  EXPECT_NEAR(sampled->GetSpacing()[2], 2.0, 1e-12);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Zero, negative and non-finite factors give no usable spacing. NaN needs its own case because
  // every ordering comparison with it is false, so a test such as f <= 0 lets it through.
  for (const double bad : { 0.0, -1.0, nan, std::numeric_limits<double>::infinity() })
  {
    for (unsigned int axis = 0; axis < 3; ++axis)
    {
      double f[3] = { 1.0, 1.0, 1.0 };
      // Only one axis is bad at a time, so a check that looks at a single axis would be noticed.
      f[axis] = bad;
      EXPECT_THROW(mapping::GenerateSuperSampledGeometry(small, f[0], f[1], f[2]), vrex::Exception)
        << bad << " on axis " << axis;
    }
  }
  EXPECT_EQ(crg::testing::thrownDescription<vrex::Exception>(
              [] { mapping::GenerateSuperSampledGeometry(nullptr, 2.0, 2.0, 2.0); }),
            "Cannot generate super sampled geometry. Passed geometry pointer is nullptr.");
}
