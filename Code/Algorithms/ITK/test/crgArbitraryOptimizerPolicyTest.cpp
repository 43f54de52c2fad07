/*
 * Checks how the SVNL and MVNL optimizer policies exchange their control, report the exchange,
 * keep their modification time and apply the optimization direction. A test installs a recording
 * command as the change callback, sets controls on a policy and compares the recorded events with
 * the expected order. Direction is checked on the control itself, after the calls an algorithm
 * makes around its assembly. The SVNL tests use a control over a real optimizer, the MVNL test a
 * small one that keeps its direction in a flag.
 */
#include "crgArbitraryMVNLOptimizerPolicy.h"
#include "crgArbitrarySVNLOptimizerPolicy.h"
#include "crgTestRegularStepControl.h"

#include "crgAlgorithmEvents.h"

#include <gtest/gtest.h>

#include <itkMultipleValuedNonLinearOptimizer.h>

namespace
{
  using crg::algorithm::itk::ArbitraryMVNLOptimizerPolicy;
  using crg::algorithm::itk::ArbitrarySVNLOptimizerPolicy;
  using crg::testing::RegularStepControl;

  // Copy of what one callback delivered, kept because the event object need not outlive the call.
  struct ReceivedEvent
  {
    const ::itk::Object* caller;
    std::string name;
    // Used for its address only; it is compared and not dereferenced.
    void* data;
    std::string comment;
  };

  /** The change callback an algorithm would install: records what the policy tells it. */
  class ChangeRecorder : public ::itk::Command
  {
  public:
    using Self = ChangeRecorder;
    using Pointer = ::itk::SmartPointer<Self>;
    itkNewMacro(Self);

    std::vector<ReceivedEvent> received;

    void Execute(::itk::Object* caller, const ::itk::EventObject& event) override
    {
      // The cast selects the const overload below, so both entry points fill one list; without it
      // this function would call itself without end.
      Execute(static_cast<const ::itk::Object*>(caller), event);
    }
    void Execute(const ::itk::Object* caller, const ::itk::EventObject& event) override
    {
      // A cast to a reference throws std::bad_cast for any other event type, so an event of the
      // wrong kind cannot be recorded unnoticed.
      const auto& algorithmEvent = dynamic_cast<const crg::events::AlgorithmEvent&>(event);
      received.push_back({caller, event.GetEventName(), algorithmEvent.getData(), algorithmEvent.getComment()});
    }
  };

  // Republishes the listed members as public, so that the tests can play the part of the owning
  // algorithm. As a template it serves both policies.
  template <class TPolicy>
  class TestPolicy : public TPolicy
  {
  public:
    using TPolicy::prepareOptimizer;
    using TPolicy::prepareOptimizerAfterAssembly;
    using TPolicy::setComponentChangeCallback;
    using TPolicy::getOptimizerInternal;
  };

  TEST(ArbitrarySVNLOptimizerPolicy, FreshPolicy)
  {
    TestPolicy<ArbitrarySVNLOptimizerPolicy> policy;
    EXPECT_STREQ(policy.GetNameOfClass(), "ArbitrarySVNLOptimizerPolicy");
    EXPECT_EQ(policy.getOptimizerControl(), nullptr);
    EXPECT_EQ(policy.getITKOptimizerControl(), nullptr);
    // The automatic direction is on unless it is switched off.
    EXPECT_TRUE(policy.getAutomaticOptimizationDirection());
  }

  TEST(ArbitrarySVNLOptimizerPolicy, ExchangeSendsUnregisterThenRegister)
  {
    TestPolicy<ArbitrarySVNLOptimizerPolicy> policy;
    ChangeRecorder::Pointer recorder = ChangeRecorder::New();
    // Installed before the first control is set, so that the exchange from null to the first
    // control is recorded too.
    policy.setComponentChangeCallback(recorder);

    RegularStepControl::Pointer first = RegularStepControl::New();
    RegularStepControl::Pointer second = RegularStepControl::New();
    // A void pointer carries no type, and a base class part may lie at another address than the
    // whole object. The cast to the interface must therefore match the type the policy uses for
    // the event data.
    void* const firstData = static_cast<crg::algorithm::itk::ITKSVNLOptimizerControlInterface*>(first.GetPointer());
    void* const secondData = static_cast<crg::algorithm::itk::ITKSVNLOptimizerControlInterface*>(second.GetPointer());

    // Five calls but three changes: null to first, first to second, second to null. The two
    // repeated calls must stay silent, which leaves 3 * 2 = 6 events.
    policy.setITKOptimizerControl(first);
    policy.setITKOptimizerControl(first);
    policy.setITKOptimizerControl(second);
    policy.setITKOptimizerControl(nullptr);
    policy.setITKOptimizerControl(nullptr);

    // Unregister comes first and carries the old control, register follows with the new one. Both
    // are sent even when their side of the exchange is null.
    const std::vector<std::tuple<std::string, void*, std::string>> expected = {
      {"UnregisterAlgorithmComponentEvent", nullptr, "Unregister current optimizer"},
      {"RegisterAlgorithmComponentEvent", firstData, "Register new optimizer"},
      {"UnregisterAlgorithmComponentEvent", firstData, "Unregister current optimizer"},
      {"RegisterAlgorithmComponentEvent", secondData, "Register new optimizer"},
      {"UnregisterAlgorithmComponentEvent", secondData, "Unregister current optimizer"},
      {"RegisterAlgorithmComponentEvent", nullptr, "Register new optimizer"},
    };
    // Stops the test on a wrong count, so the loop below cannot index past the recorded events.
    ASSERT_EQ(recorder->received.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
      // The policy names no caller; a receiver has only the event to go by.
      EXPECT_EQ(recorder->received[i].caller, nullptr);
      EXPECT_EQ(recorder->received[i].name, std::get<0>(expected[i])) << i;
      EXPECT_EQ(recorder->received[i].data, std::get<1>(expected[i])) << i;
      EXPECT_EQ(recorder->received[i].comment, std::get<2>(expected[i])) << i;
    }
    EXPECT_EQ(policy.getOptimizerControl(), nullptr);
  }

