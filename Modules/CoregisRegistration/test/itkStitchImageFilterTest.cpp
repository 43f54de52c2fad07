// The stitch filter against hand-computed tables and against ITK's own
// resampling and region extraction on a real MR head.
#include "itkStitchImageFilter.h"

#include <itkAffineTransform.h>
#include <itkExtractImageFilter.h>
#include <itkIdentityTransform.h>
#include <itkImageFileReader.h>
#include <itkImageRegionConstIteratorWithIndex.h>
#include <itkLinearInterpolateImageFunction.h>
#include <itkNearestNeighborInterpolateImageFunction.h>
#include <itkResampleImageFilter.h>
#include <itkShrinkImageFilter.h>
#include <itkTranslationTransform.h>
#include <itksys/SystemTools.hxx>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
  // The tests built on StitchImageFilterOnHead need this file and are skipped where it is absent.
  constexpr const char* HeadImagePath = "/usr/share/mricron/templates/ch2.nii.gz";

  template <typename TPixel>
  using Image3 = itk::Image<TPixel, 3>;

  /** An image of the given size, spacing and origin filled by value(i, j, k). */
  template <typename TPixel, typename F>
  typename Image3<TPixel>::Pointer makeStitchInput(const std::array<unsigned, 3>& size, const std::array<double, 3>& spacing,
                                             const std::array<double, 3>& origin, F value)
  {
    auto image = Image3<TPixel>::New();
    typename Image3<TPixel>::SizeType itkSize;
    typename Image3<TPixel>::SpacingType itkSpacing;
    typename Image3<TPixel>::PointType itkOrigin;
    for (unsigned a = 0; a < 3; ++a)
    {
      itkSize[a] = size[a];
      itkSpacing[a] = spacing[a];
      itkOrigin[a] = origin[a];
    }
    image->SetRegions(typename Image3<TPixel>::RegionType(itkSize));
    image->SetSpacing(itkSpacing);
    image->SetOrigin(itkOrigin);
    image->Allocate();
    for (itk::ImageRegionIteratorWithIndex<Image3<TPixel>> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd();
         ++it)
    {
      const auto index = it.GetIndex();
      // The callback may return another type than TPixel; a double loses its fraction here when
      // the pixel type is an integer.
      it.Set(static_cast<TPixel>(value(index[0], index[1], index[2])));
    }
    return image;
  }

  /** A filter whose output grid is one voxel at the given physical point. */
  template <typename TPixel>
  typename itk::StitchImageFilter<Image3<TPixel>, Image3<TPixel>>::Pointer singleVoxelFilter(
    const std::array<double, 3>& point)
  {
    // The only voxel has index 0, so its centre is the output origin itself. Spacing and direction
    // of the output then have no influence, and a test can pick its sampling point freely.
    auto filter = itk::StitchImageFilter<Image3<TPixel>, Image3<TPixel>>::New();
    typename Image3<TPixel>::SizeType size;
    size.Fill(1);
    filter->SetSize(size);
    filter->SetOutputOrigin(point.data());
    return filter;
  }

  // Reads at the region's start index rather than at a fixed zero. The region must not be empty,
  // because GetPixel does not check its index.
  template <typename TPixel>
  TPixel firstVoxel(const Image3<TPixel>* image)
  {
    return image->GetPixel(image->GetLargestPossibleRegion().GetIndex());
  }
}

