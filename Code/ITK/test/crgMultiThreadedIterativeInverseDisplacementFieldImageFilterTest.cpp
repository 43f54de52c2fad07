/*
 * Compares a multi-threaded filter that inverts displacement fields by iteration with ITK's own
 * filter, which serves as the reference. The tests run the filter through one helper that sets the
 * iteration limit, stop value and work unit count, then compare whole output images voxel by
 * voxel. Results must be identical to the last bit, both against ITK and between different work
 * unit counts.
 */
#include "crgMultiThreadedIterativeInverseDisplacementFieldImageFilter.h"

#include "common/crgKernelFieldTestHelpers.h"

#include "itkIterativeInverseDisplacementFieldImageFilter.h"

#include <gtest/gtest.h>

using namespace crg::testing;

namespace
{
  using Field = FieldType<3>;
  using Filter = itk::crg::MultiThreadedIterativeInverseDisplacementFieldImageFilter<Field, Field>;
  using ITKFilter = itk::IterativeInverseDisplacementFieldImageFilter<Field, Field>;

  // Uses a new filter for each call, so no state passes from one run to the next.
  Field::Pointer invert(const Field* field, unsigned int iterations, double stopValue, unsigned int workUnits)
  {
    auto filter = Filter::New();
    filter->SetInput(field);
    filter->SetNumberOfIterations(iterations);
    filter->SetStopValue(stopValue);
    filter->SetNumberOfWorkUnits(workUnits);
    filter->Update();
    Field::Pointer output = filter->GetOutput();
    // Cuts the image loose from the filter, which goes out of scope here, so the result stands
    // alone as plain data.
    output->DisconnectPipeline();
    return output;
  }
} // namespace

TEST(MultiThreadedIterativeInverseDisplacementFieldImageFilter, EqualsITKsFilterBitForBit)
{
  // The field vanishes at the border, so that every first guess lies in the
  // field (where ITK's filter would carry an error over from the previous voxel).
  auto field = makeSmoothField<3>(14, 1.25, -3.0, 1.5);
  struct Case
  {
    unsigned int iterations;
    double stopValue;
  };
  // Zero iterations compares the first guesses alone. The stop value 0.05 lets the error threshold
  // end the search before the limit of 20 does.
  for (const Case c : { Case{ 0, 0.0 }, Case{ 5, 0.0 }, Case{ 20, 0.0 }, Case{ 20, 0.05 } })
  {
    auto reference = ITKFilter::New();
    reference->SetInput(field);
    reference->SetNumberOfIterations(c.iterations);
    reference->SetStopValue(c.stopValue);
    reference->Update();
    auto inverse = invert(field, c.iterations, c.stopValue, 4);
    ASSERT_EQ(inverse->GetLargestPossibleRegion(), field->GetLargestPossibleRegion());
    EXPECT_EQ(inverse->GetOrigin(), field->GetOrigin());
    EXPECT_EQ(inverse->GetSpacing(), field->GetSpacing());
    itk::ImageRegionConstIteratorWithIndex<Field> it(inverse, inverse->GetLargestPossibleRegion());
    for (; !it.IsAtEnd(); ++it)
    {
      // Compares without a tolerance, so a reordered floating-point sum in the filter can already
      // fail here. The first differing voxel ends the test.
      ASSERT_EQ(it.Get(), reference->GetOutput()->GetPixel(it.GetIndex()))
        << it.GetIndex() << " iterations " << c.iterations << " stop " << c.stopValue;
    }
  }
}

TEST(MultiThreadedIterativeInverseDisplacementFieldImageFilter, ResultDoesNotDependOnTheThreads)
{
  // A field that pushes first guesses off the grid near the border.
  auto field = makeZeroField<3>(10, 1.0, 0.0);
  field->FillBuffer(itk::Vector<double, 3>(1.7));
  auto one = invert(field, 10, 0.0, 1);
  // Ten voxels per axis do not divide evenly by 7, so the pieces cannot all be equally large.
  auto many = invert(field, 10, 0.0, 7);
  itk::ImageRegionConstIteratorWithIndex<Field> it(one, one->GetLargestPossibleRegion());
  for (; !it.IsAtEnd(); ++it)
  {
    ASSERT_EQ(it.Get(), many->GetPixel(it.GetIndex())) << it.GetIndex();
  }
  // Away from the upper border the inverse of a translation is exact.
  Field::IndexType index;
  // Voxel 5 lies at 5.0. Its inverse leads to 5 - 1.7 = 3.3, still inside the grid from 0 to 9,
  // and 3.3 + 1.7 returns to 5.
  index.Fill(5);
  for (unsigned int k = 0; k < 3; ++k)
  {
    EXPECT_NEAR(one->GetPixel(index)[k], -1.7, 1e-12);
  }
}

TEST(MultiThreadedIterativeInverseDisplacementFieldImageFilter, MissingInputFails)
{
  auto filter = Filter::New();
  EXPECT_THROW(filter->Update(), itk::ExceptionObject);
  EXPECT_STREQ(filter->GetNameOfClass(), "MultiThreadedIterativeInverseDisplacementFieldImageFilter");
  EXPECT_EQ(filter->GetNumberOfIterations(), 5u);
}