  TEST(ArbitrarySVNLOptimizerPolicy, GettersShareTheStoredControl)
  {
    TestPolicy<ArbitrarySVNLOptimizerPolicy> policy;
    RegularStepControl::Pointer control = RegularStepControl::New();
    policy.setITKOptimizerControl(control);
    // Selects the const overloads of the getters, which must return the same object.
    const auto& constPolicy = policy;
    EXPECT_EQ(policy.getITKOptimizerControl(), control.GetPointer());
    EXPECT_EQ(constPolicy.getITKOptimizerControl(), control.GetPointer());
    EXPECT_EQ(policy.getOptimizerInternal(), control.GetPointer());
    // The cast goes from the smart pointer to the generic interface, so addresses are compared as
    // the same base type.
    EXPECT_EQ(policy.getOptimizerControl(), static_cast<crg::algorithm::OptimizerControlInterface*>(control));
    EXPECT_EQ(constPolicy.getOptimizerControl(), static_cast<crg::algorithm::OptimizerControlInterface*>(control));
    // Silent exchange without a callback.
    policy.setITKOptimizerControl(RegularStepControl::New());
    // The local pointer still keeps the first control alive, so its address cannot be reused by
    // the new one and the comparison is meaningful.
    EXPECT_NE(policy.getITKOptimizerControl(), control.GetPointer());
  }

  TEST(ArbitrarySVNLOptimizerPolicy, ModificationTimeFollowsExchangesAndTheControl)
  {
    TestPolicy<ArbitrarySVNLOptimizerPolicy> policy;
    RegularStepControl::Pointer control = RegularStepControl::New();
    // ITK draws modification times from one increasing counter, not from a clock, so the strict
    // comparisons below hold however fast the test runs.
    const auto fresh = policy.GetMTime();
    policy.setITKOptimizerControl(control);
    const auto afterSet = policy.GetMTime();
    EXPECT_GT(afterSet, fresh);
    EXPECT_EQ(policy.GetMTime(), afterSet) << "nothing changed since";
    // Changes the control behind the policy's back; the policy's time must follow although no
    // setter of the policy was called.
    control->Modified();
    const auto afterModified = policy.GetMTime();
    EXPECT_GT(afterModified, afterSet);
    // Setting the same control is no exchange and must not raise the time, or users of the policy
    // would see a change where there is none.
    policy.setITKOptimizerControl(control);
    EXPECT_EQ(policy.GetMTime(), afterModified) << "setting the same control again changes nothing";
  }

  TEST(ArbitrarySVNLOptimizerPolicy, AutomaticDirectionAfterAssembly)
  {
    // One row: the policy's switch, the optimizer's Maximize flag beforehand, the direction
    // requested after assembly, and the flag expected at the end.
    struct Case
    {
      bool automatic;
      bool startMaximize;
      bool minimize;
      bool expectedMaximize;
    };
    // In the first three rows the switch is on and the result is the opposite of minimize,
    // whatever the start. In the last two it is off and the start value stays: {false, true, true,
    // true} keeps maximising although minimising is requested.
    const Case cases[] = {
      {true, true, true, false},  {true, false, false, true}, {true, false, true, false},
      {false, true, true, true}, {false, false, false, false},
    };
    for (const auto& c : cases)
    {
      TestPolicy<ArbitrarySVNLOptimizerPolicy> policy;
      RegularStepControl::Pointer control = RegularStepControl::New();
      // The start direction is set on the optimizer directly, so that a later change can only come
      // from the policy.
      control->getConcreteOptimizer()->SetMaximize(c.startMaximize);
      policy.setITKOptimizerControl(control);
      policy.setAutomaticOptimizationDirection(c.automatic);
      EXPECT_EQ(policy.getAutomaticOptimizationDirection(), c.automatic);
      policy.prepareOptimizer();
      EXPECT_EQ(control->getConcreteOptimizer()->GetMaximize(), c.startMaximize) << "prepareOptimizer does nothing";
      policy.prepareOptimizerAfterAssembly(c.minimize);
      EXPECT_EQ(control->getConcreteOptimizer()->GetMaximize(), c.expectedMaximize);
    }
    // Automatic direction is on here by default, so the call reaches the case in which there is no
    // control to set.
    TestPolicy<ArbitrarySVNLOptimizerPolicy> empty;
    EXPECT_NO_THROW(empty.prepareOptimizerAfterAssembly(true)) << "no control: nothing happens";
  }