// The numbers separate truncation from its alternatives. Averaging first would give 3.4 and thus
// 3, and rounding each value first would give 3 and 4 with a mean of 3.5. The negative case tells
// truncation from flooring, which would turn -2.9 into -3.
TEST(StitchImageFilter, MeanTruncatesEveryValueAndTheMeanTowardZero)
{
  struct Case
  {
    double lowA, highA, lowB, highB;
    int expected;
  };
  // Linear interpolation at 0.9 voxel between two values: 2->3 gives 2.9, 3->4 gives 3.9.
  const Case cases[] = {
    { 2, 3, 3, 4, 2 },     // 2.9 -> 2, 3.9 -> 3, mean 2.5 -> 2
    { -2, -3, -3, -4, -2 } // -2.9 -> -2, -3.9 -> -3, mean -2.5 -> -2
  };
  for (const Case& c : cases)
  {
    auto a = makeStitchInput<int>({ 2, 1, 1 }, { 1, 1, 1 }, { 0, 0, 0 }, [&](auto i, auto, auto) { return i == 0 ? c.lowA : c.highA; });
    auto b = makeStitchInput<int>({ 2, 1, 1 }, { 1, 1, 1 }, { 0, 0, 0 }, [&](auto i, auto, auto) { return i == 0 ? c.lowB : c.highB; });
    // The point 0.9 lies between voxels 0 and 1, so the first input yields 0.1 * 2 + 0.9 * 3 =
    // 2.9. No interpolator is passed, which leaves the choice to the filter.
    auto filter = singleVoxelFilter<int>({ 0.9, 0, 0 });
    filter->SetInput(0, a);
    filter->SetInput(1, b);
    filter->SetStitchStrategy(itk::StitchStrategy::Mean);
    filter->Update();
    EXPECT_EQ(firstVoxel(filter->GetOutput()), c.expected) << c.lowA;
  }
}

TEST(StitchImageFilter, BorderDistanceIsMeasuredInSpacingScaledIndexUnits)
{
  // Input A: spacing 3 along x. The output point lies at A's index (2, 5, 5):
  // 2 voxels from the x border (6 mm scaled), 5 from the others, so distance 5.
  auto a = makeStitchInput<short>({ 5, 11, 11 }, { 3, 1, 1 }, { 0, 0, 0 }, [](auto, auto, auto) { return 10; });
  // On A's x axis the indices run from 0 to 4 and 6 mm is index 2, the middle. On y and z they run
  // from 0 to 10 and 5 is the middle, so the point is equally far from both borders on each axis.
  const std::array<double, 3> point{ 6, 5, 5 };
  struct Case
  {
    unsigned sizeB; // B is isotropic, centred so that the point lies at index (sizeB-1)/2
    short expected;
  };
  // A's distance is fixed at 5, while the sizes of B put its distance below, above and exactly at
  // that value. Both images are constant, so the output value names the winning input.
  const Case cases[] = {
    { 9, 10 },  // B: distance 4 < 5, A wins (A would lose if x counted 2)
    { 12, 20 }, // B: distance 5.5 > 5, B wins
    { 11, 10 }, // equal distance 5: the lower index wins
  };
  for (const Case& c : cases)
  {
    const double centre = (c.sizeB - 1) / 2.0;
    // Shifting the origin back by the centre index puts the point in the middle of B. Size 12
    // gives centre 5.5 and origin (0.5, -0.5, -0.5), so the point falls between voxels, which is
    // harmless in a constant image.
    auto b = makeStitchInput<short>({ c.sizeB, c.sizeB, c.sizeB }, { 1, 1, 1 },
                              { point[0] - centre, point[1] - centre, point[2] - centre },
                              [](auto, auto, auto) { return 20; });
    auto filter = singleVoxelFilter<short>(point);
    filter->SetInput(0, a);
    filter->SetInput(1, b);
    filter->SetStitchStrategy(itk::StitchStrategy::BorderDistance);
    filter->Update();
    EXPECT_EQ(firstVoxel(filter->GetOutput()), c.expected) << "size of B " << c.sizeB;

    // Any strategy value other than Mean behaves as BorderDistance.
    filter->SetStitchStrategy(static_cast<itk::StitchStrategy>(7));
    filter->Update();
    EXPECT_EQ(firstVoxel(filter->GetOutput()), c.expected) << "size of B " << c.sizeB;
  }
}

