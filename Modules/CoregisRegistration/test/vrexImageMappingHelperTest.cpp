// The toolkit's image mapping entry points against ITK's resample filter:
// single images, time series and label sets, result grids and refusals.
#include "vrexImageMappingHelper.h"
#include "vrexImageMappingHelperInternal.h"
#include "vrexImageTestSupport.h"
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
#include <fstream>
#include <sstream>
#include <set>
#include <thread>

using namespace vrex::testing;

namespace
{
  using ShortImage3D = itk::Image<short, 3>;
  using ShortImage2D = itk::Image<short, 2>;

  // The image is read once, at the first call, and each later call returns the same object. Tests
  // share it, so none may write to it; the concurrency test changes its own imported inputs
  // instead.
  ShortImage3D::Pointer headImage()
  {
    static ShortImage3D::Pointer image = readDownsampled<ShortImage3D>(HeadPath, 6.0);
    return image;
  }

  // Angles are in radians. GetInverse fills the second transform analytically, so the registration
  // carries a closed-form inverse. Each call builds a new registration, so tests do not share one.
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

  // Unlike the rigid case, the second transform is not computed from the first: it is built with
  // the same arguments and the last one negated.
  RegistrationType<3>::Pointer field3D()
  {
    return makeRegistration<3>(makeFieldTransform<3>(-10.0, 8.0, 30, 4.0), makeFieldTransform<3>(-10.0, 8.0, 30, -4.0));
  }

  // Counts and spacings differ on all three axes, so a swap of axes would change the size or the
  // sampled positions. The geometry is made once and returned by reference; the time series test
  // relies on that when it compares addresses with it.
  const vrex::Geometry3D::Pointer& reference3D()
  {
    static const unsigned int n[3] = { 30, 34, 24 };
    static const double spacing[3] = { 5.5, 6.5, 7.0 };
    static const double origin[3] = { 5.0, -10.0, 3.0 };
    static vrex::Geometry3D::Pointer geometry = makeGeometry(n, spacing, origin, 0.2);
    return geometry;
  }

  // Fixes the two flags and two values that most tests do not vary. The 11.0 is what points
  // outside the input receive, so the expected image must be resampled with the same 11.0, and the
  // atlas test has to accept 11 as a voxel value.
  vrex::Image::Pointer map3D(const vrex::Image* image, const crg::core::RegistrationBase* registration,
                             const vrex::BaseGeometry* geometry, vrex::ImageMappingInterpolator::Type interpolator)
  {
    return vrex::ImageMappingHelper::map(image, registration, false, 11.0, geometry, false, -5.0, interpolator);
  }
} // namespace

TEST(ImageMappingHelperTest, SingleImagesEqualITK)
{
  auto input = vrex::ImportItkImage(headImage().GetPointer());
  for (auto registration : { rigid3D(), field3D() })
  {
    // 1 to 5 are the enumerators from Nearest to SincWelch; the EnumeratorValues test pins these
    // numbers, so this loop covers the whole enumeration.
    for (int type = 1; type <= 5; ++type)
    {
      const auto interpolator = static_cast<vrex::ImageMappingInterpolator::Type>(type);
      auto mapped = map3D(input, registration, reference3D(), interpolator);
      auto expected = resampleLikeITK<ShortImage3D>(headImage(), registration, reference3D(), interpolator, 11.0);
      // The count must be exactly zero, with no tolerance: the helper has to produce the same
      // voxels as ITK, not merely close ones.
      EXPECT_EQ(differences<ShortImage3D>(mapped, expected), 0u) << "interpolator " << type;
    }
  }
  // The wrapper overload gives what the registration overload gives.
  auto registration = rigid3D();
  auto wrapper = vrex::CRGRegistrationWrapper::New(registration);
  auto viaWrapper = vrex::ImageMappingHelper::map(input, wrapper.GetPointer(), false, 11.0, reference3D(), false, -5.0,
                                                  vrex::ImageMappingInterpolator::Nearest);
  auto expected = resampleLikeITK<ShortImage3D>(headImage(), registration, reference3D(),
                                                vrex::ImageMappingInterpolator::Nearest, 11.0);
  EXPECT_EQ(differences<ShortImage3D>(viaWrapper, expected), 0u);
}

