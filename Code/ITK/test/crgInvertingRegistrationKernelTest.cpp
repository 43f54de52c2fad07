/*
 * Checks the kernel that inverts a displacement field kernel, from construction to failure.
 * makeInverting wires a source kernel and a target grid into an inversion functor and hands that
 * functor to the kernel; the transform appears once precomputeKernel has run. The tests then read
 * the generated field back through the transform model and compare it with ITK's iterative inverse
 * filter, with round trips through the source and with the declared grid. Further cases cover
 * reference counting, copying and printing of the settings, and sources that hold no displacement
 * field.
 */
#include "crgExceptionObject.h"
#include "crgFieldByFieldInversionFunctor.h"
#include "crgInvertingRegistrationKernel.h"
#include "crgLogbook.h"
#include "crgNULLVectorAwareLinearInterpolateImageFunction.h"

#include "common/crgKernelFieldTestHelpers.h"
#include "crgTestSupport.h"

#include "itkIterativeInverseDisplacementFieldImageFilter.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace crg::testing;

namespace
{
  using Inverting = crg::core::InvertingRegistrationKernel<3, 3>;
  using FieldInversionFunctor = crg::core::functors::FieldByFieldInversionFunctor<3, 3>;
  using Point = itk::Point<double, 3>;
  using Field = FieldType<3>;
  using NullAware = itk::crg::NULLVectorAwareLinearInterpolateImageFunction<Field, double>;

  // The source goes in twice: the functor needs it to generate the field, and the kernel reports
  // it through getSourceKernel. nullValue fills all three components of the null point and is set
  // even when useNullPoint is false. Iteration count and stop value stay at the functor's
  // defaults.
  Inverting::Pointer makeInverting(const crg::core::RegistrationKernel<3, 3>* source,
                                   const crg::core::FieldRepresentationDescriptor<3>* representation,
                                   bool useNullPoint = false, double nullValue = -1.0)
  {
    auto functor = FieldInversionFunctor::New(source, representation);
    functor->setNullPointUsage(useNullPoint);
    functor->setNullPoint(Point(nullValue));
    auto kernel = Inverting::New();
    kernel->setSourceKernel(source);
    kernel->setTransformFunctor(functor);
    return kernel;
  }

  // Gives null both for a kernel without a model and for a model that is no field transform,
  // because dynamic_cast turns a null pointer into null. The field belongs to the transform, so
  // keep the kernel alive while using it.
  const Field* fieldOf(const Inverting& kernel)
  {
    const auto* transform = dynamic_cast<const FieldTransformType<3>*>(kernel.getTransformModel());
    return transform != nullptr ? transform->GetDisplacementField() : nullptr;
  }

  // Compares origin, spacing and direction exactly, without a tolerance, so it suits grids that
  // were copied rather than recomputed.
  bool sameGeometry(const Field& a, const Field& b)
  {
    return a.GetLargestPossibleRegion() == b.GetLargestPossibleRegion() && a.GetOrigin() == b.GetOrigin() &&
           a.GetSpacing() == b.GetSpacing() && a.GetDirection() == b.GetDirection();
  }
} // namespace

TEST(InvertingRegistrationKernel, SourceKernelAndPrint)
{
  auto kernel = Inverting::New();
  EXPECT_STREQ(kernel->GetNameOfClass(), "InvertingRegistrationKernel");
  EXPECT_EQ(kernel->getSourceKernel(), nullptr);
  std::ostringstream os;
  kernel->Print(os);
  EXPECT_NE(os.str().find("Source kernel :(null)\n"), std::string::npos) << os.str();

  auto source = makePreCachedKernel<3>(makeAffine<3>(0.3));
  kernel->setSourceKernel(source);
  // Taken while the kernel holds the source, so the count includes the kernel's own reference;
  // after the switch to another source exactly one less is expected.
  const auto referencesWhileHeld = source->GetReferenceCount();
  auto time = kernel->GetMTime();
  // Setting the same pointer again must leave the modification time alone, or the kernel would
  // look changed when it is not.
  kernel->setSourceKernel(source);
  EXPECT_EQ(kernel->GetMTime(), time);
  auto other = makePreCachedKernel<3>(makeAffine<3>(0.1));
  kernel->setSourceKernel(other);
  EXPECT_GT(kernel->GetMTime(), time);
  EXPECT_EQ(source->GetReferenceCount(), referencesWhileHeld - 1);
  EXPECT_EQ(kernel->getSourceKernel(), other.GetPointer());
}

