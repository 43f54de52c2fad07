/*
 * Runs a small but complete registration algorithm on a quadratic cost and checks its state
 * protocol, events, properties, stopping and optimizer exchange. A run goes from preparation
 * through the optimizer's blocking loop to finalization, and each optimizer iteration is passed on
 * as algorithm events. The state is the shared point between the running thread and a thread that
 * asks for a stop, so the decisive transitions are single test-and-set or exchange operations.
 * Recording observers collect the events, and the tests compare them with the optimizer's own
 * counts and texts. The optimizer control must be in place before a run starts and can be replaced
 * between runs.
 */
#include "crgArbitrarySVNLOptimizerPolicy.h"
#include "crgTestRegularStepControl.h"

#include "crgAlgorithmEvents.h"
#include "crgAlgorithmException.h"
#include "crgAlgorithmStateChangeEvent.h"
#include "crgAlgorithmWrapperEvent.h"
#include "crgIterativeAlgorithmBase.h"
#include "crgMetaProperty.h"
#include "crgMetaPropertyAlgorithmBase.h"
#include "crgObserverSentinel.h"
#include "crgRegistrationAlgorithmBase.h"
#include "crgStoppableAlgorithmInterface.h"

#include <gtest/gtest.h>

#include <itkCommand.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <sstream>

namespace
{
  using namespace crg::algorithm;
  using crg::core::MetaProperty;
  using crg::testing::QuadraticMetricControl;
  using crg::testing::RegularStepControl;

