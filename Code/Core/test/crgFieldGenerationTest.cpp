// Field generation: a transform sampled on a field representation equals
// ITK's TransformToDisplacementFieldFilter on the same grid (affine and
// B-spline transforms); unequal dimensions store q - p with a missing
// coordinate counted as 0; null arguments are refused.

#include "crgFieldGeneration.h"

#include "crgExceptionObject.h"
#include "crgFunctionTransform.h"
#include "crgTestHelpers.h"

#include "itkAffineTransform.h"
#include "itkBSplineTransform.h"
#include "itkImageRegionConstIteratorWithIndex.h"
#include "itkTransformToDisplacementFieldFilter.h"

#include <gtest/gtest.h>

namespace
{
  using Representation3D = crg::core::FieldRepresentationDescriptor<3>;
  using Field3D = itk::Image<itk::Vector<double, 3>, 3>;

  // Origin, spacing and extent differ between the axes and the direction swaps two of them, so
  // code that mixes up axes or ignores the direction gives a different field.
  Representation3D::Pointer obliqueGrid()
  {
    auto representation = Representation3D::New();
    Representation3D::SizeType size;
    Representation3D::PointType origin;
    Representation3D::SpacingType spacing;
    // These are physical extents, not numbers of points: divided by the spacings, 10 / 1 and 9 /
    // 1.5 give 10 and 6 points along the first two axes.
    const double sizes[3] = { 10.0, 9.0, 5.5 }; // 5.5 / 1.5 is not whole: 3 grid points
    const double origins[3] = { -4.0, 2.5, -1.0 };
    const double spacings[3] = { 1.0, 1.5, 1.5 };
    for (unsigned int d = 0; d < 3; ++d)
    {
      size[d] = sizes[d];
      origin[d] = origins[d];
      spacing[d] = spacings[d];
    }
    Representation3D::DirectionType direction;
    direction.Fill(0.0);
    // Column by column, the first grid axis runs along -y, the second along +x and the third along
    // +z. Index (1, 0, 0) thus lies at (-4, 1.5, -1) and index (0, 1, 0) at (-2.5, 2.5, -1).
    direction[0][1] = 1.0;
    direction[1][0] = -1.0;
    direction[2][2] = 1.0;
    representation->setSize(size);
    representation->setOrigin(origin);
    representation->setSpacing(spacing);
    representation->setDirection(direction);
    return representation;
  }

  /** ITK's own sampling of the transform on the representation's grid. */
  Field3D::Pointer itkField(const itk::Transform<double, 3, 3>* transform, const Representation3D& representation)
  {
    using FilterType = itk::TransformToDisplacementFieldFilter<Field3D, double>;
    auto filter = FilterType::New();
    filter->SetTransform(transform);
    // The region comes from the representation itself, so both fields round the extents alike. The
    // number of points is therefore no independent result of this comparison.
    const auto region = representation.getRepresentedLocalImageRegion(representation.getOrigin(),
                                                                      representation.getDirection());
    filter->SetSize(region.GetSize());
    filter->SetOutputOrigin(representation.getOrigin());
    filter->SetOutputSpacing(representation.getSpacing());
    filter->SetOutputDirection(representation.getDirection());
    filter->Update();
    // The returned smart pointer takes its reference before the local filter goes away, so the
    // image outlives it.
    return filter->GetOutput();
  }

  // Has to return void, as ASSERT_EQ leaves the function with a plain return.
  void expectEqualFields(const Field3D& actual, const Field3D& expected)
  {
    // Ends the comparison when the regions differ, since the loop uses indices of the expected
    // field to read the actual one.
    ASSERT_EQ(actual.GetLargestPossibleRegion(), expected.GetLargestPossibleRegion());
    EXPECT_EQ(actual.GetOrigin(), expected.GetOrigin());
    EXPECT_EQ(actual.GetSpacing(), expected.GetSpacing());
    EXPECT_EQ(actual.GetDirection(), expected.GetDirection());
    std::size_t mismatches = 0;
    for (itk::ImageRegionConstIteratorWithIndex<Field3D> it(&expected, expected.GetLargestPossibleRegion());
         !it.IsAtEnd(); ++it)
    {
      const auto a = actual.GetPixel(it.GetIndex());
      for (unsigned int c = 0; c < 3; ++c)
      {
        // The increment is part of the condition and runs only for a deviation above the
        // tolerance. All deviations are counted, but only the first five are reported one by one.
        if (std::abs(a[c] - it.Get()[c]) > 1e-12 && mismatches++ < 5)
        {
          ADD_FAILURE() << it.GetIndex() << " component " << c << ": " << a[c] << " vs " << it.Get()[c];
        }
      }
    }
    // Catches the total, including the deviations that were not printed.
    EXPECT_EQ(mismatches, 0u);
  }