TEST(InvertingRegistrationKernel, GeneratesTheInverseFieldOnFirstUse)
{
  auto field = makeSmoothField<3>(12, 1.5, -5.0, 1.2);
  auto source = makePreCachedKernel<3>(makeFieldTransform<3>(field));
  auto representation = crg::core::createFieldRepresentation(*field);
  auto kernel = makeInverting(source, representation, true, -1.0);

  EXPECT_FALSE(kernel->transformExists());
  // The grid is known before any field exists: the kernel hands out the very object given to the
  // functor, not an equal copy.
  EXPECT_EQ(kernel->getLargestPossibleRepresentation().GetPointer(), representation.GetPointer());
  kernel->precomputeKernel();
  ASSERT_TRUE(kernel->transformExists());

  const auto* transform = dynamic_cast<const FieldTransformType<3>*>(kernel->getTransformModel());
  ASSERT_NE(transform, nullptr);
  // The null point set on the functor has to reach two places, the transform itself and the
  // interpolator it uses to read the field.
  EXPECT_TRUE(transform->GetUseNullPoint());
  EXPECT_EQ(transform->GetNullPoint(), Point(-1.0));
  const auto* interpolator = dynamic_cast<const NullAware*>(transform->GetInterpolator());
  ASSERT_NE(interpolator, nullptr);
  EXPECT_TRUE(interpolator->GetUseNullVector());
  EXPECT_EQ(interpolator->GetNullVector()[1], -1.0);

  // On the source grid, and the same values as ITK's own filter (the field
  // vanishes at the border, where the two differ in their search start).
  const Field* inverse = transform->GetDisplacementField();
  EXPECT_TRUE(sameGeometry(*inverse, *field));
  auto itkFilter = itk::IterativeInverseDisplacementFieldImageFilter<Field, Field>::New();
  itkFilter->SetInput(field);
  // 20 iterations and a stop value of 0.0 are the functor's defaults, which makeInverting leaves
  // untouched. Both searches must run with equal settings, because the voxels are compared for
  // exact equality below.
  itkFilter->SetNumberOfIterations(20);
  itkFilter->SetStopValue(0.0);
  itkFilter->Update();
  itk::ImageRegionConstIteratorWithIndex<Field> it(inverse, inverse->GetLargestPossibleRegion());
  for (; !it.IsAtEnd(); ++it)
  {
    EXPECT_EQ(it.Get(), itkFilter->GetOutput()->GetPixel(it.GetIndex())) << it.GetIndex();
  }

  // The inversion is announced in the logbook.
  crg::core::Logbook::flush();
  // The log is read after the flush, so that an entry still held in a buffer is not missed.
  EXPECT_NE(crg::testing::readFile("Coregis.log").find("Generate field by field inversion"), std::string::npos);
}

TEST(InvertingRegistrationKernel, InverseFieldCoversTheDeclaredRepresentation)
{
  // The source field covers [0, 15] per axis; the declared inverse
  // representation is a finer grid over [5, 24.5], reaching beyond it.
  auto field = makeSmoothField<3>(16, 1.0, 0.0, 1.0);
  auto source = makePreCachedKernel<3>(makeFieldTransform<3>(field));
  auto representation = makeRepresentation<3>(40, 0.5, 5.0);

  // The same source and grid are run with and without the null point; the grid and the accuracy
  // inside must not depend on it, only the answer outside the source field.
  for (const bool useNullPoint : { false, true })
  {
    auto kernel = makeInverting(source, representation, useNullPoint, -1.0);
    kernel->precomputeKernel();
    const Field* inverse = fieldOf(*kernel);
    ASSERT_NE(inverse, nullptr);
    // The generated field lies on the grid the kernel reports.
    EXPECT_TRUE(*crg::core::createFieldRepresentation(*inverse) == *kernel->getLargestPossibleRepresentation());
    EXPECT_TRUE(*kernel->getLargestPossibleRepresentation() == *representation);

    // Inside the source field it inverts it ...
    double worst = 0.0;
    // Nine points on the diagonal, from 6 to 12 on each axis. They lie inside the source field as
    // well as inside the inverse grid that starts at 5, with room on both sides for the
    // displacement.
    for (double x = 6.0; x <= 12.0; x += 0.75)
    {
      const Point p(x);
      Point y;
      Point back;
      ASSERT_TRUE(source->mapPoint(p, y));
      // A round trip: the source takes p to y, and the inverse must bring y back close to p.
      ASSERT_TRUE(kernel->mapPoint(y, back));
      worst = std::max(worst, back.EuclideanDistanceTo(p));
    }
    EXPECT_LT(worst, 0.1); // the resampling adds interpolation error

    // ... beyond it, where the source maps by identity, so does the inverse
    // (or, with the null point in use, it reports the point as unmappable).
    Point beyond(20.0);
    Point mapped;
    // 20 lies past the last source voxel at 15 but still on the inverse grid, which ends at 5 + 39
    // * 0.5 = 24.5. The answer therefore comes from the generated field and not from leaving its
    // grid.
    if (useNullPoint)
    {
      EXPECT_FALSE(kernel->mapPoint(beyond, mapped));
    }
    else
    {
      ASSERT_TRUE(kernel->mapPoint(beyond, mapped));
      EXPECT_EQ(mapped, beyond);
    }
  }
}

