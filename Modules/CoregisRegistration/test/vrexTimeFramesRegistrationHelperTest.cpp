// Frame-wise motion correction of a dynamic image: real motion recovered by a
// deployed algorithm library, the event and progress protocol, input checks,
// staleness and failures.
#include "vrexTimeFramesRegistrationHelper.h"

#include "crgMultiModalTestSupport.h"
#include "vrexDynamicImageTestSupport.h"
#include "vrexHandOverTestSupport.h"
#include "vrexMappingTestSupport.h"

#include "crgTestHelpers.h"

#include <crgEventObject.h>
#include <vrexException.h>
#include <vrexImageCast.h>
#include <vrexImageToItk.h>

#include <itkImageMaskSpatialObject.h>
#include <itkImageRegionConstIteratorWithIndex.h>
#include <itkTranslationTransform.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace vrex::testing;

namespace
{
  using FloatImage = FloatFrame;

  /** A small dynamic image of five frames with distinct values and geometries. */
  vrex::Image::Pointer smallDynamic(unsigned int frames = 5)
  {
    std::vector<FloatImage::Pointer> images;
    for (unsigned int t = 0; t < frames; ++t)
    {
      images.push_back(makeHandOverImage<float, 3>(static_cast<int>(t)));
    }
    auto dynamic = makeDynamicImage(images);
    // Each frame gets a geometry of its own (shifted), so that kept and replaced geometries differ.
    for (unsigned int t = 1; t < frames; ++t)
    {
      // The geometry is cloned because changing the origin in place would move frame 0 too. Each
      // clone starts from frame 0, so shifts do not add up: frame 2 moves by (1.0, 0.0, -0.5),
      // whatever frame 1 got.
      vrex::BaseGeometry::Pointer geometry = dynamic->GetGeometry(0)->Clone();
      geometry->SetOrigin(geometry->GetOrigin() + makeVector(0.5 * t, 0.0, -0.25 * t));
      dynamic->GetTimeGeometry()->SetTimeStepGeometry(geometry, t);
    }
    return dynamic;
  }

  // One received event. The progress is read from the helper while the event is handled, so it
  // shows the state an observer would see at that moment.
  struct Observed
  {
    std::string name;
    std::string comment;
    double progress;
  };

  /** Observers as the frame-registration job attaches them: all framework events and progress. */
  std::vector<Observed>& observe(vrex::TimeFramesRegistrationHelper* helper, std::vector<Observed>& log)
  {
    // The callbacks keep a raw helper pointer and a reference to the log. The helper holds its
    // observers, so a smart pointer to it would keep it alive for good, and the log must outlive
    // every run that can send events.
    auto framework = crg::testing::FunctionCommand::New();
    framework->setCallback([helper, &log](const itk::Object*, const itk::EventObject& event) {
      // Only framework events carry a comment; for other events the cast gives null and the
      // comment stays empty.
      const auto* frameworkEvent = dynamic_cast<const crg::core::EventObject*>(&event);
      log.push_back({ event.GetEventName(), frameworkEvent ? frameworkEvent->getComment() : "", helper->GetProgress() });
    });
    auto progress = crg::testing::FunctionCommand::New();
    progress->setCallback([helper, &log](const itk::Object*, const itk::EventObject& event) {
      log.push_back({ event.GetEventName(), "", helper->GetProgress() });
    });
    // Observers also receive events derived from the one they are registered for, so the base
    // class catches both registration and mapping events. ProgressEvent comes from the toolkit and
    // needs an observer of its own.
    helper->AddObserver(crg::core::EventObject(nullptr, ""), framework);
    helper->AddObserver(itk::ProgressEvent(), progress);
    return log;
  }

  using IdentityAlgorithm = RecordingImageAlgorithm<FloatImage, FloatImage>;
} // namespace