  /** An iterative algorithm assembled as the framework intends: state protocol of the base,
   * iteration facet, stop facet, parameters as meta properties and an exchangeable optimizer
   * policy; it minimises the quadratic cost of its metric control with whatever SVNL optimizer
   * control the policy holds. */
  class QuadraticRegistrationAlgorithm : public RegistrationAlgorithmBase,
                                         public IterativeAlgorithmBase,
                                         public facet::StoppableAlgorithmInterface,
                                         public MetaPropertyAlgorithmBase,
                                         public crg::algorithm::itk::ArbitrarySVNLOptimizerPolicy
  {
  public:
    using Self = QuadraticRegistrationAlgorithm;
    using Pointer = ::itk::SmartPointer<Self>;
    itkTypeMacro(QuadraticRegistrationAlgorithm, RegistrationAlgorithmBase);

    // A raw new starts with a reference count of 1 and the smart pointer adds one, so UnRegister()
    // brings it back to a single owner. Configuration happens after construction, when virtual
    // calls reach this class, and doneFirstConfiguration() must come last because
    // configureAlgorithm() asks whether it is the first time.
    static Pointer New()
    {
      Pointer algorithm = new Self();
      algorithm->UnRegister();
      algorithm->configureAlgorithm();
      algorithm->doneFirstConfiguration();
      return algorithm;
    }

    QuadraticMetricControl::Pointer metric = QuadraticMetricControl::New();
    ::itk::Array<double> result;
    std::string stopCondition;

    unsigned int getMovingDimensions() const override
    {
      return 2;
    }
    unsigned int getTargetDimensions() const override
    {
      return 2;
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
      return UID::New("org.test", "Quadratic", "1.0.0", "test").GetPointer();
    }
    std::string getAlgorithmProfile() const override
    {
      return "<Profile><Description>quadratic</Description></Profile>";
    }
    std::string getAlgorithmDescription() const override
    {
      return "quadratic";
    }

    // Can be called again at any time. Only the first call installs an optimizer control; later
    // calls keep the current one and just write the default settings back into its optimizer.
    void configureAlgorithm() override
    {
      if (this->isFirstConfiguration())
      {
        this->setITKOptimizerControl(RegularStepControl::New());
      }
      // The cast gives null when there is no control or one of another type; the defaults are then
      // skipped, as they fit this optimizer only.
      if (RegularStepControl* control = regularStepControl())
      {
        auto* optimizer = control->getConcreteOptimizer();
        optimizer->SetMaximumStepLength(1.0);
        // The step is halved whenever the optimizer turns back. Starting at 1.0 it takes 20
        // halvings to get below this limit, since 2^-19 is about 1.9e-6 and 2^-20 about 9.5e-7.
        optimizer->SetMinimumStepLength(1e-6);
        optimizer->SetRelaxationFactor(0.5);
        optimizer->SetNumberOfIterations(500);
        optimizer->SetGradientMagnitudeTolerance(1e-8);
        optimizer->SetMaximize(true); // the policy must set the direction from the metric
      }
    }

    bool stopAlgorithm() override
    {
      // The base decides from the current state whether a stop is needed, and the lambda only
      // forwards it to the optimizer. Without a control the lambda reports false, so the request
      // counts as not fulfilled.
      return this->handleStopRequest([this] {
        OptimizerControlInterface* control = this->getOptimizerControl();
        return control != nullptr && control->stop();
      });
    }

    bool isStoppable() const override
    {
      // The state is read once, so both comparisons see the same value even if the running thread
      // changes it in between.
      const auto state = this->getCurrentState();
      const OptimizerControlInterface* control = this->getOptimizerControl();
      return (state == AlgorithmState::Initializing || state == AlgorithmState::Running) && control &&
             control->canStop();
    }

    bool hasIterationCount() const override
    {
      // Counts are only offered while a control is set. doGetMaxIterations() dereferences that
      // control without a check of its own and relies on this answer.
      return this->getOptimizerControl() != nullptr;
    }
    bool hasMaxIterationCount() const override
    {
      return this->getOptimizerControl() != nullptr;
    }

    /** Optimizer events seen since the last exchange (to show that observers follow it). */
    std::atomic<int> observedIterations{0};

  protected:
    QuadraticRegistrationAlgorithm()
    {
      // The command keeps a plain pointer to the algorithm, not a reference, so the algorithm does
      // not keep itself alive through its own callback.
      auto callback = ::itk::ReceptorMemberCommand<Self>::New();
      callback->SetCallbackFunction(this, &Self::onOptimizerChange);
      this->setComponentChangeCallback(callback);
      ::itk::Array<double> center(2);
      // The position the optimizer has to find. The tests compare the result with 3.25 and -2.5,
      // so these numbers must be changed together.
      center[0] = 3.25;
      center[1] = -2.5;
      metric->cost->center = center;
    }

    /** The iterations reported so far in this run (the optimizer itself counts the final,
     * converging step too, which sends no iteration event). */
    IterationCountType doGetCurrentIteration() const override
    {
      return static_cast<IterationCountType>(observedIterations.load());
    }
    IterationCountType doGetMaxIterations() const override
    {
      return this->getOptimizerControl()->getMaxIterations();
    }

    // The names listed here must match the strings compared in doGetProperty() and
    // doSetProperty(), and the types must match the MetaProperty types used there.
    void compileInfos(MetaPropertyVectorType& infos) const override
    {
      infos.push_back(MetaPropertyInfo::New("MaximumStepLength", typeid(double), true, true).GetPointer());
      infos.push_back(MetaPropertyInfo::New("MinimumStepLength", typeid(double), true, true).GetPointer());
      infos.push_back(MetaPropertyInfo::New("NumberOfIterations", typeid(unsigned long), true, true).GetPointer());
    }

    MetaPropertyPointer doGetProperty(const MetaPropertyNameType& name) const override
    {
      const RegularStepControl* control = dynamic_cast<const RegularStepControl*>(this->getITKOptimizerControl());
      if (!control)
      {
        // Null stands for "no such property", both for a missing or different optimizer and for a
        // name not handled below.
        return nullptr;
      }
      const auto* optimizer = control->getConcreteOptimizer();
      if (name == "MaximumStepLength")
      {
        return MetaProperty<double>::New(optimizer->GetMaximumStepLength()).GetPointer();
      }
      if (name == "MinimumStepLength")
      {
        return MetaProperty<double>::New(optimizer->GetMinimumStepLength()).GetPointer();
      }
      if (name == "NumberOfIterations")
      {
        return MetaProperty<unsigned long>::New(optimizer->GetNumberOfIterations()).GetPointer();
      }
      return nullptr;
    }

    // Writes one property straight into the optimizer. Names that match no branch, and calls
    // without a suitable control, leave everything unchanged.
    void doSetProperty(const MetaPropertyNameType& name, const ::crg::core::MetaPropertyBase* pProperty) override
    {
      RegularStepControl* control = regularStepControl();
      if (!control)
      {
        return;
      }
      auto* optimizer = control->getConcreteOptimizer();
      if (name == "MaximumStepLength")
      {
        // The cast to a reference throws std::bad_cast if the property holds another type, so a
        // wrongly typed value cannot be taken over silently.
        optimizer->SetMaximumStepLength(dynamic_cast<const MetaProperty<double>&>(*pProperty).getValue());
      }
      else if (name == "MinimumStepLength")
      {
        optimizer->SetMinimumStepLength(dynamic_cast<const MetaProperty<double>&>(*pProperty).getValue());
      }
      else if (name == "NumberOfIterations")
      {
        // The stored type has to be exactly unsigned long; a property of int would throw here,
        // which is why the tests write 7ul.
        optimizer->SetNumberOfIterations(dynamic_cast<const MetaProperty<unsigned long>&>(*pProperty).getValue());
      }
    }

    // Runs prepare, optimize and finalize, with a state change before each event so that observers
    // already see the new state. It returns true only when the optimizer ended by itself; a
    // stopped run returns false, and an exception resets the state to Pending and is passed on.
    bool doDetermineRegistration() override
    {
      this->setCurrentState(AlgorithmState::Initializing);
      this->InvokeEvent(::crg::events::InitializingAlgorithmEvent(this, "Initializing registration components."));
      try
      {
        prepare();
      }
      catch (...)
      {
        this->setCurrentState(AlgorithmState::Pending);
        throw;
      }

      bool ranNormally = false;
      // Switches to Running only if the state is still Initializing. Had a stop request changed it
      // during the preparation, a plain assignment would wipe that out; this way the optimizer is
      // not started at all.
      if (this->testAndSetCurrentState({AlgorithmState::Initializing}, AlgorithmState::Running))
      {
        this->InvokeEvent(::crg::events::StartingAlgorithmEvent(this, "Starting registration."));
        try
        {
          // Blocks until the optimizer ends. The iteration events are handled on this thread from
          // inside this call.
          this->getITKOptimizerControl()->getSVNLOptimizer()->StartOptimization();
          ranNormally = true;
        }
        catch (...)
        {
          this->setCurrentState(AlgorithmState::Pending);
          throw;
        }
      }

      // Sets Stopped and fetches the previous state in one operation. With a separate read and
      // write, a stop request arriving in between would be lost and the run would be finalized.
      const auto before = this->exchangeCurrentState(AlgorithmState::Stopped);
      // Read before the event is sent, so that observers get the optimizer's text and the member
      // is already up to date when they look at it.
      stopCondition = this->getITKOptimizerControl()->getStopConditionDescription();
      this->InvokeEvent(::crg::events::StoppedAlgorithmEvent(this, stopCondition));
      _iterationSentinel = nullptr;
      // A requested stop, or an optimizer that never started, leaves the state at Stopped. The
      // member result then keeps whatever it held before this run.
      if (before == AlgorithmState::Stopping || !ranNormally)
      {
        return false;
      }

      this->setCurrentState(AlgorithmState::Finalizing);
      this->InvokeEvent(::crg::events::FinalizingAlgorithmEvent(this, "Finalizing."));
      // The position is taken over while the state is Finalizing, so whoever sees Finalized finds
      // the result filled.
      result = this->getOptimizerControl()->getCurrentPosition();
      this->setCurrentState(AlgorithmState::Finalized);
      this->InvokeEvent(::crg::events::FinalizedAlgorithmEvent(this, "Finalized."));
      return true;
    }

  private:
    RegularStepControl* regularStepControl()
    {
      return dynamic_cast<RegularStepControl*>(this->getITKOptimizerControl());
    }

    // Connects optimizer, settings, cost function, start position and direction for one run. It
    // runs in the Initializing state, and anything thrown here makes the caller fall back to
    // Pending.
    void prepare()
    {
      crg::algorithm::itk::ITKSVNLOptimizerControlInterface* control = this->getITKOptimizerControl();
      if (!control)
      {
        crgExceptionMacro(AlgorithmException, << "Cannot start algorithm; no optimizer.");
      }
      this->prepareOptimizer();
      // Reset for each run, because getCurrentIteration() and the numbers in the event comments
      // come from this counter.
      observedIterations = 0;
      // Cached property values reach the optimizer here through doSetProperty(). This must happen
      // before the start, or the run would use the configured defaults.
      this->configureAlgorithmByMetaProperties();
      auto* optimizer = control->getSVNLOptimizer();
      optimizer->SetCostFunction(metric->getSVCostFunction());
      ::itk::Array<double> start(2);
      start.Fill(0.0);
      // The start (0, 0) is away from the minimum at (3.25, -2.5), so the optimizer has real steps
      // to make.
      optimizer->SetInitialPosition(start);
      // Comes last and overrules the SetMaximize(true) of the configuration: the metric control
      // asks for minimization, and climbing the quadratic cost would lead away from its minimum.
      this->prepareOptimizerAfterAssembly(metric->minimizeToOptimize());

      auto command = ::itk::MemberCommand<Self>::New();
      command->SetCallbackFunction(this, &Self::onOptimizerIteration);
      // The sentinel ties the iteration observer to the optimizer of this run; it is kept as a
      // member so that it lasts beyond this method.
      _iterationSentinel = ::crg::core::ObserverSentinel::New(optimizer, ::itk::IterationEvent(), command);
    }

    void onOptimizerIteration(::itk::Object* caller, const ::itk::EventObject& event)
    {
      // Counted before any event is sent, so an observer that asks for getCurrentIteration()
      // during the first iteration already gets 1.
      const int number = ++observedIterations;
      std::ostringstream comment;
      // An empty value list makes at(0) throw std::out_of_range instead of reading past the end,
      // so a value has to be known at each iteration event.
      comment << "Iteration #" << number << "; value: " << this->getOptimizerControl()->getCurrentValue().at(0);
      this->InvokeEvent(::crg::events::AlgorithmIterationEvent(this, comment.str()));
      // The original event is sent on as well, after the framework's own, so observers that know
      // the optimizer can still react to it.
      this->InvokeEvent(::crg::events::AlgorithmWrapperEvent(event, caller, "internal optimizer event"));
    }

    void onOptimizerChange(const ::itk::EventObject& event)
    {
      // Other component events are ignored. When an optimizer is taken out, its observer is
      // dropped and the count goes back to 0, since it belonged to that optimizer.
      if (dynamic_cast<const ::crg::events::UnregisterAlgorithmComponentEvent*>(&event))
      {
        _iterationSentinel = nullptr;
        observedIterations = 0;
      }
    }

    ::crg::core::ObserverSentinel::Pointer _iterationSentinel;
  };

