// The translation-only transform on the matrix-and-offset base, checked against ITK's own
// translation transform.

#include "itkMatrixOffsetBasedTranslationTransform.h"

#include <itkCenteredTransformInitializer.h>
#include <itkImage.h>
#include <itkTranslationTransform.h>

#include <gtest/gtest.h>

#include <random>

namespace
{
  using OffsetTranslationTransform = itk::MatrixOffsetBasedTranslationTransform<double, 3>;

  // Builds a parameter array from a braced list. Its length follows the list, which lets the tests
  // pass arrays that are too short or too long on purpose.
  OffsetTranslationTransform::ParametersType makeParameters(std::initializer_list<double> values)
  {
    OffsetTranslationTransform::ParametersType parameters(static_cast<unsigned int>(values.size()));
    unsigned int i = 0;
    for (const double v : values)
    {
      parameters[i++] = v;
    }
    return parameters;
  }

  // A new transform has three zero parameters and no fixed parameters, so its centre is not
  // reported there. Mapping adds zero, which permits an exact comparison of the points.
  TEST(MatrixOffsetBasedTranslationTransform, NewTransformIsTheIdentity)
  {
    auto transform = OffsetTranslationTransform::New();
    EXPECT_STREQ(transform->GetNameOfClass(), "MatrixOffsetBasedTranslationTransform");
    EXPECT_EQ(transform->GetNumberOfParameters(), 3u);
    EXPECT_EQ(transform->GetParameters(), makeParameters({0.0, 0.0, 0.0}));
    EXPECT_EQ(transform->GetFixedParameters().Size(), 0u);
    OffsetTranslationTransform::InputPointType point;
    point[0] = 1.5;
    point[1] = -2.0;
    point[2] = 7.0;
    EXPECT_EQ(transform->TransformPoint(point), point);
  }

  // On a matrix-and-offset base the offset is translation + centre - matrix * centre. With an
  // identity matrix the centre cancels out: 1 + 5 - 5 = 1 on the first axis, so 10 maps to 11 and
  // the offset equals the parameters.
  TEST(MatrixOffsetBasedTranslationTransform, ParametersAreTheTranslationWhateverTheCentre)
  {
    auto transform = OffsetTranslationTransform::New();
    OffsetTranslationTransform::InputPointType centre;
    centre.Fill(5.0);
    transform->SetCenter(centre);
    transform->SetParameters(makeParameters({1.0, 2.0, 3.0}));
    OffsetTranslationTransform::InputPointType point;
    point.Fill(10.0);
    const auto mapped = transform->TransformPoint(point);
    EXPECT_DOUBLE_EQ(mapped[0], 11.0);
    EXPECT_DOUBLE_EQ(mapped[1], 12.0);
    EXPECT_DOUBLE_EQ(mapped[2], 13.0);
    for (unsigned int d = 0; d < 3; ++d)
    {
      EXPECT_DOUBLE_EQ(transform->GetOffset()[d], d + 1.0);
    }
  }

  // Short arrays are refused and leave the old parameters alone. Longer ones are accepted and kept
  // in full, but only the first three values act as the translation.
  TEST(MatrixOffsetBasedTranslationTransform, ParameterArraysOfOtherSizes)
  {
    auto transform = OffsetTranslationTransform::New();
    transform->SetParameters(makeParameters({4.0, 5.0, 6.0}));
    const auto before = transform->GetParameters();
    try
    {
      transform->SetParameters(makeParameters({1.0, 2.0}));
      FAIL() << "no exception";
    }
    catch (const itk::ExceptionObject& e)
    {
      const std::string description = e.GetDescription();
      // rfind with start position 0 tests for a prefix. The object's address follows the
      // parenthesis and changes from run to run, so the text is compared at its start and its end
      // only.
      EXPECT_EQ(description.rfind("ITK ERROR: MatrixOffsetBasedTranslationTransform(", 0), 0u) << description;
      const std::string tail = "Error setting parameters: parameters array size (2) is less than expected  "
                               "(NDimensions)  (3)";
      // Guards the subtraction below: with unsigned sizes a shorter description would wrap around
      // to a huge start position.
      ASSERT_GE(description.size(), tail.size());
      EXPECT_EQ(description.substr(description.size() - tail.size()), tail);
    }
    EXPECT_EQ(transform->GetParameters(), before);

    transform->SetParameters(makeParameters({1.0, 2.0, 3.0, 4.0}));
    EXPECT_EQ(transform->GetParameters(), makeParameters({1.0, 2.0, 3.0, 4.0}));
    // The count follows the array last set, so it is 4 here, although the transform works in three
    // dimensions.
    EXPECT_EQ(transform->GetNumberOfParameters(), 4u);
    EXPECT_DOUBLE_EQ(transform->GetTranslation()[2], 3.0);

    OffsetTranslationTransform::FixedParametersType fixed(3);
    fixed.Fill(9.0);
    // Fixed parameters are accepted without an error and have no effect: none are reported
    // afterwards and the translation stays as it was.
    transform->SetFixedParameters(fixed);
    EXPECT_EQ(transform->GetFixedParameters().Size(), 0u);
    EXPECT_DOUBLE_EQ(transform->GetTranslation()[0], 1.0);
  }

