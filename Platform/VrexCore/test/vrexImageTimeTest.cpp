/*
 * Checks that 3D images can be joined into one series with a time axis, and that single time steps
 * can be taken out again with voxels, geometry and time bounds intact. Small ITK images with
 * position-coded voxels are the source: they are imported, run through a filter, and the output is
 * compared with the ITK original or the imported input. The filters work on demand, so bad
 * settings surface as exceptions in Update and not in the setters. Selecting a step shares the
 * input's buffer, while joining copies it, and both behaviours are tested.
 */
#include "vrexArbitraryTimeGeometry.h"
#include "vrexException.h"
#include "vrexImageCast.h"
#include "vrexImageTimeSelector.h"
#include "vrexTemporalJoinImagesFilter.h"

#include <itkEuler3DTransform.h>
#include <itkImageRegionIteratorWithIndex.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using Image3D = itk::Image<short, 3>;
using Image4D = itk::Image<short, 4>;

// Each value encodes its position as offset + x + 10 * y + 100 * z, so with offset 1000 the voxel
// (1, 2, 1) holds 1121. The largest code is 3 + 20 + 100 = 123, so volumes whose offsets are 1000
// apart share no value and a swapped step shows up.
Image3D::Pointer MakeVolume(short offset, double originX = -4.0)
{
  auto image = Image3D::New();
  Image3D::SizeType size = { { 4, 3, 2 } };
  image->SetRegions(size);
  Image3D::SpacingType spacing;
  spacing[0] = 0.5;
  spacing[1] = 1.5;
  spacing[2] = 3.0;
  image->SetSpacing(spacing);
  Image3D::PointType origin;
  origin[0] = originX;
  origin[1] = 2;
  origin[2] = 7;
  image->SetOrigin(origin);
  // A rotation about all three axes, together with unequal spacings, makes a lost or transposed
  // direction matrix visible when corner points are compared.
  auto rotation = itk::Euler3DTransform<double>::New();
  rotation->SetRotation(0.1, 0.5, -0.3);
  image->SetDirection(rotation->GetMatrix());
  image->Allocate();
  itk::ImageRegionIteratorWithIndex<Image3D> it(image, image->GetLargestPossibleRegion());
  for (; !it.IsAtEnd(); ++it)
    it.Set(static_cast<short>(offset + it.GetIndex()[0] + 10 * it.GetIndex()[1] + 100 * it.GetIndex()[2]));
  return image;
}

// Callers also pass temporaries, as in Import(MakeVolume(0)), so the result must stay usable after
// the last smart pointer to the ITK image is gone.
vrex::Image::Pointer Import(const Image3D* image)
{
  return vrex::ImportItkImage(image);
}

// Compares raw bytes, so both images need the same voxel type and order. The pixel count is
// asserted first because memcmp could otherwise read past the shorter buffer; a failed ASSERT
// leaves only this helper, and the calling test goes on.
void ExpectSameVoxels(const vrex::Image* a, int ta, const Image3D* b)
{
  auto item = a->GetVolumeData(ta, 0);
  ASSERT_EQ(b->GetLargestPossibleRegion().GetNumberOfPixels(), item->GetNumberOfPixels());
  EXPECT_EQ(0, std::memcmp(item->GetData(), b->GetBufferPointer(), item->GetSize()));
}

// The bounds must be equal exactly, while the corner points may lie up to 1e-9 apart to allow for
// rounding.
void ExpectSameGeometry(const vrex::BaseGeometry* a, const vrex::BaseGeometry* b)
{
  for (unsigned int i = 0; i < 6; ++i)
    EXPECT_EQ(a->GetBounds()[i], b->GetBounds()[i]);
  for (int id = 0; id < 8; ++id)
    EXPECT_NEAR(0.0, a->GetCornerPoint(id).EuclideanDistanceTo(b->GetCornerPoint(id)), 1e-9);
}