  /** Thread-safe record of the events an algorithm sends. */
  class EventLog : public ::itk::Command
  {
  public:
    using Self = EventLog;
    using Pointer = ::itk::SmartPointer<Self>;
    itkNewMacro(Self);

    // States of -1 mark entries that are not state changes; the events under test carry
    // non-negative state numbers.
    struct Entry
    {
      std::string name;
      std::string comment;
      int oldState = -1;
      int newState = -1;
    };

    // Optional reaction of a test, called after the event has been recorded. It runs on the thread
    // that sent the event and without the log's lock, so it may read the log itself.
    std::function<void(const ::itk::EventObject&)> action;

    void Execute(::itk::Object* caller, const ::itk::EventObject& event) override
    {
      // The cast selects the const overload below, which does the recording. Without it the call
      // would resolve to this same method and recurse without end.
      Execute(static_cast<const ::itk::Object*>(caller), event);
      if (action)
      {
        action(event);
      }
    }
    void Execute(const ::itk::Object*, const ::itk::EventObject& event) override
    {
      Entry entry;
      entry.name = event.GetEventName();
      // Both casts are tried independently, because a state change event may also carry a comment;
      // plain ITK events match neither.
      if (const auto* e = dynamic_cast<const ::crg::core::EventObject*>(&event))
      {
        entry.comment = e->getComment();
      }
      if (const auto* change = dynamic_cast<const ::crg::events::AlgorithmStateChangeEvent*>(&event))
      {
        entry.oldState = change->getOldState();
        entry.newState = change->getNewState();
      }
      // The entry is complete before the lock is taken, so the mutex protects nothing but the
      // append.
      std::lock_guard<std::mutex> lock(_mutex);
      _entries.push_back(entry);
    }

