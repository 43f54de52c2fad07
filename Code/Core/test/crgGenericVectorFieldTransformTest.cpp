/*
 * Pins down a transform that moves a point by the vector interpolated from a displacement field,
 * and that leaves points outside the field in place or sends them to a set null point. Setting a
 * field ties the parameters to the field's buffer and derives the fixed parameters from its
 * geometry, so the two must stay in step with the field. Small constant fields give results that
 * can be worked out by hand, while random, rotated fields are compared with ITK's own displacement
 * transform. Refused calls are checked by message text and, where state could suffer, by values or
 * modification times that stay the same.
 */
#include "crgGenericVectorFieldTransform.h"

#include "crgKernelTestSupport.h"

#include <itkDisplacementFieldTransform.h>
#include <itkImageRegionIterator.h>
#include <itkVectorLinearInterpolateImageFunction.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>
#include <sstream>

namespace
{
  using Transform2 = itk::GenericVectorFieldTransform<double, 2, 2>;
  using Transform3 = itk::GenericVectorFieldTransform<double, 3, 3>;
  using Field2 = Transform2::DisplacementFieldType;
  using Field3 = Transform3::DisplacementFieldType;

  // The most negative finite double, which is the default of each null point component. It is not
  // min(), which is the smallest positive normal value.
  constexpr double lowest = std::numeric_limits<double>::lowest();

  Transform2::InputPointType p2(double x, double y)
  {
    Transform2::InputPointType p;
    p[0] = x;
    p[1] = y;
    return p;
  }

  Field2::PixelType v2(double x, double y)
  {
    Field2::PixelType v;
    v[0] = x;
    v[1] = y;
    return v;
  }

  // 4 x 3 field, origin (10, 20), spacing (2, 1), constant displacement (1, -1).
  Field2::Pointer makeConstantField2(const Field2::PixelType& value = v2(1, -1))
  {
    auto field = Field2::New();
    Field2::SizeType size;
    size[0] = 4;
    size[1] = 3;
    field->SetRegions(size);
    Field2::PointType origin;
    origin[0] = 10;
    origin[1] = 20;
    field->SetOrigin(origin);
    Field2::SpacingType spacing;
    spacing[0] = 2;
    spacing[1] = 1;
    field->SetSpacing(spacing);
    // Allocate reserves memory for the regions set before it and leaves the pixels uninitialised,
    // so the order is regions, Allocate, FillBuffer.
    field->Allocate();
    field->FillBuffer(value);
    return field;
  }

  // Size, origin and spacing differ from axis to axis, so swapped axes change the result. In 3D
  // the sizes are 6, 7, 8, the origin is (-3, -2, -1) and the spacings are 0.7, 1.0, 1.3.
  template <typename TField>
  typename TField::Pointer makeRandomField(unsigned int seed)
  {
    constexpr unsigned int D = TField::ImageDimension;
    auto field = TField::New();
    typename TField::SizeType size;
    typename TField::PointType origin;
    typename TField::SpacingType spacing;
    for (unsigned int d = 0; d < D; ++d)
    {
      size[d] = 6 + d;
      origin[d] = -3.0 + d;
      spacing[d] = 0.7 + 0.3 * d;
    }
    typename TField::DirectionType direction;
    direction.SetIdentity();
    // a rotation in the first two axes
    const double angle = 0.3;
    // Only the upper left 2 x 2 block is replaced, so in 3D the third axis stays that of the
    // identity and the matrix remains a proper rotation.
    direction[0][0] = std::cos(angle);
    direction[0][1] = -std::sin(angle);
    direction[1][0] = std::sin(angle);
    direction[1][1] = std::cos(angle);
    field->SetRegions(size);
    field->SetOrigin(origin);
    field->SetSpacing(spacing);
    field->SetDirection(direction);
    field->Allocate();
    // The C++ standard fixes the engine's sequence for a seed but not the algorithm of the
    // distribution. Tests may compare results on one field but should not expect particular
    // values.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-2.0, 2.0);
    itk::ImageRegionIterator<TField> it(field, field->GetLargestPossibleRegion());
    for (; !it.IsAtEnd(); ++it)
    {
      typename TField::PixelType v;
      for (unsigned int k = 0; k < D; ++k)
      {
        v[k] = dist(rng);
      }
      it.Set(v);
    }
    return field;
  }

  std::string descriptionOf(const std::function<void()>& action)
  {
    return crg::testing::failureDescription<itk::ExceptionObject>(action);
  }
} // namespace

