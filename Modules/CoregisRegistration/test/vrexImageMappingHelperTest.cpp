// The toolkit's image mapping entry points against ITK's resample filter:
// single images, time series and label sets, result grids and refusals.
#include "vrexImageMappingHelper.h"
#include "vrexImageMappingHelperInternal.h"
#include "vrexMappingTestSupport.h"

#include "crgTestHelpers.h"

#include <vrexAccessByItkException.h>
#include <vrexException.h>
#include <vrexGeometry3D.h>
#include <vrexImageCast.h>
#include <vrexImageTimeSelector.h>
#include <vrexImageToItk.h>
#include <vrexLabelSetImage.h>
#include <vrexProportionalTimeGeometry.h>

#include <itkEuler2DTransform.h>
#include <itkEuler3DTransform.h>
#include <itkImageFileReader.h>
#include <itkResampleImageFilter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <thread>

using namespace vrex::testing;

namespace
{
  using ShortImage3D = itk::Image<short, 3>;
  using ShortImage2D = itk::Image<short, 2>;

  template <class TImage>
  typename TImage::Pointer readDownsampled(const char* path, double spacing)
  {
    auto reader = itk::ImageFileReader<TImage>::New();
    reader->SetFileName(path);
    reader->Update();
    auto image = reader->GetOutput();
    auto resampler = itk::ResampleImageFilter<TImage, TImage>::New();
    typename TImage::SizeType size;
    typename TImage::SpacingType newSpacing;
    for (unsigned int d = 0; d < TImage::ImageDimension; ++d)
    {
      newSpacing[d] = spacing;
      size[d] = static_cast<itk::SizeValueType>(image->GetLargestPossibleRegion().GetSize()[d] *
                                                image->GetSpacing()[d] / spacing);
    }
    resampler->SetInput(image);
    resampler->SetSize(size);
    resampler->SetOutputSpacing(newSpacing);
    resampler->SetOutputOrigin(image->GetOrigin());
    resampler->SetOutputDirection(image->GetDirection());
    resampler->Update();
    return resampler->GetOutput();
  }

  ShortImage3D::Pointer head()
  {
    static ShortImage3D::Pointer image = readDownsampled<ShortImage3D>("/usr/share/mricron/templates/ch2.nii.gz", 6.0);
    return image;
  }

  /** An image geometry of n voxels per axis (n[2] = 0 gives a 2D geometry), rotated about z. */
  vrex::Geometry3D::Pointer makeGeometry(const unsigned int n[3], const double spacing[3], const double origin[3],
                                         double angle)
  {
    auto geometry = vrex::Geometry3D::New();
    geometry->SetImageGeometry(true);
    itk::Matrix<double, 3, 3> matrix;
    matrix.SetIdentity();
    matrix[0][0] = std::cos(angle) * spacing[0];
    matrix[0][1] = -std::sin(angle) * spacing[1];
    matrix[1][0] = std::sin(angle) * spacing[0];
    matrix[1][1] = std::cos(angle) * spacing[1];
    matrix[2][2] = spacing[2];
    vrex::Point3D o;
    for (unsigned int d = 0; d < 3; ++d)
    {
      o[d] = origin[d];
    }
    geometry->SetIndexToWorldTransformByMatrix(matrix, o);
    const double bounds[6] = { 0, static_cast<double>(n[0]), 0, static_cast<double>(n[1]), 0, static_cast<double>(n[2]) };
    geometry->SetBounds(bounds);
    return geometry;
  }