TEST(vrexImageTimeSelector, SelectsEachStepOfA4DImage)
{
  // A 4D ITK image: steps t hold the values 1000 * t + index code.
  auto dynamic = Image4D::New();
  Image4D::SizeType size = { { 4, 3, 2, 3 } };
  dynamic->SetRegions(size);
  Image4D::SpacingType spacing;
  spacing.Fill(1.0);
  spacing[3] = 250.0; // ms
  dynamic->SetSpacing(spacing);
  Image4D::PointType origin;
  origin.Fill(0.0);
  origin[3] = 100.0;
  dynamic->SetOrigin(origin);
  dynamic->Allocate();
  itk::ImageRegionIteratorWithIndex<Image4D> it(dynamic, dynamic->GetLargestPossibleRegion());
  for (; !it.IsAtEnd(); ++it)
    it.Set(static_cast<short>(1000 * it.GetIndex()[3] + it.GetIndex()[0] + 10 * it.GetIndex()[1]));
  auto image = vrex::ImportItkImage(dynamic.GetPointer());
  ASSERT_EQ(4u, image->GetDimension());

  auto selector = vrex::ImageTimeSelector::New();
  selector->SetInput(image);
  for (int t = 0; t < 3; ++t)
  {
    // One selector serves all three steps, so each SetTimeNr has to make the next update run
    // again; otherwise the output would still show the previous step.
    selector->SetTimeNr(t);
    selector->UpdateLargestPossibleRegion();
    vrex::Image* step = selector->GetOutput();
    EXPECT_EQ(3u, step->GetDimension());
    EXPECT_EQ(1u, step->GetTimeSteps());
    EXPECT_EQ(image->GetPixelType(), step->GetPixelType());
    // The step shares the input's buffer.
    EXPECT_EQ(image->GetVolumeData(t)->GetData(), step->GetVolumeData(0)->GetData());
    Image4D::IndexType index = { { 2, 1, 1, t } };
    // Index (2, 1, 1) lies at offset 2 + 4 * (1 + 3 * 1) = 18 of a 4 x 3 x 2 volume, where step t
    // holds 1000 * t + 12.
    EXPECT_EQ(dynamic->GetPixel(index), static_cast<const short*>(step->GetVolumeData()->GetData())[2 + 4 * (1 + 3)]);
    ExpectSameGeometry(image->GetGeometry(t), step->GetGeometry(0));
    // Origin and spacing of the fourth axis become the step's time bounds: step 2 runs from 600 to
    // 850.
    EXPECT_DOUBLE_EQ(100.0 + 250.0 * t, step->GetTimeGeometry()->GetMinimumTimePoint(0));
    EXPECT_DOUBLE_EQ(100.0 + 250.0 * (t + 1), step->GetTimeGeometry()->GetMaximumTimePoint(0));
  }
  // The steps are 0 to 2, so 3 is the first one out of range.
  selector->SetTimeNr(3);
  EXPECT_THROW(selector->Update(), vrex::Exception);
  // Back to a valid step, so that the channel number is the only thing left to refuse.
  selector->SetTimeNr(0);
  selector->SetChannelNr(1);
  EXPECT_THROW(selector->Update(), vrex::Exception);

  // The function form answers a bad step or a null image with a null result, where the filter
  // throws.
  EXPECT_EQ(nullptr, vrex::SelectImageByTimeStep(image, 3));
  EXPECT_EQ(nullptr, vrex::SelectImageByTimeStep(nullptr, 0));
  auto second = vrex::SelectImageByTimeStep(image, 1);
  ASSERT_TRUE(second);
  EXPECT_EQ(image->GetVolumeData(1)->GetData(), second->GetVolumeData()->GetData());
}