  // Compares mapping, Jacobian and inverse with itk::TranslationTransform for 20 random
  // translations and points between -50 and 50. The fixed seed repeats the same trials on each
  // run, so a failure can be reproduced.
  TEST(MatrixOffsetBasedTranslationTransform, AgreesWithTheToolkitTranslationTransform)
  {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-50.0, 50.0);
    for (int trial = 0; trial < 20; ++trial)
    {
      auto transform = OffsetTranslationTransform::New();
      auto reference = itk::TranslationTransform<double, 3>::New();
      const auto parameters = makeParameters({value(random), value(random), value(random)});
      transform->SetParameters(parameters);
      reference->SetParameters(parameters);

      OffsetTranslationTransform::InputPointType point;
      for (unsigned int d = 0; d < 3; ++d)
      {
        point[d] = value(random);
      }
      const auto mapped = transform->TransformPoint(point);
      const auto expected = reference->TransformPoint(point);
      OffsetTranslationTransform::JacobianType jacobian;
      OffsetTranslationTransform::JacobianType expectedJacobian;
      transform->ComputeJacobianWithRespectToParameters(point, jacobian);
      reference->ComputeJacobianWithRespectToParameters(point, expectedJacobian);
      // The dimensions are asserted first because the loops below index the matrix without any
      // check.
      ASSERT_EQ(jacobian.rows(), 3u);
      ASSERT_EQ(jacobian.cols(), 3u);
      for (unsigned int i = 0; i < 3; ++i)
      {
        EXPECT_NEAR(mapped[i], expected[i], 1e-12);
        for (unsigned int j = 0; j < 3; ++j)
        {
          // Exact comparison is possible: the derivative of a translation by its parameters is the
          // identity matrix, whatever the point.
          EXPECT_EQ(jacobian(i, j), expectedJacobian(i, j));
        }
      }

      const auto inverseBase = transform->GetInverseTransform();
      // The inverse comes back as the base class. The cast verifies that it is again this
      // transform type, whose parameters can then be read; inverseBase keeps the object alive.
      const auto* inverse = dynamic_cast<const OffsetTranslationTransform*>(inverseBase.GetPointer());
      ASSERT_NE(inverse, nullptr);
      auto expectedInverse = reference->GetInverseTransform();
      const auto back = inverse->TransformPoint(mapped);
      const auto expectedBack = expectedInverse->TransformPoint(expected);
      for (unsigned int i = 0; i < 3; ++i)
      {
        // The inverse of a translation by t is a translation by -t. Mapping the mapped point back
        // must return to the start, with a wider tolerance since two mappings add up their
        // rounding.
        EXPECT_NEAR(inverse->GetParameters()[i], -parameters[i], 1e-12);
        EXPECT_NEAR(back[i], point[i], 1e-9);
        EXPECT_NEAR(back[i], expectedBack[i], 1e-9);
      }
    }
  }

  // Lets ITK's initializer set a centre as well as a translation, then checks that a clone maps in
  // the same way although it does not carry the centre over.
  TEST(MatrixOffsetBasedTranslationTransform, CloneAfterCentredInitialisationMapsIdentically)
  {
    using ImageType = itk::Image<float, 3>;
    // Both images share size and spacing and differ in their origin alone, so their centres are
    // apart by exactly that difference.
    auto makeImage = [](double origin) {
      auto image = ImageType::New();
      ImageType::SizeType size = {{10, 12, 14}};
      image->SetRegions(ImageType::RegionType(size));
      ImageType::PointType o;
      o.Fill(origin);
      image->SetOrigin(o);
      image->Allocate(true);
      return image;
    };
    auto fixed = makeImage(0.0);
    auto moving = makeImage(3.0);
    auto transform = OffsetTranslationTransform::New();
    auto initializer = itk::CenteredTransformInitializer<OffsetTranslationTransform, ImageType, ImageType>::New();
    initializer->SetFixedImage(fixed);
    initializer->SetMovingImage(moving);
    initializer->SetTransform(transform);
    // Geometry mode aligns the image centres. On the first axis the fixed centre is (10 - 1) / 2 =
    // 4.5 and the moving one 3 + 4.5 = 7.5, which gives the centre 4.5 and the translation 3.
    initializer->GeometryOn();
    initializer->InitializeTransform();
    EXPECT_NEAR(transform->GetCenter()[0], 4.5, 1e-12);
    EXPECT_EQ(transform->GetParameters(), makeParameters({3.0, 3.0, 3.0}));

    OffsetTranslationTransform::Pointer clone = transform->Clone();
    // The clone's centre is back at zero. This does no harm to the mapping, since the centre
    // cancels out with an identity matrix.
    EXPECT_EQ(clone->GetCenter()[0], 0.0);
    OffsetTranslationTransform::InputPointType point;
    point[0] = 1.0;
    point[1] = -4.0;
    point[2] = 20.0;
    const auto a = transform->TransformPoint(point);
    const auto b = clone->TransformPoint(point);
    for (unsigned int d = 0; d < 3; ++d)
    {
      EXPECT_NEAR(a[d], point[d] + 3.0, 1e-12);
      EXPECT_NEAR(a[d], b[d], 1e-12);
    }
  }
} // namespace