  /** The ITK expectation: the inverse kernel's model, an interpolator of the type, the grid. */
  template <class TImage>
  typename TImage::Pointer resampleLikeITK(const TImage* input, const RegistrationType<TImage::ImageDimension>* registration,
                                           const vrex::BaseGeometry* geometry,
                                           vrex::ImageMappingInterpolator::Type interpolator, double padding)
  {
    constexpr unsigned int D = TImage::ImageDimension;
    auto filter = itk::ResampleImageFilter<TImage, TImage, double, double>::New();
    filter->SetInput(input);
    filter->SetTransform(dynamic_cast<const KernelType<D>*>(registration->getInverseMapping())->getTransformModel());
    filter->SetInterpolator(generateInterpolator<TImage>(interpolator));
    typename TImage::SizeType size;
    typename TImage::SpacingType spacing;
    typename TImage::PointType origin;
    typename TImage::DirectionType direction;
    const auto& matrix = geometry->GetIndexToWorldTransform()->GetMatrix();
    for (unsigned int i = 0; i < D; ++i)
    {
      size[i] = static_cast<itk::SizeValueType>(geometry->GetBounds()[2 * i + 1] - geometry->GetBounds()[2 * i]);
      spacing[i] = geometry->GetSpacing()[i];
      origin[i] = geometry->GetOrigin()[i];
      for (unsigned int j = 0; j < D; ++j)
      {
        direction[i][j] = matrix[i][j] / geometry->GetSpacing()[j];
      }
    }
    filter->SetSize(size);
    filter->SetOutputSpacing(spacing);
    filter->SetOutputOrigin(origin);
    filter->SetOutputDirection(direction);
    filter->SetDefaultPixelValue(static_cast<typename TImage::PixelType>(padding));
    filter->Update();
    return filter->GetOutput();
  }

  template <class TImage>
  std::size_t differences(const vrex::Image* image, const TImage* expected)
  {
    auto view = vrex::ImageToItkImage<typename TImage::PixelType, TImage::ImageDimension>(image);
    EXPECT_EQ(view->GetLargestPossibleRegion().GetSize(), expected->GetLargestPossibleRegion().GetSize());
    if (view->GetLargestPossibleRegion().GetSize() != expected->GetLargestPossibleRegion().GetSize())
    {
      return std::numeric_limits<std::size_t>::max();
    }
    const auto count = expected->GetLargestPossibleRegion().GetNumberOfPixels();
    std::size_t different = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
      different += view->GetBufferPointer()[i] == expected->GetBufferPointer()[i] ? 0 : 1;
    }
    return different;
  }

  RegistrationType<3>::Pointer rigid3D()
  {
    auto euler = itk::Euler3DTransform<double>::New();
    euler->SetRotation(0.08, -0.05, 0.12);
    euler->SetCenter(makePoint(90.0, 100.0, 80.0));
    euler->SetTranslation(makeVector(4.0, -3.0, 2.0));
    auto inverse = itk::Euler3DTransform<double>::New();
    euler->GetInverse(inverse);
    return makeRegistration<3>(euler, inverse);
  }

  RegistrationType<3>::Pointer field3D()
  {
    return makeRegistration<3>(makeFieldTransform<3>(-10.0, 8.0, 30, 4.0), makeFieldTransform<3>(-10.0, 8.0, 30, -4.0));
  }

  const vrex::Geometry3D::Pointer& reference3D()
  {
    static const unsigned int n[3] = { 30, 34, 24 };
    static const double spacing[3] = { 5.5, 6.5, 7.0 };
    static const double origin[3] = { 5.0, -10.0, 3.0 };
    static vrex::Geometry3D::Pointer geometry = makeGeometry(n, spacing, origin, 0.2);
    return geometry;
  }

  vrex::Image::Pointer map3D(const vrex::Image* image, const crg::core::RegistrationBase* registration,
                             const vrex::BaseGeometry* geometry, vrex::ImageMappingInterpolator::Type interpolator)
  {
    return vrex::ImageMappingHelper::map(image, registration, false, 11.0, geometry, false, -5.0, interpolator);
  }
} // namespace