TEST(vrexTemporalJoinImagesFilter, JoinAndSelectRoundTrip)
{
  std::vector<Image3D::Pointer> volumes = { MakeVolume(0), MakeVolume(1000), MakeVolume(2000) };
  std::vector<vrex::Image::Pointer> inputs;
  auto join = vrex::TemporalJoinImagesFilter::New();
  for (unsigned int k = 0; k < volumes.size(); ++k)
  {
    inputs.push_back(Import(volumes[k]));
    join->SetInput(k, inputs.back());
  }
  // The start and the three upper bounds give the steps 2 to 3.5, 3.5 to 10 and 10 to 12: each
  // step begins where the one before it ends.
  join->SetFirstMinTimeBound(2);
  join->SetMaxTimeBounds({ 3.5, 10, 12 });
  join->Update();
  vrex::Image* joined = join->GetOutput();
  ASSERT_EQ(4u, joined->GetDimension());
  ASSERT_EQ(3u, joined->GetTimeSteps());
  // The steps last 1.5, 6.5 and 2, which no evenly spaced time axis can express.
  EXPECT_NE(nullptr, dynamic_cast<const vrex::ArbitraryTimeGeometry*>(joined->GetTimeGeometry()));
  const double bounds[4] = { 2, 3.5, 10, 12 };
  for (unsigned int k = 0; k < 3; ++k)
  {
    EXPECT_EQ(bounds[k], joined->GetTimeGeometry()->GetMinimumTimePoint(k));
    EXPECT_EQ(bounds[k + 1], joined->GetTimeGeometry()->GetMaximumTimePoint(k));
    auto step = vrex::SelectImageByTimeStep(joined, k);
    ExpectSameVoxels(step, 0, volumes[k]);
    ExpectSameGeometry(inputs[k]->GetGeometry(0), step->GetGeometry(0));
    EXPECT_EQ(bounds[k], step->GetTimeGeometry()->GetMinimumTimePoint(0));
    EXPECT_EQ(bounds[k + 1], step->GetTimeGeometry()->GetMaximumTimePoint(0));
  }
  // The pixels were copied: changing an input leaves the output alone.
  static_cast<short*>(inputs[0]->GetVolumeData()->GetData())[0] = -1;
  // Voxel 0 of the first volume was 0. The write to the input comes after the loop, so it cannot
  // disturb the comparisons made there.
  EXPECT_EQ(0, static_cast<const short*>(joined->GetVolumeData(0)->GetData())[0]);
  // And a 4D ITK view of the output sees all steps.
  itk::Image<short, 4>::Pointer view;
  vrex::ImageToItkImage(joined, view);
  itk::Index<4> index = { { 1, 2, 1, 2 } };
  // Step 2 comes from the volume with offset 2000, so index (1, 2, 1) holds 2121. The view's time
  // origin is the first lower bound.
  EXPECT_EQ(2000 + 1 + 20 + 100, view->GetPixel(index));
  EXPECT_EQ(2.0, view->GetOrigin()[3]);
}

// One way to make a join fail. std::function is needed because the set-up lambdas capture the
// test's images, which a plain function pointer cannot do.
struct JoinFailure
{
  const char* label;
  std::function<void(vrex::TemporalJoinImagesFilter*)> setUp;
};

