// The frame registration job on the application-wide pool: motion correction of a four-frame head
// series by a deployed translation library with a frame left out, the frame progress signals,
// the algorithm event table and the failures of bad inputs.
#include "QvrexFramesRegistrationJob.h"

#include "QvrexJobTestSupport.h"
#include "QvrexScriptedAlgorithm.h"
#include "crgMultiModalTestSupport.h"
#include "vrexDynamicImageTestSupport.h"
#include "vrexMappingTestSupport.h"

#include <vrexImageCast.h>
#include <vrexImageToItk.h>

#include <itkImageRegionConstIteratorWithIndex.h>
#include <itkTranslationTransform.h>

#include <gtest/gtest.h>


using namespace vrex::testing;

namespace
{
  using FloatImage = FloatFrame;

  // Frame t is the hand-over image built for the number t, so the frames come in time order. Zero
  // frames would leave the list empty; the failure test avoids that by passing a null image
  // instead.
  vrex::Image::Pointer smallDynamic(unsigned int frames)
  {
    std::vector<FloatImage::Pointer> images;
    for (unsigned int t = 0; t < frames; ++t)
    {
      images.push_back(makeHandOverImage<float, 3>(static_cast<int>(t)));
    }
    return makeDynamicImage(images, 10.0, 60.0);
  }

  // Keeps the FrameRegistered, FrameMapped and FrameProcessed signals in the order received, so
  // that Status, Info and the event relays between them don't disturb a comparison of the frame
  // progress.
  std::vector<JobSignal> frameSignals(const JobRecorder& recorder)
  {
    std::vector<JobSignal> result;
    for (const auto& s : recorder.received)
    {
      if (s.name.startsWith("Frame"))
      {
        result.push_back(s);
      }
    }
    return result;
  }

  // The job is made on the heap because the pool deletes an auto-delete runnable after its run.
  // Don't touch the returned pointer after RunOnPool; what a test wants to know of the job then
  // comes from the recorder. The attach check is an EXPECT because an ASSERT can't be used in a
  // function that returns a value.
  QvrexFramesRegistrationJob* framesJob(crg::algorithm::RegistrationAlgorithmBase* algorithm, const vrex::Image* image,
                                        JobRecorder& recorder)
  {
    auto* job = new QvrexFramesRegistrationJob(algorithm);
    job->m_spTargetData = image;
    EXPECT_TRUE(recorder.Attach(job));
    return job;
  }
} // namespace

TEST(QvrexFramesRegistrationJob, FreshJobHasTheDefaults)
{
  auto algorithm = ScriptedAlgorithm::New();
  // This job lives on the stack and is never given to the pool, so its auto-delete flag has no
  // effect here.
  QvrexFramesRegistrationJob job(algorithm);
  EXPECT_TRUE(job.autoDelete());
  EXPECT_EQ(job.GetLoadedAlgorithm(), algorithm.GetPointer());
  EXPECT_EQ(job.m_MappedName, "Unnamed RegJob");
  EXPECT_EQ(job.m_TargetDataUID, "Missing target UID");
  EXPECT_TRUE(job.m_TargetMaskDataUID.empty());
  EXPECT_TRUE(job.m_IgnoreList.empty());
  EXPECT_TRUE(job.m_spTargetData.IsNull());
  EXPECT_TRUE(job.m_spTargetMask.IsNull());
  EXPECT_FALSE(job.m_DoGeometryRefinement);
  EXPECT_TRUE(job.m_AllowUndefPixels);
  EXPECT_EQ(job.m_PaddingValue, 0.0);
  EXPECT_TRUE(job.m_AllowUnregPixels);
  EXPECT_EQ(job.m_ErrorValue, 0.0);
  EXPECT_EQ(job.m_InterpolatorType, vrex::ImageMappingInterpolator::Linear);
  EXPECT_TRUE(job.m_InterpolatorLabel.empty());
  EXPECT_EQ(job.GetTargetDataAsImage(), nullptr);
  // Data that is set but is no image must also give null, not just a missing target.
  job.m_spTargetData = vrex::PointSet::New();
  EXPECT_EQ(job.GetTargetDataAsImage(), nullptr);
  // Nothing ran yet, so the observer must have been added by the job's constructor.
  EXPECT_TRUE(algorithm->HasObserver(crg::events::AlgorithmEvent()));
}

