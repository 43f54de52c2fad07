// The stitching entry points: argument checks in their order, the output grid
// taken from the result geometry, the padding conversion, the interpolator
// choice and a real head stitched back from two cut-outs.
#include "vrexIdentityRegistration.h"
#include "vrexImageStitchingHelper.h"
#include "vrexMappingTestSupport.h"

#include <vrexAccessByItkException.h>
#include <vrexException.h>
#include <vrexGeometry3D.h>
#include <vrexImageCast.h>
#include <vrexImageToItk.h>

#include <itkAffineTransform.h>
#include <itkExtractImageFilter.h>
#include <itkIdentityTransform.h>
#include <itkImageFileReader.h>
#include <itkImageRegionConstIteratorWithIndex.h>
#include <itkShrinkImageFilter.h>
#include <itksys/SystemTools.hxx>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using vrex::testing::makeNullRegistration;
using vrex::testing::makeRegistration;

namespace
{
  // Only the last test reads this volume, and it skips itself when the file is absent; the other
  // tests build their images in memory.
  constexpr const char* StitchingHeadImagePath = "/usr/share/mricron/templates/ch2.nii.gz";

  // Gives a cube (or a square for D = 2) with the same number of voxels and the same spacing on
  // each axis, filled with one value. Because the image is constant, an output voxel that differs
  // from that value can't have come from this input.
  template <typename TPixel, unsigned int D = 3>
  vrex::Image::Pointer makeStitchImage(unsigned int size, double value, double spacing = 1.0)
  {
    using ImageType = itk::Image<TPixel, D>;
    auto image = ImageType::New();
    typename ImageType::SizeType itkSize;
    itkSize.Fill(size);
    image->SetRegions(typename ImageType::RegionType(itkSize));
    typename ImageType::SpacingType itkSpacing;
    itkSpacing.Fill(spacing);
    image->SetSpacing(itkSpacing);
    image->Allocate();
    image->FillBuffer(static_cast<TPixel>(value));
    return vrex::ImportItkImage(image.GetPointer());
  }

  // Both kernels get the same identity, so direct and inverse mapping agree and voxels keep their
  // physical position. The temporary registration lives until the returned smart pointer has taken
  // its own reference.
  crg::core::RegistrationBase::ConstPointer identity3D()
  {
    auto identity = itk::IdentityTransform<double, 3>::New();
    return makeRegistration<3>(identity, identity).GetPointer();
  }

  // Turns the outcome of a call into one string, so a test can compare the whole message.
  // Exceptions of other types pass through and fail the test that made the call.
  std::string failureOf(const std::function<void()>& call)
  {
    try
    {
      call();
    }
    catch (const vrex::AccessByItkException& e)
    {
      // The added prefix tells a failed dispatch on pixel type or dimension from a failed argument
      // check, which comes back without it.
      return std::string("access: ") + e.what();
    }
    catch (const itk::ExceptionObject& e)
    {
      // GetDescription holds the bare message, whereas what() of an ITK exception also contains
      // the source file and line.
      return e.GetDescription();
    }
    // A call that wrongly succeeds yields this text, which matches no expected message and so
    // shows up as a failure.
    return "<no exception>";
  }

  const auto Mean = itk::StitchStrategy::Mean;
  const auto Linear = vrex::ImageMappingInterpolator::Linear;
} // namespace