TEST(ImageMappingHelperTest, SingleImagesEqualITK)
{
  auto input = vrex::ImportItkImage(head().GetPointer());
  for (auto registration : { rigid3D(), field3D() })
  {
    for (int type = 1; type <= 5; ++type)
    {
      const auto interpolator = static_cast<vrex::ImageMappingInterpolator::Type>(type);
      auto mapped = map3D(input, registration, reference3D(), interpolator);
      auto expected = resampleLikeITK<ShortImage3D>(head(), registration, reference3D(), interpolator, 11.0);
      EXPECT_EQ(differences<ShortImage3D>(mapped, expected), 0u) << "interpolator " << type;
    }
  }
  // The wrapper overload gives what the registration overload gives.
  auto registration = rigid3D();
  auto wrapper = vrex::CRGRegistrationWrapper::New(registration);
  auto viaWrapper = vrex::ImageMappingHelper::map(input, wrapper.GetPointer(), false, 11.0, reference3D(), false, -5.0,
                                                  vrex::ImageMappingInterpolator::Nearest);
  auto expected = resampleLikeITK<ShortImage3D>(head(), registration, reference3D(),
                                                vrex::ImageMappingInterpolator::Nearest, 11.0);
  EXPECT_EQ(differences<ShortImage3D>(viaWrapper, expected), 0u);
}

TEST(ImageMappingHelperTest, TwoDimensionalSlices)
{
  auto slice = readDownsampled<ShortImage2D>(
    "/usr/share/doc/insighttoolkit5-examples/examples/Data/BrainProtonDensitySlice.png", 1.5);
  auto input = vrex::ImportItkImage(slice.GetPointer());
  auto euler = itk::Euler2DTransform<double>::New();
  euler->SetAngle(0.1);
  euler->SetCenter(makePoint(90.0, 100.0));
  euler->SetTranslation(makeVector(3.0, -4.0));
  auto inverse = itk::Euler2DTransform<double>::New();
  euler->GetInverse(inverse);
  auto registration = makeRegistration<2>(euler, inverse);

  const unsigned int n[3] = { 70, 80, 0 };
  const double spacing[3] = { 2.5, 2.0, 1.0 };
  const double origin[3] = { 10.0, -5.0, 0.0 };
  auto geometry = makeGeometry(n, spacing, origin, 0.15);
  for (int type = 1; type <= 5; ++type)
  {
    const auto interpolator = static_cast<vrex::ImageMappingInterpolator::Type>(type);
    auto mapped = vrex::ImageMappingHelper::map(input, registration.GetPointer(), false, 0.0, geometry, false, 0.0,
                                                interpolator);
    auto expected = resampleLikeITK<ShortImage2D>(slice, registration, geometry, interpolator, 0.0);
    EXPECT_EQ(differences<ShortImage2D>(mapped, expected), 0u) << "interpolator " << type;
  }

  // A 2D registration refuses a geometry whose third-axis bounds are not 0.
  const unsigned int thick[3] = { 70, 80, 1 };
  auto thickGeometry = makeGeometry(thick, spacing, origin, 0.0);
  try
  {
    vrex::ImageMappingHelper::map(input, registration.GetPointer(), false, 0.0, thickGeometry, false, 0.0,
                                  vrex::ImageMappingInterpolator::Linear);
    ADD_FAILURE() << "no exception";
  }
  catch (const vrex::AccessByItkException& e)
  {
    EXPECT_STREQ(e.what(), "Dimension of defined result geometry does not equal the target dimension of the "
                           "registration object (2).");
  }
}