TEST(QvrexFramesRegistrationJob, CorrectsTheMotionOfAHeadSeries)
{
  if (!crg::testing::headImageAvailable())
  {
    GTEST_SKIP() << "mricron-data is not installed";
  }
  const auto head = crg::testing::loadHeadImage(4.0);
  // The first shift is zero because frame 0 is the reference. Frames 1 and 3 are about 6.2 and 7.8
  // long in shift, well above the remaining distance of 4.0 accepted below.
  const std::vector<Shift> shifts = { { 0, 0, 0 }, { 5.0, -3.0, 2.0 }, { -4.0, 2.0, 3.0 }, { 3.0, 6.0, -4.0 } };
  auto dynamic = makeDynamicImage(shiftedHeadFrames(head, shifts), 10.0, 60.0);

  auto loaded = crg::testing::loadAlgorithm("MultiModal_translation_default");
  JobRecorder recorder;
  auto* job = framesJob(loaded.algorithm, dynamic, recorder);
  // The list holds zero-based time steps: 2 leaves out the third frame, although it is shifted
  // like the others.
  job->m_IgnoreList = { 2 };
  job->m_MappedName = "corrected run";
  job->m_TargetDataUID = "uid-series";
  job->m_InterpolatorLabel = "Linear";
  ASSERT_TRUE(RunOnPool(job, recorder));

  // The streamed text is evaluated only when the check fails, so front() is never called on an
  // empty list.
  ASSERT_TRUE(recorder.Named("Error").empty()) << recorder.Named("Error").front().text.toStdString();
  ASSERT_EQ(recorder.Named("Result").size(), 1u);
  EXPECT_EQ(recorder.Names().back(), "Finished");
  EXPECT_EQ(recorder.Named("Finished").size(), 1u);
  EXPECT_EQ(recorder.read.name, "corrected run");
  EXPECT_EQ(recorder.read.targetUID, "uid-series");
  EXPECT_EQ(recorder.read.interpolatorLabel, "Linear");
  EXPECT_EQ(recorder.read.algorithm, loaded.algorithm.GetPointer());
  EXPECT_EQ(recorder.read.inputImage, dynamic.GetPointer());

  const auto corrected = recorder.framesResult;
  ASSERT_TRUE(corrected.IsNotNull());
  ASSERT_EQ(corrected->GetTimeGeometry()->CountTimeSteps(), 4u);
  // The reference frame and the ignored frame must come out as they went in, the latter with its
  // motion still in it.
  EXPECT_TRUE(sameFrame(corrected, 0, dynamic, 0));
  EXPECT_TRUE(sameFrame(corrected, 2, dynamic, 2));

  const auto reference = frameOf(dynamic, 0);
  const auto referenceCentre = centreOfMass(reference);
  for (unsigned int i : { 1u, 3u })
  {
    // Frame i shows at x what frame 0 shows at x + shift: its content lies shifted by -shift.
    const auto before = frameOf(dynamic, i);
    const auto after = frameOf(corrected, i);
    // For frame 1 with the shift (5, -3, 2) this is expected near (-5, 3, -2); adding the shift
    // then leaves nearly zero.
    const auto moved = centreOfMass(before) - referenceCentre;
    const auto remaining = centreOfMass(after) - referenceCentre;
    // (The measure sees the motion; content lost at the border blurs it a little.)
    EXPECT_LT((moved + makeVector(shifts[i][0], shifts[i][1], shifts[i][2])).GetNorm(), 2.0) << "frame " << i;
    // An uncorrected frame can't pass: the check above keeps its displacement within 2.0 of the
    // shift's length, so frame 1 would still be at least 4.16 away.
    EXPECT_LT(remaining.GetNorm(), 4.0) << "frame " << i << ": recovered within one voxel";
    const double msdBefore = meanSquaredDifference(before, reference);
    // The centre of mass alone could match by chance, so the voxel values must come closer to the
    // reference too, to under a quarter of the earlier difference.
    const double msdAfter = meanSquaredDifference(after, reference);
    EXPECT_LT(msdAfter, 0.25 * msdBefore) << "frame " << i << ": " << msdBefore << " -> " << msdAfter;
  }

  // Registered, mapped, processed for frame 1; processed for the ignored frame 2; then frame 3.
  const std::vector<std::pair<QString, double>> expected = {
    { "FrameRegistered", 1.0 / 9 }, { "FrameMapped", 2.0 / 9 },     { "FrameProcessed", 3.0 / 9 },
    { "FrameProcessed", 6.0 / 9 },  { "FrameRegistered", 7.0 / 9 }, { "FrameMapped", 8.0 / 9 },
    { "FrameProcessed", 1.0 },
  };
  // The ninths are three steps for each of the three frames after the reference. The ignored frame
  // sends one signal that covers its three steps at once, hence the jump from 3/9 to 6/9.
  const auto progress = frameSignals(recorder);
  ASSERT_EQ(progress.size(), expected.size());
  for (std::size_t n = 0; n < expected.size(); ++n)
  {
    EXPECT_EQ(progress[n].name, expected[n].first) << n;
    EXPECT_NEAR(progress[n].progress, expected[n].second, 1e-12) << n;
  }
  EXPECT_FALSE(recorder.Named("Status").empty());
}