// Several rows break more than one rule at once, and the message that comes back shows which check
// runs first. Two empty lists have equal sizes and so reach the "No input images" check, while no
// inputs with one registration stops earlier at the size comparison. Reordering checks in the
// helper therefore changes the results here.
TEST(ImageStitchingHelper, RefusesInconsistentArgumentsInOrder)
{
  auto uc3 = makeStitchImage<unsigned char>(3, 1);
  auto sh3 = makeStitchImage<short>(3, 1);
  auto uc2 = makeStitchImage<unsigned char, 2>(3, 1);
  auto sh2 = makeStitchImage<short, 2>(3, 1);
  // This is a raw pointer into uc3, so uc3 has to stay alive until the last case has run.
  const vrex::BaseGeometry* geometry = uc3->GetGeometry();
  auto reg3 = identity3D();
  auto identity2D = itk::IdentityTransform<double, 2>::New();
  crg::core::RegistrationBase::ConstPointer reg2 = makeRegistration<2>(identity2D, identity2D).GetPointer();
  // These two registrations lack a usable inverse in different ways, yet both must be refused with
  // the same message. Only the reported index differs: #1 for the first, which is passed second,
  // and #0 for the other, which is passed alone.
  crg::core::RegistrationBase::ConstPointer nullInverse = makeNullRegistration<3>().GetPointer();
  crg::core::RegistrationBase::ConstPointer noTransform = makeRegistration<3>(nullptr, nullptr).GetPointer();

  // A 3D+t input with two time steps.
  using Image4 = itk::Image<unsigned char, 4>;
  auto dynamic4 = Image4::New();
  // The fourth extent is the time axis; the value 2 is what makes the input dynamic.
  Image4::SizeType size4 = { { 3, 3, 3, 2 } };
  dynamic4->SetRegions(Image4::RegionType(size4));
  dynamic4->Allocate(true);
  vrex::Image::Pointer dynamic = vrex::ImportItkImage(dynamic4.GetPointer());

  using Inputs = vrex::StitchInputVector;
  using Regs = vrex::StitchRegistrationVector;
  // Shared by most argument checks. The rows for several time steps and for the unsupported
  // dimension spell out their full text because their messages don't begin this way.
  const std::string prefix = "Cannot stitch images. ";
  // Each call is stored rather than run, so that it throws inside failureOf and not while the
  // table is being built. The lambdas capture by reference and must not outlive this test.
  struct Case
  {
    const char* name;
    std::function<void()> call;
    std::string expected;
  };
  const Case cases[] = {
    { "empty lists", [&] { vrex::StitchImages(Inputs{}, Regs{}, geometry, 0, Mean, Linear); },
      prefix + "No input images are defined." },
    { "no registrations: empty inputs", [&] { vrex::StitchImages(Inputs{}, geometry, 0, Mean, Linear); },
      prefix + "No input images are defined." },
    { "two inputs, one registration",
      [&] { vrex::StitchImages(Inputs{ uc3, uc3 }, Regs{ reg3 }, geometry, 0, Mean, Linear); },
      prefix + "Passed inputs vector and registrations vector have different sizes." },
    { "no inputs, one registration", [&] { vrex::StitchImages(Inputs{}, Regs{ reg3 }, geometry, 0, Mean, Linear); },
      prefix + "Passed inputs vector and registrations vector have different sizes." },
    { "null wrapper before all else",
      [&] {
        // This call has three faults: no inputs, two wrappers for zero inputs, and null wrappers.
        // The expected text names the wrappers, so they are checked before the lists are compared
        // or found empty.
        vrex::StitchImages(Inputs{}, vrex::StitchWrapperVector{ nullptr, nullptr }, geometry, 0, Mean, Linear);
      },
      prefix + "At least one passed registration wrapper pointer is nullptr." },
    { "pixel types differ (3D)",
      [&] { vrex::StitchImages(Inputs{ uc3, sh3 }, Regs{ reg3, reg3 }, geometry, 0, Mean, Linear); },
      prefix +
        "Input images have different pixeltypes. The current implementation does only support stitching of images "
        "with same pixel type. Dimeonsion of first input: " +
        uc3->GetPixelType(0).GetTypeAsString() + "; wrong dimension: " + sh3->GetPixelType(0).GetTypeAsString() },
    { "pixel types differ (2D) before the dimension test",
      [&] { vrex::StitchImages(Inputs{ uc2, sh2 }, Regs{ reg2, reg2 }, geometry, 0, Mean, Linear); },
      prefix +
        "Input images have different pixeltypes. The current implementation does only support stitching of images "
        "with same pixel type. Dimeonsion of first input: " +
        uc2->GetPixelType(0).GetTypeAsString() + "; wrong dimension: " + sh2->GetPixelType(0).GetTypeAsString() },
    { "dimensions differ",
      [&] { vrex::StitchImages(Inputs{ uc2, uc3 }, Regs{ reg3, reg3 }, geometry, 0, Mean, Linear); },
      prefix + "Images have different dimensions. Dimeonsion of first input: 2; wrong dimension: 3" },
    { "two time steps", [&] { vrex::StitchImages(Inputs{ dynamic }, Regs{ reg3 }, geometry, 0, Mean, Linear); },
      "Cannot stitch dynamic images. At least one input image has multiple time steps." },
    { "2D inputs with 2D registrations",
      [&] { vrex::StitchImages(Inputs{ uc2, uc2 }, Regs{ reg2, reg2 }, geometry, 0, Mean, Linear); },
      "access: Dimension 2 is not in (3)" },
    { "2D inputs with the identity",
      [&] { vrex::StitchImages(Inputs{ uc2, uc2 }, geometry, 0, Mean, Linear); },
      prefix + "At least one registration has a different moving dimension then the inputs. Dimeonsion of inputs: 2; "
               "wrong dimension: 3" },
    { "null inverse kernel at #1",
      [&] { vrex::StitchImages(Inputs{ uc3, uc3 }, Regs{ reg3, nullInverse }, geometry, 0, Mean, Linear); },
      prefix + "At least passed registration object #1 doesn't have a valid inverse mapping registration kernel." },
    { "inverse kernel without transform",
      [&] { vrex::StitchImages(Inputs{ uc3 }, Regs{ noTransform }, geometry, 0, Mean, Linear); },
      prefix + "At least passed registration object #0 doesn't have a valid inverse mapping registration kernel." },
    { "null input", [&] { vrex::StitchImages(Inputs{ nullptr }, Regs{ reg3 }, geometry, 0, Mean, Linear); },
      prefix + "At least one passed input image pointer is nullptr." },
    { "null geometry", [&] { vrex::StitchImages(Inputs{ uc3 }, Regs{ reg3 }, nullptr, 0, Mean, Linear); },
      prefix + "Passed result geometry pointer is nullptr." },
  };
  for (const Case& c : cases)
  {
    // Messages are compared character for character, so a change of wording in the helper has to
    // be repeated in the table. The case name identifies the row, and a failed row doesn't stop
    // the rest.
    EXPECT_EQ(failureOf(c.call), c.expected) << c.name;
  }
}