TEST(ImageMappingHelperTest, TimeSeriesStepByStep)
{
  // Four steps of the head, each with its own intensities and time bounds.
  auto series = vrex::Image::New();
  const unsigned int sizes[4] = { static_cast<unsigned int>(head()->GetLargestPossibleRegion().GetSize()[0]),
                                  static_cast<unsigned int>(head()->GetLargestPossibleRegion().GetSize()[1]),
                                  static_cast<unsigned int>(head()->GetLargestPossibleRegion().GetSize()[2]), 4 };
  auto single = vrex::ImportItkImage(head().GetPointer());
  auto timeGeometry = vrex::ProportionalTimeGeometry::New();
  timeGeometry->Initialize(single->GetGeometry(), 4);
  timeGeometry->SetFirstTimePoint(100.0);
  timeGeometry->SetStepDuration(250.0);
  series->Initialize(vrex::MakePixelTypeOfPixel<short>(), *timeGeometry, 1, 4);
  std::vector<ShortImage3D::Pointer> steps;
  for (int t = 0; t < 4; ++t)
  {
    auto step = makeImage<ShortImage3D>(head()->GetLargestPossibleRegion().GetSize(), head()->GetSpacing(),
                                        [t](const ShortImage3D::IndexType&) { return static_cast<short>(0); });
    step->SetOrigin(head()->GetOrigin());
    step->SetDirection(head()->GetDirection());
    const auto count = step->GetLargestPossibleRegion().GetNumberOfPixels();
    for (std::size_t i = 0; i < count; ++i)
    {
      step->GetBufferPointer()[i] = static_cast<short>(head()->GetBufferPointer()[i] * (t + 1) - 20 * t);
    }
    series->SetVolume(step->GetBufferPointer(), t, 0);
    steps.push_back(step);
  }
  (void)sizes;

  auto registration = rigid3D();
  auto mapped = map3D(series, registration, reference3D(), vrex::ImageMappingInterpolator::Linear);
  ASSERT_EQ(mapped->GetTimeGeometry()->CountTimeSteps(), 4u);
  std::set<const void*> geometries;
  for (unsigned int t = 0; t < 4; ++t)
  {
    EXPECT_EQ(mapped->GetTimeGeometry()->GetMinimumTimePoint(t), series->GetTimeGeometry()->GetMinimumTimePoint(t));
    EXPECT_EQ(mapped->GetTimeGeometry()->GetMaximumTimePoint(t), series->GetTimeGeometry()->GetMaximumTimePoint(t));
    geometries.insert(mapped->GetGeometry(t));
    EXPECT_NE(mapped->GetGeometry(t), reference3D().GetPointer());
    auto stepImage = vrex::SelectImageByTimeStep(mapped, t);
    auto expected = resampleLikeITK<ShortImage3D>(steps[t], registration, reference3D(),
                                                  vrex::ImageMappingInterpolator::Linear, 11.0);
    EXPECT_EQ(differences<ShortImage3D>(stepImage, expected), 0u) << "step " << t;
  }
  EXPECT_EQ(geometries.size(), 4u);

  // Without a result geometry every step is mapped onto its own grid.
  auto ownGrid = map3D(series, registration, nullptr, vrex::ImageMappingInterpolator::Linear);
  EXPECT_EQ(ownGrid->GetTimeGeometry()->CountTimeSteps(), 4u);
  EXPECT_EQ(ownGrid->GetDimension(0), series->GetDimension(0));
  auto clone = CreateResultTimeGeometry(series, nullptr);
  EXPECT_NE(clone.GetPointer(), series->GetTimeGeometry());
  EXPECT_EQ(clone->CountTimeSteps(), 4u);
}

TEST(ImageMappingHelperTest, ResultGridsKeepTheirVoxelCount)
{
  auto input = vrex::ImportItkImage(head().GetPointer());
  auto registration = rigid3D();
  struct Case
  {
    unsigned int count;
    double spacing;
  };
  for (const Case& c : { Case{ 15, 2.2 }, Case{ 3, 0.7 }, Case{ 31, 0.6 }, Case{ 43, 0.8 } })
  {
    const unsigned int n[3] = { 20, 20, c.count };
    const double spacing[3] = { 6.0, 6.0, c.spacing };
    const double origin[3] = { 20.0, 20.0, 60.0 };
    auto geometry = makeGeometry(n, spacing, origin, 0.0);
    auto mapped = map3D(input, registration, geometry, vrex::ImageMappingInterpolator::Nearest);
    EXPECT_EQ(mapped->GetDimension(2), c.count) << c.count << " at " << c.spacing;
    EXPECT_EQ(mapped->GetDimension(0), 20u);
  }
}

