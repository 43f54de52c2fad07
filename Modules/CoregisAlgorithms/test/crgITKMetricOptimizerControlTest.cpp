// Metric and optimizer controls around Mattes mutual information and regular-step gradient descent.

#include "crgExceptionObject.h"
#include "crgITKMetricControl.h"
#include "crgITKOptimizerControl.h"

#include <itkCommand.h>
#include <itkImage.h>
#include <itkMattesMutualInformationImageToImageMetric.h>
#include <itkRegularStepGradientDescentOptimizer.h>

#include <gtest/gtest.h>

namespace
{
  using ImageType = itk::Image<float, 3>;
  using MetricType = itk::MattesMutualInformationImageToImageMetric<ImageType, ImageType>;
  using OptimizerType = itk::RegularStepGradientDescentOptimizer;
  using MetricControlType = crg::algorithm::itk::ITKMetricControl<MetricType>;
  using OptimizerControlType = crg::algorithm::itk::ITKOptimizerControl<OptimizerType>;

  /** f(p) = sum (p_i - target_i)^2: minimum 0 at target. */
  class QuadraticCost : public itk::SingleValuedCostFunction
  {
  public:
    using Self = QuadraticCost;
    using Pointer = itk::SmartPointer<Self>;
    // Supplies New(), which hands the object out in a smart pointer. ITK objects are reference
    // counted, so the cost function is created through it and not on the stack.
    itkNewMacro(Self);

    // Has to match the two components that GetValue and GetDerivative read. The initial position
    // and the scales given to the optimizer need the same length.
    unsigned int GetNumberOfParameters() const override { return 2; }
    MeasureType GetValue(const ParametersType& p) const override
    {
      // Example: at (0, 0) this gives 9 + 1 = 10, and at the minimum (3, -1) it gives 0.
      return (p[0] - 3.0) * (p[0] - 3.0) + (p[1] + 1.0) * (p[1] + 1.0);
    }
    // The caller's array may arrive with another length, so it is sized before the writes. At (0,
    // 0) the result is (-6, 2); a minimizing step goes against it, towards (3, -1).
    void GetDerivative(const ParametersType& p, DerivativeType& d) const override
    {
      d.SetSize(2);
      d[0] = 2.0 * (p[0] - 3.0);
      d[1] = 2.0 * (p[1] + 1.0);
    }
  };

  // Builds an ITK parameter array from a braced list. The constructor only reserves the length,
  // and the loop then fills every element in list order. The tests use it for positions as well as
  // for scales, because the parameter type is also an itk::Array.
  OptimizerType::ParametersType makeArray(std::initializer_list<double> values)
  {
    OptimizerType::ParametersType array(static_cast<unsigned int>(values.size()));
    unsigned int i = 0;
    for (const double v : values)
    {
      array[i++] = v;
    }
    return array;
  }

  // Checks the capability flags, then drives the direction through the control and reads it back
  // on the optimizer itself, so that a flag kept only in the control would be noticed.
  TEST(ITKOptimizerControl, CapabilitiesAndDirection)
  {
    auto control = OptimizerControlType::New();
    EXPECT_STREQ(control->GetNameOfClass(), "ITKOptimizerControl");
    const bool capabilities[] = {control->canStop(),          control->hasIterationCount(),
                                 control->hasMaxIterationCount(), control->hasCurrentValue(),
                                 control->hasCurrentPosition(),   control->hasScales(),
                                 control->canMinimize(),          control->canMaximize()};
    for (const bool capability : capabilities)
    {
      EXPECT_TRUE(capability);
    }
    auto* optimizer = control->getConcreteOptimizer();
    // The starting direction is not prescribed here; the control just has to agree with the
    // optimizer.
    EXPECT_EQ(control->isMinimizer(), !optimizer->GetMaximize());
    control->setMaximize(true);
    EXPECT_TRUE(optimizer->GetMaximize());
    EXPECT_TRUE(control->isMaximizer());
    control->setMinimize(true);
    EXPECT_FALSE(optimizer->GetMaximize());
    EXPECT_TRUE(control->isMinimizer());
    // Switching minimization off means maximizing: both setters steer the optimizer's one Maximize
    // flag, with opposite sense.
    control->setMinimize(false);
    EXPECT_TRUE(optimizer->GetMaximize());
    // The getters differ in their static return type but must lead to the same object.
    EXPECT_EQ(control->getOptimizer(), optimizer);
    EXPECT_EQ(control->getSVNLOptimizer(), optimizer);
  }