TEST(StitchImageFilter, UncoveredPixelsGetTheDefaultValueAndSingleCoverageTheInputValue)
{
  // The values run from 1 at the first voxel to 1 + 2 + 6 + 18 = 27 at the last and are all
  // distinct. None equals 0 or the default 77, so a shifted or missing voxel shows up.
  auto a = makeStitchInput<unsigned char>({ 3, 3, 3 }, { 1, 1, 1 }, { 0, 0, 0 }, [](auto i, auto j, auto k) { return 1 + i + 3 * j + 9 * k; });
  // With one input there is nothing to combine, so both strategies must return the input value
  // unchanged.
  for (auto strategy : { itk::StitchStrategy::Mean, itk::StitchStrategy::BorderDistance })
  {
    auto filter = itk::StitchImageFilter<Image3<unsigned char>, Image3<unsigned char>>::New();
    // The output is three voxels longer than the input along x. Origin and spacing of both grids
    // agree, so an output index below 3 can be used directly in the input.
    Image3<unsigned char>::SizeType size = { { 6, 3, 3 } };
    filter->SetSize(size);
    filter->SetDefaultPixelValue(77);
    filter->SetStitchStrategy(strategy);
    filter->SetInput(a);
    filter->Update();
    for (itk::ImageRegionConstIteratorWithIndex<Image3<unsigned char>> it(filter->GetOutput(),
                                                                         filter->GetOutput()->GetLargestPossibleRegion());
         !it.IsAtEnd(); ++it)
    {
      const auto index = it.GetIndex();
      if (index[0] < 3)
      {
        EXPECT_EQ(it.Get(), a->GetPixel(index)) << index;
      }
      else
      {
        EXPECT_EQ(it.Get(), 77) << index;
      }
    }
  }
}

TEST(StitchImageFilter, ConversionClampsToThePixelRangeAndTruncates)
{
  // The conversion is called directly with explicit limits, so neither inputs nor an update are
  // needed.
  auto uc = itk::StitchImageFilter<Image3<unsigned char>, Image3<unsigned char>>::New();
  EXPECT_EQ(uc->CastPixelWithBoundsChecking(-3.2, 0, 255), 0);
  EXPECT_EQ(uc->CastPixelWithBoundsChecking(300.7, 0, 255), 255);
  // Rounding would give 3 here; a value inside the range only loses its fraction.
  EXPECT_EQ(uc->CastPixelWithBoundsChecking(2.7, 0, 255), 2);
  auto si = itk::StitchImageFilter<Image3<int>, Image3<int>>::New();
  // Both limits of a 32-bit int are exact in double, so clamping 1e12 gives the largest int and
  // not a neighbouring value.
  EXPECT_EQ(si->CastPixelWithBoundsChecking(-2.7, -2147483648.0, 2147483647.0), -2);
  EXPECT_EQ(si->CastPixelWithBoundsChecking(1e12, -2147483648.0, 2147483647.0), 2147483647);
  auto fl = itk::StitchImageFilter<Image3<float>, Image3<float>>::New();
  const double floatMax = std::numeric_limits<float>::max();
  // 1e40 exceeds the float range, and a plain cast of such a value is undefined. Clamping in
  // double has to come first.
  EXPECT_EQ(fl->CastPixelWithBoundsChecking(1e40, -floatMax, floatMax), std::numeric_limits<float>::max());
  auto db = itk::StitchImageFilter<Image3<double>, Image3<double>>::New();
  const double doubleMax = std::numeric_limits<double>::max();
  // The double limits must let a large but valid value through unchanged, while infinity is pulled
  // back to the nearest finite value.
  EXPECT_EQ(db->CastPixelWithBoundsChecking(1e300, -doubleMax, doubleMax), 1e300);
  EXPECT_EQ(db->CastPixelWithBoundsChecking(-std::numeric_limits<double>::infinity(), -doubleMax, doubleMax), -doubleMax);
}