  /** Minimal multiple-valued control for the MVNL policy. */
  class NullMVNLOptimizer : public ::itk::MultipleValuedNonLinearOptimizer
  {
  public:
    using Self = NullMVNLOptimizer;
    using Pointer = ::itk::SmartPointer<Self>;
    itkNewMacro(Self);
  };

  class MVControl : public crg::algorithm::itk::ITKMVNLOptimizerControlInterface
  {
  public:
    using Self = MVControl;
    using Pointer = ::itk::SmartPointer<Self>;
    itkNewMacro(Self);
    NullMVNLOptimizer::Pointer optimizer = NullMVNLOptimizer::New();
    // The only state behind the direction methods, public so that a test can set it without going
    // through them.
    bool minimizing = true;
    OptimizerBaseType* getOptimizer() override { return optimizer; }
    const OptimizerBaseType* getOptimizer() const override { return optimizer; }
    MVNLOptimizerBaseType* getMVNLOptimizer() override { return optimizer; }
    const MVNLOptimizerBaseType* getMVNLOptimizer() const override { return optimizer; }
    // Returns a fresh control; the minimizing flag and the optimizer are not carried over.
    ITKOptimizerControlInterface::Pointer cloneControl() const override { return Self::New().GetPointer(); }
    bool canStop() const override { return false; }
    bool hasIterationCount() const override { return false; }
    bool hasMaxIterationCount() const override { return false; }
    bool canMinimize() const override { return true; }
    bool canMaximize() const override { return false; }
    bool isMinimizer() const override { return minimizing; }
    bool isMaximizer() const override { return !minimizing; }
    void setMinimize(bool minimize) override { minimizing = minimize; }
    void setMaximize(bool maximize) override { minimizing = !maximize; }
    // With false here, getCurrentMeasure of the interface returns an empty measure without calling
    // doGetCurrentMeasure.
    bool hasCurrentValue() const override { return false; }
    bool hasCurrentPosition() const override { return false; }
    bool hasScales() const override { return false; }

  protected:
    MVNLMeasureType doGetCurrentMeasure() const override { return MVNLMeasureType(); }
    bool doStop() override { return false; }
    IterationCountType doGetCurrentIteration() const override { return 0; }
    IterationCountType doGetMaxIterations() const override { return 0; }
    OptimizerPositionType doGetCurrentPosition() const override { return OptimizerPositionType(); }
    OptimizerScalesType doGetScales() const override { return OptimizerScalesType(); }
  };

  TEST(ArbitraryMVNLOptimizerPolicy, SameProtocolForMultipleValuedControls)
  {
    TestPolicy<ArbitraryMVNLOptimizerPolicy> policy;
    EXPECT_STREQ(policy.GetNameOfClass(), "ArbitraryMVNLOptimizerPolicy");
    ChangeRecorder::Pointer recorder = ChangeRecorder::New();
    policy.setComponentChangeCallback(recorder);
    MVControl::Pointer control = MVControl::New();
    const auto before = policy.GetMTime();
    policy.setITKOptimizerControl(control);
    // The repeated call must add nothing, which keeps the count at the two events of one exchange.
    policy.setITKOptimizerControl(control);
    ASSERT_EQ(recorder->received.size(), 2u);
    EXPECT_EQ(recorder->received[0].name, "UnregisterAlgorithmComponentEvent");
    EXPECT_EQ(recorder->received[0].data, nullptr);
    EXPECT_EQ(recorder->received[1].name, "RegisterAlgorithmComponentEvent");
    // The event data is the address of the MVNL interface part, hence the cast before the
    // conversion to void.
    EXPECT_EQ(recorder->received[1].data,
              static_cast<void*>(static_cast<crg::algorithm::itk::ITKMVNLOptimizerControlInterface*>(control)));
    EXPECT_GT(policy.GetMTime(), before);
    EXPECT_EQ(policy.getOptimizerControl(), static_cast<crg::algorithm::OptimizerControlInterface*>(control));

    // With the switch off, a request to minimise must leave the flag at false.
    policy.setAutomaticOptimizationDirection(false);
    control->minimizing = false;
    policy.prepareOptimizerAfterAssembly(true);
    EXPECT_FALSE(control->minimizing);
    // With the switch on, the same request must now reach the control and turn the flag to true.
    policy.setAutomaticOptimizationDirection(true);
    policy.prepareOptimizerAfterAssembly(true);
    EXPECT_TRUE(control->minimizing);
  }
} // namespace