TEST(ImageStitchingHelper, UnsupportedPixelTypeIsAnAccessError)
{
  // long is not among the eight pixel types listed in the expected message, so the dispatch has to
  // reject it even though the dimension is supported.
  auto image = makeStitchImage<long, 3>(2, 1);
  const std::string failure = failureOf([&] { vrex::StitchImages({ image }, image->GetGeometry(), 0, Mean, Linear); });
  // rfind with position 0 can only match at the start, which makes this a "starts with" test. The
  // name printed for the type itself is left unchecked; only the text before it and the list after
  // it are fixed.
  EXPECT_EQ(failure.rfind("access: Pixel type ", 0), 0u) << failure;
  EXPECT_NE(failure.find(" is not in (int)( unsigned int)( short)( unsigned short)( char)( unsigned char)(double)( float)"),
            std::string::npos)
    << failure;
}

// Padding is passed as a double whatever the pixel type, so the same value is stitched once into
// an int image and once into a double image.
TEST(ImageStitchingHelper, PaddingValueIsConvertedToThePixelType)
{
  struct Case
  {
    double padding;
    double expectedInt;
    double expectedDouble;
  };
  // For int the fraction is cut off towards zero: 2.9 becomes 2 and -2.9 becomes -2, not -3. A
  // value beyond the range is clamped, so 1e20 becomes 2147483647, the largest 32-bit int. For
  // double all three values arrive unchanged.
  const Case cases[] = { { 2.9, 2, 2.9 }, { -2.9, -2, -2.9 }, { 1e20, 2147483647, 1e20 } };
  for (const Case& c : cases)
  {
    auto intInput = makeStitchImage<int>(2, 5);
    auto doubleInput = makeStitchImage<double>(2, 5);
    // The output grid is larger than the input: its far corner is uncovered.
    auto grid = makeStitchImage<int>(6, 0);
    auto intResult = vrex::StitchImages({ intInput }, grid->GetGeometry(), c.padding, Mean, Linear);
    auto doubleResult = vrex::StitchImages({ doubleInput }, grid->GetGeometry(), c.padding, Mean, Linear);
    auto intView = vrex::ImageToItkImage<int, 3>(intResult);
    auto doubleView = vrex::ImageToItkImage<double, 3>(doubleResult);
    // The input fills indices 0 to 1 on each axis. Index 0 must therefore keep the input value 5,
    // while index 5 lies well outside and must show the padding.
    const itk::Index<3> covered = { { 0, 0, 0 } };
    const itk::Index<3> uncovered = { { 5, 5, 5 } };
    EXPECT_EQ(intView->GetPixel(covered), 5);
    EXPECT_EQ(intView->GetPixel(uncovered), c.expectedInt) << c.padding;
    EXPECT_EQ(doubleView->GetPixel(uncovered), c.expectedDouble) << c.padding;
  }
}