    std::vector<Entry> entries() const
    {
      // Returns a copy made under the lock, so callers can iterate over it while other threads go
      // on adding events.
      std::lock_guard<std::mutex> lock(_mutex);
      return _entries;
    }

    /** Names without the per-iteration events. */
    std::vector<std::string> protocol() const
    {
      std::vector<std::string> names;
      for (const auto& entry : entries())
      {
        // The number of iterations varies from run to run setup, so their events would make a
        // fixed list impossible. rfind with position 0 tests for a prefix, since a wrapper's name
        // goes on with the wrapped event, as in AlgorithmWrapperEvent<IterationEvent>.
        if (entry.name == "AlgorithmIterationEvent" || entry.name.rfind("AlgorithmWrapperEvent", 0) == 0)
        {
          continue;
        }
        if (entry.name == "AlgorithmStateChangeEvent")
        {
          // States are written as numbers: 0 Pending, 1 Initializing, 2 Running, 3 Stopping, 4
          // Stopped, 5 Finalizing, 6 Finalized. Renumbering the enumeration would break the
          // expected lists below.
          names.push_back("state " + std::to_string(entry.oldState) + "->" + std::to_string(entry.newState));
        }
        else
        {
          names.push_back(entry.name);
        }
      }
      return names;
    }

    size_t count(const std::string& name) const
    {
      size_t n = 0;
      for (const auto& entry : entries())
      {
        // Compares the whole name, so wrapper events have to be asked for including the part in
        // angle brackets.
        n += entry.name == name ? 1 : 0;
      }
      return n;
    }

