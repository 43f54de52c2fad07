/*
 * Checks the ITK optimizer and metric control interfaces through small scripted controls whose
 * answers each test sets by hand. The public getters and stop() of the interfaces are called, and
 * the protected do... hooks of the scripted classes supply or record what arrives. One control
 * wraps a real regular-step optimizer, so direction, cloning and stop texts can be compared with
 * that optimizer; the other wraps an optimizer that is never started. No optimization runs here,
 * so each test depends only on the values it has set itself.
 */
#include "crgITKMVMetricControlInterface.h"
#include "crgITKMVNLOptimizerControlInterface.h"
#include "crgITKSVMetricControlInterface.h"
#include "crgITKSVNLOptimizerControlInterface.h"
#include "crgTestRegularStepControl.h"

#include <gtest/gtest.h>

#include <itkMultipleValuedNonLinearOptimizer.h>
#include <itkRegularStepGradientDescentOptimizer.h>

namespace
{
  using namespace crg::algorithm::itk;

  /** The test control over a real regular-step optimizer, with a scripted measure. */
  class ScriptedSVNLControl : public crg::testing::RegularStepControl
  {
  public:
    using Self = ScriptedSVNLControl;
    using Pointer = ::itk::SmartPointer<Self>;
    // Supplies the static New() through which the tests create the control; the object is
    // reference counted and must be held by a smart pointer.
    itkNewMacro(Self);

    bool valueKnown = true;
    double measure = 0.0;
    // Mutable because the hook that counts is const. It lets a test prove that the hook was not
    // entered, which the returned value alone could not show.
    mutable int measureCalls = 0;

    // Overrides the answer of the real optimizer, so a test can switch between a known and an
    // unknown value without running anything.
    bool hasCurrentValue() const override
    {
      return valueKnown;
    }

  protected:
    SVNLMeasureType doGetCurrentMeasure() const override
    {
      ++measureCalls;
      return measure;
    }
  };

  /** Minimal multiple-valued optimizer for the multiple-valued control. */
  class NeverRunMVNLOptimizer : public ::itk::MultipleValuedNonLinearOptimizer
  {
  public:
    using Self = NeverRunMVNLOptimizer;
    using Pointer = ::itk::SmartPointer<Self>;
    itkNewMacro(Self);
    // A fixed text that the tests can recognise when it comes back through the control.
    const std::string GetStopConditionDescription() const override
    {
      return "never ran";
    }
  };

  // Answers all questions of the multiple-valued interface with constants, except for the value:
  // valueKnown and measure are set by the tests. Stopping, iteration count, position and scales
  // are all reported as unavailable, and the matching hooks return zero or empty objects.
  class ScriptedMVNLControl : public ITKMVNLOptimizerControlInterface
  {
  public:
    using Self = ScriptedMVNLControl;
    using Pointer = ::itk::SmartPointer<Self>;
    itkNewMacro(Self);

    // Created by the member initialiser, so each control, and therefore each clone, owns a
    // separate optimizer.
    NeverRunMVNLOptimizer::Pointer optimizer = NeverRunMVNLOptimizer::New();
    bool valueKnown = true;
    MVNLMeasureType measure;

    OptimizerBaseType* getOptimizer() override
    {
      return optimizer;
    }
    const OptimizerBaseType* getOptimizer() const override
    {
      return optimizer;
    }
    // Returns the same object as getOptimizer(), only under its more specific type; the generic
    // and the multiple-valued view must never refer to different optimizers.
    MVNLOptimizerBaseType* getMVNLOptimizer() override
    {
      return optimizer;
    }
    const MVNLOptimizerBaseType* getMVNLOptimizer() const override
    {
      return optimizer;
    }
    ITKOptimizerControlInterface::Pointer cloneControl() const override
    {
      // The clone is a fresh control; valueKnown and measure are not carried over. The result
      // takes its reference before the temporary smart pointer is destroyed.
      return Self::New().GetPointer();
    }
    bool canStop() const override
    {
      return false;
    }
    bool hasIterationCount() const override
    {
      return false;
    }
    bool hasMaxIterationCount() const override
    {
      return false;
    }
    bool canMinimize() const override
    {
      return true;
    }
    bool canMaximize() const override
    {
      return false;
    }
    bool isMinimizer() const override
    {
      return true;
    }
    bool isMaximizer() const override
    {
      return false;
    }
    // Both setters do nothing, in line with canMaximize() being false and isMinimizer() being
    // fixed to true.
    void setMinimize(bool) override {}
    void setMaximize(bool) override {}
    bool hasCurrentValue() const override
    {
      return valueKnown;
    }
    bool hasCurrentPosition() const override
    {
      return false;
    }
    bool hasScales() const override
    {
      return false;
    }