  // Gives the optimizer a distinct value for each setting, clones the control and compares setting
  // by setting on the clone's optimizer.
  TEST(ITKOptimizerControl, CloneCarriesTheSettingsOnItsOwnOptimizer)
  {
    auto control = OptimizerControlType::New();
    auto* optimizer = control->getConcreteOptimizer();
    optimizer->SetNumberOfIterations(300);
    optimizer->SetRelaxationFactor(0.8);
    optimizer->SetMaximumStepLength(2.5);
    optimizer->SetMinimumStepLength(0.02);
    optimizer->SetGradientMagnitudeTolerance(1e-5);
    optimizer->SetMaximize(true);
    // No cost function is attached, so the length of three need not match anything except the
    // position set next.
    optimizer->SetScales(makeArray({1.0, 0.5, 0.25}));
    optimizer->SetInitialPosition(makeArray({7.0, 8.0, 9.0}));

    auto cloneBase = control->cloneControl();
    auto* clone = dynamic_cast<OptimizerControlType*>(cloneBase.GetPointer());
    ASSERT_NE(clone, nullptr);
    const auto* cloned = clone->getConcreteOptimizer();
    // The clone needs an optimizer of its own. With a shared one the comparisons below would hold
    // trivially, and a change through one control would alter the other.
    EXPECT_NE(cloned, optimizer);
    EXPECT_EQ(cloned->GetNumberOfIterations(), 300u);
    EXPECT_DOUBLE_EQ(cloned->GetRelaxationFactor(), 0.8);
    EXPECT_DOUBLE_EQ(cloned->GetMaximumStepLength(), 2.5);
    EXPECT_DOUBLE_EQ(cloned->GetMinimumStepLength(), 0.02);
    EXPECT_DOUBLE_EQ(cloned->GetGradientMagnitudeTolerance(), 1e-5);
    EXPECT_TRUE(cloned->GetMaximize());
    EXPECT_EQ(cloned->GetScales(), optimizer->GetScales());
    EXPECT_EQ(cloned->GetInitialPosition(), optimizer->GetInitialPosition());
  }

  // Runs a real optimization and compares the control with the optimizer at each iteration event.
  // The start is about 3.16 away from the minimum and a step is at most 0.5 long, so three steps
  // cannot reach it; the run ends at three because of stop().
  TEST(ITKOptimizerControl, ReportsTheRunningOptimizerAndStopsIt)
  {
    auto control = OptimizerControlType::New();
    auto* optimizer = control->getConcreteOptimizer();
    auto cost = QuadraticCost::New();
    optimizer->SetCostFunction(cost);
    optimizer->SetInitialPosition(makeArray({0.0, 0.0}));
    optimizer->SetScales(makeArray({1.0, 1.0}));
    optimizer->SetMaximumStepLength(0.5);
    optimizer->SetMinimumStepLength(1e-6);
    optimizer->SetNumberOfIterations(500);
    control->setMinimize(true);

    unsigned int iterationsSeen = 0;
    auto observer = itk::CStyleCommand::New();
    // The callback is a plain function pointer and its lambda cannot capture, so everything it
    // needs travels through this struct as client data. The struct lives on the stack and must
    // outlast StartOptimization().
    struct Context
    {
      OptimizerControlType* control;
      OptimizerType* optimizer;
      unsigned int* seen;
    } context{control, optimizer, &iterationsSeen};
    observer->SetClientData(&context);
    observer->SetCallback([](itk::Object*, const itk::EventObject& event, void* data) {
      // CheckEvent also accepts events derived from IterationEvent; other events are ignored.
      if (!itk::IterationEvent().CheckEvent(&event))
      {
        return;
      }
      auto* c = static_cast<Context*>(data);
      ++*c->seen;
      const auto value = c->control->getCurrentValue();
      EXPECT_EQ(value.size(), 1u);
      EXPECT_DOUBLE_EQ(value[0], c->optimizer->GetValue());
      EXPECT_DOUBLE_EQ(c->control->getCurrentMeasure(), c->optimizer->GetValue());
      EXPECT_EQ(c->control->getCurrentPosition(), c->optimizer->GetCurrentPosition());
      EXPECT_EQ(c->control->getCurrentIteration(), c->optimizer->GetCurrentIteration());
      // stop() is called from inside the optimizer's own loop. The loop sees the request before it
      // begins a fourth iteration.
      if (*c->seen == 3)
      {
        EXPECT_TRUE(c->control->stop());
      }
    });
    // The observer has to be in place before the start. StartOptimization() runs in this thread
    // and returns after the last event, so the counter can be read afterwards without locking.
    optimizer->AddObserver(itk::IterationEvent(), observer);
    optimizer->StartOptimization();

    EXPECT_EQ(iterationsSeen, 3u);
    EXPECT_EQ(control->getMaxIterations(), 500u);
    EXPECT_EQ(control->getScales(), makeArray({1.0, 1.0}));
    EXPECT_EQ(control->getStopConditionDescription(), optimizer->GetStopConditionDescription());
  }