TEST(StitchImageFilter, OneImageAtTwoIndicesIsResampledWithEachIndexTransform)
{
  // Values equal the x index, so a translation by one voxel adds one.
  auto ramp = makeStitchInput<double>({ 8, 1, 1 }, { 1, 1, 1 }, { 0, 0, 0 }, [](auto i, auto, auto) { return double(i); });
  auto shift = itk::TranslationTransform<double, 3>::New();
  itk::TranslationTransform<double, 3>::OutputVectorType offset;
  offset.Fill(0);
  offset[0] = 1;
  shift->SetOffset(offset);
  auto identity = itk::IdentityTransform<double, 3>::New();

  // The output point x = 3 is mapped into the input by each transform: identity samples the ramp
  // at 3 and the shift samples it at 4. Using one transform for both inputs would give 3 or 4
  // instead of 3.5.
  auto filter = singleVoxelFilter<double>({ 3, 0, 0 });
  filter->SetInput(0, ramp, identity);
  filter->SetInput(1, ramp, shift);
  filter->SetStitchStrategy(itk::StitchStrategy::Mean);
  filter->Update();
  EXPECT_DOUBLE_EQ(firstVoxel(filter->GetOutput()), 3.5); // (3 + 4) / 2
  // Transforms belong to the input index and not to the image; otherwise the second call with the
  // same image would have replaced the first transform.
  EXPECT_EQ(filter->GetTransform(0), identity.GetPointer());
  EXPECT_EQ(filter->GetTransform(1), shift.GetPointer());
}

TEST(StitchImageFilter, ReferenceImageGridAndEmptyGrid)
{
  auto input = makeStitchInput<float>({ 4, 4, 4 }, { 1, 1, 1 }, { 0, 0, 0 }, [](auto i, auto j, auto k) { return i + j + k; });
  // Size, spacing and origin differ from the input on every axis, so a grid taken from the input
  // by mistake cannot pass. The pixel type differs too, as only the grid of the reference matters.
  auto reference = makeStitchInput<unsigned char>({ 2, 3, 5 }, { 0.5, 1.5, 2 }, { 1, -1, 2 }, [](auto, auto, auto) { return 0; });
  auto filter = itk::StitchImageFilter<Image3<float>, Image3<float>>::New();
  filter->SetInput(input);
  filter->SetReferenceImage(reference);

  filter->UseReferenceImageOn();
  filter->Update();
  EXPECT_EQ(filter->GetOutput()->GetLargestPossibleRegion(), reference->GetLargestPossibleRegion());
  EXPECT_EQ(filter->GetOutput()->GetSpacing(), reference->GetSpacing());
  EXPECT_EQ(filter->GetOutput()->GetOrigin(), reference->GetOrigin());

  // Without the switch, or without a reference image, the explicit grid holds; its size is 0.
  // (A changed output grid is requested whole, as for any ITK filter.)
  filter->UseReferenceImageOff();
  // The output still requests the 2 x 3 x 5 region of the first run, which does not fit into the
  // empty grid. This call resets the request to the whole new grid, which a plain Update would not
  // do.
  filter->UpdateLargestPossibleRegion();
  EXPECT_EQ(filter->GetOutput()->GetLargestPossibleRegion().GetNumberOfPixels(), 0u);
  filter->UseReferenceImageOn();
  filter->SetReferenceImage(nullptr);
  filter->UpdateLargestPossibleRegion();
  EXPECT_EQ(filter->GetOutput()->GetLargestPossibleRegion().GetNumberOfPixels(), 0u);
}

