/*
 * Exercises Registration as a pair of kernels, a direct one for moving to target points and an
 * inverse one for the way back. Each test builds transform models, wraps them in kernels, hands
 * these to a registration and then maps points or queries it. A failed mapping is reported by the
 * return value, and the output point is set to the origin. The tests also cover kernel ownership
 * and how limited representation is derived from the kernels.
 */
#include "crgGenericVectorFieldTransform.h"
#include "crgNullRegistrationKernel.h"
#include "crgPreCachedRegistrationKernel.h"
#include "crgRegistration.h"

#include "itkAffineTransform.h"
#include "itkTranslationTransform.h"

#include <gtest/gtest.h>

#include <random>

using crg::core::NullRegistrationKernel;
using crg::core::PreCachedRegistrationKernel;
using crg::core::Registration;

namespace
{
  // Checks the state of a registration without kernels for one pair of dimensions. Both mapping
  // calls must fail cleanly rather than use the null kernels.
  template <class TRegistration>
  void checkNewRegistration(unsigned int moving, unsigned int target)
  {
    auto registration = TRegistration::New();
    EXPECT_STREQ("Registration", registration->GetNameOfClass());
    EXPECT_EQ(moving, registration->getMovingDimensions());
    EXPECT_EQ(target, registration->getTargetDimensions());
    EXPECT_EQ(nullptr, registration->getDirectMapping());
    EXPECT_EQ(nullptr, registration->getInverseMapping());
    EXPECT_FALSE(registration->getRegistrationUID().empty());
    EXPECT_FALSE(registration->hasLimitedMovingRepresentation());
    EXPECT_FALSE(registration->hasLimitedTargetRepresentation());

    typename TRegistration::MovingPointType movingPoint;
    // Both points start at 3, so a zero found afterwards must have been written by the failing
    // call.
    movingPoint.Fill(3);
    typename TRegistration::TargetPointType targetPoint;
    targetPoint.Fill(3);
    EXPECT_FALSE(registration->mapPoint(movingPoint, targetPoint)) << "no kernel set";
    EXPECT_EQ(0.0, targetPoint[0]);
    EXPECT_FALSE(registration->mapPointInverse(targetPoint, movingPoint));
    EXPECT_EQ(0.0, movingPoint[0]);
  }
} // namespace

TEST(Registration, NewRegistrationsOfAllDimensionPairs)
{
  checkNewRegistration<Registration<2, 2>>(2, 2);
  checkNewRegistration<Registration<3, 3>>(3, 3);
  checkNewRegistration<Registration<2, 3>>(2, 3);
  checkNewRegistration<Registration<3, 2>>(3, 2);
  using Registration33 = Registration<3, 3>;
  // Both temporaries live until the end of the full expression, so this compares the UIDs of two
  // registrations that exist at the same time.
  EXPECT_NE(Registration33::New()->getRegistrationUID(), Registration33::New()->getRegistrationUID());
}

TEST(Registration, MapsThroughItsKernels)
{
  auto translation = itk::TranslationTransform<double, 3>::New();
  itk::TranslationTransform<double, 3>::OutputVectorType shift;
  shift[0] = 1;
  shift[1] = 2;
  shift[2] = 3;
  translation->SetOffset(shift);
  // The kernel adapts an ITK transform to the registration; without a transform model it would
  // have nothing to map with.
  auto direct = PreCachedRegistrationKernel<3, 3>::New();
  direct->setTransformModel(translation);

  auto registration = Registration<3, 3>::New();
  registration->setDirectMapping(direct);
  // A null kernel is a real object that maps no point, so the inverse direction fails below
  // although a kernel is set.
  registration->setInverseMapping(NullRegistrationKernel<3, 3>::New());

  Registration<3, 3>::MovingPointType origin;
  origin.Fill(0);
  Registration<3, 3>::TargetPointType mapped;
  EXPECT_TRUE(registration->mapPoint(origin, mapped));
  // The origin plus the offset (1, 2, 3) gives the offset itself, which also shows that the axes
  // keep their order.
  EXPECT_EQ(1.0, mapped[0]);
  EXPECT_EQ(2.0, mapped[1]);
  EXPECT_EQ(3.0, mapped[2]);

  Registration<3, 3>::MovingPointType back;
  // Starts away from zero so that the reset to the origin by the failed call is visible.
  back.Fill(5);
  EXPECT_FALSE(registration->mapPointInverse(mapped, back));
  EXPECT_EQ(0.0, back[0]);
  EXPECT_EQ(0.0, back[1]);
  EXPECT_EQ(0.0, back[2]);
}

