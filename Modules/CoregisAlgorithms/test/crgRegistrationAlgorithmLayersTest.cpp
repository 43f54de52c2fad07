// The generic algorithm layers: representations, image and mask inputs, getRegistration and the
// run protocol of iterative algorithms with its states, events and stop requests, driven by a
// scripted algorithm.

#include "crgAlgorithmEvents.h"
#include "crgAlgorithmStateChangeEvent.h"
#include "crgImageRegistrationAlgorithmBase.h"
#include "crgIterativeRegistrationAlgorithm.h"
#include "crgMaskedRegistrationAlgorithmBase.h"
#include "crgMultiModalTestSupport.h"

#include <itkBoxSpatialObject.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <stdexcept>
#include <thread>

namespace
{
  using crg::algorithm::AlgorithmState;
  using crg::testing::EventRecorder;
  using crg::testing::ImageType;

  /** An iterative algorithm whose steps are functions set by the test. */
  class ScriptedAlgorithm : public crg::algorithm::IterativeRegistrationAlgorithm<3, 3>,
                            public crg::algorithm::ImageRegistrationAlgorithmBase<ImageType, ImageType>,
                            public crg::algorithm::MaskedRegistrationAlgorithmBase<3, 3>
  {
  public:
    using Self = ScriptedAlgorithm;
    using Superclass = crg::algorithm::IterativeRegistrationAlgorithm<3, 3>;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);
    // Supplies GetNameOfClass, whose result the last test compares with "ScriptedAlgorithm".
    itkTypeMacro(ScriptedAlgorithm, IterativeRegistrationAlgorithm);

    // The defaults of these hooks script a successful run: nothing to prepare, run reports a
    // normal end, finalize creates the result. A test replaces just the step it is about.
    std::function<void()> prepare = [] {};
    std::function<bool()> run = [] { return true; };
    // Sole place where a result is created, so a script that replaces it also decides whether
    // there is one.
    std::function<void()> finalize = [this] { _registration = RegistrationType::New(); };
    // Its return value is the algorithm's answer to a stop request: true accepts, false refuses.
    std::function<bool()> stop = [] { return true; };
    // Atomic because a stop request may come from another thread than the run.
    std::atomic<int> stopCalls{0};
    int beforeSetMoving = 0;
    int afterSetMoving = 0;
    int beforeGetTarget = 0;
    // Descriptors last handed to determineInterimRegistration, kept as plain pointers for identity
    // checks; they do not keep the objects alive.
    const MovingRepresentationDescriptorType* interimMoving = nullptr;
    const TargetRepresentationDescriptorType* interimTarget = nullptr;

    UIDPointer getUID() const override { return crg::algorithm::UID::New("test", "scripted", "1", "").GetPointer(); }
    std::string getAlgorithmProfile() const override { return ""; }
    std::string getAlgorithmDescription() const override { return ""; }
    bool isReusable() const override { return true; }
    void configureAlgorithm() override {}
    // With neither representation required, the tests can start a run without setting inputs.
    bool isMovingRepresentationRequired() const override { return false; }
    bool isTargetRepresentationRequired() const override { return false; }
    bool hasIterationCount() const override { return false; }
    bool hasMaxIterationCount() const override { return false; }
    bool isStoppable() const override { return true; }
    bool hasCurrentOptimizerValue() const override { return true; }

    // Sets the text that StoppedAlgorithmEvent carries when a run ends by itself; an aborted run
    // is expected to say "aborted by user" instead.
    void setStopCondition(const std::string& text) { _stopConditionDescription = text; }
    itk::ModifiedTimeType movingImageMTime() const { return this->getMovingImageMTime(); }
    itk::ModifiedTimeType movingMaskMTime() const { return this->getMovingMaskMTime(); }
    // The qualified calls print just the image layer and the mask layer, not the iterative one.
    void printInputs(std::ostream& os) const
    {
      ImageRegistrationAlgorithmBase::PrintSelf(os, itk::Indent());
      MaskedRegistrationAlgorithmBase::PrintSelf(os, itk::Indent());
    }