  protected:
    MVNLMeasureType doGetCurrentMeasure() const override
    {
      return measure;
    }
    bool doStop() override
    {
      // Acts as a tripwire: stop() has to give up after asking canStop(), so reaching this hook
      // fails the running test even if the return value looks right.
      ADD_FAILURE() << "doStop must not be called when canStop is false";
      return true;
    }
    IterationCountType doGetCurrentIteration() const override
    {
      return 0;
    }
    IterationCountType doGetMaxIterations() const override
    {
      return 0;
    }
    OptimizerPositionType doGetCurrentPosition() const override
    {
      return OptimizerPositionType();
    }
    OptimizerScalesType doGetScales() const override
    {
      return OptimizerScalesType();
    }
  };

  TEST(ITKOptimizerControlInterface, ClassNames)
  {
    ScriptedSVNLControl::Pointer sv = ScriptedSVNLControl::New();
    // The qualified call switches off virtual dispatch, so the name given by this very level is
    // checked and not that of the most derived class.
    EXPECT_STREQ(sv->ITKSVNLOptimizerControlInterface::GetNameOfClass(), "ITKSVNLOptimizerControlInterface");
    EXPECT_STREQ(sv->ITKOptimizerControlInterface::GetNameOfClass(), "ITKOptimizerControlInterface");
    ScriptedMVNLControl::Pointer mv = ScriptedMVNLControl::New();
    EXPECT_STREQ(mv->ITKMVNLOptimizerControlInterface::GetNameOfClass(), "ITKMVNLOptimizerControlInterface");
  }

  TEST(ITKOptimizerControlInterface, SingleValuedMeasureBecomesOneElementVector)
  {
    ScriptedSVNLControl::Pointer control = ScriptedSVNLControl::New();
    control->measure = -3.25;
    // The scalar has to arrive as a vector of exactly one element. -3.25 has an exact binary form,
    // so comparing with == is sound.
    EXPECT_EQ(control->getCurrentValue(), std::vector<double>{-3.25});
    EXPECT_DOUBLE_EQ(control->getCurrentMeasure(), -3.25);

    control->valueKnown = false;
    const int callsBefore = control->measureCalls;
    EXPECT_TRUE(control->getCurrentValue().empty());
    // The returned number is ignored on purpose; only the unchanged call counter matters here.
    control->getCurrentMeasure();
    EXPECT_EQ(control->measureCalls, callsBefore) << "the measure is not read when no value is known";
  }

  TEST(ITKOptimizerControlInterface, MultipleValuedMeasureKeepsItsOrder)
  {
    ScriptedMVNLControl::Pointer control = ScriptedMVNLControl::New();
    control->measure.SetSize(4);
    for (unsigned int i = 0; i < 4; ++i)
    {
      // Yields -1.0, -0.5, 0.0 and 0.5. All four differ, so a swapped or reversed order would be
      // noticed.
      control->measure[i] = 0.5 * i - 1.0;
    }
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into several macro arguments.
    EXPECT_EQ(control->getCurrentValue(), (std::vector<double>{-1.0, -0.5, 0.0, 0.5}));
    EXPECT_EQ(control->getCurrentMeasure().size(), 4u);

    control->valueKnown = false;
    EXPECT_TRUE(control->getCurrentValue().empty());
    // An unknown value gives an empty measure of size 0, not the four numbers that are still
    // stored in the control.
    EXPECT_EQ(control->getCurrentMeasure().size(), 0u);
  }