TEST(GenericVectorFieldTransform, NewTransformDefaults)
{
  auto t2 = Transform2::New();
  EXPECT_STREQ("GenericVectorFieldTransform", t2->GetNameOfClass());
  EXPECT_EQ(Transform2::TransformCategoryEnum::DisplacementField, t2->GetTransformCategory());
  EXPECT_FALSE(t2->IsLinear());
  EXPECT_EQ(2u, t2->GetNumberOfLocalParameters());
  EXPECT_EQ(0u, t2->GetNumberOfParameters());
  // A 2D field needs 2 sizes, 2 origin values, 2 spacings and 4 direction elements, so 10. In 3D
  // this is 3 + 3 + 3 + 9 = 18, as checked below.
  ASSERT_EQ(10u, t2->GetFixedParameters().Size());
  for (unsigned int i = 0; i < 10; ++i)
  {
    EXPECT_EQ(0.0, t2->GetFixedParameters()[i]);
  }
  EXPECT_EQ(nullptr, t2->GetDisplacementField());
  EXPECT_FALSE(t2->GetUseNullPoint());
  EXPECT_EQ(lowest, t2->GetNullPoint()[0]);
  EXPECT_EQ(lowest, t2->GetNullPoint()[1]);
  EXPECT_EQ(0u, t2->GetDisplacementFieldSetTime());
  EXPECT_TRUE(t2->GetInverseTransform().IsNull());
  using DefaultInterpolator = itk::VectorLinearInterpolateImageFunction<Field2, double>;
  // The cast yields null for another interpolator type, so this checks the class of the default
  // and not only that there is one.
  EXPECT_NE(nullptr, dynamic_cast<const DefaultInterpolator*>(t2->GetInterpolator()));

  auto t3 = Transform3::New();
  EXPECT_EQ(3u, t3->GetNumberOfLocalParameters());
  EXPECT_EQ(18u, t3->GetFixedParameters().Size());

  const itk::LightObject::Pointer anotherObject = t2->CreateAnother();
  auto another = dynamic_cast<Transform2*>(anotherObject.GetPointer());
  ASSERT_NE(nullptr, another);
  EXPECT_NE(t2.GetPointer(), another);
}

TEST(GenericVectorFieldTransform, MissingFieldOrInterpolatorThrowsItkError)
{
  auto t = Transform2::New();
  const std::string noField = descriptionOf([&] { t->TransformPoint(p2(0, 0)); });
  EXPECT_EQ(0u, noField.find("ITK ERROR: GenericVectorFieldTransform(")) << noField;
  EXPECT_NE(std::string::npos, noField.find("No displacement field is specified.")) << noField;

  t->SetDisplacementField(makeConstantField2());
  // The setter accepts null, and the error comes only when a point is mapped. The field is set by
  // now, so the missing interpolator is the only cause left.
  t->SetInterpolator(nullptr);
  EXPECT_NE(std::string::npos,
            descriptionOf([&] { t->TransformPoint(p2(12, 21)); }).find("No interpolator is specified."));
}

TEST(GenericVectorFieldTransform, InsideOutsideAndNullPointRules)
{
  auto t = Transform2::New();
  t->SetDisplacementField(makeConstantField2());
  // Lies far from the results of the other rules, so a returned null point can't be mistaken for a
  // mapped or an unchanged point.
  const auto nullPoint = p2(-100, -200);
  t->SetNullPoint(nullPoint);

  // The field covers continuous indexes [-0.5, 3.5) x [-0.5, 2.5), that is
  // x in [9, 17) and y in [19.5, 22.5).
  struct Case
  {
    const char* name;
    double x;
    double y;
    bool useNull;
    bool expectInside;
  };
  // The border point (17, 21) appears with both flag values: it comes back unchanged with the flag
  // off and becomes the null point with it on. The lower border belongs to the field, so (9, 19.5)
  // goes to (10, 18.5).
  const Case cases[] = {
    { "interior, flag off", 12, 21, false, true },
    { "interior, flag on", 12, 21, true, true },
    { "half a voxel below the first centre", 9, 19.5, false, true },
    { "half a voxel above the last centre, x", 17, 21, false, false },
    { "half a voxel above the last centre, y", 12, 22.5, false, false },
    { "outside, flag off", 0, 0, false, false },
    { "outside, flag on", 0, 0, true, false },
    { "just outside on the border, flag on", 17, 21, true, false },
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    // The transform is shared by all cases, so the flag must be set anew in each round.
    t->SetUseNullPoint(c.useNull);
    const auto result = t->TransformPoint(p2(c.x, c.y));
    if (c.expectInside)
    {
      EXPECT_EQ(p2(c.x + 1, c.y - 1), result);
    }
    else if (c.useNull)
    {
      EXPECT_EQ(nullPoint, result);
    }
    else
    {
      EXPECT_EQ(p2(c.x, c.y), result);
    }
  }
}