TEST(TimeFramesRegistrationHelperTest, CorrectsKnownMotionWithARealAlgorithm)
{
  // Without the installed head image there is nothing to register, so the test is skipped instead
  // of failing.
  if (!crg::testing::headImageAvailable())
  {
    GTEST_SKIP() << "mricron-data is not installed";
  }
  auto head = crg::testing::loadHeadImage(3.0);
  // One shift per frame. Frame 0 is the reference and stays still. Frame 3 is moved as well
  // although it is ignored later, so an unwanted correction of it would show.
  const std::vector<Shift> shifts = { { 0, 0, 0 }, { 4.0, -3.0, 2.0 }, { -5.0, 2.5, 0.0 }, { 2.0, 6.0, -4.0 }, { -3.0, -4.0, 5.0 } };
  const auto frames = shiftedHeadFrames(head, shifts);
  auto dynamic = makeDynamicImage(frames);

  auto loaded = crg::testing::loadAlgorithm("MultiModal_translation_default");
  ASSERT_TRUE(loaded.algorithm.IsNotNull());
  auto helper = vrex::TimeFramesRegistrationHelper::New();
  helper->Set4DImage(dynamic);
  helper->SetAlgorithm(loaded.algorithm);
  // The list matters for the whole run only. The loop below calls the frame registration directly
  // and therefore covers frame 3 too.
  helper->SetIgnoreList({ 3 });

  // Every frame's own registration recovers its motion within a voxel: frame i shows at x what
  // frame 0 shows at x + shift, so the inverse kernel (target to moving) maps p to p - shift.
  auto target = helper->GetFrameImage(dynamic, 0);
  for (unsigned int i = 1; i < 5; ++i)
  {
    auto registration = helper->DoFrameRegistration(helper->GetFrameImage(dynamic, i), target, nullptr);
    // The algorithm returns a registration of general type. The cast gives null for other
    // dimensions, which has to be caught before the error is measured.
    auto* registration3D = dynamic_cast<crg::core::Registration<3, 3>*>(registration.GetPointer());
    ASSERT_NE(registration3D, nullptr);
    auto expected = itk::TranslationTransform<double, 3>::New();
    // For frame 1 the shift (4, -3, 2) gives the expected offset (-4, 3, -2).
    expected->SetOffset(-makeVector(shifts[i][0], shifts[i][1], shifts[i][2]));
    EXPECT_LT(crg::testing::maximumCornerError(registration3D, expected, head), 3.0) << "frame " << i;
  }

  auto corrected = helper->GetRegisteredImage();
  ASSERT_TRUE(corrected.IsNotNull());
  ASSERT_EQ(corrected->GetTimeGeometry()->CountTimeSteps(), 5u);
  // The reference and the ignored frame must pass through unchanged, without being resampled.
  EXPECT_TRUE(sameFrame(corrected, 0, dynamic, 0));
  EXPECT_TRUE(sameFrame(corrected, 3, dynamic, 3));
  EXPECT_EQ(corrected->GetGeometry(3)->GetOrigin(), dynamic->GetGeometry(3)->GetOrigin());
  const auto reference = frameOf(dynamic, 0);
  // Frames 0 and 3 are left out because they are copied, so their difference to the reference
  // cannot shrink.
  for (unsigned int i : { 1u, 2u, 4u })
  {
    const double before = meanSquaredDifference(frameOf(dynamic, i), reference);
    const double after = meanSquaredDifference(frameOf(corrected, i), reference);
    // The bound is relative and so independent of the grey value scale: a difference of 100 before
    // has to fall below 25.
    EXPECT_LT(after, 0.25 * before) << "frame " << i << ": " << before << " -> " << after;
  }
}

