/*
 * Tests a linear vector interpolator that returns the null vector as soon as a neighbour with
 * non-zero weight holds it. On random fields without null vectors it must match ITK's linear
 * interpolator exactly, whether the null check is on or off. A small ramp field with one null
 * voxel then probes the weights, the clamping at the border and the blending when the check is
 * off.
 */
#include "crgNULLVectorAwareLinearInterpolateImageFunction.h"

#include <itkImageRegionIterator.h>
#include <itkImageRegionIteratorWithIndex.h>

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace
{
  template <unsigned int D>
  using VectorField = itk::Image<itk::Vector<double, D>, D>;

  template <unsigned int D>
  using NullAware = itk::crg::NULLVectorAwareLinearInterpolateImageFunction<VectorField<D>, double>;

  template <unsigned int D>
  using ItkLinear = itk::VectorLinearInterpolateImageFunction<VectorField<D>, double>;

  // Draws components between -5 and 5, far from the default null vector, so the null check cannot
  // trigger on these fields. The seed fixes the values.
  template <unsigned int D>
  typename VectorField<D>::Pointer makeRandomField(unsigned int edge, unsigned int seed)
  {
    auto field = VectorField<D>::New();
    typename VectorField<D>::SizeType size;
    size.Fill(edge);
    typename VectorField<D>::IndexType start;
    start.Fill(0);
    field->SetRegions(typename VectorField<D>::RegionType(start, size));
    field->Allocate();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-5.0, 5.0);
    itk::ImageRegionIterator<VectorField<D>> it(field, field->GetLargestPossibleRegion());
    for (; !it.IsAtEnd(); ++it)
    {
      itk::Vector<double, D> v;
      for (unsigned int k = 0; k < D; ++k)
      {
        v[k] = dist(rng);
      }
      it.Set(v);
    }
    return field;
  }

  itk::Vector<double, 2> vec2(double a, double b)
  {
    itk::Vector<double, 2> v;
    v[0] = a;
    v[1] = b;
    return v;
  }

  itk::ContinuousIndex<double, 2> cidx2(double a, double b)
  {
    itk::ContinuousIndex<double, 2> c;
    c[0] = a;
    c[1] = b;
    return c;
  }

  // Compares with lowest(), the most negative finite double; min() would be the smallest positive
  // normal one.
  bool isDefaultNull(const itk::Vector<double, 2>& v)
  {
    return v[0] == std::numeric_limits<double>::lowest() && v[1] == std::numeric_limits<double>::lowest();
  }

  // Feeds the same field and the same positions to both interpolators and demands equal
  // components. A fatal assertion leaves only this helper, so later calls in the calling test
  // still run.
  template <unsigned int D>
  void expectSameAsItk(unsigned int seed, bool useNull)
  {
    auto field = makeRandomField<D>(7, seed);
    auto ours = NullAware<D>::New();
    ours->SetUseNullVector(useNull);
    ours->SetInputImage(field);
    auto reference = ItkLinear<D>::New();
    reference->SetInputImage(field);

    std::mt19937 rng(seed + 1);
    // The 7 voxels per axis have indices 0 to 6, and the buffer reaches half a voxel further on
    // both sides. Samples therefore also fall into the rim, for example at -0.3 or 6.4, where a
    // neighbour is missing and the index must be clamped.
    std::uniform_real_distribution<double> dist(-0.5, 6.4999);
    for (int n = 0; n < 2000; ++n)
    {
      itk::ContinuousIndex<double, D> c;
      for (unsigned int d = 0; d < D; ++d)
      {
        c[d] = dist(rng);
      }
      // Evaluation expects a position inside the buffer, so this guards the two calls below.
      ASSERT_TRUE(ours->IsInsideBuffer(c));
      const auto a = ours->EvaluateAtContinuousIndex(c);
      const auto b = reference->EvaluateAtContinuousIndex(c);
      for (unsigned int k = 0; k < D; ++k)
      {
        ASSERT_EQ(a[k], b[k]) << "at " << c;
      }
    }
  }
} // namespace

TEST(NULLVectorAwareLinearInterpolateImageFunction, EqualsItkLinearInterpolationWithoutNullVectors)
{
  expectSameAsItk<2>(11, true);
  expectSameAsItk<2>(12, false);
  expectSameAsItk<3>(13, true);
  expectSameAsItk<3>(14, false);
}

TEST(NULLVectorAwareLinearInterpolateImageFunction, DefaultsAndIdentity)
{
  auto interpolator = NullAware<2>::New();
  EXPECT_STREQ("NULLVectorAwareLinearInterpolateImageFunction", interpolator->GetNameOfClass());
  EXPECT_TRUE(interpolator->GetUseNullVector());
  EXPECT_TRUE(isDefaultNull(interpolator->GetNullVector()));

  interpolator->SetUseNullVector(false);
  interpolator->SetNullVector(vec2(-1, -1));
  // Taken after the first pair of setters. Both settings then change to different values, so a
  // setter that called Modified() would raise the time.
  const auto before = interpolator->GetMTime();
  interpolator->SetNullVector(vec2(-2, -2));
  interpolator->SetUseNullVector(true);
  EXPECT_EQ(before, interpolator->GetMTime()) << "null-vector settings do not mark the interpolator modified";

  // Gives a new object with default settings, not a copy: the source holds (-2, -2) at this point,
  // yet the new one must hold the default null vector. The smart pointer keeps it alive while the
  // raw pointer is used.
  const itk::LightObject::Pointer anotherObject = interpolator->CreateAnother();
  auto another = dynamic_cast<NullAware<2>*>(anotherObject.GetPointer());
  ASSERT_NE(nullptr, another);
  EXPECT_TRUE(another->GetUseNullVector());
  EXPECT_TRUE(isDefaultNull(another->GetNullVector()));
}