TEST(ImageMappingHelperTest, Refusals)
{
  auto input = vrex::ImportItkImage(head().GetPointer());
  auto registration = rigid3D();
  const auto map = [](const vrex::Image* image, const crg::core::RegistrationBase* reg) {
    return vrex::ImageMappingHelper::map(image, reg, false, 0.0, nullptr, false, 0.0,
                                         vrex::ImageMappingInterpolator::Linear);
  };
  EXPECT_EQ(crg::testing::thrownDescription<vrex::Exception>([&] { map(nullptr, nullptr); }),
            "Cannot map image. Passed registration wrapper pointer is nullptr.");
  EXPECT_EQ(crg::testing::thrownDescription<vrex::Exception>([&] { map(nullptr, registration); }),
            "Cannot map image. Passed image pointer is nullptr.");
  EXPECT_EQ(crg::testing::thrownDescription<vrex::Exception>([&] {
              vrex::ImageMappingHelper::map(input.GetPointer(), static_cast<const vrex::CRGRegistrationWrapper*>(nullptr),
                                            false, 0.0, nullptr, false, 0.0, vrex::ImageMappingInterpolator::Linear);
            }),
            "Cannot map image. Passed registration wrapper pointer is nullptr.");

  auto longImage = vrex::Image::New();
  const unsigned int sizes[3] = { 2, 2, 2 };
  longImage->Initialize(vrex::MakePixelTypeOfPixel<long>(), 3, sizes);
  try
  {
    map(longImage, registration);
    ADD_FAILURE() << "no exception";
  }
  catch (const vrex::AccessByItkException& e)
  {
    EXPECT_TRUE(crg::testing::startsWith(e.what(), "Pixel type "));
    EXPECT_TRUE(crg::testing::endsWith(
      e.what(), " is not in (int)( unsigned int)( short)( unsigned short)( char)( unsigned char)(double)( float)"));
  }

  auto registration2D = makeRegistration<2>(itk::Euler2DTransform<double>::New(), itk::Euler2DTransform<double>::New());
  try
  {
    map(input, registration2D);
    ADD_FAILURE() << "no exception";
  }
  catch (const vrex::AccessByItkException& e)
  {
    EXPECT_STREQ(e.what(), "Dimension of VREX image (3) does not equal the moving dimension of the registration object (2).");
  }
}

