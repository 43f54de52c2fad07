// The one-pass Mattes metric against ITK's own Mattes metric on the same images, samples and
// parameters: value, derivative and counted samples must be ITK's to the last bit, for the
// transforms, samplings, masks and work-unit counts the algorithms use, and for the configurations
// that run ITK's code (implicit PDF derivatives).

#include "crgFastMattesMutualInformationImageToImageMetric.h"

#include <itkAffineTransform.h>
#include <itkBoxSpatialObject.h>
#include <itkEuler3DTransform.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkLinearInterpolateImageFunction.h>
#include <itkMattesMutualInformationImageToImageMetric.h>
#include <itkTranslationTransform.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
  using ImageType = itk::Image<float, 3>;
  using ITKMetricType = itk::MattesMutualInformationImageToImageMetric<ImageType, ImageType>;
  using FastMetricType = crg::algorithm::itk::FastMattesMutualInformationImageToImageMetric<ImageType, ImageType>;
  using BaseTransformType = itk::Transform<double, 3, 3>;

  /** Smooth blobs on a grid of the spacing and direction (rotation about z by angle); intensity
   * mapped by power (another "modality" for power != 1). */
  ImageType::Pointer makeImage(double spacing, double angle, double power)
  {
    // The grid is 34 x 30 x 26, that is 26520 pixels. The sizes and the spacing factors differ per
    // axis, so a mix-up of axes would change the result instead of cancelling out.
    auto image = ImageType::New();
    ImageType::SizeType size = {{34, 30, 26}};
    image->SetRegions(ImageType::RegionType(size));
    ImageType::SpacingType spacings;
    spacings[0] = spacing;
    spacings[1] = 0.9 * spacing;
    spacings[2] = 1.2 * spacing;
    image->SetSpacing(spacings);
    ImageType::DirectionType direction;
    direction.SetIdentity();
    direction(0, 0) = std::cos(angle);
    direction(0, 1) = -std::sin(angle);
    direction(1, 0) = std::sin(angle);
    direction(1, 1) = std::cos(angle);
    image->SetDirection(direction);
    // With a spacing of 1.0 and no rotation the grid runs from -17 to 16 in x, -13 to 13.1 in y
    // and -15 to 15 in z, so the blobs near the physical origin lie well inside it.
    ImageType::PointType origin;
    origin[0] = -17.0;
    origin[1] = -13.0;
    origin[2] = -15.0;
    image->SetOrigin(origin);
    image->Allocate();
    itk::ImageRegionIteratorWithIndex<ImageType> it(image, image->GetBufferedRegion());
    ImageType::PointType p;
    for (; !it.IsAtEnd(); ++it)
    {
      // Intensities depend on the physical point, not on the index, so images with another spacing
      // or direction show the same blobs, sampled at other places.
      image->TransformIndexToPhysicalPoint(it.GetIndex(), p);
      // The three terms are at most 100, 60 and 40 and none is negative, so v stays within 0 to
      // 200. std::pow needs that non-negative base, because an exponent like 0.7 would give NaN
      // for a negative one.
      const double v = 100.0 * std::exp(-(p[0] * p[0] + p[1] * p[1]) / 60.0 - p[2] * p[2] / 90.0) +
                       60.0 * std::exp(-((p[0] - 6) * (p[0] - 6) + (p[1] + 4) * (p[1] + 4) + p[2] * p[2]) / 12.0) +
                       20.0 * (1.0 + std::sin(0.4 * p[0]) * std::cos(0.3 * p[1] + 0.2 * p[2]));
      // The quotient is at most 1, so intensities end up in 0 to 255 for any positive power. For v
      // = 100, power 1 gives 127.5 and power 0.7 about 157: the order of intensities is kept,
      // their relation is not linear.
      it.Set(static_cast<float>(255.0 * std::pow(v / 200.0, power)));
    }
    return image;
  }

  // One configuration of the parameterised test. It holds a factory instead of a transform, so
  // that each metric can be given an instance of its own.
  struct MetricCase
  {
    std::string name;
    BaseTransformType::Pointer (*makeTransform)();
    /** 0: all pixels; else that many random samples. */
    unsigned int samples;
    bool movingMask;
    unsigned int workUnits;
    bool explicitDerivatives;
  };

  // GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace
  // of MetricCase. Failure messages then show the name rather than the raw bytes of the struct.
  void PrintTo(const MetricCase& c, std::ostream* os)
  {
    *os << c.name;
  }

  BaseTransformType::Pointer makeAffine()
  {
    auto transform = itk::AffineTransform<double, 3>::New();
    itk::AffineTransform<double, 3>::CenterType centre;
    centre[0] = 1.5;
    centre[1] = -0.5;
    centre[2] = 2.0;
    transform->SetCenter(centre);
    // The copy already has the transform's 12 entries, which the loop overwrites: nine matrix
    // elements row by row, then the translation. All are near identity, so most of the two images
    // still overlaps.
    auto parameters = transform->GetParameters();
    const double values[12] = {1.04, 0.03, -0.02, -0.05, 0.97, 0.01, 0.02, -0.03, 1.02, 1.3, -0.8, 0.6};
    for (unsigned int i = 0; i < 12; ++i)
    {
      parameters[i] = values[i];
    }
    transform->SetParameters(parameters);
    // The returned smart pointer takes its own reference from the raw pointer before the local one
    // lets go, so the transform survives the return.
    return transform.GetPointer();
  }

  BaseTransformType::Pointer makeEuler()
  {
    auto transform = itk::Euler3DTransform<double>::New();
    // The angles are in radians, about 2.3, -1.7 and 3.4 degrees. The derivative has six entries
    // here, against twelve for the affine and three for the translation case.
    transform->SetRotation(0.04, -0.03, 0.06);
    itk::Euler3DTransform<double>::OutputVectorType translation;
    translation[0] = 1.1;
    translation[1] = -0.7;
    translation[2] = 0.4;
    transform->SetTranslation(translation);
    return transform.GetPointer();
  }

  BaseTransformType::Pointer makeTranslation()
  {
    auto transform = itk::TranslationTransform<double, 3>::New();
    itk::TranslationTransform<double, 3>::OutputVectorType offset;
    offset[0] = 1.4;
    offset[1] = -0.9;
    offset[2] = 0.7;
    transform->Translate(offset);
    return transform.GetPointer();
  }

  // Sets up either metric type through the same calls, so the metric class is the only difference
  // between the two results. The transform is passed in because the caller has to keep one per
  // metric.
  template <class TMetric>
  typename TMetric::Pointer makeMetric(const MetricCase& c, const ImageType* fixed, const ImageType* moving,
                                       BaseTransformType* transform)
  {
    auto metric = TMetric::New();
    metric->SetFixedImage(fixed);
    metric->SetMovingImage(moving);
    metric->SetTransform(transform);
    metric->SetInterpolator(itk::LinearInterpolateImageFunction<ImageType, double>::New());
    metric->SetFixedImageRegion(fixed->GetBufferedRegion());
    metric->SetNumberOfHistogramBins(30);
    metric->SetUseExplicitPDFDerivatives(c.explicitDerivatives);
    metric->SetNumberOfWorkUnits(c.workUnits);
    if (c.samples == 0)
    {
      metric->SetUseAllPixels(true);
    }
    else
    {
      metric->SetNumberOfFixedImageSamples(c.samples);
      // Both metrics must draw the same random samples, or their values could not agree bit for
      // bit. The seed has to be set before Initialize(), which draws them.
      metric->ReinitializeSeed(20240502);
    }
    if (c.movingMask)
    {
      auto box = itk::BoxSpatialObject<3>::New();
      itk::BoxSpatialObject<3>::SizeType size;
      size[0] = 22.0;
      size[1] = 18.0;
      size[2] = 20.0;
      // The corner is the box's lowest point, so with the size above it spans -12 to 10, -9 to 9
      // and -10 to 10. It is smaller than the moving image on each axis, so it really rejects
      // samples.
      itk::BoxSpatialObject<3>::PointType corner;
      corner[0] = -12.0;
      corner[1] = -9.0;
      corner[2] = -10.0;
      box->SetSizeInObjectSpace(size);
      box->SetPositionInObjectSpace(corner);
      // The spatial object has to be updated after its size and position change, because inside
      // tests rely on bounds that are computed here.
      box->Update();
      metric->SetMovingImageMask(box);
    }
    metric->Initialize();
    return metric;
  }

  class FastMattesTest : public ::testing::TestWithParam<MetricCase>
  {
  };

  TEST_P(FastMattesTest, ValueAndDerivativeAreITKsToTheLastBit)
  {
    const MetricCase& c = GetParam();
    const ImageType::Pointer fixed = makeImage(1.0, 0.0, 1.0);
    const ImageType::Pointer moving = makeImage(1.1, 0.15, 0.7);
    // Two instances are needed because evaluating a metric writes the parameters into its
    // transform; a shared one would let one metric's call alter the other's state.
    const BaseTransformType::Pointer itkTransform = c.makeTransform();
    const BaseTransformType::Pointer fastTransform = c.makeTransform();
    const auto itkMetric = makeMetric<ITKMetricType>(c, fixed, moving, itkTransform);
    const auto fastMetric = makeMetric<FastMetricType>(c, fixed, moving, fastTransform);

    // Only explicit PDF derivatives take the one-pass path. The implicit case must report false,
    // which shows that it really runs ITK's code.
    EXPECT_EQ(fastMetric->usesOnePass(), c.explicitDerivatives);

    auto parameters = itkTransform->GetParameters();
    // The second pass evaluates at moved parameters without a new Initialize(), so sums left over
    // from the first evaluation would show up as a difference.
    for (unsigned int step = 0; step < 2; ++step)
    {
      SCOPED_TRACE("step " + std::to_string(step));
      ITKMetricType::MeasureType itkValue = 0.0;
      // The two start values differ on purpose: if neither call wrote its output, the comparison
      // below would still fail.
      ITKMetricType::MeasureType fastValue = 1.0;
      ITKMetricType::DerivativeType itkDerivative;
      ITKMetricType::DerivativeType fastDerivative;
      itkMetric->GetValueAndDerivative(parameters, itkValue, itkDerivative);
      fastMetric->GetValueAndDerivative(parameters, fastValue, fastDerivative);
      // EXPECT_EQ compares doubles exactly, with no tolerance, so even a changed order of
      // summation that alters the rounding is noticed.
      EXPECT_EQ(fastValue, itkValue);
      EXPECT_EQ(fastMetric->GetNumberOfPixelsCounted(), itkMetric->GetNumberOfPixelsCounted());
      ASSERT_EQ(fastDerivative.GetSize(), itkDerivative.GetSize());
      for (unsigned int i = 0; i < itkDerivative.GetSize(); ++i)
      {
        EXPECT_EQ(fastDerivative[i], itkDerivative[i]) << "parameter " << i;
      }
      // The samples must reach the moving image's interior and its edge alike.
      EXPECT_GT(itkMetric->GetNumberOfPixelsCounted(), itkMetric->GetNumberOfFixedImageSamples() / 4);
      // Equality alone would also hold for two metrics that both return nothing useful, so the
      // reference value has to be non-zero.
      EXPECT_NE(itkValue, 0.0);
      for (unsigned int i = 0; i < parameters.GetSize(); ++i)
      {
        // Moves every third parameter up and the others down by 0.01. For the affine case the
        // first two go from 1.04 to 1.05 and from 0.03 to 0.02.
        parameters[i] += 0.01 * (i % 3 == 0 ? 1.0 : -1.0);
      }
    }
  }

  // The 30000 samples of the second case exceed the 26520 pixels, so some pixels are drawn
  // repeatedly. The lambda turns the case name into the test name, so names must be unique and
  // hold only letters, digits and underscores.
  INSTANTIATE_TEST_SUITE_P(
    Configurations, FastMattesTest,
    ::testing::Values(MetricCase{"affine_all_pixels", makeAffine, 0, false, 1, true},
                      MetricCase{"affine_sampled_threads", makeAffine, 30000, false, 3, true},
                      MetricCase{"affine_masked", makeAffine, 12000, true, 2, true},
                      MetricCase{"euler_sampled_threads", makeEuler, 25000, false, 4, true},
                      MetricCase{"euler_all_pixels_masked", makeEuler, 0, true, 3, true},
                      MetricCase{"translation_sampled", makeTranslation, 20000, false, 2, true},
                      MetricCase{"affine_implicit_derivatives", makeAffine, 15000, false, 2, false}),
    [](const ::testing::TestParamInfo<MetricCase>& info) { return info.param.name; });
} // namespace