TEST(StitchImageFilter, DefaultsAreSuppliedAndKeptAndInterpolatorsReleaseTheirImages)
{
  // One image grows along x and the other along y, so the output shows which inputs contributed.
  auto a = makeStitchInput<double>({ 3, 3, 3 }, { 1, 1, 1 }, { 0, 0, 0 }, [](auto i, auto, auto) { return double(i); });
  auto b = makeStitchInput<double>({ 3, 3, 3 }, { 1, 1, 1 }, { 0, 0, 0 }, [](auto, auto j, auto) { return double(j); });
  auto filter = itk::StitchImageFilter<Image3<double>, Image3<double>>::New();
  Image3<double>::SizeType size = { { 3, 3, 3 } };
  filter->SetSize(size);
  filter->SetInput(a);
  filter->PushBackInput(b); // the plain setter: no transform, no interpolator
  // The slot stays without a transform until the update; the checks below show that the update
  // fills it in.
  EXPECT_EQ(filter->GetTransform(1), nullptr);
  filter->Update();

  const auto* identity = filter->GetTransform(1);
  // A fatal check is needed because the next statement dereferences the pointer.
  ASSERT_NE(identity, nullptr);
  EXPECT_STREQ(identity->GetNameOfClass(), "IdentityTransform");
  ASSERT_EQ(filter->GetInterpolators().size(), 2u);
  for (const auto& entry : filter->GetInterpolators())
  {
    ASSERT_TRUE(entry.second.IsNotNull());
    // The interpolators stay with the filter after the update, but an input image they still
    // pointed to would be kept in memory by them.
    EXPECT_EQ(entry.second->GetInputImage(), nullptr);
  }
  // At index (2, 1, 0) the first image holds 2 and the second 1, so the mean is 1.5. No strategy
  // was set, and border distance would return one of the two values, so this also pins Mean as the
  // default.
  Image3<double>::IndexType index = { { 2, 1, 0 } };
  EXPECT_DOUBLE_EQ(filter->GetOutput()->GetPixel(index), 1.5);

  // A second update keeps the supplied defaults.
  filter->Modified();
  // Without Modified the output would count as up to date and the filter would not run again. The
  // check then compares addresses: the same identity object must still be there, not an equal new
  // one.
  filter->Update();
  EXPECT_EQ(filter->GetTransform(1), identity);
}

TEST(StitchImageFilter, AGapInTheInputsFailsNamingTheEmptySlot)
{
  auto a = makeStitchInput<int>({ 2, 2, 2 }, { 1, 1, 1 }, { 0, 0, 0 }, [](auto, auto, auto) { return 1; });
  auto filter = itk::StitchImageFilter<Image3<int>, Image3<int>>::New();
  Image3<int>::SizeType size = { { 2, 2, 2 } };
  filter->SetSize(size);
  filter->SetInput(0, a);
  // Setting index 2 right after index 0 leaves slot 1 empty, and that is the number the message
  // must name.
  filter->SetInput(2, a);
  try
  {
    filter->Update();
    // FAIL records the failure and leaves the test; it does not throw an ITK exception, so the
    // handler below does not see it.
    FAIL() << "no exception";
  }
  catch (const itk::ExceptionObject& e)
  {
    // The message holds the filter's address between the opening parenthesis and this text. The
    // address changes from run to run, so the parts before and after it are checked separately.
    EXPECT_NE(std::string(e.GetDescription()).find("): Nth input image is not set (n: 1)."), std::string::npos)
      << e.GetDescription();
    // Searching backwards from position 0 can only match at the very start, so a result of 0 means
    // the message begins with this text.
    EXPECT_EQ(std::string(e.GetDescription()).rfind("ITK ERROR: StitchImageFilter(", 0), 0u) << e.GetDescription();
  }
}

TEST(StitchImageFilter, PrintSelfListsTheGridAndInterpolators)
{
  auto filter = itk::StitchImageFilter<Image3<char>, Image3<char>>::New();
  // The pixel type is char, and 65 streamed as a char would print the letter A. The expected text
  // demands the number.
  filter->SetDefaultPixelValue(65);
  std::ostringstream text;
  filter->Print(text);
  const std::string printed = text.str();
  EXPECT_NE(printed.find("DefaultPixelValue: 65\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Size: [0, 0, 0]\n"), std::string::npos);
  EXPECT_NE(printed.find("OutputSpacing: [1, 1, 1]\n"), std::string::npos);
  EXPECT_NE(printed.find("UseReferenceImage: Off\n"), std::string::npos);
}

namespace
{
  using HeadImage = Image3<double>;