  private:
    mutable std::mutex _mutex;
    std::vector<Entry> _entries;
  };

  /** Counts the IterationEvents of an optimizer directly. */
  class Counter : public ::itk::Command
  {
  public:
    using Self = Counter;
    using Pointer = ::itk::SmartPointer<Self>;
    itkNewMacro(Self);
    std::atomic<int> count{0};
    // itk::Command demands both overloads; which one is entered depends on whether the sender is
    // const, so both count.
    void Execute(::itk::Object*, const ::itk::EventObject&) override
    {
      ++count;
    }
    void Execute(const ::itk::Object*, const ::itk::EventObject&) override
    {
      ++count;
    }
  };

  RegularStepControl::OptimizerType* optimizerOf(QuadraticRegistrationAlgorithm* algorithm)
  {
    // The cast is not checked, so the algorithm must currently hold a RegularStepControl. The
    // returned pointer owns nothing and is valid only as long as that control keeps its optimizer.
    return dynamic_cast<RegularStepControl*>(algorithm->getITKOptimizerControl())->getConcreteOptimizer();
  }

  TEST(OptimizerDrivenAlgorithm, MinimisesTheCostWithTheFullProtocol)
  {
    QuadraticRegistrationAlgorithm::Pointer algorithm = QuadraticRegistrationAlgorithm::New();
    EventLog::Pointer log = EventLog::New();
    // Observing the common base event delivers all events derived from it, which makes the log a
    // complete record in order.
    algorithm->AddObserver(::crg::events::AlgorithmEvent(), log);
    Counter::Pointer optimizerIterations = Counter::New();
    // Attached to the optimizer directly, so its count does not depend on the forwarding that is
    // being tested.
    optimizerOf(algorithm)->AddObserver(::itk::IterationEvent(), optimizerIterations);

    EXPECT_FALSE(algorithm->isStoppable());
    EXPECT_TRUE(algorithm->determineRegistration());

    // Each state change precedes its event. The step from 2 to 4 skips 3, because nobody asked for
    // a stop.
    EXPECT_EQ(log->protocol(),
              (std::vector<std::string>{"state 0->1", "InitializingAlgorithmEvent", "state 1->2",
                                        "StartingAlgorithmEvent", "state 2->4", "StoppedAlgorithmEvent", "state 4->5",
                                        "FinalizingAlgorithmEvent", "state 5->6", "FinalizedAlgorithmEvent"}));
    EXPECT_EQ(algorithm->getCurrentState(), AlgorithmState::Finalized);

    // The optimizer minimised although it was configured to maximise: the policy set the
    // direction from the metric control.
    EXPECT_FALSE(optimizerOf(algorithm)->GetMaximize());
    ASSERT_EQ(algorithm->result.size(), 2u);
    EXPECT_NEAR(algorithm->result[0], 3.25, 1e-4);
    EXPECT_NEAR(algorithm->result[1], -2.5, 1e-4);

    // One framework iteration event and one wrapped optimizer event per optimizer iteration.
    const int iterations = optimizerIterations->count.load();
    EXPECT_GT(iterations, 3);
    EXPECT_EQ(log->count("AlgorithmIterationEvent"), static_cast<size_t>(iterations));
    EXPECT_EQ(log->count("AlgorithmWrapperEvent<IterationEvent>"), static_cast<size_t>(iterations));
    // The comments must number the iterations from 1 without gaps or repeats.
    int expectedNumber = 1;
    for (const auto& entry : log->entries())
    {
      if (entry.name == "AlgorithmIterationEvent")
      {
        // The semicolon belongs to the prefix, otherwise "Iteration #1" would also accept
        // iteration 10.
        EXPECT_EQ(entry.comment.rfind("Iteration #" + std::to_string(expectedNumber) + ";", 0), 0u)
          << entry.comment;
        ++expectedNumber;
      }
      if (entry.name == "StoppedAlgorithmEvent")
      {
        EXPECT_EQ(entry.comment, optimizerOf(algorithm)->GetStopConditionDescription());
        EXPECT_FALSE(entry.comment.empty());
      }
    }
    EXPECT_EQ(algorithm->getCurrentIteration(), static_cast<IterationCountType>(iterations));
    EXPECT_EQ(algorithm->getMaxIterations(), 500u);
    EXPECT_TRUE(algorithm->stopAlgorithm()) << "a finished algorithm answers true without change";
    EXPECT_EQ(algorithm->getCurrentState(), AlgorithmState::Finalized);
  }

