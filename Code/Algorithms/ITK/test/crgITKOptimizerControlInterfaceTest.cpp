#include "crgITKMVMetricControlInterface.h"
#include "crgITKMVNLOptimizerControlInterface.h"
#include "crgITKSVMetricControlInterface.h"
#include "crgITKSVNLOptimizerControlInterface.h"

#include <gtest/gtest.h>

#include <itkMultipleValuedNonLinearOptimizer.h>
#include <itkRegularStepGradientDescentOptimizer.h>

namespace
{
  using namespace crg::algorithm::itk;

  /** Single-valued control over a real regular-step gradient descent optimizer with a scripted
   * measure. */
  class ScriptedSVNLControl : public ITKSVNLOptimizerControlInterface
  {
  public:
    using Self = ScriptedSVNLControl;
    using Pointer = ::itk::SmartPointer<Self>;
    itkNewMacro(Self);

    using OptimizerType = ::itk::RegularStepGradientDescentOptimizer;

    OptimizerType::Pointer optimizer = OptimizerType::New();
    bool valueKnown = true;
    double measure = 0.0;
    mutable int measureCalls = 0;

    OptimizerBaseType* getOptimizer() override
    {
      return optimizer;
    }
    const OptimizerBaseType* getOptimizer() const override
    {
      return optimizer;
    }
    SVNLOptimizerBaseType* getSVNLOptimizer() override
    {
      return optimizer;
    }
    const SVNLOptimizerBaseType* getSVNLOptimizer() const override
    {
      return optimizer;
    }
    ITKOptimizerControlInterface::Pointer cloneControl() const override
    {
      Pointer clone = Self::New();
      clone->optimizer->SetNumberOfIterations(optimizer->GetNumberOfIterations());
      return clone.GetPointer();
    }
    bool canStop() const override
    {
      return true;
    }
    bool hasIterationCount() const override
    {
      return true;
    }
    bool hasMaxIterationCount() const override
    {
      return true;
    }
    bool canMinimize() const override
    {
      return true;
    }
    bool canMaximize() const override
    {
      return true;
    }
    bool isMinimizer() const override
    {
      return optimizer->GetMinimize();
    }
    bool isMaximizer() const override
    {
      return optimizer->GetMaximize();
    }
    void setMinimize(bool minimize) override
    {
      optimizer->SetMaximize(!minimize);
    }
    void setMaximize(bool maximize) override
    {
      optimizer->SetMaximize(maximize);
    }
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
    SVNLMeasureType doGetCurrentMeasure() const override
    {
      ++measureCalls;
      return measure;
    }
    bool doStop() override
    {
      optimizer->StopOptimization();
      return true;
    }
    IterationCountType doGetCurrentIteration() const override
    {
      return optimizer->GetCurrentIteration();
    }
    IterationCountType doGetMaxIterations() const override
    {
      return optimizer->GetNumberOfIterations();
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

  /** Minimal multiple-valued optimizer for the multiple-valued control. */
  class NullMVNLOptimizer : public ::itk::MultipleValuedNonLinearOptimizer
  {
  public:
    using Self = NullMVNLOptimizer;
    using Pointer = ::itk::SmartPointer<Self>;
    itkNewMacro(Self);
    const std::string GetStopConditionDescription() const override
    {
      return "never ran";
    }
  };

  class ScriptedMVNLControl : public ITKMVNLOptimizerControlInterface
  {
  public:
    using Self = ScriptedMVNLControl;
    using Pointer = ::itk::SmartPointer<Self>;
    itkNewMacro(Self);

    NullMVNLOptimizer::Pointer optimizer = NullMVNLOptimizer::New();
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
    EXPECT_STREQ(sv->ITKSVNLOptimizerControlInterface::GetNameOfClass(), "ITKSVNLOptimizerControlInterface");
    EXPECT_STREQ(sv->ITKOptimizerControlInterface::GetNameOfClass(), "ITKOptimizerControlInterface");
    ScriptedMVNLControl::Pointer mv = ScriptedMVNLControl::New();
    EXPECT_STREQ(mv->ITKMVNLOptimizerControlInterface::GetNameOfClass(), "ITKMVNLOptimizerControlInterface");
  }

  TEST(ITKOptimizerControlInterface, SingleValuedMeasureBecomesOneElementVector)
  {
    ScriptedSVNLControl::Pointer control = ScriptedSVNLControl::New();
    control->measure = -3.25;
    EXPECT_EQ(control->getCurrentValue(), std::vector<double>{-3.25});
    EXPECT_DOUBLE_EQ(control->getCurrentMeasure(), -3.25);

    control->valueKnown = false;
    const int callsBefore = control->measureCalls;
    EXPECT_TRUE(control->getCurrentValue().empty());
    control->getCurrentMeasure();
    EXPECT_EQ(control->measureCalls, callsBefore) << "the measure is not read when no value is known";
  }

  TEST(ITKOptimizerControlInterface, MultipleValuedMeasureKeepsItsOrder)
  {
    ScriptedMVNLControl::Pointer control = ScriptedMVNLControl::New();
    control->measure.SetSize(4);
    for (unsigned int i = 0; i < 4; ++i)
    {
      control->measure[i] = 0.5 * i - 1.0;
    }
    EXPECT_EQ(control->getCurrentValue(), (std::vector<double>{-1.0, -0.5, 0.0, 0.5}));
    EXPECT_EQ(control->getCurrentMeasure().size(), 4u);

    control->valueKnown = false;
    EXPECT_TRUE(control->getCurrentValue().empty());
    EXPECT_EQ(control->getCurrentMeasure().size(), 0u);
  }

  TEST(ITKOptimizerControlInterface, StopIsRefusedWithoutCanStop)
  {
    ScriptedMVNLControl::Pointer control = ScriptedMVNLControl::New();
    EXPECT_FALSE(control->stop());
  }

  TEST(ITKOptimizerControlInterface, StopConditionComesFromTheOptimizer)
  {
    ScriptedMVNLControl::Pointer mv = ScriptedMVNLControl::New();
    EXPECT_EQ(mv->getStopConditionDescription(), "never ran");

    ScriptedSVNLControl::Pointer sv = ScriptedSVNLControl::New();
    EXPECT_EQ(sv->getStopConditionDescription(), sv->optimizer->GetStopConditionDescription());
    crg::algorithm::OptimizerControlInterface* generic = sv.GetPointer();
    EXPECT_EQ(generic->getStopConditionDescription(), sv->optimizer->GetStopConditionDescription());
  }

  TEST(ITKOptimizerControlInterface, DirectionSwitchesReachTheOptimizer)
  {
    ScriptedSVNLControl::Pointer control = ScriptedSVNLControl::New();
    control->setMinimize(false);
    EXPECT_TRUE(control->optimizer->GetMaximize());
    EXPECT_TRUE(control->isMaximizer());
    control->setMaximize(false);
    EXPECT_TRUE(control->isMinimizer());
    EXPECT_FALSE(control->optimizer->GetMaximize());
  }

  TEST(ITKOptimizerControlInterface, CloneIsASeparateControl)
  {
    ScriptedSVNLControl::Pointer control = ScriptedSVNLControl::New();
    control->optimizer->SetNumberOfIterations(300);
    ITKOptimizerControlInterface::Pointer clone = control->cloneControl();
    ASSERT_TRUE(clone);
    EXPECT_NE(clone.GetPointer(), static_cast<ITKOptimizerControlInterface*>(control.GetPointer()));
    EXPECT_NE(clone->getOptimizer(), control->getOptimizer());
    EXPECT_EQ(clone->getMaxIterations(), 300u);
  }

  /** Metric controls are thin: check the direction answers and cost-function access. */
  class QuadraticCost : public ::itk::SingleValuedCostFunction
  {
  public:
    using Self = QuadraticCost;
    using Pointer = ::itk::SmartPointer<Self>;
    itkNewMacro(Self);
    MeasureType GetValue(const ParametersType& p) const override
    {
      return p[0] * p[0];
    }
    void GetDerivative(const ParametersType& p, DerivativeType& d) const override
    {
      d.SetSize(1);
      d[0] = 2 * p[0];
    }
    unsigned int GetNumberOfParameters() const override
    {
      return 1;
    }
  };

  class QuadraticMetricControl : public ITKSVMetricControlInterface
  {
  public:
    using Self = QuadraticMetricControl;
    using Pointer = ::itk::SmartPointer<Self>;
    itkNewMacro(Self);
    QuadraticCost::Pointer cost = QuadraticCost::New();
    bool minimizeToOptimize() const override
    {
      return true;
    }
    bool maximizeToOptimize() const override
    {
      return false;
    }
    CostFunctionBaseType* getCostFunction() override
    {
      return cost;
    }
    const CostFunctionBaseType* getCostFunction() const override
    {
      return cost;
    }
    SVCostFunctionBaseType* getSVCostFunction() override
    {
      return cost;
    }
    const SVCostFunctionBaseType* getSVCostFunction() const override
    {
      return cost;
    }
  };

  TEST(ITKMetricControlInterface, ExposesTheWrappedCostFunction)
  {
    QuadraticMetricControl::Pointer control = QuadraticMetricControl::New();
    ITKMetricControlInterface* generic = control.GetPointer();
    EXPECT_TRUE(generic->minimizeToOptimize());
    EXPECT_FALSE(generic->maximizeToOptimize());
    EXPECT_EQ(generic->getCostFunction(), control->cost.GetPointer());
    QuadraticCost::ParametersType p(1);
    p[0] = 3;
    EXPECT_DOUBLE_EQ(control->getSVCostFunction()->GetValue(p), 9.0);
    EXPECT_STREQ(control->ITKSVMetricControlInterface::GetNameOfClass(), "ITKSVMetricControlInterface");
    EXPECT_STREQ(control->ITKMetricControlInterface::GetNameOfClass(), "ITKMetricControlInterface");
  }
} // namespace
