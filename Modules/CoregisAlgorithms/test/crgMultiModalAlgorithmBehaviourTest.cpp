// Behaviour of the multi-modal algorithms around their runs: stop requests and interim
// registrations from a second thread, the configuration after an aborted run, mask cropping,
// missing inputs, outdated results, pre-initialization and per-level settings.

#include "crgAlgorithmException.h"
#include "crgAlgorithmWrapperEvent.h"
#include "crgITKTransformGetterInterface.h"
#include "crgInterimRegistrationResultAccessInterface.h"
#include "crgIterativeAlgorithmInterface.h"
#include "crgMultiModalTestSupport.h"
#include "crgMultiResScheduleSetterInterface.h"
#include "crgPreCachedRegistrationKernel.h"
#include "crgRegistrationAlgorithm.h"
#include "crgStoppableAlgorithmInterface.h"

#include <itkBoxSpatialObject.h>
#include <itkEuler3DTransform.h>
#include <itkMultiResolutionImageRegistrationMethod.h>

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace
{
  using namespace crg::testing;
  using crg::algorithm::AlgorithmState;
  using ParametersType = itk::OptimizerParameters<double>;

  /** A head pair whose moving image is rotated and shifted against the target. */
  struct HeadPair
  {
    // Reference side of the pair; the moving image is derived from it.
    ImageType::Pointer target;
    ImageType::Pointer moving;
  };

  // Derives the moving image from the target by a known small rigid motion, so that a registration
  // has something to recover. The rotations are in radians, 0.08 being about 4.6 degrees.
  HeadPair makeHeadPair()
  {
    HeadPair pair;
    pair.target = loadHeadImage(4.0);
    auto transform = itk::Euler3DTransform<double>::New();
    itk::ContinuousIndex<double, 3> index;
    for (unsigned int d = 0; d < 3; ++d)
    {
      // Continuous index of the image's middle: 10 voxels have the indices 0 to 9 and their middle
      // at 4.5. Rotating about this point and not about the physical origin keeps the head from
      // swinging out of the grid.
      index[d] = (pair.target->GetLargestPossibleRegion().GetSize(d) - 1) / 2.0;
    }
    itk::Point<double, 3> centre;
    pair.target->TransformContinuousIndexToPhysicalPoint(index, centre);
    transform->SetCenter(centre);
    transform->SetRotation(0.05, 0.04, -0.08);
    itk::Euler3DTransform<double>::OutputVectorType translation;
    translation.Fill(4.0);
    transform->SetTranslation(translation);
    pair.moving = resampleImage(pair.target, transform, pair.target);
    return pair;
  }

  // Reads the transform parameters out of a registration's inverse mapping. The registration must
  // not be null, and its inverse mapping must be a pre-cached 3D kernel, as the cast result is
  // used directly.
  ParametersType finalParameters(const RegistrationType* registration)
  {
    const auto* kernel =
      dynamic_cast<const crg::core::PreCachedRegistrationKernel<3, 3>*>(registration->getInverseMapping());
    return kernel->getTransformModel()->GetParameters();
  }

  // Gives access to the registration layer of the loaded algorithm, or null if the algorithm is of
  // another type. The pointer does not own anything and is valid as long as the loaded algorithm
  // is.
  crg::algorithm::RegistrationAlgorithm<3, 3>* layer(const LoadedAlgorithm& loaded)
  {
    return dynamic_cast<crg::algorithm::RegistrationAlgorithm<3, 3>*>(loaded.algorithm.GetPointer());
  }

  /** A box over the given fraction of the image's physical bounding box. */
  itk::BoxSpatialObject<3>::Pointer makeBox(const ImageType* image, double fromFraction, double toFraction)
  {
    itk::Point<double, 3> lower;
    itk::Point<double, 3> upper;
    lower.Fill(std::numeric_limits<double>::max());
    upper.Fill(std::numeric_limits<double>::lowest());
    const auto region = image->GetLargestPossibleRegion();
    // Visits all eight corner voxels, because with a rotated image direction the extreme
    // coordinates need not belong to the first and last voxel. Bit d of the counter selects the
    // far end of axis d.
    for (unsigned int corner = 0; corner < 8; ++corner)
    {
      ImageType::IndexType index = region.GetIndex();
      for (unsigned int d = 0; d < 3; ++d)
      {
        if ((corner >> d) & 1u)
        {
          // The last voxel is start + size - 1, so the extent is measured between voxel centres.
          index[d] += static_cast<itk::IndexValueType>(region.GetSize(d)) - 1;
        }
      }
      ImageType::PointType point;
      image->TransformIndexToPhysicalPoint(index, point);
      for (unsigned int d = 0; d < 3; ++d)
      {
        lower[d] = std::min(lower[d], point[d]);
        upper[d] = std::max(upper[d], point[d]);
      }
    }
    auto box = itk::BoxSpatialObject<3>::New();
    itk::BoxSpatialObject<3>::PointType position;
    itk::BoxSpatialObject<3>::SizeType size;
    for (unsigned int d = 0; d < 3; ++d)
    {
      // Example for an axis from 0 to 23: the fractions 0.2 and 0.7 give position 4.6 and size
      // 11.5. Fractions above 1 are allowed and put the box outside: 1.5 to 2.0 starts at 34.5.
      position[d] = lower[d] + fromFraction * (upper[d] - lower[d]);
      size[d] = (toFraction - fromFraction) * (upper[d] - lower[d]);
    }
    box->SetPositionInObjectSpace(position);
    box->SetSizeInObjectSpace(size);
    box->Update();
    return box;
  }

  // Filters the comments recorded for "AlgorithmEvent" by their beginning and keeps their order.
  // The result is empty if nothing matches, so callers check the size before they index.
  std::vector<std::string> commentsStartingWith(const EventRecorder& recorder, const std::string& prefix)
  {
    std::vector<std::string> result;
    for (const auto& comment : recorder.comments("AlgorithmEvent"))
    {
      if (startsWith(comment, prefix))
      {
        result.push_back(comment);
      }
    }
    return result;
  }

  /** The algorithm event comments after the start-parameter text, up to "Finalizing initialization...". */
  std::vector<std::string> startParameterEvents(const EventRecorder& recorder)
  {
    std::vector<std::string> result;
    // Works as a switch over the ordered comments: the start-parameter text turns it on, the
    // finalizing text turns it off, and neither of the two is part of the result.
    bool inside = false;
    for (const auto& comment : recorder.comments("AlgorithmEvent"))
    {
      if (startsWith(comment, "Set start transformation parameters to: "))
      {
        inside = true;
      }
      else if (comment == "Finalizing initialization...")
      {
        inside = false;
      }
      else if (inside)
      {
        result.push_back(comment);
      }
    }
    return result;
  }

  class HeadImageTest : public ::testing::Test
  {
  protected:
    // A skip in SetUp() also keeps the test body from running, so the tests of this fixture may
    // rely on the image being there.
    void SetUp() override
    {
      if (!headImageAvailable())
      {
        GTEST_SKIP() << "MR head image (mricron-data) not installed";
      }
    }
  };

  // Holds a run at its third iteration, stops it from this thread and checks what an aborted run
  // leaves behind. Afterwards the same instance runs again next to a fresh one, and both must
  // deliver identical results.
  TEST_F(HeadImageTest, StopFromSecondThreadEndsTheRunAndTheNextRunEqualsAFreshInstance)
  {
    const HeadPair pair = makeHeadPair();
    const LoadedAlgorithm stopped = loadAlgorithm("MultiModal_rigid_default");
    stopped.setImages(pair.moving, pair.target);

    // The mutex protects the two flags of a handshake: the run reports that it has reached the
    // iteration, and this thread reports that it has asked for the stop.
    std::mutex mutex;
    std::condition_variable condition;
    bool reached = false;
    bool stopRequested = false;
    RunObserver observer;
    observer.attach(stopped, [&](const itk::Object*, const itk::EventObject& event) {
      if (std::string(event.GetEventName()) == "AlgorithmIterationEvent" && stopped.currentLevel() == 0 &&
          observer.levels.size() == 1 && observer.levels[0].iterations == 3)
      {
        // Hold the run at its third iteration until the other thread has asked it to stop.
        std::unique_lock<std::mutex> lock(mutex);
        reached = true;
        condition.notify_all();
        // The predicate covers spurious wake-ups and a flag that is already set. While waiting,
        // the lock is released, so that the other thread can set it.
        condition.wait(lock, [&] { return stopRequested; });
      }
    });

    // Written by the worker and read here only after join(), so it needs no lock.
    RegistrationType::Pointer result;
    std::thread worker([&] { result = stopped.getRegistration(); });
    {
      std::unique_lock<std::mutex> lock(mutex);
      // From here on the run is known to stand inside its iteration event, which makes the checks
      // of the stop request independent of timing.
      condition.wait(lock, [&] { return reached; });
    }
    auto* stoppable = stopped.facet<crg::algorithm::facet::StoppableAlgorithmInterface>();
    ASSERT_TRUE(stoppable->isStoppable());
    EXPECT_TRUE(stoppable->stopAlgorithm());
    // The run is still held, so it cannot have got from Stopping to Stopped yet.
    EXPECT_EQ(stopped.algorithm->getCurrentState(), AlgorithmState::Stopping);
    {
      // The flag changes under the same mutex the waiting run uses; otherwise the notification
      // could fall between its test and its wait and be lost.
      std::lock_guard<std::mutex> lock(mutex);
      stopRequested = true;
      condition.notify_all();
    }
    worker.join();

    // An aborted run returns no registration; it ends as Stopped with one stop event and without a
    // finalizing event.
    EXPECT_TRUE(result.IsNull());
    EXPECT_EQ(stopped.algorithm->getCurrentState(), AlgorithmState::Stopped);
    EXPECT_EQ(observer.recorder.comments("StoppedAlgorithmEvent"), std::vector<std::string>{"aborted by user"});
    // The method still announces the next level but optimizes nothing there.
    const auto levels = observer.recorder.comments("AlgorithmResolutionLevelEvent");
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_NE(levels[1].find("New Level #1"), std::string::npos);
    ASSERT_EQ(observer.levels.size(), 2u);
    EXPECT_EQ(observer.levels[1].iterations, 0u);
    EXPECT_EQ(stopped.currentLevel(), 1u);
    EXPECT_TRUE(observer.recorder.comments("FinalizedAlgorithmEvent").empty());

    // The aborted run left neither its level settings nor its transform behind.
    const LoadedAlgorithm fresh = loadAlgorithm("MultiModal_rigid_default");
    // A fresh instance serves as the yardstick: the stopped one has to show the same settings,
    // although its run had already applied those of a level.
    for (const char* name : {"MinimumStepLength", "MaximumStepLength"})
    {
      EXPECT_EQ(stopped.getValue<double>(name), fresh.getValue<double>(name)) << name;
    }
    EXPECT_EQ(stopped.getValue<itk::Array<double>>("Scales"), fresh.getValue<itk::Array<double>>("Scales"));
    EXPECT_EQ(stopped.getValue<bool>("UseAllPixels"), fresh.getValue<bool>("UseAllPixels"));
    EXPECT_EQ(stopped.getValue<ParametersType>("TransformParameters"),
              fresh.getValue<ParametersType>("TransformParameters"));

    // One full-resolution level with all pixels is deterministic: both runs must agree exactly.
    EventRecorder stoppedEvents;
    // These recorders are attached after the aborted run, so they hold the events of the second
    // run alone.
    EventRecorder freshEvents;
    stoppedEvents.attach(stopped.algorithm);
    freshEvents.attach(fresh.algorithm);
    fresh.setImages(pair.moving, pair.target);
    for (const LoadedAlgorithm* loaded : {&stopped, &fresh})
    {
      // Set on both instances alike, since the comparison needs the same single level on each
      // side.
      loaded->setValue<unsigned int>("ResolutionLevels", 1);
    }
    const auto again = stopped.getRegistration();
    const auto reference = fresh.getRegistration();
    ASSERT_TRUE(again.IsNotNull() && reference.IsNotNull());
    EXPECT_EQ(finalParameters(again), finalParameters(reference));
    // Equal start texts show that the second run did not begin at the position where the aborted
    // one had stopped; equal iteration comments extend this to the whole path of the optimizer.
    EXPECT_EQ(commentsStartingWith(stoppedEvents, "Set start transformation parameters to: "),
              commentsStartingWith(freshEvents, "Set start transformation parameters to: "));
    EXPECT_EQ(stoppedEvents.comments("AlgorithmIterationEvent"), freshEvents.comments("AlgorithmIterationEvent"));
  }

  // The registration runs in the test's own thread while a second thread keeps polling interim
  // results, counters and optimizer values. What the reader collects is checked after the join.
  TEST_F(HeadImageTest, InterimRegistrationsAndCountersFromSecondThread)
  {
    const HeadPair pair = makeHeadPair();
    const LoadedAlgorithm loaded = loadAlgorithm("MultiModal_rigid_default");
    loaded.setImages(pair.moving, pair.target);
    auto* interim = loaded.facet<crg::algorithm::facet::InterimRegistrationResultAccessInterface<3, 3>>();
    auto* iterative = loaded.facet<crg::algorithm::facet::IterativeAlgorithmInterface>();
    ASSERT_TRUE(interim != nullptr && iterative != nullptr);
    // Before the first run there is no interim registration, whereas the iteration limit can
    // already be read.
    EXPECT_TRUE(interim->getInterimRegistration().IsNull());
    EXPECT_TRUE(iterative->hasIterationCount());
    EXPECT_TRUE(iterative->hasMaxIterationCount());
    EXPECT_EQ(iterative->getMaxIterations(), 200u);

    // In the run's thread, right after an iteration, the interim registration holds exactly the
    // transform of that iteration. The run is slowed down a little so that the reading thread below
    // sees it in every level.
    auto* transform = loaded.facet<crg::algorithm::facet::ITKTransformGetterInterface<double, 3, 3>>()->getTransform();
    // The optimizer values of the iterations, seen in the run's thread; another thread may only
    // ever read one of these (never a value the optimizer is still computing), or the optimizer's
    // own value before the run starts (read in the run's thread as it starts) and after it ended.
    std::mutex valuesMutex;
    // Holds each optimizer value that a reader may legitimately see; the values the reader did see
    // are compared with it at the end.
    std::set<std::vector<double>> iterationValues;
    std::vector<std::vector<double>> readValues;
    std::atomic<int> mismatches{0};
    EventRecorder slowDown;
    slowDown.attach(loaded.algorithm, [&](const itk::Object*, const itk::EventObject& event) {
      // The reader may poll before the first iteration has finished, so the value from before the
      // run counts as legitimate too.
      if (std::string(event.GetEventName()) == "InitializingAlgorithmEvent")
      {
        const auto value = interim->getCurrentOptimizerValue();
        std::lock_guard<std::mutex> lock(valuesMutex);
        iterationValues.insert(std::vector<double>(value.begin(), value.end()));
      }
      if (std::string(event.GetEventName()) == "AlgorithmIterationEvent")
      {
        const auto current = interim->getInterimRegistration();
        // The transform is read inside the iteration event, while the optimizer waits for this
        // callback, so an exact comparison is possible.
        if (current.IsNull() || finalParameters(current) != transform->GetParameters())
        {
          ++mismatches;
        }
        {
          const auto value = interim->getCurrentOptimizerValue();
          std::lock_guard<std::mutex> lock(valuesMutex);
          iterationValues.insert(std::vector<double>(value.begin(), value.end()));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    });

    // These variables are shared between the threads without a mutex and are therefore atomic.
    std::atomic<bool> running{true};
    std::atomic<int> interimCount{0};
    std::atomic<int> badInterims{0};
    std::atomic<unsigned int> highestLevel{0};
    const std::string uid = loaded.algorithm->getUID()->toStr();
    std::thread reader([&] {
      while (running)
      {
        const auto registration = interim->getInterimRegistration();
        iterative->getCurrentIteration();
        // Keeps the maximum of the levels seen so far. Only this thread writes it, so loading and
        // storing in two steps loses nothing.
        highestLevel = std::max(highestLevel.load(), loaded.currentLevel());
        const auto value = interim->getCurrentOptimizerValue();
        const std::vector<double> read(value.begin(), value.end());
        // Stores a value just when it differs from the last one: the readings 1, 1, 2 are kept as
        // 1, 2. An empty value means there is nothing to record.
        if (!read.empty() && (readValues.empty() || readValues.back() != read))
        {
          readValues.push_back(read); // only this thread touches readValues until the join
        }
        if (registration.IsNotNull())
        {
          ++interimCount;
          RegistrationType::MovingPointType moved;
          // An interim registration has to be usable as a whole: it maps a point of the target,
          // carries the UID of its algorithm and has a direct mapping.
          const bool ok = registration->mapPointInverse(pair.target->GetOrigin(), moved) &&
                          registration->getTags().at("AlgorithmUID") == uid &&
                          registration->getDirectMapping() != nullptr;
          if (!ok)
          {
            ++badInterims;
          }
        }
      }
    });
    const auto final = loaded.getRegistration();
    // The flag has to be cleared before the join, as the reader loops until then. After the join
    // its results can be read without locking.
    running = false;
    reader.join();
    ASSERT_TRUE(final.IsNotNull());
    EXPECT_GT(interimCount.load(), 0);
    EXPECT_EQ(badInterims.load(), 0);
    EXPECT_EQ(mismatches.load(), 0);
    // Levels count from 0, so 2 is the third level. The reader must have seen it during the run,
    // not just this thread afterwards.
    EXPECT_EQ(highestLevel.load(), 2u);
    EXPECT_EQ(loaded.currentLevel(), 2u);
    EXPECT_EQ(interim->getCurrentOptimizerValue().size(), 1u);
    // Once the run is over, the optimizer's own last value is read.
    const auto finalValue = interim->getCurrentOptimizerValue();
    // The reader may have polled once more between the end of the run and the flag, so the last
    // value is added before the comparison.
    iterationValues.insert(std::vector<double>(finalValue.begin(), finalValue.end()));
    EXPECT_FALSE(readValues.empty());
    for (const auto& value : readValues)
    {
      // The values are compared exactly, without a tolerance: the reader gets copies of values
      // that the run has produced, so a number missing from the set was picked up in between.
      EXPECT_EQ(iterationValues.count(value), 1u) << value.front();
    }
  }

  // Applies a row of changes to one algorithm and checks after each whether the stored
  // registration counts as outdated, and whether the next request returns the stored object or a
  // new one.
  TEST_F(HeadImageTest, OutdatedResultFollowsInputsComponentsAndProperties)
  {
    const HeadPair pair = makeHeadPair();
    const LoadedAlgorithm loaded = loadAlgorithm("MultiModal_translation_default");
    loaded.useQuickSettings();
    loaded.setImages(pair.moving, pair.target);
    auto* algorithmLayer = layer(loaded);
    ASSERT_NE(algorithmLayer, nullptr);
    EXPECT_TRUE(algorithmLayer->registrationIsOutdated());
    auto first = loaded.getRegistration();
    EXPECT_FALSE(algorithmLayer->registrationIsOutdated());

    // One step of the table. The steps build on each other: each is applied to the algorithm as
    // the previous one left it, after another request for the registration.
    struct Change
    {
      const char* what;
      std::function<void()> apply;
      bool outdates;
    };
    // An identity resampling yields a second image object for the target, which is what the "other
    // target image" step needs.
    auto otherTarget = resampleImage(pair.target, itk::Euler3DTransform<double>::New(), pair.target);
    auto mask = makeBox(pair.target.GetPointer(), 0.1, 0.9);
    // Images count by object: setting the same ones again or touching their time stamp keeps the
    // result. A mask also counts by its modification time, and so do settings made directly on the
    // optimizer or the metric.
    const Change changes[] = {
      {"same images again", [&] { loaded.setImages(pair.moving, pair.target); }, false},
      {"image object modified", [&] { pair.target->Modified(); }, false},
      {"optimizer setting", [&] { loaded.optimizer()->SetNumberOfIterations(2); }, true},
      {"metric setting", [&] { loaded.metric()->SetNumberOfFixedImageSamples(1234); }, true},
      {"other target image", [&] { loaded.setImages(pair.moving, otherTarget); }, true},
      {"target mask", [&] { loaded.facet<crg::algorithm::facet::MaskedRegistrationAlgorithmInterface<3, 3>>()->setTargetMask(mask); }, true},
      {"mask object modified", [&] { mask->Modified(); }, true},
      {"meta property", [&] { loaded.setValue<double>("RelaxationFactor", 0.7); }, true},
    };
    for (const auto& change : changes)
    {
      SCOPED_TRACE(change.what);
      change.apply();
      EXPECT_EQ(algorithmLayer->registrationIsOutdated(), change.outdates);
      const auto next = loaded.getRegistration();
      // The same pointer means that the stored registration was returned without a new run. The
      // variable first still holds the old object here, so a new one cannot turn up at its
      // address.
      EXPECT_EQ(next.GetPointer() == first.GetPointer(), !change.outdates);
      EXPECT_FALSE(algorithmLayer->registrationIsOutdated());
      // The next step has to compare with the latest registration, not with that of the first run.
      first = next;
    }

    // Settings made on the components directly are gone after a run; meta properties stay cached.
    EXPECT_EQ(loaded.optimizer()->GetNumberOfIterations(), 200u);
    // The table wrote 2 straight into the optimizer, and that number shows up in neither place:
    // the component is back at 200 and the cached property says 1.
    EXPECT_EQ(loaded.getValue<unsigned long>("NumberOfIterations"), 1u);

    // The printed state is searched for its labels, which have to match character by character.
    // The values behind most of them vary and are left out.
    std::ostringstream printed;
    loaded.algorithm->Print(printed);
    for (const char* line : {"Current itertation count: ", "Current transform parameters: ",
                             "Finalized transform parameters: ", "Finalized registration: ", "Moving pyramide: ",
                             "Target pyramide: ", "Current level count: 0", "Moving image: ", "Target mask: "})
    {
      EXPECT_NE(printed.str().find(line), std::string::npos) << line;
    }
  }

  // Starts the algorithm without one or both images. All cases share one instance, so a failed
  // start must also leave it fit for the next attempt.
  TEST(MultiModalAlgorithmBehaviour, MissingInputsFailInOrderAndLeaveThePendingState)
  {
    const LoadedAlgorithm loaded = loadAlgorithm("MultiModal_rigid_default");
    auto image = makeBlobImage(16, 16, 16);
    auto* images = loaded.facet<crg::algorithm::facet::ImageRegistrationAlgorithmInterface<ImageType, ImageType>>();
    struct MissingCase
    {
      const ImageType* moving;
      const ImageType* target;
      const char* message;
    };
    // The moving image is checked first: with both missing, the message names the moving one. The
    // target is reported once a moving image is present.
    const MissingCase cases[] = {{nullptr, nullptr, "Cannot start algorithm; no moving image."},
                                 {nullptr, image, "Cannot start algorithm; no moving image."},
                                 {image, nullptr, "Cannot start algorithm; no target image."}};
    for (const auto& c : cases)
    {
      SCOPED_TRACE(c.message);
      images->setMovingImage(c.moving);
      images->setTargetImage(c.target);
      try
      {
        loaded.getRegistration();
        FAIL() << "no exception";
      }
      catch (const crg::algorithm::AlgorithmException& e)
      {
        const std::string description = e.GetDescription();
        EXPECT_TRUE(startsWith(description, "Exception: ")) << description;
        // Compares the end of the description, as other text may stand between the "Exception: "
        // prefix and the message.
        EXPECT_EQ(description.substr(description.size() - std::string(c.message).size()), c.message);
      }
      EXPECT_EQ(loaded.algorithm->getCurrentState(), AlgorithmState::Pending);
    }
  }

  // One combination of cropping and masks, with the messages it should cause.
  struct MaskCase
  {
    const char* name;
    // Value for the property "CropInputImagesByMasks". Without cropping no mask messages are
    // expected, even if masks are set.
    bool crop;
    /** Box of the target (moving) mask as fractions of the image extent; from > to: no mask. */
    double targetFrom;
    double targetTo;
    double movingFrom;
    double movingTo;
    // Beginning of the expected message; null for both sides means that neither may be reported.
    const char* targetMessage;
    const char* movingMessage;
    /** A target mask without target pixels fails the preparation instead of leaving the metric
     * searching for samples forever. */
    bool fails;
  };

  // GoogleTest finds this overload by argument-dependent lookup and prints the case name instead
  // of the raw bytes of the struct.
  void PrintTo(const MaskCase& c, std::ostream* os)
  {
    *os << c.name;
  }

  class MaskCropTest : public ::testing::TestWithParam<MaskCase>
  {
  };

  // Runs one mask case and checks three things: the messages about cropping, their order, and the
  // masks that the metric finally holds.
  TEST_P(MaskCropTest, MaskMessagesAndMetricMasks)
  {
    const MaskCase& c = GetParam();
    auto target = makeBlobImage(24, 24, 24);
    auto moving = makeBlobImage(24, 24, 24);
    const LoadedAlgorithm loaded = loadAlgorithm("MultiModal_rigid_default");
    loaded.useQuickSettings();
    loaded.setValue<bool>("CropInputImagesByMasks", c.crop);
    loaded.setImages(moving, target);
    auto* masks = loaded.facet<crg::algorithm::facet::MaskedRegistrationAlgorithmInterface<3, 3>>();
    // These stay null when a case has no mask. The comparison with the metric's masks at the end
    // then expects null there as well.
    itk::BoxSpatialObject<3>::Pointer targetMask;
    itk::BoxSpatialObject<3>::Pointer movingMask;
    // The fractions 1 and 0 fail this test and leave the mask out; 0.2 and 0.7 create one.
    if (c.targetFrom < c.targetTo)
    {
      targetMask = makeBox(target, c.targetFrom, c.targetTo);
      masks->setTargetMask(targetMask);
    }
    if (c.movingFrom < c.movingTo)
    {
      movingMask = makeBox(moving, c.movingFrom, c.movingTo);
      masks->setMovingMask(movingMask);
    }
    EventRecorder recorder;
    recorder.attach(loaded.algorithm);
    // Failing cases must throw with the message about the empty mask and go back to Pending. The
    // mask messages are still checked afterwards, because cropping reports them before the
    // failure.
    if (c.fails)
    {
      try
      {
        loaded.getRegistration();
        FAIL() << "no exception";
      }
      catch (const crg::algorithm::AlgorithmException& e)
      {
        EXPECT_NE(std::string(e.GetDescription()).find("no pixel of the target image lies inside the target mask."),
                  std::string::npos)
          << e.GetDescription();
      }
      EXPECT_EQ(loaded.algorithm->getCurrentState(), AlgorithmState::Pending);
    }
    else
    {
      ASSERT_TRUE(loaded.getRegistration().IsNotNull());
    }

    const auto targetMessages = commentsStartingWith(recorder, "Target mask: ");
    const auto movingMessages = commentsStartingWith(recorder, "Moving mask: ");
    if (c.targetMessage == nullptr)
    {
      EXPECT_TRUE(targetMessages.empty());
      EXPECT_TRUE(movingMessages.empty());
    }
    else
    {
      // Asserted before the elements are accessed: exactly one message per side is allowed.
      ASSERT_EQ(targetMessages.size(), 1u);
      ASSERT_EQ(movingMessages.size(), 1u);
      // Only the beginning is compared, since a cropped side continues with the description of its
      // region.
      EXPECT_TRUE(startsWith(targetMessages[0], c.targetMessage)) << targetMessages[0];
      EXPECT_TRUE(startsWith(movingMessages[0], c.movingMessage)) << movingMessages[0];
      // The target side is reported first.
      const auto all = recorder.comments("AlgorithmEvent");
      EXPECT_LT(std::find(all.begin(), all.end(), targetMessages[0]), std::find(all.begin(), all.end(), movingMessages[0]));
    }
    // Masks reach the metric whether or not the images were cropped.
    if (!c.fails)
    {
      EXPECT_EQ(loaded.metric()->GetFixedImageMask(), targetMask.GetPointer());
      EXPECT_EQ(loaded.metric()->GetMovingImageMask(), movingMask.GetPointer());
    }
    EXPECT_TRUE(loaded.getValue<bool>("CropInputImagesByMasks") == c.crop);
  }

  // In "targetMaskOutside" the box starts at 1.5 times the extent and misses the image. Cropping
  // falls back to the complete image, yet the run fails because the mask still applies to the
  // metric. "cropOffTargetMaskOutside" shows the same failure without any cropping.
  INSTANTIATE_TEST_SUITE_P(
    MultiModalAlgorithmBehaviour, MaskCropTest,
    ::testing::Values(
      MaskCase{"noMasks", true, 1, 0, 1, 0, "Target mask: none -> use complete target image.",
               "Moving mask: none -> use complete moving image.", false},
      MaskCase{"targetMaskInside", true, 0.2, 0.7, 1, 0,
               "Target mask: set -> target image space region is set to: \nImageRegion",
               "Moving mask: none -> use complete moving image.", false},
      MaskCase{"movingMaskInside", true, 1, 0, 0.1, 0.6, "Target mask: none -> use complete target image.",
               "Moving mask: set -> moving image space region is set to: \nImageRegion", false},
      MaskCase{"targetMaskOutside", true, 1.5, 2.0, 1, 0,
               "Target mask: set, but invalid (not within the bufferd target image) -> use complete target image.",
               "Moving mask: none -> use complete moving image.", true},
      MaskCase{"cropOff", false, 0.2, 0.7, 0.1, 0.6, nullptr, nullptr, false},
      MaskCase{"cropOffTargetMaskOutside", false, 1.5, 2.0, 1, 0, nullptr, nullptr, true}),
    [](const ::testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

  // One setup for the pre-initialization, with the events it should cause between the
  // start-parameter text and the finalizing text.
  struct PreinitCase
  {
    const char* name;
    const char* library;
    // The slice counts can differ between the images; the headNeck cases use this to change which
    // of the two is reported as the head and neck image.
    unsigned int movingSlices;
    unsigned int targetSlices;
    bool preinitialize;
    bool byCentreOfGravity;
    /** Target mask over the slices from this index on (0: none). */
    unsigned int targetMaskFromSlice;
    // Beginnings of the expected comments in their order. Their number has to match exactly, so an
    // additional step fails the test as well.
    std::vector<std::string> expectedStarts;
  };

  void PrintTo(const PreinitCase& c, std::ostream* os)
  {
    *os << c.name;
  }

  class PreinitTest : public ::testing::TestWithParam<PreinitCase>
  {
  };

  // Runs one case and compares the recorded start events with the table. With the
  // pre-initialization off, it also checks that the user's parameters are the ones the run starts
  // with.
  TEST_P(PreinitTest, PreinitializationEvents)
  {
    const PreinitCase& c = GetParam();
    auto moving = makeBlobImage(20, 20, c.movingSlices);
    auto target = makeBlobImage(20, 20, c.targetSlices);
    const LoadedAlgorithm loaded = loadAlgorithm(c.library);
    loaded.useQuickSettings();
    loaded.setValue<bool>("PreinitTransform", c.preinitialize);
    loaded.setValue<bool>("PreinitByCenterOfGravity", c.byCentreOfGravity);
    // Six values for a rigid transform. Two of them differ from zero and from each other, so that
    // lost or swapped parameters are noticed.
    ParametersType userParameters(6);
    userParameters.Fill(0.0);
    userParameters[3] = 1.5;
    userParameters[5] = -2.0;
    if (!c.preinitialize)
    {
      loaded.setValue<ParametersType>("TransformParameters", userParameters);
    }
    loaded.setImages(moving, target);
    itk::BoxSpatialObject<3>::Pointer mask;
    if (c.targetMaskFromSlice != 0)
    {
      mask = itk::BoxSpatialObject<3>::New();
      itk::BoxSpatialObject<3>::PointType position;
      position.Fill(-0.5);
      position[2] = c.targetMaskFromSlice - 0.4;
      itk::BoxSpatialObject<3>::SizeType size;
      size.Fill(20.0);
      size[2] = c.targetSlices - c.targetMaskFromSlice - 0.2;
      mask->SetPositionInObjectSpace(position);
      mask->SetSizeInObjectSpace(size);
      mask->Update();
      loaded.facet<crg::algorithm::facet::MaskedRegistrationAlgorithmInterface<3, 3>>()->setTargetMask(mask);
    }
    EventRecorder recorder;
    recorder.attach(loaded.algorithm);
    ASSERT_TRUE(loaded.getRegistration().IsNotNull());

    const auto events = startParameterEvents(recorder);
    // The sizes must agree before the loop indexes both lists; the actual events are printed if
    // they do not.
    ASSERT_EQ(events.size(), c.expectedStarts.size()) << ::testing::PrintToString(events);
    for (std::size_t i = 0; i < events.size(); ++i)
    {
      EXPECT_TRUE(startsWith(events[i], c.expectedStarts[i])) << events[i] << " / " << c.expectedStarts[i];
    }
    if (!c.preinitialize)
    {
      // Here the whole text is compared. The expected one is streamed from the same array type, so
      // both sides format the numbers alike.
      const auto start = commentsStartingWith(recorder, "Set start transformation parameters to: ");
      ASSERT_EQ(start.size(), 1u);
      std::ostringstream expected;
      expected << "Set start transformation parameters to: " << userParameters;
      EXPECT_EQ(start[0], expected.str());
    }
  }

  // Shared beginnings for the table below; parameters or other details may follow them in the
  // recorded comment.
  const char* const setTo = "Preinitialized transform to: ";
  const char* const geometry = "Preinitialize by image geometry.";

  // The headNeck algorithm initializes twice, the second time on a region of interest, so its list
  // contains a second round; the others have one. With equal slice counts the target is taken as
  // the head and neck image, with 12 against 10 slices the moving one. Even when switched off,
  // headNeck reports two transforms.
  INSTANTIATE_TEST_SUITE_P(
    MultiModalAlgorithmBehaviour, PreinitTest,
    ::testing::Values(
      PreinitCase{"headNeckEqualSlices", "MultiModal_rigid_headNeck", 10, 10, true, false, 0,
                  {"Preinitialize transform.", geometry, setTo, "Preinitialize transform.",
                   "Target image dedected as HeadNeck image.",
                   "Prepare region of interest for HeadNeck. region: ImageRegion", geometry, setTo}},
      PreinitCase{"headNeckMovingIsLonger", "MultiModal_rigid_headNeck", 12, 10, true, true, 0,
                  {"Preinitialize transform.", "Preinitialize by moments.", setTo, "Preinitialize transform.",
                   "Moving image dedected as HeadNeck image.", "Prepare region of interest for HeadNeck. region: ",
                   "Preinitialize by moments.", setTo}},
      PreinitCase{"headNeckOff", "MultiModal_rigid_headNeck", 10, 10, false, false, 0, {setTo, setTo}},
      PreinitCase{"slabbedHead", "MultiModal_rigid_slabbedHead", 6, 12, true, false, 0,
                  {"Preinitialize transform.", geometry, setTo}},
      PreinitCase{"rigidDefault", "MultiModal_rigid_default", 10, 10, true, false, 0,
                  {"Preinitialize transform.", geometry, setTo}},
      PreinitCase{"rigidDefaultOff", "MultiModal_rigid_default", 10, 10, false, false, 0, {setTo}}),
    [](const ::testing::TestParamInfo<PreinitCase>& info) { return std::string(info.param.name); });

  // The region of interest leaves out the lower third of the slices of the longer image. A target
  // mask shortens the target before the third is taken.
  TEST(MultiModalAlgorithmBehaviour, HeadNeckRegionOfInterestSkipsTheLowerThird)
  {
    struct RegionCase
    {
      unsigned int movingSlices;
      unsigned int targetSlices;
      unsigned int targetMaskFromSlice;
      const char* expectedIndex;
      const char* expectedSize;
    };
    // For n slices the region starts at n / 3 and has 2n / 3 slices, both rounded down: 10 gives 3
    // and 6, 12 gives 4 and 8. In the last case the mask leaves the slices 3 to 11, thus 9; a
    // third of them is 3, so the region starts at 3 + 3 = 6 with 6 slices.
    const RegionCase cases[] = {{10, 10, 0, "Index: [0, 0, 3]", "Size: [20, 20, 6]"},
                                {12, 10, 0, "Index: [0, 0, 4]", "Size: [20, 20, 8]"},
                                {6, 12, 3, "Index: [0, 0, 6]", "Size: [20, 20, 6]"}};
    for (const auto& c : cases)
    {
      SCOPED_TRACE(c.expectedIndex);
      auto moving = makeBlobImage(20, 20, c.movingSlices);
      auto target = makeBlobImage(20, 20, c.targetSlices);
      const LoadedAlgorithm loaded = loadAlgorithm("MultiModal_rigid_headNeck");
      loaded.useQuickSettings();
      loaded.setImages(moving, target);
      itk::BoxSpatialObject<3>::Pointer mask;
      if (c.targetMaskFromSlice != 0)
      {
        // A mask over the slices from the given one on: the target is cropped to them first.
        mask = itk::BoxSpatialObject<3>::New();
        itk::BoxSpatialObject<3>::PointType position;
        position.Fill(0.0);
        position[2] = c.targetMaskFromSlice;
        itk::BoxSpatialObject<3>::SizeType size;
        size.Fill(19.0);
        // With 12 slices and a mask from slice 3 on, the size is 8, so the box reaches from 3 to
        // 11, the last slice.
        size[2] = c.targetSlices - 1 - c.targetMaskFromSlice;
        mask->SetPositionInObjectSpace(position);
        mask->SetSizeInObjectSpace(size);
        mask->Update();
        loaded.facet<crg::algorithm::facet::MaskedRegistrationAlgorithmInterface<3, 3>>()->setTargetMask(mask);
      }
      EventRecorder recorder;
      recorder.attach(loaded.algorithm);
      ASSERT_TRUE(loaded.getRegistration().IsNotNull());
      const auto regions = commentsStartingWith(recorder, "Prepare region of interest for HeadNeck. region: ");
      // One region per run is expected, and the accesses below rely on it.
      ASSERT_EQ(regions.size(), 1u);
      EXPECT_NE(regions[0].find(c.expectedIndex), std::string::npos) << regions[0];
      EXPECT_NE(regions[0].find(c.expectedSize), std::string::npos) << regions[0];
    }
  }

  // User scales survive all levels of the translation algorithm, while the rigid one replaces them
  // with its own at each level. The observer records the scales that are in force per level.
  TEST(MultiModalAlgorithmBehaviour, UserScalesStayForTranslationAndYieldForRigid)
  {
    auto moving = makeBlobImage(32, 32, 32);
    auto target = makeBlobImage(32, 32, 32);
    struct ScalesCase
    {
      const char* library;
      std::vector<double> user;
      // One row per resolution level, each with one entry per transform parameter: 3 for the
      // translation, 6 for the rigid transform.
      std::vector<std::vector<double>> expectedPerLevel;
    };
    const ScalesCase cases[] = {
      {"MultiModal_translation_default", {2, 2, 2}, {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}}},
      {"MultiModal_rigid_default",
       {3, 3, 3, 3, 3, 3},
       {{10, 10, 10, 0.0001, 0.0001, 0.0001}, {1, 1, 1, 0.001, 0.001, 0.001}, {1, 1, 1, 0.001, 0.001, 0.001}}}};
    for (const auto& c : cases)
    {
      SCOPED_TRACE(c.library);
      const LoadedAlgorithm loaded = loadAlgorithm(c.library);
      loaded.setValue<unsigned long>("NumberOfIterations", 2);
      // The property holds an ITK array, so the table's vector is copied into one of the same
      // length.
      itk::Array<double> scales(static_cast<unsigned int>(c.user.size()));
      std::copy(c.user.begin(), c.user.end(), scales.begin());
      loaded.setValue<itk::Array<double>>("Scales", scales);
      loaded.setImages(moving, target);
      RunObserver observer;
      observer.attach(loaded);
      ASSERT_TRUE(loaded.getRegistration().IsNotNull());
      // Three levels have to be recorded before the loop reads them.
      ASSERT_EQ(observer.levels.size(), 3u);
      for (unsigned int level = 0; level < 3; ++level)
      {
        EXPECT_EQ(observer.levels[level].scales, c.expectedPerLevel[level]) << "level " << level;
      }
    }
  }

  // A 3D translation needs three parameters and gets two. The error must come out of the run as an
  // exception, and the algorithm must be Pending afterwards and not stuck in a running state.
  TEST(MultiModalAlgorithmBehaviour, TooFewTranslationParametersFailThePreparation)
  {
    const LoadedAlgorithm loaded = loadAlgorithm("MultiModal_translation_default");
    loaded.setImages(makeBlobImage(16, 16, 16), makeBlobImage(16, 16, 16));
    ParametersType parameters(2);
    parameters.Fill(1.0);
    loaded.setValue<ParametersType>("TransformParameters", parameters);
    EXPECT_THROW(loaded.getRegistration(), itk::ExceptionObject);
    EXPECT_EQ(loaded.algorithm->getCurrentState(), AlgorithmState::Pending);
  }

  // The setter takes the moving schedule first, whereas ITK speaks of the fixed and the moving
  // image. The test reads both schedules back from the registration method to show that the
  // target's arrives as the fixed one.
  TEST(MultiModalAlgorithmBehaviour, SchedulesReachTheMethodTargetAsFixed)
  {
    const LoadedAlgorithm loaded = loadAlgorithm("MultiModal_affine_default");
    loaded.setValue<unsigned long>("NumberOfIterations", 2);
    loaded.setImages(makeBlobImage(24, 24, 24), makeBlobImage(24, 24, 24));
    auto* setter = loaded.facet<crg::algorithm::facet::MultiResScheduleSetterInterface>();
    ASSERT_NE(setter, nullptr);
    // Two rows for the levels and three columns for the axes.
    crg::algorithm::facet::MultiResScheduleSetterInterface::ScheduleType moving(2, 3);
    crg::algorithm::facet::MultiResScheduleSetterInterface::ScheduleType target(2, 3);
    // The moving image is reduced by 2 on level 0 and by 1 on level 1, the target by 1 on both. As
    // the schedules differ, swapping them would be noticed.
    moving.fill(2);
    target.fill(1);
    moving(1, 0) = 1;
    moving(1, 1) = 1;
    moving(1, 2) = 1;
    setter->setSchedule(moving, target);

    using MethodType = itk::MultiResolutionImageRegistrationMethod<ImageType, ImageType>;
    // Filled in by the callback below, which takes the ITK method from the wrapped events. The
    // pointer does not own the method and remains null if no such event arrives.
    MethodType* method = nullptr;
    EventRecorder recorder;
    recorder.attach(loaded.algorithm, [&](const itk::Object*, const itk::EventObject& event) {
      if (const auto* wrapper = dynamic_cast<const crg::events::AlgorithmWrapperEvent*>(&event))
      {
        // Wrapped events can come from other objects too; the cast picks out those sent by the
        // registration method.
        if (auto* candidate = dynamic_cast<MethodType*>(wrapper->getWrappedCaller()))
        {
          method = candidate;
        }
      }
    });
    ASSERT_TRUE(loaded.getRegistration().IsNotNull());
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(method->GetFixedImagePyramidSchedule(), target);
    EXPECT_EQ(method->GetMovingImagePyramidSchedule(), moving);
    const auto levels = recorder.comments("AlgorithmResolutionLevelEvent");
    // The number of level events follows the two rows of the schedule.
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[0], "New Level #0");

    // One level: one level event, without a finished level.
    crg::algorithm::facet::MultiResScheduleSetterInterface::ScheduleType single(1, 3);
    single.fill(1);
    // The new schedule has a single row, so the next run has one level.
    setter->setSchedule(single);
    // Schedules alone do not outdate the result; a changed setting does.
    loaded.setValue<unsigned long>("NumberOfIterations", 3);
    // A separate recorder keeps the level events of the first run out of this comparison.
    EventRecorder singleRecorder;
    singleRecorder.attach(loaded.algorithm);
    loaded.getRegistration();
    EXPECT_EQ(singleRecorder.comments("AlgorithmResolutionLevelEvent"), std::vector<std::string>{"New Level #0"});
  }
} // namespace
