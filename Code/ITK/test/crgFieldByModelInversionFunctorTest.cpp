/*
 * Checks the functor that turns a transform into a displacement field of its inverse, sampled on
 * the grid of a given field representation. The generated field is measured against the
 * closed-form inverse of an affine transform, and a copy of the functor has to reproduce it voxel
 * by voxel. Further tests cover a missing model, a missing or unusable representation, and the log
 * text written in debug mode. Apart from one case that runs through a kernel, generateTransform is
 * called directly on the functor.
 */
#include "crgFieldByModelInversionFunctor.h"
#include "crgInvertingRegistrationKernel.h"
#include "crgLogbook.h"
#include "crgNULLVectorAwareLinearInterpolateImageFunction.h"

#include "common/crgKernelFieldTestHelpers.h"
#include "crgTestSupport.h"

#include "itkIdentityTransform.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace crg::testing;

namespace
{
  using ModelInversionFunctor = crg::core::functors::FieldByModelInversionFunctor<3, 3>;
  using Point = itk::Point<double, 3>;
  using Field = FieldType<3>;
  using NullAware = itk::crg::NULLVectorAwareLinearInterpolateImageFunction<Field, double>;

  // Gives null when the transform is not a field transform. The returned field belongs to the
  // transform, so the caller has to keep the transform alive while using it.
  const Field* fieldOf(const itk::Transform<double, 3, 3>* transform)
  {
    const auto* fieldTransform = dynamic_cast<const FieldTransformType<3>*>(transform);
    return fieldTransform != nullptr ? fieldTransform->GetDisplacementField() : nullptr;
  }
} // namespace

TEST(FieldByModelInversionFunctor, GeneratesTheSampledInverseOverTheRepresentation)
{
  auto affine = makeAffine<3>(0.5);
  auto representation = makeRepresentation<3>(9, 0.75, -2.0);
  auto functor = ModelInversionFunctor::New(affine, representation);
  EXPECT_STREQ(functor->GetNameOfClass(), "FieldByModelInversionFunctor");
  // Read before any setter is called, so these are the defaults: 20 iterations and a stop value of
  // 0.
  EXPECT_EQ(functor->getNumberOfIterations(), 20u);
  EXPECT_EQ(functor->getStopValue(), 0.0);
  functor->setNullPointUsage(true);
  // The scalar constructor fills all three coordinates with -4.
  functor->setNullPoint(Point(-4.0));

  const auto transform = functor->generateTransform();
  const auto* fieldTransform = dynamic_cast<const FieldTransformType<3>*>(transform.GetPointer());
  ASSERT_NE(fieldTransform, nullptr);
  // The null point has to arrive in the transform and, as null vector, in its interpolator.
  EXPECT_TRUE(fieldTransform->GetUseNullPoint());
  EXPECT_EQ(fieldTransform->GetNullPoint(), Point(-4.0));
  const auto* interpolator = dynamic_cast<const NullAware*>(fieldTransform->GetInterpolator());
  ASSERT_NE(interpolator, nullptr);
  EXPECT_TRUE(interpolator->GetUseNullVector());
  EXPECT_EQ(interpolator->GetNullVector()[0], -4.0);

  const Field* field = fieldTransform->GetDisplacementField();
  // Both sides are dereferenced to compare the grids by value; comparing the pointers would only
  // tell whether they are the same object.
  EXPECT_TRUE(*crg::core::createFieldRepresentation(*field) == *representation);

  // The closed-form inverse of the affine is the oracle: v(p) = A^-1(p) - p.
  auto exact = affine->GetInverseTransform();
  itk::ImageRegionConstIteratorWithIndex<Field> it(field, field->GetLargestPossibleRegion());
  for (; !it.IsAtEnd(); ++it)
  {
    Point p;
    field->TransformIndexToPhysicalPoint(it.GetIndex(), p);
    // p + v(p) is where the field sends p. The inversion is iterative, so the distance to the
    // exact inverse only has to stay below 0.01.
    EXPECT_LT((p + it.Get()).EuclideanDistanceTo(exact->TransformPoint(p)), 0.01) << it.GetIndex();
  }
}