  // The control's modification time must move when an optimizer is set, even the same one again,
  // and also when the optimizer is changed behind the control's back.
  TEST(ITKOptimizerControl, SettingAnOptimizerMarksTheControlModified)
  {
    auto control = OptimizerControlType::New();
    auto* optimizer = control->getConcreteOptimizer();
    const auto before = control->GetMTime();
    control->setOptimizer(optimizer);
    EXPECT_GT(control->GetMTime(), before);
    const auto afterSet = control->GetMTime();
    optimizer->SetNumberOfIterations(17);
    EXPECT_GT(control->GetMTime(), afterSet);
    // A null pointer is refused with an exception, and the optimizer held before stays in place.
    try
    {
      control->setOptimizer(nullptr);
      FAIL() << "no exception";
    }
    catch (const crg::core::ExceptionObject& e)
    {
      EXPECT_NE(std::string(e.GetDescription()).find("Cannot set optimizer. Passe pointer to optimizer is NULL"),
                std::string::npos);
    }
    EXPECT_EQ(control->getConcreteOptimizer(), optimizer);
  }

  // Covers the metric side: the direction, getters that lead to one object, the modification time
  // and the refusal of null. ITK's Mattes metric returns the negated mutual information, hence a
  // better match means a smaller value.
  TEST(ITKMetricControl, DirectionGettersAndModificationTime)
  {
    auto control = MetricControlType::New();
    EXPECT_STREQ(control->GetNameOfClass(), "ITKMetricControl");
    EXPECT_TRUE(control->minimizeToOptimize());
    EXPECT_FALSE(control->maximizeToOptimize());
    auto* metric = control->getConcreteMetric();
    ASSERT_NE(metric, nullptr);
    EXPECT_EQ(control->getCostFunction(), metric);
    EXPECT_EQ(control->getSVCostFunction(), metric);
    EXPECT_EQ(control->getImageToImageMetric(), metric);

    const auto before = control->GetMTime();
    // The setting is changed on the metric directly; the control's time has to include that of its
    // metric.
    metric->SetNumberOfHistogramBins(42);
    EXPECT_GT(control->GetMTime(), before);
    const auto afterSetting = control->GetMTime();
    control->setMetric(metric);
    EXPECT_GT(control->GetMTime(), afterSetting);

    try
    {
      control->setMetric(nullptr);
      FAIL() << "no exception";
    }
    catch (const crg::core::ExceptionObject& e)
    {
      EXPECT_NE(std::string(e.GetDescription()).find("Cannot set metric. Passed pointer to metric is NULL"),
                std::string::npos);
    }
    EXPECT_EQ(control->getConcreteMetric(), metric);
  }

  // The metric outlives its control through the outer smart pointer. Seeding with a number
  // switches reseeding off, and the end of the control must switch it on again. The flag is read
  // from the printed text.
  TEST(ITKMetricControl, DestructionLetsASharedMetricReseed)
  {
    MetricType::Pointer metric;
    {
      auto control = MetricControlType::New();
      metric = control->getConcreteMetric();
      metric->ReinitializeSeed(5);
      std::ostringstream printed;
      metric->Print(printed);
      // Makes sure that the flag is off while the control still exists; otherwise the final check
      // would prove nothing.
      ASSERT_NE(printed.str().find("ReseedIterator: 0"), std::string::npos);
    }
    std::ostringstream printed;
    metric->Print(printed);
    EXPECT_NE(printed.str().find("ReseedIterator: 1"), std::string::npos);
  }
} // namespace