TEST(TimeFramesRegistrationHelperTest, EventsAndProgressOfFiveFrames)
{
  auto dynamic = smallDynamic(5);
  auto helper = vrex::TimeFramesRegistrationHelper::New();
  EXPECT_STREQ(helper->GetNameOfClass(), "TimeFramesRegistrationHelper");
  EXPECT_EQ(helper->GetClassHierarchy().front(), "TimeFramesRegistrationHelper");
  helper->Set4DImage(dynamic);
  helper->SetAlgorithm(IdentityAlgorithm::New());
  helper->SetIgnoreList({ 2 });
  std::vector<Observed> log;
  observe(helper, log);
  auto result = helper->GetRegisteredImage();
  ASSERT_TRUE(result.IsNotNull());

  // Frames 1 to 4 count three steps each, for registration, mapping and completion, which makes 4
  // * 3 = 12. Frame 0 is the target and counts none.
  const double step = 1.0 / 12.0;
  // The sums repeat the additions one by one, because the check below wants bit equality and a
  // shorter form such as 9 * step may round differently. The ignored frame 2 sends no events of
  // its own kind and adds its three steps in a single ProgressEvent.
  const std::vector<Observed> expected = {
    { "FrameRegistrationEvent", "Registred frame #1", step },
    { "FrameMappingEvent", "Mapped frame #1", 2 * step },
    { "ProgressEvent", "", 2 * step + step },
    { "ProgressEvent", "", 2 * step + step + 3 * step },
    { "FrameRegistrationEvent", "Registred frame #3", 2 * step + step + 3 * step + step },
    { "FrameMappingEvent", "Mapped frame #3", 2 * step + step + 3 * step + step + step },
    { "ProgressEvent", "", 2 * step + step + 3 * step + step + step + step },
    { "FrameRegistrationEvent", "Registred frame #4", 2 * step + step + 3 * step + step + step + step + step },
    { "FrameMappingEvent", "Mapped frame #4", 2 * step + step + 3 * step + step + step + step + step + step },
    { "ProgressEvent", "", 2 * step + step + 3 * step + step + step + step + step + step + step },
  };
  // A differing length ends the test here, before the loop indexes both lists.
  ASSERT_EQ(log.size(), expected.size());
  for (std::size_t n = 0; n < expected.size(); ++n)
  {
    EXPECT_EQ(log[n].name, expected[n].name) << n;
    EXPECT_EQ(log[n].comment, expected[n].comment) << n;
    EXPECT_EQ(log[n].progress, expected[n].progress) << n;
    // Index 2 is 3/12 and index 3 already 6/12, since the ignored frame jumps three steps; from
    // there on the offset is 3, up to 12/12 at index 9.
    EXPECT_NEAR(log[n].progress, (n < 3 ? n + 1 : n + 3) / 12.0, 1e-15) << n;
  }
  // Rounding in the repeated additions ends just above one, so code that shows the progress must
  // cope with a value slightly over 1.
  EXPECT_EQ(helper->GetProgress(), 1.0000000000000002);

  // Frame 0 and the ignored frame are bit-identical with their own geometry; registered frames
  // carry frame 0's geometry.
  EXPECT_TRUE(sameFrame(result, 0, dynamic, 0));
  EXPECT_TRUE(sameFrame(result, 2, dynamic, 2));
  EXPECT_EQ(result->GetGeometry(2)->GetOrigin(), dynamic->GetGeometry(2)->GetOrigin());
  EXPECT_EQ(result->GetGeometry(1)->GetOrigin(), dynamic->GetGeometry(0)->GetOrigin());
  // This tells something only because smallDynamic gave frame 1 another origin than frame 0.
  EXPECT_NE(result->GetGeometry(1)->GetOrigin(), dynamic->GetGeometry(1)->GetOrigin());

  // Nothing changed: the same image, no events.
  log.clear();
  EXPECT_FALSE(helper->HasOutdatedResult());
  // The cached image object itself comes back, not an equal copy.
  EXPECT_EQ(helper->GetRegisteredImage(), result);
  EXPECT_TRUE(log.empty());

  // Equal values change nothing; real changes and every ignore-list call outdate the result.
  helper->SetPaddingValue(0.0);
  // Neither this nor the padding value was set before in this test, so the check also fixes zero
  // padding and linear interpolation as the defaults.
  helper->SetInterpolatorType(vrex::ImageMappingInterpolator::Linear);
  helper->Set4DImage(dynamic);
  EXPECT_FALSE(helper->HasOutdatedResult());
  struct Change
  {
    const char* name;
    std::function<void()> apply;
  };
  // The changes act on one helper in this order and are not undone. Passing back the same ignore
  // list counts as a change, as does a new modification time on the same 4D image.
  const Change changes[] = {
    { "padding", [&] { helper->SetPaddingValue(3.0); } },
    { "error value", [&] { helper->SetErrorValue(-1.0); } },
    { "unregistered pixels", [&] { helper->SetAllowUnregPixels(false); } },
    { "interpolator", [&] { helper->SetInterpolatorType(vrex::ImageMappingInterpolator::Nearest); } },
    { "same ignore list", [&] { helper->SetIgnoreList(helper->GetIgnoreList()); } },
    { "cleared ignore list", [&] { helper->ClearIgnoreList(); } },
    { "mask", [&] { helper->SetTargetMask(dynamic); } },
    { "4D image modified", [&] { dynamic->Modified(); } },
  };
  for (const Change& c : changes)
  {
    // Each round has to start from a current result, otherwise the outdated state might stem from
    // the change before.
    helper->GetRegisteredImage();
    ASSERT_FALSE(helper->HasOutdatedResult()) << c.name;
    c.apply();
    EXPECT_TRUE(helper->HasOutdatedResult()) << c.name;
    log.clear();
    // A new run must build a new image. The old one is still held here, so its address cannot be
    // reused and make the comparison misleading.
    EXPECT_NE(helper->GetRegisteredImage(), result) << c.name;
    EXPECT_FALSE(log.empty()) << c.name;
    // This fetches the cached image as the baseline for the next round; nothing is computed again.
    result = helper->GetRegisteredImage();
  }
  EXPECT_TRUE(helper->GetIgnoreList().empty());
}