  protected:
    ScriptedAlgorithm() = default;

    IterationCountType doGetCurrentIteration() const override { return 0; }
    IterationCountType doGetMaxIterations() const override { return 0; }
    RegistrationPointer doGetRegistration() const override { return _registration; }
    // Records which descriptors the public call resolved to. The method is const, hence the cast;
    // the object itself is created non-const by New, so writing to it is allowed. The returned
    // registration is a fresh, empty one.
    RegistrationPointer determineInterimRegistration(const MovingRepresentationDescriptorType* pMoving,
                                                     const TargetRepresentationDescriptorType* pTarget) const override
    {
      auto* self = const_cast<ScriptedAlgorithm*>(this);
      self->interimMoving = pMoving;
      self->interimTarget = pTarget;
      return RegistrationType::New();
    }
    // Drops the old result before the script runs, so a run that fails ahead of finalize cannot
    // hand out the registration of an earlier run.
    void prepareAlgorithm() override
    {
      _registration = nullptr;
      prepare();
    }
    bool runAlgorithm() override { return run(); }
    void finalizeAlgorithm() override { finalize(); }
    OptimizerMeasureType doGetCurrentOptimizerValue() const override { return {42.0}; }
    // Counts before asking the script, so refused requests are counted as well.
    bool doStopAlgorithm() override
    {
      ++stopCalls;
      return stop();
    }
    void doBeforeSetMovingRepresentation(const MovingRepresentationDescriptorType*) override { ++beforeSetMoving; }
    void doAfterSetMovingRepresentation() override { ++afterSetMoving; }
    // The hook is const because it belongs to a getter, so the counter is reached through a cast.
    void doBeforeGetTargetRepresentation() const override { ++const_cast<ScriptedAlgorithm*>(this)->beforeGetTarget; }