// The vector field marks unmappable points with a null point, here (-1, -1). The registration must
// turn that marker into a failure and the origin, and must not confuse it with a valid result that
// happens to be the origin.
TEST(Registration, NullPointResultBecomesTheOrigin)
{
  using FieldTransform = itk::GenericVectorFieldTransform<double, 2, 2>;
  auto field = FieldTransform::DisplacementFieldType::New();
  FieldTransform::SizeType size;
  size.Fill(4);
  // The region has to be set before Allocate, which sizes the buffer from it. With 4 pixels per
  // axis and ITK's default spacing and origin, the grid covers 0 to 3, so the points 1 and 2 used
  // below lie inside.
  field->SetRegions(size);
  field->Allocate();
  FieldTransform::PixelType displacement;
  displacement.Fill(-2);
  // Allocate alone leaves the pixel values undefined; filling gives each grid point the same
  // displacement of -2.
  field->FillBuffer(displacement);
  auto model = FieldTransform::New();
  model->SetDisplacementField(field);
  FieldTransform::NullPointType nullPoint;
  nullPoint.Fill(-1);
  model->SetNullPoint(nullPoint);
  // Setting the null point gives its value; this switch turns its use on.
  model->UseNullPointOn();
  auto kernel = PreCachedRegistrationKernel<2, 2>::New();
  kernel->setTransformModel(model);

  auto registration = Registration<2, 2>::New();
  registration->setDirectMapping(kernel);
  Registration<2, 2>::MovingPointType p;
  p.Fill(1); // 1 - 2 = -1: exactly the null point
  Registration<2, 2>::TargetPointType out;
  EXPECT_FALSE(registration->mapPoint(p, out));
  EXPECT_EQ(0.0, out[0]);
  EXPECT_EQ(0.0, out[1]);
  // 2 - 2 = 0, so this success yields the same coordinates as the failure above. Only the return
  // value tells the two apart.
  p.Fill(2);
  EXPECT_TRUE(registration->mapPoint(p, out));
  EXPECT_EQ(0.0, out[0]) << "a regular result at the origin";
}

// The direct kernel takes moving points as input, so its field limits the moving side. The inverse
// kernel takes target points, and an affine matrix is defined everywhere, so the target side stays
// unlimited.
TEST(Registration, LimitedRepresentationFollowsTheKernels)
{
  using FieldTransform = itk::GenericVectorFieldTransform<double, 2, 2>;
  auto field = FieldTransform::DisplacementFieldType::New();
  FieldTransform::SizeType size;
  size.Fill(3);
  field->SetRegions(size);
  field->Allocate();
  auto fieldModel = FieldTransform::New();
  fieldModel->SetDisplacementField(field);
  auto fieldKernel = PreCachedRegistrationKernel<2, 2>::New();
  fieldKernel->setTransformModel(fieldModel);
  auto matrixKernel = PreCachedRegistrationKernel<2, 2>::New();
  matrixKernel->setTransformModel(itk::AffineTransform<double, 2>::New());

  auto registration = Registration<2, 2>::New();
  registration->setDirectMapping(fieldKernel);
  registration->setInverseMapping(matrixKernel);
  EXPECT_TRUE(registration->hasLimitedMovingRepresentation());
  EXPECT_FALSE(registration->hasLimitedTargetRepresentation());
}