  TEST(FieldGeneration, EqualsITKsDisplacementFieldOfAnAffineTransform)
  {
    auto affine = itk::AffineTransform<double, 3>::New();
    // The vector copies its three values from the temporary array within this statement. The angle
    // of 0.3 is in radians.
    affine->Rotate3D(itk::Vector<double, 3>(std::vector<double>{ 1.0, 2.0, 0.5 }.data()), 0.3);
    affine->Scale(1.2);
    itk::Vector<double, 3> translation;
    translation[0] = 2.0;
    translation[1] = -1.0;
    translation[2] = 0.25;
    // By default each step is applied after the earlier ones, so the translation is neither
    // rotated nor scaled.
    affine->Translate(translation);
    const auto representation = obliqueGrid();
    const auto field = crg::core::generateFieldFromTransform<3, 3>(affine, representation);
    // Checked on its own because the expected field takes its size from the same representation:
    // 5.5 / 1.5 is about 3.67 and gives 3 points.
    EXPECT_EQ(field->GetLargestPossibleRegion().GetSize()[2], 3u);
    EXPECT_EQ(field->GetLargestPossibleRegion().GetIndex()[0], 0);
    expectEqualFields(*field, *itkField(affine, *representation));
  }

  TEST(FieldGeneration, EqualsITKsDisplacementFieldOfABSplineTransform)
  {
    using BSplineType = itk::BSplineTransform<double, 3, 3>;
    auto bspline = BSplineType::New();
    BSplineType::PhysicalDimensionsType extent;
    BSplineType::MeshSizeType mesh;
    BSplineType::OriginType origin;
    for (unsigned int d = 0; d < 3; ++d)
    {
      // The spline's domain reaches from -10 to 10 on each axis. The grid covers x from -4 to 3.5,
      // y from -6.5 to 2.5 and z from -1 to 2, so every point lies inside, where the coefficients
      // act.
      extent[d] = 20.0;
      mesh[d] = 3;
      origin[d] = -10.0;
    }
    bspline->SetTransformDomainOrigin(origin);
    bspline->SetTransformDomainPhysicalDimensions(extent);
    bspline->SetTransformDomainMeshSize(mesh);
    // The number of parameters follows from the mesh, so it is asked for after the mesh is set. A
    // cubic spline on 3 cells has 6 coefficients per axis, which makes 6 * 6 * 6 * 3 = 648.
    BSplineType::ParametersType parameters(bspline->GetNumberOfParameters());
    for (unsigned int i = 0; i < parameters.Size(); ++i)
    {
      // Values between -1.5 and 1.5 that vary from one coefficient to the next but are the same in
      // every run.
      parameters[i] = std::sin(0.37 * i) * 1.5;
    }
    bspline->SetParameters(parameters);
    const auto representation = obliqueGrid();
    expectEqualFields(*crg::core::generateFieldFromTransform<3, 3>(bspline, representation),
                      *itkField(bspline, *representation));
  }