  HeadImage::Pointer loadSmallHead()
  {
    auto reader = itk::ImageFileReader<HeadImage>::New();
    reader->SetFileName(HeadImagePath);
    auto shrink = itk::ShrinkImageFilter<HeadImage, HeadImage>::New();
    shrink->SetInput(reader->GetOutput());
    // Each axis keeps about a fifth of its voxels, so the volume drops to roughly 1/125 and the
    // tests stay fast.
    shrink->SetShrinkFactors(5);
    shrink->Update();
    HeadImage::Pointer head = shrink->GetOutput();
    // Cuts the image loose from the shrink filter, so that later updates treat it as plain data
    // and do not reach back to the local reader and filter.
    head->DisconnectPipeline();
    return head;
  }

  // Returns a box of the head as an image of its own that still occupies the same place in space.
  // The box must lie inside the head.
  HeadImage::Pointer cutOut(const HeadImage* head, const HeadImage::IndexType& start, const HeadImage::SizeType& size)
  {
    auto extract = itk::ExtractImageFilter<HeadImage, HeadImage>::New();
    extract->SetInput(head);
    extract->SetExtractionRegion(HeadImage::RegionType(start, size));
    extract->SetDirectionCollapseToIdentity();
    extract->Update();
    HeadImage::Pointer part = extract->GetOutput();
    part->DisconnectPipeline();
    // Re-base the cut-out on its own origin with a zero start index, as an
    // image read from its own file would be.
    HeadImage::PointType origin;
    // The origin has to be the physical position of the start voxel. A box starting at slice 14
    // gets the position of the head's voxel (0, 0, 14), which makes up for the index going back to
    // zero.
    head->TransformIndexToPhysicalPoint(start, origin);
    // The size is unchanged, so only the start index moves and the extracted voxel buffer stays
    // valid without a new allocation.
    part->SetRegions(HeadImage::RegionType(size));
    part->SetOrigin(origin);
    return part;
  }

  // Counts the deviating voxels and reports them in one failure instead of one per voxel. With a
  // tolerance of 0 the values must be identical.
  void expectEqualVoxels(const HeadImage* expected, const HeadImage* actual, double tolerance)
  {
    // Equal regions are needed before GetPixel may use the expected image's indices on the other
    // one. A failure here leaves only this helper, and the calling test goes on.
    ASSERT_EQ(expected->GetLargestPossibleRegion(), actual->GetLargestPossibleRegion());
    std::size_t mismatches = 0;
    for (itk::ImageRegionConstIteratorWithIndex<HeadImage> it(expected, expected->GetLargestPossibleRegion()); !it.IsAtEnd();
         ++it)
    {
      if (std::abs(it.Get() - actual->GetPixel(it.GetIndex())) > tolerance)
      {
        ++mismatches;
      }
    }
    EXPECT_EQ(mismatches, 0u);
  }
}

// Loads the shrunken head anew for each test, so that no test sees changes made by another. When
// the file is missing, the skip in SetUp keeps the test body from running, so a body can rely on
// m_Head being set.
class StitchImageFilterOnHead : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The second argument asks for a regular file, so a directory of that name does not count.
    if (!itksys::SystemTools::FileExists(HeadImagePath, true))
    {
      GTEST_SKIP() << "mricron-data is not installed";
    }
    m_Head = loadSmallHead();
  }

  // Takes the output grid from the head, which lets results be compared with it index by index.
  // The default of -1 matches the one given to ITK's resample filter in the affine test, so voxels
  // outside the input agree as well.
  itk::StitchImageFilter<HeadImage, HeadImage>::Pointer filterOnHeadGrid() const
  {
    auto filter = itk::StitchImageFilter<HeadImage, HeadImage>::New();
    filter->SetReferenceImage(m_Head);
    filter->UseReferenceImageOn();
    filter->SetDefaultPixelValue(-1);
    return filter;
  }

  HeadImage::Pointer m_Head;
};