TEST(GenericVectorFieldTransform, NullDisplacementAnswersNullPointWhateverTheFlag)
{
  auto t = Transform2::New();
  t->SetNullPoint(p2(-1, -2));
  // The displacement stored in the field equals the null point, which marks the voxels as having
  // no valid mapping. The answer is then (-1, -2) itself and not the sum (11, 19), even with the
  // flag off.
  t->SetDisplacementField(makeConstantField2(v2(-1, -2)));
  t->UseNullPointOff();
  EXPECT_EQ(p2(-1, -2), t->TransformPoint(p2(12, 21)));

  t->SetDisplacementField(makeConstantField2(v2(-1, 5)));
  EXPECT_EQ(p2(11, 26), t->TransformPoint(p2(12, 21))) << "equality in one component only is a displacement";
}

TEST(GenericVectorFieldTransform, FixedParametersBuildAZeroField)
{
  auto t = Transform2::New();
  Transform2::FixedParametersType fixed(10);
  // The order is sizes, origin, spacing, then the direction matrix: 3.7 x 2 voxels, origin (1, 2),
  // spacing 0.5 and the identity.
  const double values[10] = { 3.7, 2, 1, 2, 0.5, 0.5, 1, 0, 0, 1 };
  for (unsigned int i = 0; i < 10; ++i)
  {
    fixed[i] = values[i];
  }
  t->SetFixedParameters(fixed);
  ASSERT_NE(nullptr, t->GetDisplacementField());
  const auto size = t->GetDisplacementField()->GetLargestPossibleRegion().GetSize();
  EXPECT_EQ(3u, size[0]) << "sizes are truncated";
  EXPECT_EQ(2u, size[1]);
  // 3 * 2 voxels with 2 components each.
  EXPECT_EQ(12u, t->GetNumberOfParameters());
  // The fixed parameters read back describe the field that was built, so the given 3.7 comes back
  // as 3.
  EXPECT_EQ(3.0, t->GetFixedParameters()[0]);
  EXPECT_EQ(1.0, t->GetFixedParameters()[2]);

  EXPECT_EQ(p2(1.5, 2.25), t->TransformPoint(p2(1.5, 2.25)));
  t->SetNullPoint(p2(0, 0));
  // Each vector of the zero field now equals the null point, so a point inside is answered with
  // (0, 0) instead of staying in place.
  EXPECT_EQ(p2(0, 0), t->TransformPoint(p2(1.5, 2.25))) << "with the zero point as null point";

  // 18 would be the right count for a 3D transform and is still wrong here. The equal modification
  // times show that a wrong size is refused before anything is changed.
  for (unsigned int wrongSize : { 9u, 11u, 18u, 19u })
  {
    Transform2::FixedParametersType wrong(wrongSize);
    wrong.Fill(1);
    const auto mtime = t->GetMTime();
    EXPECT_NE(std::string::npos,
              descriptionOf([&] { t->SetFixedParameters(wrong); }).find("The fixed parameters are not the right size."));
    EXPECT_EQ(mtime, t->GetMTime());
  }

  auto t3 = Transform3::New();
  Transform3::FixedParametersType wrong3(19);
  wrong3.Fill(1);
  EXPECT_NE(std::string::npos,
            descriptionOf([&] { t3->SetFixedParameters(wrong3); }).find("The fixed parameters are not the right size."));
}