TEST(TimeFramesRegistrationHelperTest, InputChecks)
{
  auto helper = vrex::TimeFramesRegistrationHelper::New();
  // Generate is called directly, so the checks run whether or not a result is outdated. Each step
  // below repairs one fault and thereby exposes the next check: image, algorithm, number of
  // frames, ignore list.
  const auto text = [&] { return crg::testing::thrownDescription<vrex::Exception>([&] { helper->Generate(); }); };
  EXPECT_EQ(text(), "Cannot register image. Input 4D image is not set.");
  // An image of one frame is already faulty, but the missing algorithm is reported first.
  helper->Set4DImage(smallDynamic(1));
  EXPECT_EQ(text(), "Cannot register image. Algorithm is not set.");
  helper->SetAlgorithm(IdentityAlgorithm::New());
  EXPECT_EQ(text(), "Cannot register image. Input 4D image must have 2 or more time steps.");
  helper->Set4DImage(smallDynamic(5));
  // Five frames allow the indices 0 to 4. Index 1 passes, and the message names 7 as the first bad
  // one without going on to 9.
  helper->SetIgnoreList({ 1, 7, 9 });
  EXPECT_EQ(text(), "Cannot register image. Ignore list containes at least one inexistant frame. Invalid frame index: 7");
  // The boundary case: 5 is the frame count and so one past the last index.
  helper->SetIgnoreList({ 5 });
  EXPECT_EQ(text(), "Cannot register image. Ignore list containes at least one inexistant frame. Invalid frame index: 5");
  EXPECT_EQ(helper->GetProgress(), 0.0);

  // Frame 0 on the list changes nothing; every frame ignored gives an unchanged copy.
  helper->SetIgnoreList({ 0, 1, 1, 2, 3, 4 });
  std::vector<Observed> log;
  observe(helper, log);
  auto copy = helper->GetRegisteredImage();
  // One event for each of frames 1 to 4. Neither the entry 0 nor the repeated 1 adds another.
  ASSERT_EQ(log.size(), 4u);
  for (const auto& entry : log)
  {
    EXPECT_EQ(entry.name, "ProgressEvent");
  }
  for (unsigned int t = 0; t < 5; ++t)
  {
    EXPECT_TRUE(sameFrame(copy, t, helper->Get4DImage(), t)) << t;
  }
}

