/*
 * Checks the state handling of a registration algorithm together with the events and the exception
 * type that belong to it. A state change calls the onStateChange hook and sends an
 * AlgorithmStateChangeEvent, and the new state becomes visible only when both have succeeded. A
 * stub algorithm publishes the protected state operations and a recording command keeps copies of
 * the events, so tests can compare hook, event and stored state. A threaded test lets stop
 * requests compete with a running state sequence. The remaining tests cover event matching,
 * copying and printing, including events that wrap another event.
 */
#include "crgAlgorithmEvents.h"
#include "crgAlgorithmException.h"
#include "crgAlgorithmStateChangeEvent.h"
#include "crgAlgorithmWrapperEvent.h"
#include "crgRegistrationAlgorithmBase.h"

#include <gtest/gtest.h>

#include <itkCommand.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
  using crg::algorithm::AlgorithmState;
  using crg::algorithm::RegistrationAlgorithmBase;

  /** Minimal concrete algorithm that publishes the protected state operations. */
  class StubAlgorithm : public RegistrationAlgorithmBase
  {
  public:
    using Self = StubAlgorithm;
    using Pointer = ::itk::SmartPointer<Self>;
    itkNewMacro(Self);

    // Mutable, like the arguments below, because onStateChange is const and has to record its
    // calls.
    mutable int hookCalls = 0;
    mutable std::vector<std::pair<AlgorithmState::Type, AlgorithmState::Type>> hookArguments;
    // Optional code to run inside the hook, used to make a state change fail from there.
    std::function<void()> hookAction;
    int configureCalls = 0;
    // What isFirstConfiguration answered during the latest configureAlgorithm call.
    bool firstSeenByConfigure = false;
    bool determinationResult = true;
    int determinations = 0;

    unsigned int getMovingDimensions() const override
    {
      return 3;
    }
    unsigned int getTargetDimensions() const override
    {
      return 3;
    }
    AlgorithmType getAlgorithmType() const override
    {
      return Iterative;
    }
    bool isReusable() const override
    {
      return true;
    }
    UIDPointer getUID() const override
    {
      return crg::algorithm::UID::New("test", "stub", "1", "").GetPointer();
    }
    std::string getAlgorithmProfile() const override
    {
      return "<Profile/>";
    }
    std::string getAlgorithmDescription() const override
    {
      return "";
    }
    // Asks for the flag while configuring, since the caller ends the first configuration with
    // doneFirstConfiguration afterwards.
    void configureAlgorithm() override
    {
      ++configureCalls;
      firstSeenByConfigure = isFirstConfiguration();
    }

    using RegistrationAlgorithmBase::exchangeCurrentState;
    using RegistrationAlgorithmBase::handleStopRequest;
    using RegistrationAlgorithmBase::setCurrentState;
    using RegistrationAlgorithmBase::testAndSetCurrentState;

  protected:
    // Records the call before running the action, so a hook that throws is still counted.
    void onStateChange(AlgorithmState::Type oldState, AlgorithmState::Type newState) const override
    {
      ++hookCalls;
      hookArguments.emplace_back(oldState, newState);
      if (hookAction)
      {
        hookAction();
      }
    }
    bool doDetermineRegistration() override
    {
      ++determinations;
      return determinationResult;
    }
  };

  /** Records every event it receives (copies made with MakeObject). */
  class EventRecorder : public ::itk::Command
  {
  public:
    using Self = EventRecorder;
    using Pointer = ::itk::SmartPointer<Self>;
    itkNewMacro(Self);

    // Owned copies, in the order of arrival. The event passed to Execute belongs to the sender and
    // must not be kept by address.
    std::vector<std::unique_ptr<::itk::EventObject>> events;
    std::function<void(const ::itk::EventObject&)> action;

    // Handles events sent by non-const objects. The copy is stored before the action runs, so it
    // remains even if the action throws.
    void Execute(::itk::Object*, const ::itk::EventObject& event) override
    {
      events.emplace_back(event.MakeObject());
      if (action)
      {
        action(event);
      }
    }
    // Counterpart for events sent by const objects; it records but does not run the action.
    void Execute(const ::itk::Object*, const ::itk::EventObject& event) override
    {
      events.emplace_back(event.MakeObject());
    }

    std::vector<std::string> names() const
    {
      std::vector<std::string> result;
      for (const auto& e : events)
      {
        result.emplace_back(e->GetEventName());
      }
      return result;
    }
  };

  // Gives a pending algorithm whose first configuration is completed, the starting point of most
  // state tests.
  StubAlgorithm::Pointer createConfigured()
  {
    StubAlgorithm::Pointer algorithm = StubAlgorithm::New();
    algorithm->configureAlgorithm();
    algorithm->doneFirstConfiguration();
    return algorithm;
  }

  TEST(RegistrationAlgorithmBase, NewAlgorithmIsPendingAndInFirstConfiguration)
  {
    StubAlgorithm::Pointer algorithm = StubAlgorithm::New();
    EXPECT_EQ(algorithm->getCurrentState(), AlgorithmState::Pending);
    EXPECT_TRUE(algorithm->isFirstConfiguration());
    // The flag is still true inside the first call and stays true until doneFirstConfiguration.
    // The second call below sees false, and finishing once more changes nothing.
    algorithm->configureAlgorithm();
    EXPECT_TRUE(algorithm->firstSeenByConfigure);
    algorithm->doneFirstConfiguration();
    EXPECT_FALSE(algorithm->isFirstConfiguration());
    algorithm->configureAlgorithm();
    EXPECT_FALSE(algorithm->firstSeenByConfigure);
    algorithm->doneFirstConfiguration();
    EXPECT_FALSE(algorithm->isFirstConfiguration());
    // The qualified call asks the base class itself, regardless of an override further down.
    EXPECT_STREQ(algorithm->RegistrationAlgorithmBase::GetNameOfClass(), "RegistrationAlgorithmBase");
  }

  TEST(RegistrationAlgorithmBase, DetermineRegistrationForwardsTheResult)
  {
    StubAlgorithm::Pointer algorithm = createConfigured();
    EXPECT_TRUE(algorithm->determineRegistration());
    algorithm->determinationResult = false;
    EXPECT_FALSE(algorithm->determineRegistration());
    EXPECT_EQ(algorithm->determinations, 2);
    EXPECT_EQ(algorithm->getCurrentState(), AlgorithmState::Pending) << "no state handling of its own";
  }

  TEST(RegistrationAlgorithmBase, EveryChangeCallsTheHookAndSendsOneEvent)
  {
    StubAlgorithm::Pointer algorithm = createConfigured();
    EventRecorder::Pointer recorder = EventRecorder::New();
    algorithm->AddObserver(crg::events::AlgorithmStateChangeEvent(), recorder);

    // Repeats Initializing and goes back from Running to Pending on purpose: setCurrentState
    // carries out each change without judging its direction, and a repeated state still produces a
    // hook call and an event.
    const AlgorithmState::Type sequence[] = {AlgorithmState::Initializing, AlgorithmState::Initializing,
                                             AlgorithmState::Running, AlgorithmState::Pending,
                                             AlgorithmState::Finalized};
    AlgorithmState::Type previous = AlgorithmState::Pending;
    for (const auto state : sequence)
    {
      algorithm->setCurrentState(state);
      EXPECT_EQ(algorithm->getCurrentState(), state);
      // The newest record belongs to the change just made, because observers are called before
      // setCurrentState returns.
      const auto* e = dynamic_cast<const crg::events::AlgorithmStateChangeEvent*>(recorder->events.back().get());
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->getOldState(), previous);
      EXPECT_EQ(e->getNewState(), state);
      EXPECT_EQ(e->getData(), nullptr);
      EXPECT_EQ(e->getComment(), "");
      EXPECT_EQ(algorithm->hookArguments.back(), std::make_pair(previous, state));
      previous = state;
    }
    EXPECT_EQ(algorithm->hookCalls, 5) << "setting the current value again still calls the hook";
    EXPECT_EQ(recorder->events.size(), 5u);
  }

  // The event goes out before the new state is stored, so an observer that needs the new state
  // must take it from the event. For Pending to Initializing to Running the observer reads Pending
  // and then Initializing. It also shows that reading the state from an observer does not block.
  TEST(RegistrationAlgorithmBase, ObserversSeeTheOldState)
  {
    StubAlgorithm::Pointer algorithm = createConfigured();
    EventRecorder::Pointer recorder = EventRecorder::New();
    std::vector<AlgorithmState::Type> seen;
    recorder->action = [&](const ::itk::EventObject&) { seen.push_back(algorithm->getCurrentState()); };
    algorithm->AddObserver(crg::events::AlgorithmStateChangeEvent(), recorder);
    algorithm->setCurrentState(AlgorithmState::Initializing);
    algorithm->setCurrentState(AlgorithmState::Running);
    EXPECT_EQ(seen, (std::vector<AlgorithmState::Type>{AlgorithmState::Pending, AlgorithmState::Initializing}));
  }

  // Lets a change to Stopped fail first in the hook and then in an observer. Both times the
  // exception reaches the caller and the state remains Running, because the state is stored last.
  TEST(RegistrationAlgorithmBase, FailuresLeaveTheStateAndReleaseTheMutex)
  {
    StubAlgorithm::Pointer algorithm = createConfigured();
    algorithm->setCurrentState(AlgorithmState::Running);

    algorithm->hookAction = [] { throw std::runtime_error("hook"); };
    EXPECT_THROW(algorithm->setCurrentState(AlgorithmState::Stopped), std::runtime_error);
    EXPECT_EQ(algorithm->getCurrentState(), AlgorithmState::Running);
    // Left in place, this action would throw the same exception type in the next part, which could
    // then pass without the observer being involved.
    algorithm->hookAction = nullptr;

    EventRecorder::Pointer recorder = EventRecorder::New();
    recorder->action = [](const ::itk::EventObject&) { throw std::runtime_error("observer"); };
    const unsigned long tag = algorithm->AddObserver(crg::events::AlgorithmStateChangeEvent(), recorder);
    EXPECT_THROW(algorithm->setCurrentState(AlgorithmState::Stopped), std::runtime_error);
    EXPECT_EQ(algorithm->getCurrentState(), AlgorithmState::Running);
    // The throwing observer has to go before the last change, which is meant to succeed.
    algorithm->RemoveObserver(tag);

    // The mutex was released: the next change goes through (a deadlock would hang the test).
    algorithm->setCurrentState(AlgorithmState::Stopped);
    EXPECT_EQ(algorithm->getCurrentState(), AlgorithmState::Stopped);
  }

  // An observer runs while the change that notified it is still in progress. A further change from
  // there must raise an AlgorithmException rather than wait for that change to finish, which could
  // not happen on the same thread.
  TEST(RegistrationAlgorithmBase, ObserverChangingTheStateIsRefusedInsteadOfDeadlocking)
  {
    StubAlgorithm::Pointer algorithm = createConfigured();
    EventRecorder::Pointer recorder = EventRecorder::New();
    recorder->action = [&](const ::itk::EventObject&) { algorithm->setCurrentState(AlgorithmState::Stopping); };
    const unsigned long tag = algorithm->AddObserver(crg::events::AlgorithmStateChangeEvent(), recorder);

    try
    {
      // The nested change throws inside the observer, and the exception leaves through this outer
      // call, so the outer change fails as well and the state stays Pending.
      algorithm->setCurrentState(AlgorithmState::Running);
      FAIL() << "expected an AlgorithmException";
    }
    catch (const crg::algorithm::AlgorithmException& e)
    {
      // A find limited to position 0 tests whether the text starts with the given words; what
      // follows the bracket is not compared.
      EXPECT_EQ(std::string(e.GetDescription()).rfind("Exception: RegistrationAlgorithmBase(", 0), 0u) << e.GetDescription();
    }
    EXPECT_EQ(algorithm->getCurrentState(), AlgorithmState::Pending);

    // Also a stop request from such an observer.
    recorder->action = [&](const ::itk::EventObject&) { algorithm->handleStopRequest([] { return true; }); };
    // Outside an observer, a stop request on a pending algorithm simply answers false, so the
    // exception shows that the nesting is what is refused.
    EXPECT_THROW(algorithm->setCurrentState(AlgorithmState::Running), crg::algorithm::AlgorithmException);
    algorithm->RemoveObserver(tag);
    // Without the observer the same change succeeds, so the refusals left no lock behind.
    algorithm->setCurrentState(AlgorithmState::Running);
    EXPECT_EQ(algorithm->getCurrentState(), AlgorithmState::Running);
  }

  // The members are printed one indent step deeper than the given indent of 2, hence four spaces.
  // Type and state appear as the numbers of their enumerators, here 1 for Iterative and 2 for
  // Running.
  TEST(RegistrationAlgorithmBase, PrintSelfAddsTypeStateAndDimensions)
  {
    StubAlgorithm::Pointer algorithm = createConfigured();
    algorithm->setCurrentState(AlgorithmState::Running);
    std::ostringstream os;
    algorithm->Print(os, ::itk::Indent(2));
    const std::string text = os.str();
    const std::string expected = "    Algorithm type:    1\n    Algorithm state:   2\n    Moving dimensions: 3\n"
                                 "    Target dimensions: 3\n";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
  }

  // A pending algorithm has nothing to stop and answers false. While initializing or running, the
  // passed function decides: accepted means true and Stopping, declined means false and an
  // unchanged state. From Stopping onwards the answer is true without calling the function, as the
  // end is already under way or reached.
  TEST(RegistrationAlgorithmBase, StopProtocolPerState)
  {
    struct Case
    {
      AlgorithmState::Type state;
      bool stopAccepted;
      bool expectedAnswer;
      bool expectDoStop;
      AlgorithmState::Type expectedState;
    };
    const Case cases[] = {
      {AlgorithmState::Pending, true, false, false, AlgorithmState::Pending},
      {AlgorithmState::Initializing, true, true, true, AlgorithmState::Stopping},
      {AlgorithmState::Initializing, false, false, true, AlgorithmState::Initializing},
      {AlgorithmState::Running, true, true, true, AlgorithmState::Stopping},
      {AlgorithmState::Running, false, false, true, AlgorithmState::Running},
      {AlgorithmState::Stopping, true, true, false, AlgorithmState::Stopping},
      {AlgorithmState::Stopped, true, true, false, AlgorithmState::Stopped},
      {AlgorithmState::Finalizing, true, true, false, AlgorithmState::Finalizing},
      {AlgorithmState::Finalized, true, true, false, AlgorithmState::Finalized},
    };
    for (const auto& c : cases)
    {
      StubAlgorithm::Pointer algorithm = createConfigured();
      // Each state is set directly, without the states that would normally precede it, which
      // setCurrentState permits.
      algorithm->setCurrentState(c.state);
      int doStopCalls = 0;
      const bool answer = algorithm->handleStopRequest([&] {
        ++doStopCalls;
        return c.stopAccepted;
      });
      EXPECT_EQ(answer, c.expectedAnswer) << "state " << c.state;
      EXPECT_EQ(doStopCalls, c.expectDoStop ? 1 : 0) << "state " << c.state;
      EXPECT_EQ(algorithm->getCurrentState(), c.expectedState) << "state " << c.state;
    }
  }

  TEST(RegistrationAlgorithmBase, TestAndSetAndExchange)
  {
    StubAlgorithm::Pointer algorithm = createConfigured();
    // The algorithm is Pending, which is not among the permitted states, so the call returns false
    // and leaves hook and state alone.
    EXPECT_FALSE(algorithm->testAndSetCurrentState({AlgorithmState::Initializing}, AlgorithmState::Running));
    EXPECT_EQ(algorithm->hookCalls, 0) << "a refused test changes nothing and sends nothing";
    algorithm->setCurrentState(AlgorithmState::Initializing);
    // It is enough that the current state is one of those listed.
    EXPECT_TRUE(algorithm->testAndSetCurrentState({AlgorithmState::Pending, AlgorithmState::Initializing},
                                                  AlgorithmState::Running));
    EXPECT_EQ(algorithm->getCurrentState(), AlgorithmState::Running);
    // The return value is the state that was replaced, so the caller learns the old state and sets
    // the new one in a single step.
    EXPECT_EQ(algorithm->exchangeCurrentState(AlgorithmState::Stopped), AlgorithmState::Running);
    EXPECT_EQ(algorithm->getCurrentState(), AlgorithmState::Stopped);
  }

  /** A worker runs the state sequence of a determination while another thread keeps asking it to
   * stop. The state must never move backwards within one run, and a run whose stop was accepted
   * must see it when it ends. */
  TEST(RegistrationAlgorithmBase, StopRequestsFromAnotherThreadNeverMoveTheStateBackwards)
  {
    StubAlgorithm::Pointer algorithm = createConfigured();
    // Guards the list of changes, because observers run on the thread that makes the change and
    // here both threads make some.
    std::mutex eventsMutex;
    std::vector<std::pair<AlgorithmState::Type, AlgorithmState::Type>> changes;
    EventRecorder::Pointer recorder = EventRecorder::New();
    recorder->action = [&](const ::itk::EventObject& e) {
      // The cast needs no check, as the observer is registered for this event type alone.
      const auto& change = static_cast<const crg::events::AlgorithmStateChangeEvent&>(e);
      std::lock_guard<std::mutex> lock(eventsMutex);
      changes.emplace_back(change.getOldState(), change.getNewState());
    };
    algorithm->AddObserver(crg::events::AlgorithmStateChangeEvent(), recorder);

    std::atomic<bool> done{false};
    std::atomic<int> acceptedStops{0};
    // Asks without pause until the worker is finished. Requests that meet Stopping, Stopped,
    // Finalizing or Finalized are also answered with true, so this counter may grow far beyond the
    // number of stopped runs.
    std::thread stopper([&] {
      while (!done.load())
      {
        if (algorithm->handleStopRequest([] { return true; }))
        {
          ++acceptedStops;
        }
      }
    });

    int abortedRuns = 0;
    const int runs = 2000;
    for (int run = 0; run < runs; ++run)
    {
      // Starts the run from whatever state the previous one left, the one place where a step
      // backwards is intended.
      algorithm->setCurrentState(AlgorithmState::Initializing);
      // If a stop came in since the line above, the state is Stopping and the test refuses. A
      // plain set would replace Stopping by Running and lose the accepted stop.
      algorithm->testAndSetCurrentState({AlgorithmState::Initializing}, AlgorithmState::Running);
      // Reading and replacing happen in one step. With a separate read and set, a stop accepted in
      // between would be overwritten unnoticed.
      const AlgorithmState::Type before = algorithm->exchangeCurrentState(AlgorithmState::Stopped);
      if (before == AlgorithmState::Stopping)
      {
        ++abortedRuns;
        continue;
      }
      // From Stopped on, a stop request no longer changes the state, so plain sets cannot override
      // one here.
      algorithm->setCurrentState(AlgorithmState::Finalizing);
      algorithm->setCurrentState(AlgorithmState::Finalized);
    }
    // The flag ends the loop of the stopper, and joining it makes sure that nobody writes to the
    // list of changes while it is read below.
    done = true;
    stopper.join();

    // Check each run's sequence: Initializing starts a run; within a run states only move forward.
    AlgorithmState::Type last = AlgorithmState::Pending;
    int stoppingChanges = 0;
    for (const auto& change : changes)
    {
      // The old state of each change must be the new state of the one before, which shows that
      // changes are neither lost nor interleaved.
      EXPECT_EQ(change.first, last);
      if (change.second != AlgorithmState::Initializing)
      {
        // Relies on the enumerators being declared in the order of a run. A stopped run may read
        // Initializing, Stopping, Stopped; an undisturbed one Initializing, Running, Stopped,
        // Finalizing, Finalized.
        EXPECT_GT(change.second, change.first) << "state moved from " << change.first << " to " << change.second;
      }
      if (change.second == AlgorithmState::Stopping)
      {
        ++stoppingChanges;
        // A stop may take effect only from these two states; a change to Stopping from elsewhere
        // would mean a late request had altered a finished run.
        EXPECT_TRUE(change.first == AlgorithmState::Initializing || change.first == AlgorithmState::Running);
      }
      last = change.second;
    }
    // Each change to Stopping must have been seen by the exchange at the end of its run, so both
    // counts agree.
    EXPECT_EQ(stoppingChanges, abortedRuns) << "every accepted stop aborts its run";
    // Not an equality, because repeated requests after the first accepted one are counted too.
    EXPECT_GE(acceptedStops.load(), abortedRuns);
  }

  // The first entry is the common base and the others are siblings derived from it. CheckEvent
  // asks whether the passed event is of the receiver's kind, so the base matches the whole family,
  // while a sibling matches itself and no other sibling.
  TEST(AlgorithmEvents, FamilyNamesAndHierarchy)
  {
    using namespace crg::events;
    // Only the address matters: the events carry it as data, and copies must return the same
    // pointer.
    int data = 0;
    const std::vector<std::pair<std::shared_ptr<::itk::EventObject>, std::string>> family = {
      {std::make_shared<AlgorithmEvent>(&data, "c"), "AlgorithmEvent"},
      {std::make_shared<AlgorithmIterationEvent>(&data, "c"), "AlgorithmIterationEvent"},
      {std::make_shared<AlgorithmResolutionLevelEvent>(&data, "c"), "AlgorithmResolutionLevelEvent"},
      {std::make_shared<InitializingAlgorithmEvent>(&data, "c"), "InitializingAlgorithmEvent"},
      {std::make_shared<StartingAlgorithmEvent>(&data, "c"), "StartingAlgorithmEvent"},
      {std::make_shared<StoppingAlgorithmEvent>(&data, "c"), "StoppingAlgorithmEvent"},
      {std::make_shared<StoppedAlgorithmEvent>(&data, "c"), "StoppedAlgorithmEvent"},
      {std::make_shared<FinalizingAlgorithmEvent>(&data, "c"), "FinalizingAlgorithmEvent"},
      {std::make_shared<FinalizedAlgorithmEvent>(&data, "c"), "FinalizedAlgorithmEvent"},
      {std::make_shared<RegisterAlgorithmComponentEvent>(&data, "c"), "RegisterAlgorithmComponentEvent"},
      {std::make_shared<UnregisterAlgorithmComponentEvent>(&data, "c"), "UnregisterAlgorithmComponentEvent"},
    };
    const AlgorithmEvent base;
    const crg::core::EventObject frameworkBase;
    for (size_t i = 0; i < family.size(); ++i)
    {
      const auto& event = *family[i].first;
      EXPECT_EQ(event.GetEventName(), family[i].second);
      EXPECT_TRUE(base.CheckEvent(&event)) << family[i].second;
      EXPECT_TRUE(frameworkBase.CheckEvent(&event)) << family[i].second;
      EXPECT_FALSE(event.CheckEvent(nullptr));
      for (size_t j = 1; j < family.size(); ++j)
      {
        // The base is left out here because it would match all the siblings, not just the one with
        // its own index.
        if (i != 0)
        {
          EXPECT_EQ(event.CheckEvent(family[j].first.get()), i == j) << family[i].second << " / " << family[j].second;
        }
      }
      // MakeObject hands over a new object, which the unique pointer deletes. The copy must keep
      // the concrete type, seen by its name, as well as data and comment.
      std::unique_ptr<::itk::EventObject> copy(event.MakeObject());
      const auto* copied = dynamic_cast<const AlgorithmEvent*>(copy.get());
      ASSERT_NE(copied, nullptr);
      EXPECT_EQ(copied->GetEventName(), family[i].second);
      EXPECT_EQ(copied->getData(), &data);
      EXPECT_EQ(copied->getComment(), "c");
    }
  }

  // Observing the family base delivers the state change, the wrapper and both plain algorithm
  // events. The bare ITK iteration event sent last is outside the family and is not recorded,
  // whereas its wrapped form is.
  TEST(AlgorithmEvents, AlgorithmEventObserverReceivesEveryAlgorithmEvent)
  {
    StubAlgorithm::Pointer algorithm = createConfigured();
    EventRecorder::Pointer all = EventRecorder::New();
    EventRecorder::Pointer stateOnly = EventRecorder::New();
    algorithm->AddObserver(crg::events::AlgorithmEvent(), all);
    algorithm->AddObserver(crg::events::AlgorithmStateChangeEvent(), stateOnly);

    algorithm->setCurrentState(AlgorithmState::Initializing);
    algorithm->InvokeEvent(crg::events::AlgorithmWrapperEvent(::itk::IterationEvent(), nullptr, "optimizer"));
    algorithm->InvokeEvent(crg::events::UnregisterAlgorithmComponentEvent(nullptr, "old"));
    algorithm->InvokeEvent(crg::events::AlgorithmIterationEvent(algorithm.GetPointer(), "Iteration #1"));
    algorithm->InvokeEvent(::itk::IterationEvent());

    EXPECT_EQ(all->names(),
              (std::vector<std::string>{"AlgorithmStateChangeEvent", "AlgorithmWrapperEvent<IterationEvent>",
                                        "UnregisterAlgorithmComponentEvent", "AlgorithmIterationEvent"}));
    EXPECT_EQ(stateOnly->names(), std::vector<std::string>{"AlgorithmStateChangeEvent"});
  }

  TEST(AlgorithmEvents, StateChangeEventPrintsBothStates)
  {
    crg::events::AlgorithmStateChangeEvent event(AlgorithmState::Running, AlgorithmState::Stopping);
    std::ostringstream os;
    event.Print(os);
    // The states are printed as enumerator numbers, 2 for Running and 3 for Stopping.
    EXPECT_NE(os.str().find("Old state: 2\nNew state: 3\n"), std::string::npos) << os.str();
    std::unique_ptr<::itk::EventObject> copy(event.MakeObject());
    const auto& copied = dynamic_cast<const crg::events::AlgorithmStateChangeEvent&>(*copy);
    EXPECT_EQ(copied.getOldState(), AlgorithmState::Running);
    EXPECT_EQ(copied.getNewState(), AlgorithmState::Stopping);
  }

  // The wrapper's name, printout and matching all depend on the event inside it.
  TEST(AlgorithmWrapperEvent, WrapsACopyAndMatchesByTheWrappedEvent)
  {
    StubAlgorithm::Pointer caller = createConfigured();
    const ::itk::IterationEvent iteration;
    crg::events::AlgorithmWrapperEvent wrapper(iteration, caller, "internal optimizer event");
    EXPECT_STREQ(wrapper.GetEventName(), "AlgorithmWrapperEvent<IterationEvent>");
    EXPECT_EQ(wrapper.getData(), nullptr);
    EXPECT_EQ(wrapper.getComment(), "internal optimizer event");
    EXPECT_EQ(wrapper.getWrappedCaller(), caller.GetPointer());
    ASSERT_NE(wrapper.getWrappedEvent(), nullptr);
    EXPECT_NE(wrapper.getWrappedEvent(), &iteration) << "the wrapper owns its own copy";
    EXPECT_STREQ(wrapper.getWrappedEvent()->GetEventName(), "IterationEvent");

    crg::events::AlgorithmWrapperEvent copy(wrapper);
    EXPECT_STREQ(copy.GetEventName(), wrapper.GetEventName());
    EXPECT_EQ(copy.getComment(), wrapper.getComment());
    EXPECT_EQ(copy.getWrappedCaller(), wrapper.getWrappedCaller());
    // Copying duplicates the wrapped event, so each wrapper owns its own, while the caller above
    // is shared by pointer.
    EXPECT_NE(copy.getWrappedEvent(), wrapper.getWrappedEvent());

    // The braces are needed: with parentheses these lines would declare functions instead of
    // objects.
    const crg::events::AlgorithmWrapperEvent anyWrapper{::itk::AnyEvent()};
    const crg::events::AlgorithmWrapperEvent startWrapper{::itk::StartEvent()};
    const crg::events::AlgorithmWrapperEvent iterationWrapper{::itk::IterationEvent()};
    // Two wrappers are compared through their contents, using ITK's event hierarchy. Iteration
    // matches iteration, AnyEvent matches iteration as well, and StartEvent does not.
    EXPECT_TRUE(iterationWrapper.CheckEvent(&wrapper));
    EXPECT_TRUE(anyWrapper.CheckEvent(&wrapper));
    EXPECT_FALSE(startWrapper.CheckEvent(&wrapper));
    EXPECT_FALSE(iterationWrapper.CheckEvent(&iteration)) << "a bare event is not a wrapper";
    EXPECT_FALSE(iterationWrapper.CheckEvent(nullptr));

    std::ostringstream os;
    wrapper.Print(os);
    std::ostringstream callerText;
    // Streamed as a void pointer, so that the expected text has the form in which an address is
    // printed.
    callerText << "wrapped caller: " << static_cast<const void*>(caller.GetPointer()) << "\n";
    EXPECT_NE(os.str().find(callerText.str()), std::string::npos) << os.str();
    EXPECT_NE(os.str().find("wrapped event: "), std::string::npos);

    // Observers attached through a wrapper see exactly the matching wrappers.
    EventRecorder::Pointer recorder = EventRecorder::New();
    // The wrapper serves as the filter of the observer. Of the three events below, the wrapped
    // start event differs in content and the last one is not wrapped, so one name is recorded.
    caller->AddObserver(iterationWrapper, recorder);
    caller->InvokeEvent(crg::events::AlgorithmWrapperEvent(::itk::StartEvent()));
    caller->InvokeEvent(crg::events::AlgorithmWrapperEvent(::itk::IterationEvent()));
    caller->InvokeEvent(::itk::IterationEvent());
    EXPECT_EQ(recorder->names(), std::vector<std::string>{"AlgorithmWrapperEvent<IterationEvent>"});
  }

  TEST(AlgorithmException, NameCloneAndFamily)
  {
    crg::algorithm::AlgorithmException e("file.cpp", 12, "Exception: failed", "unkown");
    EXPECT_STREQ(e.GetNameOfClass(), "crg::AlgorithmException");
    // clone returns an object that the caller has to delete, through a pointer to the base class.
    // The cast below checks that the concrete type survived.
    std::unique_ptr<crg::core::ExceptionObject> clone(e.clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(dynamic_cast<crg::algorithm::AlgorithmException*>(clone.get()), nullptr);
    EXPECT_STREQ(clone->GetFile(), "file.cpp");
    EXPECT_EQ(clone->GetLine(), 12u);
    EXPECT_STREQ(clone->GetDescription(), "Exception: failed");
    EXPECT_STREQ(clone->GetLocation(), "unkown");

    // Without description and location the texts "None" and "Unknown" are filled in.
    crg::algorithm::AlgorithmException twoArgs("f", 1);
    EXPECT_STREQ(twoArgs.GetDescription(), "None");
    EXPECT_STREQ(twoArgs.GetLocation(), "Unknown");

    try
    {
      // Thrown as the derived type and caught by reference to the base, so the virtual class name
      // is still that of the derived class; catching by value would cut it down to the base.
      throw e;
    }
    catch (const crg::core::ExceptionObject& caught)
    {
      EXPECT_STREQ(caught.GetNameOfClass(), "crg::AlgorithmException");
    }
  }
} // namespace