// A 4x4 field with value (x, y) at voxel (x, y) and one null voxel at (2, 2).
class NULLVectorAwareNullVoxelField : public ::testing::Test
{
protected:
  void SetUp() override
  {
    field = VectorField<2>::New();
    VectorField<2>::SizeType size;
    size.Fill(4);
    field->SetRegions(size);
    field->Allocate();
    itk::ImageRegionIteratorWithIndex<VectorField<2>> it(field, field->GetLargestPossibleRegion());
    for (; !it.IsAtEnd(); ++it)
    {
      it.Set(vec2(it.GetIndex()[0], it.GetIndex()[1]));
    }
    // Must follow the ramp loop, which would otherwise overwrite the null voxel with (2, 2).
    VectorField<2>::IndexType nullIndex;
    nullIndex.Fill(2);
    field->SetPixel(nullIndex, nullVector);
    interpolator = NullAware<2>::New();
    interpolator->SetNullVector(nullVector);
    interpolator->SetInputImage(field);
  }

  // Ramp components run from 0 to 3, so no ordinary voxel can equal this vector by chance.
  const itk::Vector<double, 2> nullVector = vec2(-1, -7);
  VectorField<2>::Pointer field;
  NullAware<2>::Pointer interpolator;
};

TEST_F(NULLVectorAwareNullVoxelField, Cases)
{
  struct Case
  {
    const char* name;
    double c0;
    double c1;
    bool useNull;
    bool expectNull;
    // Expected components, read only when expectNull is false; the null rows leave them at 0.
    double e0;
    double e1;
  };
  // Still resolvable in a double near 2, so the position stays below 2 and the null voxel is the
  // upper neighbour with a weight just under 1.
  const double tiny = 1e-12;
  // At (1.5, 2) the voxels (1, 2) and (2, 2) weigh 0.5 each: null with the flag on, (0, -2.5) with
  // it off. At (1.5, 1) the row holding the null voxel has weight 0 and must not count.
  const Case cases[] = {
    { "centre of the null voxel", 2, 2, true, true, 0, 0 },
    { "centre next to the null voxel", 1, 2, true, false, 1, 2 },
    { "null voxel with a tiny weight", 1 + 1e-9, 2, true, true, 0, 0 },
    { "null voxel at weight zero on the other axis", 1.5, 1, true, false, 1.5, 1 },
    { "null voxel among four", 1.5, 1.5, true, true, 0, 0 },
    { "below the null voxel by a tiny amount", 2 - tiny, 2, true, true, 0, 0 },
    { "flag off blends the null vector", 1.5, 2, false, false, (1 + -1) / 2.0, (2 + -7) / 2.0 },
    { "far from the null voxel", 0.25, 0.5, true, false, 0.25, 0.5 },
    { "clamped below the first voxel", -0.25, 0, true, false, 0, 0 },
    { "clamped beyond the last voxel", 3.25, 0, true, false, 3, 0 },
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    // The interpolator is shared by the cases, so the flag has to be set anew for each one.
    interpolator->SetUseNullVector(c.useNull);
    const auto result = interpolator->EvaluateAtContinuousIndex(cidx2(c.c0, c.c1));
    if (c.expectNull)
    {
      EXPECT_EQ(nullVector, result);
    }
    else
    {
      EXPECT_NEAR(c.e0, result[0], 1e-12);
      EXPECT_NEAR(c.e1, result[1], 1e-12);
    }
  }
}

TEST_F(NULLVectorAwareNullVoxelField, PartialNullIsBlended)
{
  VectorField<2>::IndexType index;
  index.Fill(2);
  field->SetPixel(index, vec2(-1, 5)); // equals the null vector in one component only
  // SetPixel does not touch the modified time of the image, so the change is announced by hand.
  field->Modified();
  const auto result = interpolator->EvaluateAtContinuousIndex(cidx2(1.5, 2));
  // Voxel (1, 2) and the changed voxel weigh 0.5 each, which gives (0, 3.5). A match in one
  // component does not make a vector null.
  EXPECT_DOUBLE_EQ((1 + -1) / 2.0, result[0]);
  EXPECT_DOUBLE_EQ((2 + 5) / 2.0, result[1]);
}

TEST_F(NULLVectorAwareNullVoxelField, EvaluationAtAPointIsNullAware)
{
  // The field keeps ITK's default origin 0 and spacing 1, so physical points equal continuous
  // indices. At x = 2.2 the null voxel weighs 0.8; at x = 0.5 only voxels 0 and 1 take part.
  VectorField<2>::PointType point;
  point[0] = 2.2;
  point[1] = 2.0;
  EXPECT_EQ(nullVector, interpolator->Evaluate(point));
  point[0] = 0.5;
  EXPECT_NE(nullVector, interpolator->Evaluate(point));
}