  TEST(ITKOptimizerControlInterface, StopIsRefusedWithoutCanStop)
  {
    ScriptedMVNLControl::Pointer control = ScriptedMVNLControl::New();
    // Two things are checked at once: the answer is false, and doStop() is not entered, since that
    // would add a failure of its own.
    EXPECT_FALSE(control->stop());
  }

  TEST(ITKOptimizerControlInterface, StopConditionComesFromTheOptimizer)
  {
    ScriptedMVNLControl::Pointer mv = ScriptedMVNLControl::New();
    EXPECT_EQ(mv->getStopConditionDescription(), "never ran");

    ScriptedSVNLControl::Pointer sv = ScriptedSVNLControl::New();
    EXPECT_EQ(sv->getStopConditionDescription(), sv->getConcreteOptimizer()->GetStopConditionDescription());
    // The same text must also be reachable through the ITK-independent base interface, which is
    // how an algorithm without knowledge of the optimizer type asks for it.
    crg::algorithm::OptimizerControlInterface* generic = sv.GetPointer();
    EXPECT_EQ(generic->getStopConditionDescription(), sv->getConcreteOptimizer()->GetStopConditionDescription());
  }

  TEST(ITKOptimizerControlInterface, DirectionSwitchesReachTheOptimizer)
  {
    ScriptedSVNLControl::Pointer control = ScriptedSVNLControl::New();
    // Each setter is called with false, so it has to select the opposite direction: not minimizing
    // means maximizing, and the other way round below.
    control->setMinimize(false);
    EXPECT_TRUE(control->getConcreteOptimizer()->GetMaximize());
    EXPECT_TRUE(control->isMaximizer());
    control->setMaximize(false);
    EXPECT_TRUE(control->isMinimizer());
    EXPECT_FALSE(control->getConcreteOptimizer()->GetMaximize());
  }

  TEST(ITKOptimizerControlInterface, CloneIsASeparateControl)
  {
    ScriptedSVNLControl::Pointer control = ScriptedSVNLControl::New();
    // The limit is set on the source before cloning, so finding 300 in the clone shows that the
    // settings were copied along.
    control->getConcreteOptimizer()->SetNumberOfIterations(300);
    ITKOptimizerControlInterface::Pointer clone = control->cloneControl();
    ASSERT_TRUE(clone);
    EXPECT_NE(clone.GetPointer(), static_cast<ITKOptimizerControlInterface*>(control.GetPointer()));
    // The optimizers must differ too; a clone sharing one would change settings and state of the
    // original control.
    EXPECT_NE(clone->getOptimizer(), control->getOptimizer());
    EXPECT_EQ(clone->getMaxIterations(), 300u);
  }

  TEST(ITKMetricControlInterface, ExposesTheWrappedCostFunction)
  {
    crg::testing::QuadraticMetricControl::Pointer control = crg::testing::QuadraticMetricControl::New();
    // The centre fixes both the dimension and the minimum of the quadratic cost: one parameter,
    // with the minimum at 0.
    control->cost->center = ::itk::Array<double>(1);
    control->cost->center.Fill(0.0);
    ITKMetricControlInterface* generic = control.GetPointer();
    EXPECT_TRUE(generic->minimizeToOptimize());
    EXPECT_FALSE(generic->maximizeToOptimize());
    EXPECT_EQ(generic->getCostFunction(), control->cost.GetPointer());
    ::itk::SingleValuedCostFunction::ParametersType p(1);
    p[0] = 3;
    // With the centre at 0 the cost of 3 is 3 * 3 = 9, so the call has reached the wrapped
    // function.
    EXPECT_DOUBLE_EQ(control->getSVCostFunction()->GetValue(p), 9.0);
    EXPECT_STREQ(control->ITKSVMetricControlInterface::GetNameOfClass(), "ITKSVMetricControlInterface");
    EXPECT_STREQ(control->ITKMetricControlInterface::GetNameOfClass(), "ITKMetricControlInterface");
  }
} // namespace