// The bounds count voxels, not millimetres, and are truncated rather than rounded: 127.999 gives
// 127 voxels, and the spacing of 0.25 doesn't alter that number.
TEST(ImageStitchingHelper, OutputGridComesFromTheGeometryWithTruncatedExtent)
{
  auto input = makeStitchImage<float>(4, 3, 0.5);
  auto geometry = vrex::Geometry3D::New();
  const double bounds[6] = { 0, 127.999, 0, 3, 0, 2 };
  geometry->SetBounds(bounds);
  const double spacing[3] = { 0.25, 0.5, 1.0 };
  geometry->SetSpacing(spacing);
  vrex::Point3D origin;
  origin[0] = 0.1;
  origin[1] = 0.2;
  origin[2] = 0.3;
  geometry->SetOrigin(origin);
  auto result = vrex::StitchImages({ input }, geometry, 0, Mean, Linear);
  auto view = vrex::ImageToItkImage<float, 3>(result);
  const auto size = view->GetLargestPossibleRegion().GetSize();
  EXPECT_EQ(size[0], 127u);
  EXPECT_EQ(size[1], 3u);
  EXPECT_EQ(size[2], 2u);
  // Spacing and origin differ on every axis, so swapping any two axes would change at least one of
  // these two checked values.
  EXPECT_DOUBLE_EQ(view->GetSpacing()[0], 0.25);
  EXPECT_DOUBLE_EQ(view->GetOrigin()[2], 0.3);
}