  private:
    RegistrationPointer _registration;
  };

  // One row of the protocol table: which step misbehaves, and the answer, state and events
  // expected afterwards.
  struct ProtocolCase
  {
    const char* name;
    /** 0 nothing, 1 stop in prepare, 2 stop in run, 3 run returns false, 4 prepare throws, 5 run
     * throws, 6 finalize throws */
    int script;
    bool expectResult;
    bool expectThrow;
    AlgorithmState::Type expectedState;
    // Compared with EventRecorder::protocolNames, so state change events do not belong in this
    // list.
    std::vector<std::string> expectedEvents;
    // Null skips the check; it is used where an exception ends the run before a stopped event is
    // sent.
    const char* stoppedComment;
  };

  void PrintTo(const ProtocolCase& c, std::ostream* os)
  {
    *os << c.name;
  }

  class ProtocolTest : public ::testing::TestWithParam<ProtocolCase>
  {
  };

  // Installs the scripted behaviour, runs determineRegistration once and compares its answer, the
  // final state and the recorded events with the row.
  TEST_P(ProtocolTest, StatesAndEventsFollowTheProtocol)
  {
    const ProtocolCase& c = GetParam();
    auto algorithm = ScriptedAlgorithm::New();
    algorithm->setStopCondition("converged");
    switch (c.script)
    {
      case 1:
        // The request comes from inside the run, on the same thread, so stopAlgorithm has to
        // answer while determineRegistration is still on the stack.
        algorithm->prepare = [&] { EXPECT_TRUE(algorithm->stopAlgorithm()); };
        break;
      case 2:
        // The step returns true although a stop was accepted. The row still expects false as the
        // result, so the stop outweighs the step's own answer.
        algorithm->run = [&] {
          EXPECT_TRUE(algorithm->stopAlgorithm());
          return true;
        };
        break;
      case 3:
        algorithm->run = [] { return false; };
        break;
      case 4:
        algorithm->prepare = [] { throw std::runtime_error("prepare failed"); };
        break;
      case 5:
        algorithm->run = []() -> bool { throw std::runtime_error("run failed"); };
        break;
      case 6:
        algorithm->finalize = [] { throw std::runtime_error("finalize failed"); };
        break;
      default:
        break;
    }

    EventRecorder recorder;
    std::vector<std::pair<int, int>> stateChanges;
    // The extra callback picks out state changes by their type, since their old and new states are
    // not part of the recorded entries.
    recorder.attach(algorithm, [&](const itk::Object*, const itk::EventObject& event) {
      if (const auto* change = dynamic_cast<const crg::events::AlgorithmStateChangeEvent*>(&event))
      {
        stateChanges.emplace_back(change->getOldState(), change->getNewState());
      }
    });

    bool result = false;
    bool thrown = false;
    // The scripted failures all throw std::runtime_error; another exception type would escape and
    // fail the test.
    try
    {
      result = algorithm->determineRegistration();
    }
    catch (const std::runtime_error&)
    {
      thrown = true;
    }
    EXPECT_EQ(thrown, c.expectThrow);
    EXPECT_EQ(result, c.expectResult);
    EXPECT_EQ(algorithm->getCurrentState(), c.expectedState);
    EXPECT_EQ(recorder.protocolNames(), c.expectedEvents);
    // Comparing the whole list also proves that exactly one stopped event was sent.
    if (c.stoppedComment != nullptr)
    {
      EXPECT_EQ(recorder.comments("StoppedAlgorithmEvent"), std::vector<std::string>{c.stoppedComment});
    }
    // Every change is announced with its old and new state, each new state after the previous one.
    for (std::size_t i = 1; i < stateChanges.size(); ++i)
    {
      EXPECT_EQ(stateChanges[i].first, stateChanges[i - 1].second);
    }
  }

  const std::vector<std::string> successEvents = {"InitializingAlgorithmEvent", "StartingAlgorithmEvent",
                                                  "StoppedAlgorithmEvent", "FinalizingAlgorithmEvent",
                                                  "FinalizedAlgorithmEvent"};

  // A stop in preparation never reaches StartingAlgorithmEvent. An exception in prepare or run
  // puts the state back to Pending without a stopped event, while one in finalize leaves Stopped,
  // as the run itself had already ended and announced it.
  INSTANTIATE_TEST_SUITE_P(
    IterativeRegistrationAlgorithm, ProtocolTest,
    ::testing::Values(
      ProtocolCase{"success", 0, true, false, AlgorithmState::Finalized, successEvents, "converged"},
      ProtocolCase{"stopInPreparation", 1, false, false, AlgorithmState::Stopped,
                   {"InitializingAlgorithmEvent", "StoppedAlgorithmEvent"}, "aborted by user"},
      ProtocolCase{"stopInRun", 2, false, false, AlgorithmState::Stopped,
                   {"InitializingAlgorithmEvent", "StartingAlgorithmEvent", "StoppedAlgorithmEvent"},
                   "aborted by user"},
      ProtocolCase{"runEndsAbnormally", 3, false, false, AlgorithmState::Stopped,
                   {"InitializingAlgorithmEvent", "StartingAlgorithmEvent", "StoppedAlgorithmEvent"},
                   "aborted by user"},
      ProtocolCase{"prepareThrows", 4, false, true, AlgorithmState::Pending, {"InitializingAlgorithmEvent"}, nullptr},
      ProtocolCase{"runThrows", 5, false, true, AlgorithmState::Pending,
                   {"InitializingAlgorithmEvent", "StartingAlgorithmEvent"}, nullptr},
      ProtocolCase{"finalizeThrows", 6, false, true, AlgorithmState::Stopped,
                   {"InitializingAlgorithmEvent", "StartingAlgorithmEvent", "StoppedAlgorithmEvent",
                    "FinalizingAlgorithmEvent"},
                   "converged"}),
    [](const ::testing::TestParamInfo<ProtocolCase>& info) { return std::string(info.param.name); });

  // The first request reports that the registration is outdated and then runs the full protocol.
  // The second returns the same object and must not add an event.
  TEST(RegistrationAlgorithmLayers, GetRegistrationDeterminesOnceAndReusesTheResult)
  {
    auto algorithm = ScriptedAlgorithm::New();
    EventRecorder recorder;
    recorder.attach(algorithm);

    auto first = algorithm->getRegistration();
    ASSERT_TRUE(first.IsNotNull());
    // The notice about the outdated registration precedes the events of the run it triggers.
    std::vector<std::string> expected = {"AlgorithmEvent"};
    expected.insert(expected.end(), successEvents.begin(), successEvents.end());
    EXPECT_EQ(recorder.protocolNames(), expected);
    EXPECT_EQ(recorder.comments("AlgorithmEvent"),
              std::vector<std::string>{"Registration is outdated. Redetermine registration."});

    auto second = algorithm->getRegistration();
    EXPECT_EQ(first.GetPointer(), second.GetPointer());
    EXPECT_EQ(recorder.protocolNames().size(), expected.size());
  }

  // The same object has to accept a new request after an exception, so the failed run may leave
  // neither a held lock nor a state other than Pending behind.
  TEST(RegistrationAlgorithmLayers, FailedDeterminationReleasesTheRegistrationMutex)
  {
    auto algorithm = ScriptedAlgorithm::New();
    algorithm->prepare = [] { throw std::runtime_error("prepare failed"); };
    EXPECT_THROW(algorithm->getRegistration(), std::runtime_error);
    EXPECT_EQ(algorithm->getCurrentState(), AlgorithmState::Pending);
    algorithm->prepare = [] {};
    EXPECT_TRUE(algorithm->getRegistration().IsNotNull());
  }

  // Asks for a stop before, during and after a run. Requests during a run are made from within the
  // prepare or run hook, where the state is known exactly.
  TEST(RegistrationAlgorithmLayers, StopRequestAnswersByState)
  {
    // One request during a run: the hook it is made from, the answer the stop hook gives, and what
    // the caller and the state should show.
    struct StopCase
    {
      const char* when;
      bool accept;
      bool expectedAnswer;
      int expectedStopCalls;
      AlgorithmState::Type stateAfter;
    };
    // Pending: refused without asking; finished: accepted without asking.
    {
      auto algorithm = ScriptedAlgorithm::New();
      EXPECT_FALSE(algorithm->stopAlgorithm());
      EXPECT_EQ(algorithm->stopCalls.load(), 0);
      EXPECT_TRUE(algorithm->determineRegistration());
      EXPECT_TRUE(algorithm->stopAlgorithm());
      EXPECT_EQ(algorithm->stopCalls.load(), 0);
      EXPECT_EQ(algorithm->getCurrentState(), AlgorithmState::Finalized);
    }
    // A refusal leaves the state as it was, Initializing or Running; an acceptance moves it to
    // Stopping at once, while the step is still executing.
    const StopCase cases[] = {{"prepare", false, false, 1, AlgorithmState::Initializing},
                              {"prepare", true, true, 1, AlgorithmState::Stopping},
                              {"run", false, false, 1, AlgorithmState::Running},
                              {"run", true, true, 1, AlgorithmState::Stopping}};
    for (const auto& c : cases)
    {
      SCOPED_TRACE(std::string(c.when) + (c.accept ? " accepted" : " refused"));
      auto algorithm = ScriptedAlgorithm::New();
      algorithm->stop = [&] { return c.accept; };
      // Runs inside the chosen hook. The captures by reference hold because determineRegistration
      // returns before the loop iteration ends.
      auto check = [&] {
        EXPECT_EQ(algorithm->stopAlgorithm(), c.expectedAnswer);
        EXPECT_EQ(algorithm->stopCalls.load(), c.expectedStopCalls);
        EXPECT_EQ(algorithm->getCurrentState(), c.stateAfter);
        // A second request while stopping is accepted without asking again.
        if (c.accept)
        {
          EXPECT_TRUE(algorithm->stopAlgorithm());
          EXPECT_EQ(algorithm->stopCalls.load(), c.expectedStopCalls);
        }
      };
      // Converted to std::string so that the text is compared and not the addresses of the
      // literals.
      if (std::string(c.when) == "prepare")
      {
        algorithm->prepare = check;
      }
      else
      {
        algorithm->run = [&] {
          check();
          return true;
        };
      }
      // The answer is ignored; the expectations of this test sit in check.
      algorithm->determineRegistration();
    }
  }

  // The run blocks until the stop hook releases it, so it can end just through the request from
  // the main thread. One mutex guards both flags of this handshake.
  TEST(RegistrationAlgorithmLayers, StopFromSecondThreadAbortsTheRun)
  {
    auto algorithm = ScriptedAlgorithm::New();
    std::mutex mutex;
    std::condition_variable condition;
    bool running = false;
    bool stopped = false;
    algorithm->run = [&] {
      std::unique_lock<std::mutex> lock(mutex);
      running = true;
      condition.notify_all();
      // Waiting releases the mutex, which the stop hook needs to set the flag. The predicate
      // covers spurious wake-ups and a flag that was set before the wait began.
      condition.wait(lock, [&] { return stopped; });
      return true;
    };
    algorithm->stop = [&] {
      std::lock_guard<std::mutex> lock(mutex);
      stopped = true;
      condition.notify_all();
      return true;
    };
    EventRecorder recorder;
    recorder.attach(algorithm);

    // Starts as true, so the false expected later must come from the run. It is read after join,
    // when the worker can no longer write it.
    bool result = true;
    std::thread worker([&] { result = algorithm->determineRegistration(); });
    {
      // Waits until the worker is inside run, because a request in the Pending state would be
      // refused. The block must end before stopAlgorithm is called: the stop hook locks the same
      // mutex and would otherwise deadlock.
      std::unique_lock<std::mutex> lock(mutex);
      condition.wait(lock, [&] { return running; });
    }
    EXPECT_TRUE(algorithm->stopAlgorithm());
    worker.join();
    EXPECT_FALSE(result);
    EXPECT_EQ(algorithm->getCurrentState(), AlgorithmState::Stopped);
    EXPECT_EQ(recorder.comments("StoppedAlgorithmEvent"), std::vector<std::string>{"aborted by user"});
  }

  // Races stop requests against 300 short runs. Whatever the timing, a request accepted just as a
  // run ends must not leave the state at Stopping.
  TEST(RegistrationAlgorithmLayers, ConcurrentStopRequestsNeverLeaveAFinishedRunStopping)
  {
    auto algorithm = ScriptedAlgorithm::New();
    std::atomic<bool> done{false};
    std::thread stopper([&] {
      while (!done)
      {
        // The answer depends on when the request hits, so it is not checked.
        algorithm->stopAlgorithm();
      }
    });
    for (int run = 0; run < 300; ++run)
    {
      algorithm->determineRegistration();
      // Requests go on while the state is read. That does no harm to the check, as a finished run
      // accepts them without changing its state.
      const auto state = algorithm->getCurrentState();
      EXPECT_TRUE(state == AlgorithmState::Stopped || state == AlgorithmState::Finalized) << state;
    }
    done = true;
    // Joined before the algorithm and the flag it uses go out of scope.
    stopper.join();
  }

  // Uses modification times to tell whether a setter did anything. ITK draws these from one rising
  // counter, so a later change has a greater value even within the same clock tick.
  TEST(RegistrationAlgorithmLayers, SettersIgnoreTheStoredObjectExceptForMasks)
  {
    auto algorithm = ScriptedAlgorithm::New();
    auto representation = crg::core::FieldRepresentationDescriptor<3>::New();

    const auto algorithmTime = algorithm->GetMTime();
    algorithm->setMovingRepresentation(representation);
    EXPECT_GT(algorithm->GetMTime(), algorithmTime);
    EXPECT_EQ(algorithm->beforeSetMoving, 1);
    EXPECT_EQ(algorithm->afterSetMoving, 1);
    const auto afterFirst = algorithm->GetMTime();
    // Setting the stored descriptor again must neither touch the time stamp nor call the hooks, or
    // an up-to-date result would look outdated.
    algorithm->setMovingRepresentation(representation);
    EXPECT_EQ(algorithm->GetMTime(), afterFirst);
    EXPECT_EQ(algorithm->beforeSetMoving, 1);
    EXPECT_EQ(algorithm->getMovingRepresentation(), representation.GetPointer());
    EXPECT_EQ(algorithm->getTargetRepresentation(), nullptr);
    // The getter's hook runs even though no target is stored and null is returned.
    EXPECT_EQ(algorithm->beforeGetTarget, 1);

    // Just identity and time stamps matter here, so 4 x 4 x 4 voxels are enough.
    auto image = crg::testing::makeBlobImage(4, 4, 4);
    algorithm->setMovingImage(image);
    const auto imageTime = algorithm->movingImageMTime();
    const auto algorithmTimeAfterImage = algorithm->GetMTime();
    algorithm->setMovingImage(image);
    EXPECT_EQ(algorithm->movingImageMTime(), imageTime);
    EXPECT_EQ(algorithm->GetMTime(), algorithmTimeAfterImage);
    EXPECT_EQ(algorithm->getMovingImage().GetPointer(), image.GetPointer());

    auto mask = itk::BoxSpatialObject<3>::New();
    algorithm->setMovingMask(mask);
    const auto maskTime = algorithm->movingMaskMTime();
    // A change inside the mask has to show in the mask time, while the algorithm's own time keeps
    // its value from before the mask was set.
    mask->Modified();
    EXPECT_GT(algorithm->movingMaskMTime(), maskTime);
    EXPECT_EQ(algorithm->GetMTime(), algorithmTimeAfterImage);
    // Null is a valid argument and removes the mask.
    algorithm->setMovingMask(nullptr);
    EXPECT_TRUE(algorithm->getMovingMask().IsNull());

    // The labels must be printed for unset inputs too: the target image and both masks are empty
    // at this point.
    std::ostringstream printed;
    algorithm->printInputs(printed);
    EXPECT_NE(printed.str().find("Moving image: "), std::string::npos);
    EXPECT_NE(printed.str().find("Target image: "), std::string::npos);
    EXPECT_NE(printed.str().find("Moving mask: "), std::string::npos);
    EXPECT_NE(printed.str().find("Target mask: "), std::string::npos);
  }

  // A null argument falls back to the descriptor stored in the algorithm, and if none is stored,
  // null is passed on. A given descriptor takes precedence over the stored one.
  TEST(RegistrationAlgorithmLayers, InterimRegistrationUsesTheAlgorithmsRepresentations)
  {
    auto algorithm = ScriptedAlgorithm::New();
    EXPECT_TRUE(algorithm->getInterimRegistration(nullptr, nullptr).IsNotNull());
    EXPECT_EQ(algorithm->interimMoving, nullptr);
    EXPECT_EQ(algorithm->interimTarget, nullptr);

    auto moving = crg::core::FieldRepresentationDescriptor<3>::New();
    auto target = crg::core::FieldRepresentationDescriptor<3>::New();
    algorithm->setMovingRepresentation(moving);
    algorithm->setTargetRepresentation(target);
    algorithm->getInterimRegistration(nullptr, nullptr);
    EXPECT_EQ(algorithm->interimMoving, moving.GetPointer());
    EXPECT_EQ(algorithm->interimTarget, target.GetPointer());

    auto other = crg::core::FieldRepresentationDescriptor<3>::New();
    // The moving descriptor stored above is still set, so seeing other proves that the argument
    // wins.
    algorithm->getInterimRegistration(other, nullptr);
    EXPECT_EQ(algorithm->interimMoving, other.GetPointer());

    // The 42.0 comes from doGetCurrentOptimizerValue and has to pass through the public getter
    // unchanged.
    EXPECT_EQ(algorithm->getCurrentOptimizerValue(), std::vector<double>{42.0});
    EXPECT_EQ(algorithm->getAlgorithmType(), crg::algorithm::RegistrationAlgorithmBase::Iterative);
    EXPECT_EQ(std::string(algorithm->GetNameOfClass()), "ScriptedAlgorithm");
  }
} // namespace