  TEST(FieldGeneration, BetweenUnequalDimensionsAMissingCoordinateCountsAsZero)
  {
    // (x, y, z) -> (u, v) = (x + 2y - z, 3 - y + 0.5 z) and back
    // (u, v) -> (u - 1, 2v, u + v).
    auto down = crg::testing::FunctionTransform<3, 2>::New([](const itk::Point<double, 3>& p) {
      itk::Point<double, 2> q;
      q[0] = p[0] + 2 * p[1] - p[2];
      q[1] = 3 - p[1] + 0.5 * p[2];
      return q;
    });
    // The field has the dimension of the source and its vectors that of the target: a 3D image of
    // 2D vectors.
    const auto field32 = crg::core::generateFieldFromTransform<3, 2>(down, obliqueGrid());
    for (itk::ImageRegionConstIteratorWithIndex<itk::Image<itk::Vector<double, 2>, 3>> it(
           field32, field32->GetLargestPossibleRegion());
         !it.IsAtEnd(); ++it)
    {
      itk::Point<double, 3> p;
      field32->TransformIndexToPhysicalPoint(it.GetIndex(), p);
      // At the grid's origin (-4, 2.5, -1) the target is (2, 0), so the stored vector is (6,
      // -2.5). The source's z has no partner and is not subtracted. The difference is written out
      // in full, not shortened to 2y - z, so that it rounds like a calculation of q - p.
      EXPECT_DOUBLE_EQ(it.Get()[0], (p[0] + 2 * p[1] - p[2]) - p[0]);
      EXPECT_DOUBLE_EQ(it.Get()[1], (3 - p[1] + 0.5 * p[2]) - p[1]);
    }

    auto up = crg::testing::FunctionTransform<2, 3>::New([](const itk::Point<double, 2>& p) {
      itk::Point<double, 3> q;
      q[0] = p[0] - 1;
      q[1] = 2 * p[1];
      q[2] = p[0] + p[1];
      return q;
    });
    auto grid2D = crg::core::FieldRepresentationDescriptor<2>::New();
    crg::core::FieldRepresentationDescriptor<2>::SizeType size;
    // With a spacing of 1 the extents 4 and 3 are also the numbers of points, hence the 12 pixels
    // expected below.
    size[0] = 4;
    size[1] = 3;
    grid2D->setSize(size);
    crg::core::FieldRepresentationDescriptor<2>::SpacingType spacing;
    spacing.Fill(1.0);
    grid2D->setSpacing(spacing);
    crg::core::FieldRepresentationDescriptor<2>::PointType origin;
    origin[0] = -1.5;
    origin[1] = 7.0;
    grid2D->setOrigin(origin);
    crg::core::FieldRepresentationDescriptor<2>::DirectionType direction;
    direction.SetIdentity();
    grid2D->setDirection(direction);
    const auto field23 = crg::core::generateFieldFromTransform<2, 3>(up, grid2D);
    EXPECT_EQ(field23->GetLargestPossibleRegion().GetNumberOfPixels(), 12u);
    for (itk::ImageRegionConstIteratorWithIndex<itk::Image<itk::Vector<double, 3>, 2>> it(
           field23, field23->GetLargestPossibleRegion());
         !it.IsAtEnd(); ++it)
    {
      itk::Point<double, 2> p;
      field23->TransformIndexToPhysicalPoint(it.GetIndex(), p);
      EXPECT_DOUBLE_EQ(it.Get()[0], (p[0] - 1) - p[0]);
      EXPECT_DOUBLE_EQ(it.Get()[1], (2 * p[1]) - p[1]);
      // The 2D source has no third coordinate, so nothing is subtracted here. At the origin (-1.5,
      // 7) the target is (-2.5, 14, 5.5) and the stored vector is (-1, 7, 5.5).
      EXPECT_DOUBLE_EQ(it.Get()[2], p[0] + p[1]);
    }
  }

  TEST(FieldGeneration, NullArgumentsAreRefused)
  {
    auto affine = itk::AffineTransform<double, 3>::New();
    // Each call leaves one argument null and the other valid, so the message shows which of the
    // two was refused. The dimensions are spelled out because nullptr gives the compiler nothing
    // to deduce them from.
    EXPECT_EQ(crg::testing::thrownDescription<crg::core::ExceptionObject>(
                [] { crg::core::generateFieldFromTransform<3, 3>(nullptr, obliqueGrid()); }),
              "Exception: Error. Cannot generate field out of transform. Passed transform is NULL.");
    EXPECT_EQ(crg::testing::thrownDescription<crg::core::ExceptionObject>(
                [&] { crg::core::generateFieldFromTransform<3, 3>(affine, nullptr); }),
              "Exception: Error. Cannot generate field out of transform. Passed input field representation "
              "descriptor is is NULL.");
  }
} // namespace