TEST_F(StitchImageFilterOnHead, TwoOverlappingCutOutsGiveTheHeadBack)
{
  const auto size = m_Head->GetLargestPossibleRegion().GetSize();
  // Lower part up to 60 % of the slices, upper part from 40 %: a 20 % overlap.
  const auto split = static_cast<itk::SizeValueType>(size[2] * 0.6);
  // Both casts drop the fraction. With 36 slices split is 21 and from is 14: the lower part holds
  // slices 0 to 20, the upper part 14 to 35, and slices 14 to 20 lie in both.
  const auto from = static_cast<itk::IndexValueType>(size[2] * 0.4);
  auto lower = cutOut(m_Head, { { 0, 0, 0 } }, { { size[0], size[1], split } });
  auto upper = cutOut(m_Head, { { 0, 0, from } }, { { size[0], size[1], size[2] - from } });
  // Both parts start at index zero, so only their origins tell them apart. Were these equal, the
  // test would not show that the filter places inputs by physical position.
  ASSERT_NE(lower->GetOrigin(), upper->GetOrigin());

  for (auto strategy : { itk::StitchStrategy::Mean, itk::StitchStrategy::BorderDistance })
  {
    auto filter = filterOnHeadGrid();
    auto identity = itk::IdentityTransform<double, 3>::New();
    // The output voxels coincide with input voxels, and nearest neighbour returns the stored
    // values without interpolation residue. Each input gets its own interpolator, because an
    // interpolator is bound to one image at a time.
    filter->SetInput(0, lower, identity, itk::NearestNeighborInterpolateImageFunction<HeadImage>::New());
    filter->SetInput(1, upper, identity, itk::NearestNeighborInterpolateImageFunction<HeadImage>::New());
    filter->SetStitchStrategy(strategy);
    filter->Update();
    // Where the parts overlap both hold the same value, so their mean and either winner equal the
    // head. That allows a tolerance of 0, and a gap between the parts would show as -1.
    expectEqualVoxels(m_Head, filter->GetOutput(), 0.0);
  }
}

TEST_F(StitchImageFilterOnHead, OneAffineInputEqualsITKResamplingAndWorkUnitsDoNotMatter)
{
  auto affine = itk::AffineTransform<double, 3>::New();
  itk::AffineTransform<double, 3>::OutputVectorType axis;
  axis[0] = 0.2;
  axis[1] = 1;
  axis[2] = 0.3;
  // A small turn of 0.15 rad about a tilted axis, together with the fractional shift below, puts
  // the sampling points between voxels on all axes, so interpolation is really exercised.
  affine->Rotate3D(axis, 0.15);
  itk::AffineTransform<double, 3>::OutputVectorType translation;
  translation[0] = 3.5;
  translation[1] = -2.25;
  translation[2] = 4;
  affine->Translate(translation);

  auto resample = itk::ResampleImageFilter<HeadImage, HeadImage>::New();
  resample->SetInput(m_Head);
  resample->SetTransform(affine);
  resample->SetInterpolator(itk::LinearInterpolateImageFunction<HeadImage>::New());
  resample->SetOutputParametersFromImage(m_Head);
  resample->SetDefaultPixelValue(-1);
  resample->Update();

  // Keeps the result of the first run, with one work unit, as the reference for the run with four.
  HeadImage::Pointer single;
  for (unsigned workUnits : { 1u, 4u })
  {
    auto filter = filterOnHeadGrid();
    // No interpolator is given, so the match with the linear ITK filter also depends on the stitch
    // filter's default being linear.
    filter->SetInput(0, m_Head, affine);
    filter->SetNumberOfWorkUnits(workUnits);
    filter->Update();
    // The two filters may reach the same point by different arithmetic, so tiny differences are
    // allowed. Between the work unit counts the code is the same and the result must be identical.
    expectEqualVoxels(resample->GetOutput(), filter->GetOutput(), 1e-9);
    if (single.IsNull())
    {
      single = filter->GetOutput();
      single->DisconnectPipeline();
    }
    else
    {
      expectEqualVoxels(single, filter->GetOutput(), 0.0);
    }
  }
}