TEST(FieldByModelInversionFunctor, CopySharesModelAndSettingsButNotTheNullPoint)
{
  auto affine = makeAffine<3>(0.3);
  auto representation = makeRepresentation<3>(5, 1.0, 0.0);
  auto functor = ModelInversionFunctor::New(affine, representation);
  // Values other than the defaults 20 and 0, so a copy that fell back to the defaults would be
  // noticed.
  functor->setNumberOfIterations(3);
  functor->setStopValue(0.5);
  functor->setNullPointUsage(true);
  itk::LightObject::Pointer created = functor->CreateAnother();
  const auto* copy = dynamic_cast<const ModelInversionFunctor*>(created.GetPointer());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getNumberOfIterations(), 3u);
  EXPECT_EQ(copy->getStopValue(), 0.5);
  EXPECT_FALSE(copy->getNullPointUsage());
  // The pointers are equal: the copy refers to the same model object and does not clone it.
  EXPECT_EQ(copy->getSourceModel(), affine.GetPointer());

  // Both transforms stay in local smart pointers because fieldOf hands out raw pointers into them.
  const auto originalTransform = functor->generateTransform();
  const Field* original = fieldOf(originalTransform);
  const auto copyTransform = copy->generateTransform();
  const Field* copied = fieldOf(copyTransform);
  itk::ImageRegionConstIteratorWithIndex<Field> it(copied, copied->GetLargestPossibleRegion());
  for (; !it.IsAtEnd(); ++it)
  {
    // Same model, grid, iteration count and stop value mean the same arithmetic, so the vectors
    // are compared exactly. That the original uses a null point and the copy does not makes no
    // difference to the voxels here.
    EXPECT_EQ(it.Get(), original->GetPixel(it.GetIndex()));
  }
  EXPECT_FALSE(dynamic_cast<const FieldTransformType<3>*>(copyTransform.GetPointer())->GetUseNullPoint());

  std::ostringstream os;
  // A null model is accepted at construction and can be printed; it is refused only when the field
  // is generated, as the next test shows.
  ModelInversionFunctor::New(nullptr, representation)->Print(os);
  const std::string text = os.str();
  EXPECT_NE(text.find("Number of iterations: 20\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Stop value: 0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Transform model: (null)"), std::string::npos) << text;
}

TEST(FieldByModelInversionFunctor, FailuresLeaveTheKernelUngenerated)
{
  auto representation = makeRepresentation<3>(4, 1.0, 0.0);
  auto kernel = crg::core::InvertingRegistrationKernel<3, 3>::New();
  kernel->setTransformFunctor(ModelInversionFunctor::New(nullptr, representation));
  // Caught by hand because the message is inspected, not just the exception type. FAIL leaves the
  // test if nothing is thrown.
  try
  {
    kernel->precomputeKernel();
    FAIL() << "no exception";
  }
  catch (const itk::ExceptionObject& e)
  {
    // Only fixed pieces of the message are searched for, the source's name up to the bracket and
    // the reason, so the text between them may vary.
    EXPECT_NE(std::string(e.GetDescription()).find("IterativeInverseTransformToDisplacementFieldSource("),
              std::string::npos);
    EXPECT_NE(std::string(e.GetDescription()).find("\n Transform is missing."), std::string::npos);
  }
  // The failed generation must not leave a transform behind in the kernel.
  EXPECT_FALSE(kernel->transformExists());

  auto noRepresentation = ModelInversionFunctor::New(itk::IdentityTransform<double, 3>::New(), nullptr);
  // Here the model is valid and the representation is missing, so the failure has to come from the
  // representation alone.
  EXPECT_THROW(noRepresentation->generateTransform(), crg::core::ExceptionObject);

  // A representation that cannot describe a grid is refused by the descriptor.
  auto zeroSpacing = crg::core::FieldRepresentationDescriptor<3>::New();
  // The descriptor is used just as New() returns it, without a size or spacing being set.
  EXPECT_THROW(ModelInversionFunctor::New(itk::IdentityTransform<double, 3>::New(), zeroSpacing)->generateTransform(),
               itk::ExceptionObject);
}

TEST(FieldByModelInversionFunctor, AnnouncesTheInversionInDebugMode)
{
  auto functor = ModelInversionFunctor::New(itk::IdentityTransform<double, 3>::New(), makeRepresentation<3>(3, 1.0, 0.0));
  // Has to be on before generateTransform, during which the message is written.
  functor->DebugOn();
  functor->generateTransform();
  functor->DebugOff();
  // Buffered log lines have to reach the file before it is read back.
  crg::core::Logbook::flush();
  const std::string log = crg::testing::readFile("Coregis.log");
  // The search text ends at the bracket, so whatever the log prints after it does not matter.
  EXPECT_NE(log.find("FieldByModelInversionFunctor ("), std::string::npos);
  EXPECT_NE(log.find("Generate field by model inversion"), std::string::npos);
}