TEST(Registration, SettingTheStoredKernelAgainKeepsItAndMarksModified)
{
  auto registration = Registration<2, 2>::New();
  {
    // The inner scope ends the local smart pointer, which leaves the registration as the sole
    // owner of the kernel.
    auto kernel = NullRegistrationKernel<2, 2>::New();
    registration->setDirectMapping(kernel);
  }
  const auto* stored = registration->getDirectMapping();
  ASSERT_NE(nullptr, stored);
  const auto before = registration->GetMTime();
  // The getter returns a const pointer while the setter takes a mutable one, hence the cast. As no
  // one else holds the kernel, a setter that released the old one before taking the new one would
  // destroy the very object passed in.
  registration->setDirectMapping(const_cast<Registration<2, 2>::DirectMappingType*>(stored));
  EXPECT_GT(registration->GetMTime(), before);
  EXPECT_EQ(stored, registration->getDirectMapping());
  // A count of 1 rules out both a lost and a leaked reference.
  EXPECT_EQ(1, stored->GetReferenceCount()) << "only the registration holds it, and still does";

  registration->setDirectMapping(nullptr);
  EXPECT_EQ(nullptr, registration->getDirectMapping());
}

// A registration with an affine direct kernel and its analytic inverse maps
// points there and back.
TEST(Registration, AffineKernelAndAnalyticInverseMapThereAndBack)
{
  using Affine = itk::AffineTransform<double, 3>;
  auto affine = Affine::New();
  Affine::MatrixType matrix;
  // A fixed seed makes the engine deliver the same sequence on each run, so a failure can be
  // reproduced.
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> small(-0.3, 0.3);
  for (unsigned int i = 0; i < 3; ++i)
  {
    for (unsigned int j = 0; j < 3; ++j)
    {
      // Identity plus noise below 0.3 keeps the matrix invertible: each diagonal entry is at least
      // 0.7, while the two others in its row add up to at most 0.6 in magnitude.
      matrix[i][j] = (i == j ? 1.0 : 0.0) + small(rng);
    }
  }
  affine->SetMatrix(matrix);
  Affine::OutputVectorType translation;
  translation[0] = 12;
  translation[1] = -3.5;
  translation[2] = 40;
  affine->SetTranslation(translation);
  Affine::InputPointType center;
  // The map is M(x - c) + c + t, so a center away from zero makes the effective offset differ from
  // the plain translation and gives the inverse more to get right.
  center.Fill(25);
  affine->SetCenter(center);

  auto inverseModel = affine->GetInverseTransform();
  // ITK returns a null pointer for a matrix it cannot invert, so this is tested before the kernel
  // gets the model.
  ASSERT_TRUE(inverseModel.IsNotNull());
  auto direct = PreCachedRegistrationKernel<3, 3>::New();
  direct->setTransformModel(affine);
  auto inverse = PreCachedRegistrationKernel<3, 3>::New();
  inverse->setTransformModel(inverseModel);

  auto registration = Registration<3, 3>::New();
  registration->setDirectMapping(direct);
  registration->setInverseMapping(inverse);

  std::uniform_real_distribution<double> coordinate(-200, 200);
  for (int n = 0; n < 2000; ++n)
  {
    Registration<3, 3>::MovingPointType moving;
    for (unsigned int i = 0; i < 3; ++i)
    {
      moving[i] = coordinate(rng);
    }
    Registration<3, 3>::TargetPointType target;
    ASSERT_TRUE(registration->mapPoint(moving, target));
    // Compared exactly: going through the kernel must give the same doubles as calling the
    // transform directly.
    EXPECT_EQ(affine->TransformPoint(moving), target);
    Registration<3, 3>::MovingPointType back;
    ASSERT_TRUE(registration->mapPointInverse(target, back));
    for (unsigned int i = 0; i < 3; ++i)
    {
      // The round trip accumulates rounding errors, hence a tolerance. ASSERT ends the test at the
      // first bad coordinate instead of reporting thousands.
      ASSERT_NEAR(moving[i], back[i], 1e-9);
    }
  }
}