TEST(vrexTemporalJoinImagesFilter, RefusesBadInputsAndBounds)
{
  auto a = Import(MakeVolume(0));
  auto b = Import(MakeVolume(1));
  auto shifted = Import(MakeVolume(1, 5.0));
  auto floatImage = vrex::Image::New();
  floatImage->Initialize(a); // same geometry...
  auto floatType = vrex::Image::New();
  const unsigned int dims[3] = { 4, 3, 2 };
  floatType->Initialize(vrex::MakeScalarPixelType<itk::Image<float, 3>>(), 3, dims);
  // Size and geometry are those of a, which leaves the pixel type as the reason to refuse this
  // image.
  floatType->SetTimeGeometry(a->GetTimeGeometry()->Clone());
  auto smaller = vrex::Image::New();
  const unsigned int small[3] = { 2, 3, 2 };
  smaller->Initialize(a->GetPixelType(), 3, small);
  auto twoSteps = vrex::Image::New();
  const unsigned int dyn[4] = { 4, 3, 2, 2 };
  twoSteps->Initialize(a->GetPixelType(), 4, dyn);

  // The bounds have to match the inputs in number and rise strictly from the start: { 1, 1 } would
  // leave the second step empty, and a start of 5 with a first bound of 5 the first one.
  const std::vector<JoinFailure> cases = {
    { "no input", [](auto*) {} },
    { "missing input", [&](auto* f) { f->SetInput(1, b); f->SetMaxTimeBounds({ 1, 2 }); } },
    { "too few bounds", [&](auto* f) { f->SetInput(0, a); f->SetInput(1, b); f->SetMaxTimeBounds({ 1 }); } },
    { "too many bounds", [&](auto* f) { f->SetInput(0, a); f->SetInput(1, b); f->SetMaxTimeBounds({ 1, 2, 3 }); } },
    { "no bounds", [&](auto* f) { f->SetInput(0, a); f->SetInput(1, b); } },
    { "equal bounds", [&](auto* f) { f->SetInput(0, a); f->SetInput(1, b); f->SetMaxTimeBounds({ 1, 1 }); } },
    { "first bound not above the start",
      [&](auto* f) { f->SetInput(0, a); f->SetInput(1, b); f->SetFirstMinTimeBound(5); f->SetMaxTimeBounds({ 5, 6 }); } },
    { "decreasing", [&](auto* f) { f->SetInput(0, a); f->SetInput(1, b); f->SetMaxTimeBounds({ 3, 2 }); } },
    { "other geometry", [&](auto* f) { f->SetInput(0, a); f->SetInput(1, shifted); f->SetMaxTimeBounds({ 1, 2 }); } },
    { "other pixel type", [&](auto* f) { f->SetInput(0, a); f->SetInput(1, floatType); f->SetMaxTimeBounds({ 1, 2 }); } },
    { "other size", [&](auto* f) { f->SetInput(0, a); f->SetInput(1, smaller); f->SetMaxTimeBounds({ 1, 2 }); } },
    { "dynamic input", [&](auto* f) { f->SetInput(0, a); f->SetInput(1, twoSteps); f->SetMaxTimeBounds({ 1, 2 }); } },
  };
  for (const auto& c : cases)
  {
    auto join = vrex::TemporalJoinImagesFilter::New();
    // Runs outside EXPECT_THROW on a fresh filter, so the setters must accept the bad values and
    // the refusal has to come from Update.
    c.setUp(join);
    EXPECT_THROW(join->Update(), vrex::Exception) << c.label;
  }
  // The same inputs with sound bounds work.
  auto join = vrex::TemporalJoinImagesFilter::New();
  // Despite its name, floatImage was initialised from a and is the valid partner here; floatType
  // is the one with float pixels.
  join->SetInput(0, a);
  join->SetInput(1, floatImage);
  join->SetMaxTimeBounds({ 1, 2 });
  EXPECT_NO_THROW(join->Update());
  EXPECT_EQ(2u, join->GetOutput()->GetTimeSteps());
}

TEST(vrexImageSource, UpdatesOnlyWhenSomethingChanged)
{
  auto a = Import(MakeVolume(0));
  auto selector = vrex::ImageTimeSelector::New();
  selector->SetInput(a);
  // The output object exists before the first update, but holds no image yet.
  vrex::Image* output = selector->GetOutput();
  EXPECT_FALSE(output->IsInitialized());
  selector->Update();
  const auto time = output->GetMTime();
  selector->Update();
  EXPECT_EQ(time, output->GetMTime());
  // Modified raises only the input's time stamp, which is enough to make the next Update run again
  // although no voxel changed.
  a->Modified();
  selector->Update();
  EXPECT_GT(output->GetMTime(), time);
  EXPECT_EQ(output, selector->GetOutput()); // filled in place
  EXPECT_EQ(nullptr, selector->GetOutput(1));
}
} // namespace