  TEST(OptimizerDrivenAlgorithm, MetaPropertiesAreAppliedAtPreparation)
  {
    QuadraticRegistrationAlgorithm::Pointer algorithm = QuadraticRegistrationAlgorithm::New();
    auto* optimizer = optimizerOf(algorithm);

    EXPECT_TRUE(algorithm->setProperty("MaximumStepLength", MetaProperty<double>::New(0.125)));
    EXPECT_TRUE(algorithm->setProperty("NumberOfIterations", MetaProperty<unsigned long>::New(7ul)));
    EXPECT_EQ(optimizer->GetMaximumStepLength(), 1.0) << "written values wait in the cache";
    // Reading a property returns the waiting value 0.125, although the optimizer itself still has
    // 1.0.
    EXPECT_EQ(dynamic_cast<const MetaProperty<double>&>(*algorithm->getProperty("MaximumStepLength")).getValue(),
              0.125);

    std::vector<std::pair<double, unsigned long>> seen;
    EventLog::Pointer log = EventLog::New();
    log->action = [&](const ::itk::EventObject& event) {
      if (dynamic_cast<const ::crg::events::InitializingAlgorithmEvent*>(&event) ||
          dynamic_cast<const ::crg::events::StartingAlgorithmEvent*>(&event))
      {
        // Records the optimizer's settings at two moments: when initialization is announced,
        // before prepare(), and when the start is announced, after it.
        seen.emplace_back(optimizer->GetMaximumStepLength(), optimizer->GetNumberOfIterations());
      }
    };
    algorithm->AddObserver(::crg::events::AlgorithmEvent(), log);

    // Reaching the iteration limit is a regular end, so the run is finalized and returns true even
    // though it has not converged.
    EXPECT_TRUE(algorithm->determineRegistration());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(1.0, 500ul)) << "not yet applied when initialisation starts";
    EXPECT_EQ(seen[1], std::make_pair(0.125, 7ul)) << "applied by the preparation";
    EXPECT_EQ(optimizer->GetCurrentIteration(), 7u);
    EXPECT_EQ(log->count("AlgorithmIterationEvent"), 7u);
    // The first letter is left out so that the check holds whether the word is capitalised or not.
    EXPECT_NE(algorithm->stopCondition.find("aximum number of iterations"), std::string::npos)
      << algorithm->stopCondition;