TEST(TimeFramesRegistrationHelperTest, FailuresKeepNoResult)
{
  auto dynamic = smallDynamic(3);
  auto helper = vrex::TimeFramesRegistrationHelper::New();
  helper->Set4DImage(dynamic);
  helper->SetAlgorithm(IdentityAlgorithm::New());
  // A good result comes first, so that the failure below could wrongly fall back on it.
  auto first = helper->GetRegisteredImage();
  ASSERT_TRUE(first.IsNotNull());

  // Undefined pixels forbidden: the first frame is registered, then its mapping is refused.
  helper->SetAllowUndefPixels(false);
  std::vector<Observed> log;
  observe(helper, log);
  EXPECT_ANY_THROW(helper->GetRegisteredImage());
  // The mapping throws before its event is sent, which leaves the registration of frame 1 as the
  // only entry.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].name, "FrameRegistrationEvent");
  // Two frames to correct make 2 * 3 = 6 steps, of which one is done. The progress keeps this
  // value after the failure.
  EXPECT_EQ(log[0].progress, 1.0 / 6.0);
  EXPECT_EQ(helper->GetProgress(), 1.0 / 6.0);
  // No partly corrected result is kept: the next call generates (and fails) again.
  EXPECT_TRUE(helper->HasOutdatedResult());
  log.clear();
  EXPECT_ANY_THROW(helper->GetRegisteredImage());
  // One event again shows that the second attempt starts over at frame 1.
  EXPECT_EQ(log.size(), 1u);
  // The image handed out earlier is untouched.
  EXPECT_TRUE(sameFrame(first, 0, dynamic, 0));
}

TEST(TimeFramesRegistrationHelperTest, OnlyFrameZeroOfTheTargetMaskIsUsed)
{
  auto dynamic = smallDynamic(3);
  // A mask of three steps: frame 0 holds a block, the others are empty.
  std::vector<FloatImage::Pointer> maskFrames;
  for (int t = 0; t < 3; ++t)
  {
    auto frame = makeHandOverImage<float, 3>(0);
    const auto count = frame->GetLargestPossibleRegion().GetNumberOfPixels();
    for (std::size_t i = 0; i < count; ++i)
    {
      // Every third pixel of frame 0 is set and the later frames are all zero, so a mask taken
      // from another frame would give mismatches below.
      frame->GetBufferPointer()[i] = (t == 0 && i % 3 == 0) ? 1.0f : 0.0f;
    }
    maskFrames.push_back(frame);
  }
  auto mask = makeDynamicImage(maskFrames);
  auto algorithm = MaskedFloatAlgorithm<3>::New();
  auto helper = vrex::TimeFramesRegistrationHelper::New();
  helper->Set4DImage(dynamic);
  helper->SetAlgorithm(algorithm);
  helper->SetTargetMask(mask);
  helper->GetRegisteredImage();
  // The algorithm still holds the mask after the run, which lets the test inspect what was handed
  // over.
  ASSERT_TRUE(algorithm->getTargetMask().IsNotNull());
  EXPECT_TRUE(algorithm->getMovingMask().IsNull());
  // The mask image arrives wrapped in an ITK spatial object and has to be unwrapped to compare its
  // pixels.
  const auto* spatialObject = dynamic_cast<const itk::ImageMaskSpatialObject<3>*>(algorithm->getTargetMask().GetPointer());
  ASSERT_NE(spatialObject, nullptr);
  const auto* maskImage = spatialObject->GetImage();
  const auto count = maskImage->GetLargestPossibleRegion().GetNumberOfPixels();
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < count; ++i)
  {
    // A pixel counts as wrong when being set and having an index divisible by three disagree, so a
    // set pixel 4 and an unset pixel 3 each add one.
    wrong += (maskImage->GetBufferPointer()[i] != 0) == (i % 3 == 0) ? 0 : 1;
  }
  EXPECT_EQ(wrong, 0u);
}