TEST(ImageMappingHelperTest, LabelSetsLayerByLayer)
{
  // Two layers of labels on a small grid.
  using LabelImage = itk::Image<unsigned short, 3>;
  auto layer0 = makeImage<LabelImage>({ { 20, 18, 12 } }, makeVector(3.0, 3.0, 3.0), [](const LabelImage::IndexType& i) {
    return static_cast<unsigned short>(i[0] < 10 ? 1 : 2);
  });
  auto labelSet = vrex::LabelSetImage::New();
  labelSet->InitializeByItk(layer0.GetPointer());
  labelSet->SetVolume(layer0->GetBufferPointer());
  labelSet->ReplaceGroupLabels(0, { vrex::Label::New(1, "left").GetPointer(), vrex::Label::New(2, "right").GetPointer() });
  labelSet->AddLayer({ vrex::Label::New(7, "top").GetPointer() });
  labelSet->SetActiveLayer(1);
  auto layer1 = makeImage<LabelImage>({ { 20, 18, 12 } }, makeVector(3.0, 3.0, 3.0), [](const LabelImage::IndexType& i) {
    return static_cast<unsigned short>(i[2] > 5 ? 7 : 0);
  });
  labelSet->SetVolume(layer1->GetBufferPointer());
  labelSet->SetActiveLabel(7);
  labelSet->SetActiveLayer(0);
  labelSet->SetActiveLabel(2);

  auto registration = rigid3D();
  const unsigned int n[3] = { 15, 14, 10 };
  const double spacing[3] = { 4.0, 4.0, 4.0 };
  const double origin[3] = { 2.0, 1.0, 0.0 };
  auto geometry = makeGeometry(n, spacing, origin, 0.1);
  auto mapped = vrex::ImageMappingHelper::map(labelSet, registration.GetPointer(), false, 0.0, geometry, false, 0.0,
                                              vrex::ImageMappingInterpolator::Nearest);
  auto* mappedSet = dynamic_cast<vrex::LabelSetImage*>(mapped.GetPointer());
  ASSERT_NE(mappedSet, nullptr);
  EXPECT_EQ(mappedSet->GetNumberOfLayers(), 2u);
  EXPECT_EQ(mappedSet->GetActiveLayer(), 0u);
  EXPECT_EQ(labelSet->GetActiveLayer(), 0u);
  ASSERT_NE(mappedSet->GetActiveLabel(), nullptr);
  EXPECT_EQ(mappedSet->GetActiveLabel()->GetValue(), 2);
  EXPECT_EQ(mappedSet->GetLabelValuesByGroup(0), labelSet->GetLabelValuesByGroup(0));
  EXPECT_EQ(mappedSet->GetLabelValuesByGroup(1), labelSet->GetLabelValuesByGroup(1));

  const LabelImage* layers[2] = { layer0, layer1 };
  const std::set<unsigned short> allowed[2] = { { 0, 1, 2 }, { 0, 7 } };
  for (unsigned int layer = 0; layer < 2; ++layer)
  {
    mappedSet->SetActiveLayer(layer);
    auto expected = resampleLikeITK<LabelImage>(layers[layer], registration, geometry,
                                                vrex::ImageMappingInterpolator::Nearest, 0.0);
    EXPECT_EQ(differences<LabelImage>(mappedSet, expected), 0u) << "layer " << layer;
    auto view = vrex::ImageToItkImage<unsigned short, 3>(mappedSet);
    for (std::size_t i = 0; i < view->GetLargestPossibleRegion().GetNumberOfPixels(); ++i)
    {
      ASSERT_EQ(allowed[layer].count(view->GetBufferPointer()[i]), 1u) << view->GetBufferPointer()[i];
    }
  }
}

TEST(ImageMappingHelperTest, ConcurrentMappingsEqualSequentialOnes)
{
  auto registration = rigid3D();
  constexpr int count = 8;
  std::vector<vrex::Image::Pointer> inputs;
  for (int i = 0; i < count; ++i)
  {
    auto image = vrex::ImportItkImage(head().GetPointer());
    auto view = vrex::ImageToItkImage<short, 3>(image);
    ShortImage3D::Pointer writable = const_cast<ShortImage3D*>(view.GetPointer());
    for (std::size_t p = 0; p < writable->GetLargestPossibleRegion().GetNumberOfPixels(); ++p)
    {
      writable->GetBufferPointer()[p] = static_cast<short>(writable->GetBufferPointer()[p] + 13 * i);
    }
    inputs.push_back(image);
  }
  std::vector<vrex::Image::Pointer> sequential;
  for (const auto& input : inputs)
  {
    sequential.push_back(map3D(input, registration, reference3D(), vrex::ImageMappingInterpolator::Linear));
  }
  std::vector<vrex::Image::Pointer> concurrent(count);
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i)
  {
    threads.emplace_back([&, i] {
      concurrent[i] = map3D(inputs[i], registration, reference3D(), vrex::ImageMappingInterpolator::Linear);
    });
  }
  for (auto& thread : threads)
  {
    thread.join();
  }
  for (int i = 0; i < count; ++i)
  {
    ASSERT_TRUE(concurrent[i].IsNotNull());
    auto expected = vrex::ImageToItkImage<short, 3>(sequential[i]);
    EXPECT_EQ(differences<ShortImage3D>(concurrent[i], expected.GetPointer()), 0u) << i;
  }
}