TEST(ImageMappingHelperTest, TwoDimensionalSlices)
{
  auto slice = readDownsampled<ShortImage2D>(
    SlicePath, 1.5);
  auto input = vrex::ImportItkImage(slice.GetPointer());
  auto euler = itk::Euler2DTransform<double>::New();
  euler->SetAngle(0.1);
  euler->SetCenter(makePoint(90.0, 100.0));
  euler->SetTranslation(makeVector(3.0, -4.0));
  auto inverse = itk::Euler2DTransform<double>::New();
  euler->GetInverse(inverse);
  auto registration = makeRegistration<2>(euler, inverse);

  // The count of 0 keeps the third-axis bounds at 0, which a 2D registration demands of its result
  // geometry. The thick grid further down differs in this count by one and is refused.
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
  // A try block is used instead of EXPECT_THROW because the message is compared too.
  try
  {
    vrex::ImageMappingHelper::map(input, registration.GetPointer(), false, 0.0, thickGeometry, false, 0.0,
                                  vrex::ImageMappingInterpolator::Linear);
    // Reached only when map returns normally. An exception of another type passes the handler and
    // is reported by the test framework as a failure of the test.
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
  std::vector<ShortImage3D::Pointer> steps;
  // makeSeries also fills steps, whose entry t is the ITK image that the mapped step t is checked
  // against below.
  auto series = makeSeries<short>(headImage(), 4, steps);

  auto registration = rigid3D();
  auto mapped = map3D(series, registration, reference3D(), vrex::ImageMappingInterpolator::Linear);
  ASSERT_EQ(mapped->GetTimeGeometry()->CountTimeSteps(), 4u);
  // Collects the addresses of the step geometries, so that steps sharing one object show up as a
  // set smaller than four.
  std::set<const void*> geometries;
  for (unsigned int t = 0; t < 4; ++t)
  {
    EXPECT_EQ(mapped->GetTimeGeometry()->GetMinimumTimePoint(t), series->GetTimeGeometry()->GetMinimumTimePoint(t));
    EXPECT_EQ(mapped->GetTimeGeometry()->GetMaximumTimePoint(t), series->GetTimeGeometry()->GetMaximumTimePoint(t));
    geometries.insert(mapped->GetGeometry(t));
    // A step must hold its own geometry object; with the caller's reference geometry in it, a
    // later change to one would reach the other.
    EXPECT_NE(mapped->GetGeometry(t), reference3D().GetPointer());
    auto stepImage = vrex::SelectImageByTimeStep(mapped, t);
    // steps[t] rather than headImage() is resampled, so a mapping that used the first step's
    // voxels for each step would fail from step 1 on.
    auto expected = resampleLikeITK<ShortImage3D>(steps[t], registration, reference3D(),
                                                  vrex::ImageMappingInterpolator::Linear, 11.0);
    EXPECT_EQ(differences<ShortImage3D>(stepImage, expected), 0u) << "step " << t;
  }
  // Four different addresses are needed. One geometry shared by all steps would leave a set of
  // size 1.
  EXPECT_EQ(geometries.size(), 4u);

  // Without a result geometry every step is mapped onto its own grid.
  auto ownGrid = map3D(series, registration, nullptr, vrex::ImageMappingInterpolator::Linear);
  EXPECT_EQ(ownGrid->GetTimeGeometry()->CountTimeSteps(), 4u);
  EXPECT_EQ(ownGrid->GetDimension(0), series->GetDimension(0));
  // With no result geometry the returned time geometry still has to be a separate object with the
  // same four steps, not the one the series itself holds.
  auto clone = CreateResultTimeGeometry(series, nullptr);
  EXPECT_NE(clone.GetPointer(), series->GetTimeGeometry());
  EXPECT_EQ(clone->CountTimeSteps(), 4u);
}

TEST(ImageMappingHelperTest, ResultGridsKeepTheirVoxelCount)
{
  auto input = vrex::ImportItkImage(headImage().GetPointer());
  auto registration = rigid3D();
  struct Case
  {
    unsigned int count;
    double spacing;
  };
  // The pairs are chosen for their rounding. 15 * 2.2 is stored as 33.0, yet 33.0 / 2.2 gives
  // 14.999999999999998, so a voxel count recovered from an extent by plain truncation would be 14
  // and lose a slice.
  for (const Case& c : { Case{ 15, 2.2 }, Case{ 3, 0.7 }, Case{ 31, 0.6 }, Case{ 43, 0.8 } })
  {
    // The critical count and spacing sit on the third axis; the first two axes keep the harmless
    // 20 voxels at 6.0.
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
  auto input = vrex::ImportItkImage(headImage().GetPointer());
  auto registration = rigid3D();
  // The parameter types select the overload that takes a registration, even when both arguments
  // are nullptr. No result geometry is passed, so the refusals below do not depend on one.
  const auto map = [](const vrex::Image* image, const crg::core::RegistrationBase* reg) {
    return vrex::ImageMappingHelper::map(image, reg, false, 0.0, nullptr, false, 0.0,
                                         vrex::ImageMappingInterpolator::Linear);
  };
  // With both pointers null the registration is reported, which fixes the order of the checks:
  // registration first, then image.
  EXPECT_EQ(crg::testing::thrownDescription<vrex::Exception>([&] { map(nullptr, nullptr); }),
            "Cannot map image. Passed registration wrapper pointer is nullptr.");
  EXPECT_EQ(crg::testing::thrownDescription<vrex::Exception>([&] { map(nullptr, registration); }),
            "Cannot map image. Passed image pointer is nullptr.");
  EXPECT_EQ(crg::testing::thrownDescription<vrex::Exception>([&] {
              // The cast is needed to choose the wrapper overload, as a bare nullptr would fit
              // either pointer type.
              vrex::ImageMappingHelper::map(input.GetPointer(), static_cast<const vrex::CRGRegistrationWrapper*>(nullptr),
                                            false, 0.0, nullptr, false, 0.0, vrex::ImageMappingInterpolator::Linear);
            }),
            "Cannot map image. Passed registration wrapper pointer is nullptr.");

  auto longImage = vrex::Image::New();
  const unsigned int sizes[3] = { 2, 2, 2 };
  // long is a type of its own in C++, even where it is as wide as int, and it is not in the list
  // of mapped types. The voxels are left unset because the refusal depends on the pixel type
  // alone.
  longImage->Initialize(vrex::MakePixelTypeOfPixel<long>(), 3, sizes);
  try
  {
    map(longImage, registration);
    ADD_FAILURE() << "no exception";
  }
  catch (const vrex::AccessByItkException& e)
  {
    // Just the start and the end of the message are compared, which leaves open how the pixel type
    // between them is written.
    EXPECT_TRUE(crg::testing::startsWith(e.what(), "Pixel type "));
    EXPECT_TRUE(crg::testing::endsWith(
      e.what(), " is not in (int)( unsigned int)( short)( unsigned short)( char)( unsigned char)(double)( float)"));
  }

  // Identity transforms are enough here, since the refusal is about dimensions: a 3D image against
  // a registration whose moving dimension is 2.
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
  // Columns 0 to 9 get label 1 and columns 10 to 19 get label 2, so this layer has no background
  // voxels.
  auto layer0 = makeImage<LabelImage>({ { 20, 18, 12 } }, makeVector(3.0, 3.0, 3.0), [](const LabelImage::IndexType& i) {
    return static_cast<unsigned short>(i[0] < 10 ? 1 : 2);
  });
  auto labelSet = vrex::LabelSetImage::New();
  labelSet->InitializeByItk(layer0.GetPointer());
  labelSet->SetVolume(layer0->GetBufferPointer());
  labelSet->ReplaceGroupLabels(0, { vrex::Label::New(1, "left").GetPointer(), vrex::Label::New(2, "right").GetPointer() });
  labelSet->AddLayer({ vrex::Label::New(7, "top").GetPointer() });
  // SetVolume takes no layer argument, so layer 1 is made active before its voxels are handed
  // over.
  labelSet->SetActiveLayer(1);
  auto layer1 = makeImage<LabelImage>({ { 20, 18, 12 } }, makeVector(3.0, 3.0, 3.0), [](const LabelImage::IndexType& i) {
    // Slices 6 to 11 hold label 7 and slices 0 to 5 stay background.
    return static_cast<unsigned short>(i[2] > 5 ? 7 : 0);
  });
  labelSet->SetVolume(layer1->GetBufferPointer());
  labelSet->SetActiveLabel(7);
  // Returns to layer 0 and picks label 2. This is the state that the mapped set has to show as
  // well.
  labelSet->SetActiveLayer(0);
  labelSet->SetActiveLabel(2);

  auto registration = rigid3D();
  const unsigned int n[3] = { 15, 14, 10 };
  const double spacing[3] = { 4.0, 4.0, 4.0 };
  const double origin[3] = { 2.0, 1.0, 0.0 };
  auto geometry = makeGeometry(n, spacing, origin, 0.1);
  auto mapped = vrex::ImageMappingHelper::map(labelSet, registration.GetPointer(), false, 0.0, geometry, false, 0.0,
                                              vrex::ImageMappingInterpolator::Nearest);
  // map returns a plain image pointer. The cast succeeds only if the result really is a label set,
  // and the assertion stops the test before a null pointer is used.
  auto* mappedSet = dynamic_cast<vrex::LabelSetImage*>(mapped.GetPointer());
  ASSERT_NE(mappedSet, nullptr);
  EXPECT_EQ(mappedSet->GetNumberOfLayers(), 2u);
  EXPECT_EQ(mappedSet->GetActiveLayer(), 0u);
  // The input must come back with the layer it had before, even if its layers were switched during
  // the mapping.
  EXPECT_EQ(labelSet->GetActiveLayer(), 0u);
  ASSERT_NE(mappedSet->GetActiveLabel(), nullptr);
  EXPECT_EQ(mappedSet->GetActiveLabel()->GetValue(), 2);
  EXPECT_EQ(mappedSet->GetLabelValuesByGroup(0), labelSet->GetLabelValuesByGroup(0));
  EXPECT_EQ(mappedSet->GetLabelValuesByGroup(1), labelSet->GetLabelValuesByGroup(1));

  const LabelImage* layers[2] = { layer0, layer1 };
  // Layer 0 has no 0 in the source, but 0 is the padding value of this mapping, so result points
  // outside the input may carry it.
  const std::set<unsigned short> allowed[2] = { { 0, 1, 2 }, { 0, 7 } };
  for (unsigned int layer = 0; layer < 2; ++layer)
  {
    // The comparison and the view below look at the voxels of the active layer, so the switch has
    // to come first.
    mappedSet->SetActiveLayer(layer);
    auto expected = resampleLikeITK<LabelImage>(layers[layer], registration, geometry,
                                                vrex::ImageMappingInterpolator::Nearest, 0.0);
    EXPECT_EQ(differences<LabelImage>(mappedSet, expected), 0u) << "layer " << layer;
    auto view = vrex::ImageToItkImage<unsigned short, 3>(mappedSet);
    for (std::size_t i = 0; i < view->GetLargestPossibleRegion().GetNumberOfPixels(); ++i)
    {
      // The assertion ends the test at the first foreign value, rather than reporting a failure
      // for each voxel.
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
    auto image = vrex::ImportItkImage(headImage().GetPointer());
    auto view = vrex::ImageToItkImage<short, 3>(image);
    // The view is const, so the cast is needed to write to its voxels.
    ShortImage3D::Pointer writable = const_cast<ShortImage3D*>(view.GetPointer());
    for (std::size_t p = 0; p < writable->GetLargestPossibleRegion().GetNumberOfPixels(); ++p)
    {
      // The offset tells the inputs apart: input 0 is unchanged and input 7 gets 91 added, so a
      // mix-up between threads would change voxels.
      writable->GetBufferPointer()[p] = static_cast<short>(writable->GetBufferPointer()[p] + 13 * i);
    }
    inputs.push_back(image);
  }
  std::vector<vrex::Image::Pointer> sequential;
  for (const auto& input : inputs)
  {
    // This loop runs before the threads start. It also makes the first call to reference3D, so the
    // static geometry already exists when the threads ask for it.
    sequential.push_back(map3D(input, registration, reference3D(), vrex::ImageMappingInterpolator::Linear));
  }
  // Sized in advance, so each thread assigns to its own element and the vector never reallocates;
  // no lock is needed.
  std::vector<vrex::Image::Pointer> concurrent(count);
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i)
  {
    // i is copied because the loop goes on changing it. The rest is captured by reference and has
    // to outlive the threads, which the join below ensures.
    threads.emplace_back([&, i] {
      concurrent[i] = map3D(inputs[i], registration, reference3D(), vrex::ImageMappingInterpolator::Linear);
    });
  }
  for (auto& thread : threads)
  {
    // All threads must be joined before their results are read, and before the vector is
    // destroyed: destroying a joinable std::thread terminates the program.
    thread.join();
  }
  for (int i = 0; i < count; ++i)
  {
    ASSERT_TRUE(concurrent[i].IsNotNull());
    auto expected = vrex::ImageToItkImage<short, 3>(sequential[i]);
    EXPECT_EQ(differences<ShortImage3D>(concurrent[i], expected.GetPointer()), 0u) << i;
  }
}

namespace
{
  using AtlasImage = itk::Image<unsigned short, 3>;

  /** The labels of an atlas text file ("value name ..." per line). */
  vrex::LabelSetImage::ConstLabelVector atlasLabels(const std::string& path)
  {
    vrex::LabelSetImage::ConstLabelVector labels;
    std::ifstream file(path);
    std::string line;
    // A file that cannot be opened yields no lines and so an empty vector; the caller's check of
    // the label count catches that.
    while (std::getline(file, line))
    {
      std::istringstream fields(line);
      int value = 0;
      std::string name;
      // Lines that do not start with a number followed by a word are skipped, and further text on
      // a line is ignored.
      if (fields >> value >> name)
      {
        labels.push_back(vrex::Label::New(static_cast<unsigned short>(value), name).GetPointer());
      }
    }
    return labels;
  }

  // The distinct voxel values in ascending order, background 0 included if it occurs.
  std::set<unsigned short> valuesOf(const AtlasImage* image)
  {
    const auto count = image->GetLargestPossibleRegion().GetNumberOfPixels();
    return std::set<unsigned short>(image->GetBufferPointer(), image->GetBufferPointer() + count);
  }
} // namespace

TEST(ImageMappingHelperTest, AtlasLabelSetsLayerByLayer)
{
  const std::string directory = "/usr/share/mricron/templates/";
  const AtlasImage::Pointer layers[2] = { readDownsampled<AtlasImage>((directory + "aal.nii.gz").c_str(), 6.0, true),
                                          readDownsampled<AtlasImage>((directory + "brodmann.nii.gz").c_str(), 6.0,
                                                                      true) };
  auto labelSet = vrex::LabelSetImage::New();
  labelSet->InitializeByItk(layers[0].GetPointer());
  labelSet->SetVolume(layers[0]->GetBufferPointer());
  const auto aalLabels = atlasLabels(directory + "aal.nii.txt");
  // Guards the index 5 used further down, and stops the test if the label file is absent or has
  // another format.
  ASSERT_GT(aalLabels.size(), 100u);
  labelSet->ReplaceGroupLabels(0, aalLabels);
  // Label values are unique over all layers: the second atlas's areas become 1000 + n.
  auto* brodmann = layers[1].GetPointer();
  for (std::size_t i = 0; i < brodmann->GetLargestPossibleRegion().GetNumberOfPixels(); ++i)
  {
    auto& value = brodmann->GetBufferPointer()[i];
    // Changes the atlas image in place, so the expected images made from layers[1] later contain
    // the shifted values too. Area 17 becomes 1017, while background stays 0.
    value = static_cast<unsigned short>(value == 0 ? 0 : value + 1000);
  }
  vrex::LabelSetImage::ConstLabelVector brodmannLabels;
  // The labels come from the voxels left after downsampling, so each has at least one voxel. The
  // set is sorted, which makes brodmannLabels[3] the fourth smallest value.
  for (unsigned short value : valuesOf(layers[1]))
  {
    if (value != 0)
    {
      brodmannLabels.push_back(vrex::Label::New(value, "BA" + std::to_string(value - 1000)).GetPointer());
    }
  }
  ASSERT_GT(brodmannLabels.size(), 20u);
  labelSet->AddLayer(brodmannLabels);
  // Layer 1 stays active here, so the mapping has to restore a layer other than 0 in the input and
  // set it in the result.
  labelSet->SetActiveLayer(1);
  labelSet->SetVolume(layers[1]->GetBufferPointer());
  labelSet->SetActiveLabel(brodmannLabels[3]->GetValue());

  for (auto registration : { rigid3D(), field3D() })
  {
    for (int type = 1; type <= 5; ++type)
    {
      SCOPED_TRACE("interpolator " + std::to_string(type));
      const auto interpolator = static_cast<vrex::ImageMappingInterpolator::Type>(type);
      // The interpolators that blend are run on labels too. They may create values that belong to
      // no label, so those cases are compared with ITK alone.
      auto mapped = map3D(labelSet, registration, reference3D(), interpolator);
      auto* mappedSet = dynamic_cast<vrex::LabelSetImage*>(mapped.GetPointer());
      ASSERT_NE(mappedSet, nullptr);
      EXPECT_EQ(labelSet->GetActiveLayer(), 1u);
      EXPECT_EQ(mappedSet->GetNumberOfLayers(), 2u);
      EXPECT_EQ(mappedSet->GetActiveLayer(), 1u);
      ASSERT_NE(mappedSet->GetActiveLabel(), nullptr);
      EXPECT_EQ(mappedSet->GetActiveLabel()->GetValue(), brodmannLabels[3]->GetValue());
      for (unsigned int layer = 0; layer < 2; ++layer)
      {
        EXPECT_EQ(mappedSet->GetLabelValuesByGroup(layer), labelSet->GetLabelValuesByGroup(layer));
      }
      EXPECT_EQ(mappedSet->GetLabel(aalLabels[5]->GetValue())->GetName(), aalLabels[5]->GetName());

      // Layers are switched on the clone, which leaves mappedSet as it was mapped and also shows
      // that a clone carries the voxels of both layers.
      auto clone = mappedSet->Clone();
      for (unsigned int layer = 0; layer < 2; ++layer)
      {
        clone->SetActiveLayer(layer);
        auto expected = resampleLikeITK<AtlasImage>(layers[layer], registration, reference3D(), interpolator, 11.0);
        EXPECT_EQ(differences<AtlasImage>(clone, expected), 0u) << "layer " << layer;
        if (interpolator == vrex::ImageMappingInterpolator::Nearest)
        {
          auto allowed = valuesOf(layers[layer]);
          // 11 is the padding value of map3D and may appear in either layer where the result grid
          // reaches outside the atlas.
          allowed.insert(11);
          auto view = vrex::ImageToItkImage<unsigned short, 3>(clone);
          for (unsigned short value : valuesOf(view))
          {
            EXPECT_EQ(allowed.count(value), 1u) << value << " in layer " << layer;
          }
        }
      }
    }
  }
}