TEST(InvertingRegistrationKernel, FunctorSettingsCopyAndPrint)
{
  auto field = makeSmoothField<3>(6, 1.0, 0.0, 0.5);
  auto source = makePreCachedKernel<3>(makeFieldTransform<3>(field));
  auto representation = crg::core::createFieldRepresentation(*field);
  auto functor = FieldInversionFunctor::New(source, representation);
  EXPECT_STREQ(functor->GetNameOfClass(), "FieldByFieldInversionFunctor");
  EXPECT_EQ(functor->getNumberOfIterations(), 20u);
  EXPECT_EQ(functor->getStopValue(), 0.0);
  // Each value differs from its default, so that a copy which kept the defaults would be told
  // apart from one that took the settings over.
  functor->setNumberOfIterations(7);
  functor->setStopValue(0.25);
  functor->setNullPointUsage(true);
  functor->setNullPoint(Point(-2.0));

  itk::LightObject::Pointer created = functor->CreateAnother();
  const auto* copy = dynamic_cast<const FieldInversionFunctor*>(created.GetPointer());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getNumberOfIterations(), 7u);
  EXPECT_EQ(copy->getStopValue(), 0.25);
  // CreateAnother passes on iterations, stop value, source and grid, but not the null point
  // settings: usage is off again and the point is back at the lowest double. Whoever needs them
  // must set them again on the copy.
  EXPECT_FALSE(copy->getNullPointUsage());
  EXPECT_EQ(copy->getNullPoint(), Point(std::numeric_limits<double>::lowest()));
  EXPECT_EQ(copy->getSourceKernel(), source.GetPointer());
  EXPECT_EQ(copy->getInFieldRepresentation(), representation.GetPointer());

  std::ostringstream os;
  functor->Print(os);
  const std::string text = os.str();
  EXPECT_NE(text.find("Number of iterations: 7\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Stop value: 0.25\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Source field kernel: PreCachedRegistrationKernel"), std::string::npos) << text;
  EXPECT_NE(text.find("In field representation: "), std::string::npos) << text;
}

TEST(InvertingRegistrationKernel, SourceWithoutFieldModelFailsOnFirstUse)
{
  auto representation = makeRepresentation<3>(4, 1.0, 0.0);
  auto matrixSource = makePreCachedKernel<3>(makeAffine<3>(0.2));
  // Two sources without a field, one with an affine model and one missing altogether, have to end
  // in the same message. The casts give both list entries one type, which the braced list needs.
  for (const crg::core::RegistrationKernel<3, 3>* source :
       { static_cast<const crg::core::RegistrationKernel<3, 3>*>(matrixSource.GetPointer()),
         static_cast<const crg::core::RegistrationKernel<3, 3>*>(nullptr) })
  {
    auto kernel = makeInverting(source, representation);
    try
    {
      // Wiring up an unsuitable source does not fail; the error comes only when the field is to be
      // generated.
      kernel->precomputeKernel();
      FAIL() << "no exception";
    }
    catch (const crg::core::ExceptionObject& e)
    {
      EXPECT_STREQ(e.GetDescription(), "Exception: Error. Cannot generate inverted field. Passed source kernel has "
                                       "no DisplacementFieldTransform instance as transform model.");
    }
    // A failed generation must leave no transform behind, so the kernel still counts as not
    // generated.
    EXPECT_FALSE(kernel->transformExists());
  }
}