TEST(ImageStitchingHelper, UnknownInterpolatorTypesInterpolateLinearly)
{
  // A ramp along x sampled between voxel centres tells linear from nearest.
  using Ramp = itk::Image<double, 3>;
  auto ramp = Ramp::New();
  Ramp::SizeType size = { { 6, 2, 2 } };
  ramp->SetRegions(Ramp::RegionType(size));
  ramp->Allocate();
  for (itk::ImageRegionIteratorWithIndex<Ramp> it(ramp, ramp->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    // The value depends on x alone, ten times the index, so the result at a point reveals the x
    // position and the way it was interpolated.
    it.Set(it.GetIndex()[0] * 10.0);
  }
  vrex::Image::Pointer input = vrex::ImportItkImage(ramp.GetPointer());
  auto geometry = vrex::Geometry3D::New();
  const double bounds[6] = { 0, 4, 0, 1, 0, 1 };
  geometry->SetBounds(bounds);
  vrex::Point3D origin;
  origin.Fill(0);
  // Shifts the output grid by a quarter voxel against the ramp. Without the shift, output voxels
  // would fall on input centres and both interpolators would give the same value.
  origin[0] = 0.25;
  geometry->SetOrigin(origin);

  const itk::Index<3> at = { { 1, 0, 0 } }; // x = 1.25
  // Takes a plain number so that values can be tried without naming an enumerator. The padding of
  // -1 doesn't occur in the ramp, so a missed input can't pass for an interpolated value.
  auto valueWith = [&](int type) {
    auto result = vrex::StitchImages({ input }, geometry, -1, Mean, static_cast<vrex::ImageMappingInterpolator::Type>(type));
    return vrex::ImageToItkImage<double, 3>(result)->GetPixel(at);
  };
  // At x = 1.25 the nearest centre is index 1, giving 10. Linear interpolation gives 0.75 * 10 +
  // 0.25 * 20 = 12.5, the value expected in the loop below.
  EXPECT_DOUBLE_EQ(valueWith(vrex::ImageMappingInterpolator::Nearest), 10.0);
  for (int type : { 0, 2, 6 })
  {
    EXPECT_DOUBLE_EQ(valueWith(type), 12.5) << type;
  }
}

TEST(ImageStitchingHelper, StrategyStreamTexts)
{
  // The value 2 has no name of its own in the output operator and must still print a fallback
  // text.
  std::ostringstream text;
  text << itk::StitchStrategy::Mean << "|" << itk::StitchStrategy::BorderDistance << "|"
       << static_cast<itk::StitchStrategy>(2);
  EXPECT_EQ(text.str(), "Mean|BorderDistance|unkown");
}

// Cuts the head into two overlapping slabs, stitches them with both strategies through two
// overloads, and expects the original back voxel for voxel. This can be exact because both slabs
// hold equal values in the overlap, and nearest-neighbour sampling on the same grid creates no new
// values.
TEST(ImageStitchingHelper, HeadCutOutsStitchBackThroughEveryEntryPoint)
{
  // The second argument demands a regular file, so a directory of that name also leads to the
  // skip.
  if (!itksys::SystemTools::FileExists(StitchingHeadImagePath, true))
  {
    GTEST_SKIP() << "mricron-data is not installed";
  }
  using HeadImage = itk::Image<short, 3>;
  auto reader = itk::ImageFileReader<HeadImage>::New();
  reader->SetFileName(StitchingHeadImagePath);
  auto shrink = itk::ShrinkImageFilter<HeadImage, HeadImage>::New();
  shrink->SetInput(reader->GetOutput());
  // Leaves about 1/125 of the voxels, which keeps the four stitching runs and their full
  // comparisons short.
  shrink->SetShrinkFactors(5);
  shrink->Update();
  HeadImage::Pointer head = shrink->GetOutput();
  const auto size = head->GetLargestPossibleRegion().GetSize();

  // Copies count slices beginning at slice from and returns them as an image of its own that still
  // lies at its old place in space.
  auto cutOut = [&](itk::IndexValueType from, itk::SizeValueType count) {
    auto extract = itk::ExtractImageFilter<HeadImage, HeadImage>::New();
    extract->SetInput(head);
    HeadImage::IndexType start = { { 0, 0, from } };
    HeadImage::SizeType extent = { { size[0], size[1], count } };
    extract->SetExtractionRegion(HeadImage::RegionType(start, extent));
    extract->SetDirectionCollapseToIdentity();
    extract->Update();
    HeadImage::Pointer part = extract->GetOutput();
    HeadImage::PointType origin;
    // The extracted part keeps the start index of its region, but below it is renumbered from
    // zero. The origin must then carry the offset, or the second slab would land on the first
    // slices of the head.
    head->TransformIndexToPhysicalPoint(start, origin);
    HeadImage::SizeType partSize = { { size[0], size[1], count } };
    // The voxel count is the same as before, so the existing buffer still fits and only the
    // indexing changes.
    part->SetRegions(HeadImage::RegionType(partSize));
    part->SetOrigin(origin);
    return vrex::ImportItkImage(part.GetPointer());
  };
  // The slabs overlap in the middle fifth and together cover every slice. With 36 slices, split is
  // 21 and from is 14: the first slab holds slices 0 to 20, the second 14 to 35, and slices 14 to
  // 20 are in both.
  const auto split = static_cast<itk::SizeValueType>(size[2] * 0.6);
  const auto from = static_cast<itk::IndexValueType>(size[2] * 0.4);
  vrex::StitchInputVector inputs{ cutOut(0, split), cutOut(from, size[2] - from) };
  vrex::Image::Pointer headImage = vrex::ImportItkImage(head.GetPointer());

  auto identityWrapper = vrex::GenerateIdentityRegistration3D();
  for (auto strategy : { itk::StitchStrategy::Mean, itk::StitchStrategy::BorderDistance })
  {
    // The first call passes no registrations, the second passes an explicit identity wrapper for
    // each input; both must give the same image.
    const vrex::Image::Pointer results[] = {
      vrex::StitchImages(inputs, headImage->GetGeometry(), -1, strategy, vrex::ImageMappingInterpolator::Nearest),
      vrex::StitchImages(inputs, vrex::StitchWrapperVector{ identityWrapper.GetPointer(), identityWrapper.GetPointer() },
                         headImage->GetGeometry(), -1, strategy, vrex::ImageMappingInterpolator::Nearest),
    };
    for (const auto& result : results)
    {
      auto view = vrex::ImageToItkImage<short, 3>(result);
      // This has to stop the test, because GetPixel doesn't check its index and the loop below
      // walks the head's region over the result.
      ASSERT_EQ(view->GetLargestPossibleRegion().GetSize(), size);
      std::size_t mismatches = 0;
      for (itk::ImageRegionConstIteratorWithIndex<HeadImage> it(head, head->GetLargestPossibleRegion()); !it.IsAtEnd();
           ++it)
      {
        // Adds 1 for each differing voxel, so a bad result is reported once with its count instead
        // of once per voxel.
        mismatches += it.Get() != view->GetPixel(it.GetIndex());
      }
      EXPECT_EQ(mismatches, 0u) << strategy;
    }
  }
}