    // A later configuration restores the defaults; the next preparation applies the cache again.
    algorithm->configureAlgorithm();
    EXPECT_EQ(optimizer->GetMaximumStepLength(), 1.0);
    seen.clear();
    EXPECT_TRUE(algorithm->determineRegistration());
    // The second run has to apply the cached values again, which shows that they are kept and not
    // used up by the first one.
    EXPECT_EQ(seen.at(1), std::make_pair(0.125, 7ul));
  }

  TEST(OptimizerDrivenAlgorithm, StopFromASecondThread)
  {
    QuadraticRegistrationAlgorithm::Pointer algorithm = QuadraticRegistrationAlgorithm::New();
    EXPECT_FALSE(algorithm->stopAlgorithm()) << "a pending algorithm refuses";
    auto* optimizer = optimizerOf(algorithm);
    algorithm->metric->cost->delay = std::chrono::milliseconds(2);
    // A limit of 100000 leaves the stop request far more iterations than it needs.
    ASSERT_TRUE(algorithm->setProperty("NumberOfIterations", MetaProperty<unsigned long>::New(100000ul)));
    // A step length cannot drop below 0.0, so the step criterion will not end the run before the
    // other thread asks for the stop.
    ASSERT_TRUE(algorithm->setProperty("MinimumStepLength", MetaProperty<double>::New(0.0)));

    std::mutex mutex;
    std::condition_variable condition;
    bool thirdIteration = false;
    EventLog::Pointer log = EventLog::New();
    log->action = [&](const ::itk::EventObject& event) {
      if (dynamic_cast<const ::crg::events::AlgorithmIterationEvent*>(&event) &&
          algorithm->getCurrentIteration() >= 3)
      {
        // The flag is set under the mutex, so the waiting thread cannot miss the change between
        // testing the flag and going to sleep. Later iterations set it again, which has no effect.
        std::lock_guard<std::mutex> lock(mutex);
        thirdIteration = true;
        condition.notify_all();
      }
    };
    algorithm->AddObserver(::crg::events::AlgorithmEvent(), log);

    // The second thread has to be started first, because determineRegistration() keeps this one
    // busy until the run is over.
    std::future<bool> stopAnswer = std::async(std::launch::async, [&] {
      std::unique_lock<std::mutex> lock(mutex);
      // The predicate covers both a notification sent before the wait begins and a wake-up without
      // one.
      condition.wait(lock, [&] { return thirdIteration; });
      // Released before the stop is requested, because the iteration callback needs the same
      // mutex; holding it would block the optimizer's thread.
      lock.unlock();
      const bool stoppable = algorithm->isStoppable();
      return stoppable && algorithm->stopAlgorithm();
    });

    const bool determined = algorithm->determineRegistration();
    // get() waits for the other thread to finish, so the local variables it captured are still
    // alive while it uses them.
    EXPECT_TRUE(stopAnswer.get());
    EXPECT_FALSE(determined) << "a stopped run is not finalised";
    EXPECT_EQ(algorithm->getCurrentState(), AlgorithmState::Stopped);
    // Stopped soon after the third iteration; 1000 leaves generous room for slow scheduling and is
    // still only a hundredth of the limit.
    EXPECT_LT(optimizer->GetCurrentIteration(), 1000u);

    const std::vector<std::string> protocol = log->protocol();
    // This time the path leads through 3, Stopping, and it ends at 4 without any finalizing step.
    EXPECT_EQ(protocol, (std::vector<std::string>{"state 0->1", "InitializingAlgorithmEvent", "state 1->2",
                                                  "StartingAlgorithmEvent", "state 2->3", "state 3->4",
                                                  "StoppedAlgorithmEvent"}));
    // The run ends with the optimizer's own description of the stop, which is not one of its
    // convergence or iteration-limit texts.
    const std::string description = optimizer->GetStopConditionDescription();
    EXPECT_EQ(description.rfind("RegularStepGradientDescentOptimizer", 0), 0u) << description;
    EXPECT_EQ(description.find("aximum number of iterations"), std::string::npos) << description;
    EXPECT_EQ(description.find("tolerance"), std::string::npos) << description;
    EXPECT_EQ(algorithm->stopCondition, description);
    for (const auto& entry : log->entries())
    {
      if (entry.name == "StoppedAlgorithmEvent")
      {
        EXPECT_EQ(entry.comment, description);
      }
    }
    EXPECT_TRUE(algorithm->stopAlgorithm()) << "already stopped";
    EXPECT_EQ(algorithm->getCurrentState(), AlgorithmState::Stopped);
  }

  TEST(OptimizerDrivenAlgorithm, ExchangedOptimizerIsObservedInsteadOfTheOldOne)
  {
    QuadraticRegistrationAlgorithm::Pointer algorithm = QuadraticRegistrationAlgorithm::New();
    EXPECT_TRUE(algorithm->determineRegistration());
    // Held here: the exchange releases the algorithm's reference to it.
    const RegularStepControl::OptimizerType::Pointer oldOptimizer = optimizerOf(algorithm);
    EXPECT_GT(algorithm->observedIterations.load(), 0);

    RegularStepControl::Pointer replacement = RegularStepControl::New();
    auto* newOptimizer = replacement->getConcreteOptimizer();
    newOptimizer->SetMaximumStepLength(0.5);
    newOptimizer->SetMinimumStepLength(1e-7);
    newOptimizer->SetNumberOfIterations(300);
    // The qualified name selects the modification time of the policy part, which is the one an
    // exchange has to advance.
    const auto mtimeBefore = algorithm->ArbitrarySVNLOptimizerPolicy::GetMTime();
    algorithm->setITKOptimizerControl(replacement);
    EXPECT_EQ(algorithm->observedIterations.load(), 0) << "the unregister event reached the algorithm";
    EXPECT_GT(algorithm->ArbitrarySVNLOptimizerPolicy::GetMTime(), mtimeBefore);

    // Counters on both optimizers show which one really runs; the old one would stay silent only
    // if the cost function and the start were given to the replacement.
    Counter::Pointer oldCounter = Counter::New();
    oldOptimizer->AddObserver(::itk::IterationEvent(), oldCounter);
    Counter::Pointer newCounter = Counter::New();
    newOptimizer->AddObserver(::itk::IterationEvent(), newCounter);
    EXPECT_TRUE(algorithm->determineRegistration());
    EXPECT_EQ(oldCounter->count.load(), 0);
    EXPECT_GT(newCounter->count.load(), 0);
    // Equal counts also rule out that the algorithm is still counting events of the first run or
    // receives each event twice.
    EXPECT_EQ(algorithm->observedIterations.load(), newCounter->count.load());
    // The replacement's own 300 is kept; a run does not write back the 500 of
    // configureAlgorithm().
    EXPECT_EQ(algorithm->getMaxIterations(), 300u);
    EXPECT_NEAR(algorithm->result[0], 3.25, 1e-4);
    EXPECT_NEAR(algorithm->result[1], -2.5, 1e-4);
  }

  TEST(OptimizerDrivenAlgorithm, MissingOptimizerFailsThePreparationBackToPending)
  {
    QuadraticRegistrationAlgorithm::Pointer algorithm = QuadraticRegistrationAlgorithm::New();
    algorithm->setITKOptimizerControl(nullptr);
    EXPECT_FALSE(algorithm->hasIterationCount());
    EXPECT_EQ(algorithm->getCurrentIteration(), 0u);
    // prepare() finds no control and throws after the state has already become Initializing, so
    // the return to Pending checked next comes from the catch block.
    EXPECT_THROW(algorithm->determineRegistration(), AlgorithmException);
    EXPECT_EQ(algorithm->getCurrentState(), AlgorithmState::Pending);
  }
} // namespace