TEST(QvrexFramesRegistrationJob, RelaysEveryAlgorithmEventByTheTable)
{
  struct Variant
  {
    const char* name;
    crg::algorithm::RegistrationAlgorithmBase::Pointer algorithm;
    bool facets;
  };
  // Each temporary smart pointer lives until the whole declaration is done, so the Pointer field
  // has taken its own reference by then.
  const Variant variants[] = { { "with facets", ScriptedFacetAlgorithm::New().GetPointer(), true },
                               { "without facets", ScriptedAlgorithm::New().GetPointer(), false } };
  // Two frames mean one frame to register, so the script is played for a single registration.
  const auto dynamic = smallDynamic(2);
  for (const auto& variant : variants)
  {
    // Both variants have to derive from ScriptedAlgorithm, as the cast result is used directly.
    dynamic_cast<ScriptedAlgorithm*>(variant.algorithm.GetPointer())->script = eventTableScript();
    // A fresh recorder for each variant keeps the signals of the first run out of the second.
    JobRecorder recorder;
    ASSERT_TRUE(RunOnPool(framesJob(variant.algorithm, dynamic, recorder), recorder));
    for (const auto& row : eventRows())
    {
      // The same script runs in both variants; only the expected signals differ, by whether the
      // algorithm offers the facets.
      EXPECT_EQ(signalsOfRow(recorder, row), variant.facets ? row.withFacets : row.withoutFacets)
        << variant.name << ": " << row.label;
    }
    EXPECT_EQ(recorder.Named("Result").size(), 1u) << variant.name;
    EXPECT_TRUE(recorder.Named("Error").empty()) << variant.name;
    // One registered frame gives three signals: registered, mapped and processed.
    EXPECT_EQ(frameSignals(recorder).size(), 3u) << variant.name;
    EXPECT_EQ(recorder.Names().back(), "Finished") << variant.name;
  }
}

TEST(QvrexFramesRegistrationJob, EveryFailureEndsInOneErrorThenFinished)
{
  // One bad input or one failing algorithm, with the error text it has to give. With prefixOnly
  // the text must start with the expected one and go on after it, so the wording of the details
  // stays free.
  struct FailureCase
  {
    const char* label;
    unsigned int frames;
    std::vector<unsigned long> ignore;
    Outcome outcome;
    bool withAlgorithm;
    bool prefixOnly;
    QString expected;
  };
  const QString prefix = "Error while registering data. Details: ";
  // The ignore list { 4 } is out of range for four frames, whose last index is 3. Zero frames
  // stand for a null image.
  const FailureCase cases[] = {
    { "single frame", 1, {}, Outcome::Identity, true, true, prefix },
    { "ignore list beyond the last frame", 4, { 4 }, Outcome::Identity, true, true, prefix },
    { "no image", 0, {}, Outcome::Identity, true, true, prefix },
    { "algorithm throws", 2, {}, Outcome::ThrowStandard, true, false, prefix + QString::fromLatin1("frame \xe9" "chec") },
    { "exception of another kind", 2, {}, Outcome::ThrowOther, true, false, "Unkown error when registering data." },
    { "no algorithm", 2, {}, Outcome::Identity, false, false,
      prefix + "The frame registration job has no algorithm to run." },
  };
  for (const auto& c : cases)
  {
    auto algorithm = ScriptedAlgorithm::New();
    algorithm->outcome = c.outcome;
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the c
    // would become part of the escape. The expected text is built with fromLatin1, so the job has
    // to read exception texts as Latin-1.
    algorithm->exceptionText = "frame \xe9" "chec";
    JobRecorder recorder;
    auto* job = framesJob(c.withAlgorithm ? algorithm.GetPointer() : nullptr,
                          c.frames > 0 ? smallDynamic(c.frames).GetPointer() : nullptr, recorder);
    job->m_IgnoreList = c.ignore;
    ASSERT_TRUE(RunOnPool(job, recorder)) << c.label;
    // Status and Info are left out, since their number isn't part of what is checked here.
    std::vector<QString> outcome;
    for (const auto& s : recorder.received)
    {
      if (s.name != "Status" && s.name != "Info")
      {
        outcome.push_back(s.name);
      }
    }
    if (c.outcome == Outcome::Identity)
    {
      // Input checks fail before any frame is processed.
      EXPECT_EQ(outcome, (std::vector<QString>{ "Error", "Finished" })) << c.label;
    }
    else
    {
      // The throwing algorithms fail while frame 1 is registered, so not even its first progress
      // signal may appear. Other relayed signals may come before the error, which is why the list
      // isn't compared as a whole.
      EXPECT_TRUE(frameSignals(recorder).empty()) << c.label;
      EXPECT_EQ(recorder.Names().back(), "Finished") << c.label;
    }
    ASSERT_EQ(recorder.Named("Error").size(), 1u) << c.label;
    const QString text = recorder.Named("Error").front().text;
    if (c.prefixOnly)
    {
      EXPECT_TRUE(text.startsWith(c.expected) && text.size() > c.expected.size()) << c.label << ": "
                                                                                   << text.toStdString();
    }
    else
    {
      EXPECT_EQ(text, c.expected) << c.label << ": " << text.toStdString();
    }
    EXPECT_TRUE(recorder.framesResult.IsNull()) << c.label;
  }
}