TEST(GenericVectorFieldTransform, FixedParametersWithoutAValidSizeAreRefused)
{
  // None of these values can be converted to an unsigned voxel count; in C++ the result of such a
  // conversion from double is undefined, so they have to be refused before it.
  for (double badCount : { -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
  {
    auto t = Transform2::New();
    t->SetDisplacementField(makeConstantField2());
    Transform2::FixedParametersType fixed = t->GetFixedParameters();
    // Element 1 is the size along the second axis. The rest stays valid, so the refusal is due to
    // this value alone.
    fixed[1] = badCount;
    EXPECT_NE(std::string::npos, descriptionOf([&] { t->SetFixedParameters(fixed); }).find("not valid"));
    EXPECT_EQ(4.0, t->GetFixedParameters()[0]) << "the transform stays as it was";
    EXPECT_EQ(3.0, t->GetFixedParameters()[1]);
  }
}

TEST(GenericVectorFieldTransform, ParametersAreAViewOfTheField)
{
  auto t = Transform2::New();
  auto field = makeConstantField2();
  t->SetDisplacementField(field);
  ASSERT_EQ(4u * 3u * 2u, t->GetNumberOfParameters());
  EXPECT_EQ(field->GetBufferPointer()[0][0], t->GetParameters()[0]);

  const auto before = t->GetMTime();
  // The argument is the very object the transform holds, so there is nothing to copy and no reason
  // to mark a modification.
  t->SetParameters(t->GetParameters());
  EXPECT_EQ(before, t->GetMTime()) << "own parameters object: nothing happens";

  // The size must match exactly, as the values are written into the field's buffer: 5 values for
  // 24 slots are refused and the first vector stays (1, -1).
  Transform2::ParametersType wrong(5);
  wrong.Fill(0);
  const std::string text = descriptionOf([&] { t->SetParameters(wrong); });
  EXPECT_NE(std::string::npos, text.find("Input parameters size (5) does not match internal size (24).")) << text;
  EXPECT_EQ(v2(1, -1), field->GetBufferPointer()[0]);

  Transform2::ParametersType values(24);
  for (unsigned int i = 0; i < 24; ++i)
  {
    values[i] = i;
  }
  t->SetParameters(values);
  EXPECT_GT(t->GetMTime(), before);
  // The parameters run voxel by voxel with the components side by side, so voxel 0 holds values 0
  // and 1, and voxel 11 holds 2 * 11 = 22 and 23.
  EXPECT_EQ(v2(0, 1), field->GetBufferPointer()[0]);
  EXPECT_EQ(v2(22, 23), field->GetBufferPointer()[11]);

  Transform2::DerivativeType update(24);
  update.Fill(1.0);
  // The update is scaled by the factor and then added: 22 + 1.0 * 0.5 = 22.5. The field pointer
  // held by the test sees the change because the parameters share its buffer.
  t->UpdateTransformParameters(update, 0.5);
  EXPECT_EQ(v2(22.5, 23.5), field->GetBufferPointer()[11]) << "the update goes into the field in place";
}

TEST(GenericVectorFieldTransform, SettingTheSameFieldRefreshesFixedParameters)
{
  auto t = Transform2::New();
  auto field = makeConstantField2();
  t->SetDisplacementField(field);
  const auto setTime = t->GetDisplacementFieldSetTime();
  EXPECT_GT(setTime, 0u);
  const auto mtime = t->GetMTime();

  Field2::PointType origin;
  origin[0] = -5;
  origin[1] = 7;
  // The origin is changed on the field itself, without the transform taking part. Setting the same
  // field again must bring the fixed parameters up to date, yet leave both times alone because the
  // field object is the same.
  field->SetOrigin(origin);
  t->SetDisplacementField(field);
  EXPECT_EQ(mtime, t->GetMTime());
  EXPECT_EQ(setTime, t->GetDisplacementFieldSetTime());
  EXPECT_EQ(-5.0, t->GetFixedParameters()[2]);
  EXPECT_EQ(7.0, t->GetFixedParameters()[3]);

  // Equal content doesn't count as the same field: another object moves the set time forward.
  t->SetDisplacementField(makeConstantField2());
  EXPECT_GT(t->GetDisplacementFieldSetTime(), setTime);

  // Null releases the field. The parameter count must drop to 0 with it, since parameters that
  // still pointed into the freed buffer would be dangling.
  t->SetDisplacementField(nullptr);
  EXPECT_EQ(nullptr, t->GetDisplacementField());
  EXPECT_EQ(0u, t->GetNumberOfParameters()) << "no view of a released buffer remains";
}

TEST(GenericVectorFieldTransform, NullPointSettersMarkModifiedOnlyOnChange)
{
  auto t = Transform2::New();
  auto mtime = t->GetMTime();
  // Setting a value that is already there must not raise the modification time, because ITK
  // filters use that time to decide whether to run again.
  t->SetNullPoint(t->GetNullPoint());
  t->SetUseNullPoint(false);
  EXPECT_EQ(mtime, t->GetMTime());
  t->UseNullPointOn();
  EXPECT_TRUE(t->GetUseNullPoint());
  EXPECT_GT(t->GetMTime(), mtime);
  mtime = t->GetMTime();
  t->SetNullPoint(p2(1, 2));
  EXPECT_GT(t->GetMTime(), mtime);
  EXPECT_EQ(p2(1, 2), t->GetNullPoint());
}

TEST(GenericVectorFieldTransform, CloneCopiesValuesButNotTheInterpolatorOrNullSettings)
{
  auto t = Transform2::New();
  auto field = makeRandomField<Field2>(3);
  t->SetDisplacementField(field);
  t->SetNullPoint(p2(-1, -1));
  t->UseNullPointOn();
  // Has the same class as the default interpolator, so only the comparison of addresses below can
  // tell whether the clone took it over.
  auto customInterpolator = itk::VectorLinearInterpolateImageFunction<Field2, double>::New();
  t->SetInterpolator(customInterpolator);

  auto clone = t->Clone();
  ASSERT_NE(nullptr, clone->GetDisplacementField());
  // The clone owns another field object, so later changes to one transform's parameters don't
  // reach the other. The loop below shows that the values are equal all the same.
  EXPECT_NE(field.GetPointer(), clone->GetDisplacementField());
  EXPECT_NE(customInterpolator.GetPointer(), clone->GetInterpolator());
  EXPECT_FALSE(clone->GetUseNullPoint());
  EXPECT_EQ(lowest, clone->GetNullPoint()[0]);
  EXPECT_EQ(field->GetLargestPossibleRegion(), clone->GetDisplacementField()->GetLargestPossibleRegion());
  for (unsigned int i = 0; i < t->GetNumberOfParameters(); ++i)
  {
    ASSERT_EQ(t->GetParameters()[i], clone->GetParameters()[i]);
  }
}

// An empty fixture that exists only to carry the type parameter, so that the test below runs once
// in 2D and once in 3D.
template <typename TTransform>
class GenericVectorFieldTransformAgainstItk : public ::testing::Test
{};
using TransformTypes = ::testing::Types<Transform2, Transform3>;
TYPED_TEST_SUITE(GenericVectorFieldTransformAgainstItk, TransformTypes);

TYPED_TEST(GenericVectorFieldTransformAgainstItk, MapsLikeItkDisplacementFieldTransform)
{
  constexpr unsigned int D = TypeParam::InputSpaceDimension;
  using Field = typename TypeParam::DisplacementFieldType;
  auto field = makeRandomField<Field>(42 + D);

  auto ours = TypeParam::New();
  // Both transforms read the same field object, so a difference can only come from the way they
  // map.
  ours->SetDisplacementField(field);
  auto reference = itk::DisplacementFieldTransform<double, D>::New();
  reference->SetDisplacementField(field);

  std::mt19937 rng(7);
  // The range goes beyond the field on each axis, so the sample has points inside and outside and
  // also covers the rule that outside points stay in place.
  std::uniform_real_distribution<double> dist(-6.0, 12.0);
  unsigned int inside = 0;
  for (int n = 0; n < 5000; ++n)
  {
    typename TypeParam::InputPointType p;
    for (unsigned int d = 0; d < D; ++d)
    {
      p[d] = dist(rng);
    }
    const auto a = ours->TransformPoint(p);
    const auto b = reference->TransformPoint(p);
    for (unsigned int d = 0; d < D; ++d)
    {
      // Exact equality is wanted, with no tolerance, so even a different order of the
      // floating-point operations in the interpolation could make this fail.
      ASSERT_EQ(a[d], b[d]) << "point " << p;
    }
    // Points outside come back unchanged, so a moved point was inside. The count guards against a
    // sample that misses the field and would compare only unchanged points.
    if (a != p)
    {
      ++inside;
    }
  }
  EXPECT_GT(inside, 200u) << "the sample must hit the field";
}

TEST(GenericVectorFieldTransform, UnimplementedOperationsThrow)
{
  auto t = Transform2::New();
  t->SetDisplacementField(makeConstantField2());
  Transform2::JacobianType jacobian;
  Field2::IndexType index;
  index.Fill(0);
  const auto point = p2(12, 21);
  Transform2::InputVectorType vector;
  vector.Fill(1);
  Transform2::InputVnlVectorType vnlVector;
  vnlVector.fill(1);
  // This vector type has its length set at run time, so the 2 components must be given here.
  Transform2::InputVectorPixelType pixelVector(2);
  pixelVector.Fill(1);
  Transform2::InputCovariantVectorType covariant;
  covariant.Fill(1);

  const std::string vectorText = "TransformVector(Vector) unimplemented, use TransformVector(Vector,Point)";
  const std::string covariantText =
    "TransformCovariantVector(CovariantVector) unimplemented, use TransformCovariantVector(CovariantVector,Point)";
  // The lambdas capture by reference, so the variables above must outlive the table. Each overload
  // has its own entry, because throwing in one says nothing about the others; a field is set, so
  // its absence can't be the cause of the error.
  const std::pair<std::function<void()>, std::string> cases[] = {
    { [&] { t->TransformVector(vector); }, vectorText },
    { [&] { t->TransformVector(vnlVector); }, vectorText },
    { [&] { t->TransformVector(pixelVector); }, vectorText },
    { [&] { t->TransformCovariantVector(covariant); }, covariantText },
    { [&] { t->TransformCovariantVector(pixelVector); }, covariantText },
    { [&] { t->ComputeJacobianWithRespectToParameters(point, jacobian); },
      "ComputeJacobianWithRespectToParameters unimplemented" },
    { [&] { t->ComputeJacobianWithRespectToParameters(index, jacobian); },
      "ComputeJacobianWithRespectToParameters unimplemented" },
    { [&] { t->ComputeJacobianWithRespectToPosition(index, jacobian); },
      "ComputeJacobianWithRespectToPosition unimplemented" },
    { [&] { t->GetInverseJacobianOfForwardFieldWithRespectToPosition(point, jacobian); },
      "GetInverseJacobianOfForwardFieldWithRespectToPosition unimplemented" },
    { [&] { t->GetInverseJacobianOfForwardFieldWithRespectToPosition(index, jacobian, true); },
      "GetInverseJacobianOfForwardFieldWithRespectToPosition unimplemented" },
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.second);
    const std::string text = descriptionOf(c.first);
    EXPECT_EQ(0u, text.find("ITK ERROR: GenericVectorFieldTransform(")) << text;
    EXPECT_NE(std::string::npos, text.find(c.second)) << text;
  }
}

TEST(GenericVectorFieldTransform, PrintSelf)
{
  auto t = Transform2::New();
  std::ostringstream without;
  t->Print(without);
  EXPECT_NE(std::string::npos, without.str().find("Interpolator: \n"));
  EXPECT_NE(std::string::npos, without.str().find("UseNullPoint: 0"));
  // The lowest double as a stream prints it with its default of six significant digits.
  EXPECT_NE(std::string::npos, without.str().find("NullPoint: [-1.79769e+308, -1.79769e+308]"));
  EXPECT_NE(std::string::npos, without.str().find("\nDisplacement field not set.\n"));

  t->SetDisplacementField(makeConstantField2());
  t->UseNullPointOn();
  std::ostringstream with;
  t->Print(with);
  EXPECT_NE(std::string::npos, with.str().find("UseNullPoint: 1"));
  EXPECT_NE(std::string::npos, with.str().find("Displacement Field: \n"));
  // The notice about a missing field must go once a field is set, so exactly one of the two texts
  // appears.
  EXPECT_EQ(std::string::npos, with.str().find("Displacement field not set."));
}

// The registration file writer decomposes fields of kernels between spaces of
// different dimension; those instances (compiled into libCRGCore) must map.

TEST(GenericVectorFieldTransform, MixedDimensionsCarryTheSharedComponents)
{
  using Transform23 = itk::GenericVectorFieldTransform<double, 2, 3>;
  auto field = Transform23::DisplacementFieldType::New();
  // Two voxels per axis with ITK's default origin 0 and spacing 1, so the point (0.5, 0.25) used
  // below lies between the voxel centres.
  Transform23::SizeType size;
  size.Fill(2);
  field->SetRegions(size);
  field->Allocate();
  Transform23::PixelType displacement;
  displacement[0] = 1;
  displacement[1] = 2;
  displacement[2] = 3;
  field->FillBuffer(displacement);
  auto t = Transform23::New();
  t->SetDisplacementField(field);
  // The grid is 2D but the vectors have 3 components: 2 * 2 * 3 = 12.
  EXPECT_EQ(12u, t->GetNumberOfParameters());
  Transform23::InputPointType p;
  p[0] = 0.5;
  p[1] = 0.25;
  const auto result = t->TransformPoint(p);
  // Components present in both spaces are added, 0.5 + 1 and 0.25 + 2. The third has no input
  // coordinate, so the result is the displacement 3 alone.
  EXPECT_EQ(1.5, result[0]);
  EXPECT_EQ(2.25, result[1]);
  EXPECT_EQ(3.0, result[2]);
}
