/*
 * Tests the adapters that put ITK's Levenberg-Marquardt optimizer and Euclidean point metric
 * behind the framework's control interfaces, and the policies that own such adapters. A control
 * starts with its own ITK object, hands it out through several interface getters, and refuses a
 * null replacement without losing the old object. Changes to the ITK object must show in the
 * modification time of the control's policy, two levels up. Error texts are compared word for
 * word, with thrownBy capturing the exception and classPrefix building the part that depends on
 * the object.
 */
#include "crgAlgorithmException.h"
#include "crgFixedMVNLOptimizerPolicy.h"
#include "crgFixedPointSetToPointSetMetricPolicy.h"
#include "crgITKEuclideanDistancePointMetric.h"
#include "crgITKLevenbergMarquardtOptimizer.h"
#include "crgPointSetTestHelpers.h"

#include <gtest/gtest.h>

namespace
{
  using crg::testing::PointSetType;
  using crg::testing::thrownBy;
  using MetricType = itk::EuclideanDistancePointMetric<PointSetType, PointSetType, itk::Image<float, 3>>;
  using MetricControlType = crg::algorithm::itk::ITKMetricControl<MetricType>;
  using OptimizerControlType = crg::algorithm::itk::ITKOptimizerControl<itk::LevenbergMarquardtOptimizer>;

  // An empty subclass is enough to create the policy by itself, without a registration algorithm
  // around it.
  class MetricPolicyHolder : public crg::algorithm::itk::FixedPointSetToPointSetMetricPolicy<MetricType>
  {
  };

  // Makes the policy's assembly step callable from a test, with the metric's direction as
  // argument.
  class OptimizerPolicyHolder : public crg::algorithm::itk::FixedMVNLOptimizerPolicy<itk::LevenbergMarquardtOptimizer>
  {
  public:
    void prepareAfterAssembly(bool minimize) { this->prepareOptimizerAfterAssembly(minimize); }
  };

  // Builds the start of an expected message, such as "Exception: ITKMetricControl(", the address
  // and "): ". The address is streamed as a void pointer because its text form differs between
  // platforms, so it cannot be written as a constant.
  std::string classPrefix(const itk::Object* pObject)
  {
    std::ostringstream prefix;
    prefix << "Exception: " << pObject->GetNameOfClass() << "(" << static_cast<const void*>(pObject) << "): ";
    return prefix.str();
  }

  // Compared character by character, spelling included, with the text of the thrown exception.
  const std::string directionText =
    "Error. VNL implementation of Levenberg-Marquart optimizer does only minimization. Try to set to maximize.";

  TEST(LevenbergMarquardtControl, AnswersTheControlInterface)
  {
    OptimizerControlType::Pointer spControl = OptimizerControlType::New();
    EXPECT_STREQ(spControl->GetNameOfClass(), "ITKOptimizerControl");
    EXPECT_FALSE(spControl->canStop());
    EXPECT_TRUE(spControl->hasIterationCount());
    EXPECT_TRUE(spControl->hasMaxIterationCount());
    EXPECT_TRUE(spControl->canMinimize());
    EXPECT_FALSE(spControl->canMaximize());
    EXPECT_TRUE(spControl->isMinimizer());
    EXPECT_FALSE(spControl->isMaximizer());
    EXPECT_TRUE(spControl->hasCurrentValue());
    EXPECT_TRUE(spControl->hasCurrentPosition());
    EXPECT_TRUE(spControl->hasScales());
    // Agrees with canStop above: the request is answered with false and does not throw.
    EXPECT_FALSE(spControl->stop());
    // ITK creates the vnl solver only when the cost function is set.
    EXPECT_EQ(spControl->getCurrentIteration(), 0u);
    EXPECT_EQ(spControl->getMaxIterations(), 0u);
    // Both getters return the same object through different base types, so changes made through
    // one are seen through the other.
    EXPECT_EQ(spControl->getOptimizer(), spControl->getConcreteOptimizer());
    EXPECT_EQ(spControl->getMVNLOptimizer(), spControl->getConcreteOptimizer());
  }

  // Both setters take a flag, so setMaximize(false) is a valid way to ask for minimizing and
  // setMinimize(false) asks for the direction the optimizer lacks.
  TEST(LevenbergMarquardtControl, OnlyMinimizes)
  {
    struct Case
    {
      bool maximizeRequest;
      bool flag;
      bool throws;
    };
    // A case throws exactly when its first two values are equal: setMinimize(false) and
    // setMaximize(true) both ask for maximizing.
    const Case cases[] = {{false, true, false}, {false, false, true}, {true, true, true}, {true, false, false}};
    for (const auto& c : cases)
    {
      // A fresh control per case keeps an earlier request from influencing the next one.
      OptimizerControlType::Pointer spControl = OptimizerControlType::New();
      const auto thrown = thrownBy([&] {
        if (c.maximizeRequest)
        {
          spControl->setMaximize(c.flag);
        }
        else
        {
          spControl->setMinimize(c.flag);
        }
      });
      EXPECT_EQ(thrown.thrown, c.throws) << c.maximizeRequest << c.flag;
      if (c.throws)
      {
        // The expected name has no algorithm namespace, although the C++ type caught in
        // PolicyPassesTheMetricDirection is crg::algorithm::AlgorithmException.
        EXPECT_EQ(thrown.typeName, "crg::AlgorithmException");
        EXPECT_EQ(thrown.description, classPrefix(spControl) + directionText);
        EXPECT_EQ(thrown.location, "unkown");
      }
      // Holds after accepted and refused requests alike, so a throw must not leave the direction
      // half changed.
      EXPECT_TRUE(spControl->isMinimizer());
    }
  }

  TEST(LevenbergMarquardtControl, CannotBeClonedAndStaysUnchanged)
  {
    OptimizerControlType::Pointer spControl = OptimizerControlType::New();
    itk::LevenbergMarquardtOptimizer::ScalesType scales(6);
    // A value other than the usual scale of 1 makes a reset of the scales visible in the last
    // check.
    scales.Fill(0.5);
    spControl->getConcreteOptimizer()->SetScales(scales);
    // Taken after SetScales, since that call itself advances the time.
    const auto mTime = spControl->GetMTime();
    itk::LightObject* pOptimizer = spControl->getConcreteOptimizer();

    const auto thrown = thrownBy([&] { spControl->cloneControl(); });
    ASSERT_TRUE(thrown.thrown);
    EXPECT_EQ(thrown.typeName, "crg::ExceptionObject");
    // The end of the text is compared and the prefix with class name and address left out.
    EXPECT_TRUE(crg::testing::endsWith(
      thrown.description,
      "): Error cannot clone Levenberg Marquardt optimizer. Cannot get internals (protected properties)."));
    EXPECT_EQ(spControl->GetMTime(), mTime);
    EXPECT_EQ(spControl->getConcreteOptimizer(), pOptimizer);
    EXPECT_EQ(spControl->getScales(), scales);
  }

  TEST(LevenbergMarquardtControl, NullOptimizerIsRefusedAndTheOldOneKept)
  {
    OptimizerControlType::Pointer spControl = OptimizerControlType::New();
    auto* pOptimizer = spControl->getConcreteOptimizer();
    const auto thrown = thrownBy([&] { spControl->setOptimizer(nullptr); });
    EXPECT_EQ(thrown.typeName, "crg::ExceptionObject");
    // The whole message is checked, with this control's own address in front.
    EXPECT_EQ(thrown.description, classPrefix(spControl) + "Cannot set optimizer. Passe pointer to optimizer is NULL");
    EXPECT_EQ(spControl->getConcreteOptimizer(), pOptimizer);

    auto spOther = itk::LevenbergMarquardtOptimizer::New();
    const auto mTime = spControl->GetMTime();
    spControl->setOptimizer(spOther);
    EXPECT_EQ(spControl->getConcreteOptimizer(), spOther.GetPointer());
    // ITK takes modification times from one process-wide counter that only grows, so the
    // comparison does not depend on clock resolution.
    EXPECT_GT(spControl->GetMTime(), mTime);
  }

  TEST(LevenbergMarquardtControl, ModificationTimeFollowsTheOptimizer)
  {
    OptimizerPolicyHolder policy;
    const auto policyTime = policy.GetMTime();
    auto* pControl = policy.getITKOptimizerControl();
    ASSERT_NE(pControl, nullptr);
    // The two getters return different interface types. The cast brings both to the same type
    // before the addresses are compared.
    EXPECT_EQ(static_cast<crg::algorithm::OptimizerControlInterface*>(pControl), policy.getOptimizerControl());
    // The optimizer's tolerances and iteration limit are not modification-tracked by ITK; its
    // scales are.
    itk::LevenbergMarquardtOptimizer::ScalesType scales(6);
    scales.Fill(2.0);
    // The policy hands out the general control, so the concrete type is needed to reach the
    // optimizer. The change goes to the optimizer directly, and the policy has to notice it
    // through the control.
    dynamic_cast<OptimizerControlType*>(pControl)->getConcreteOptimizer()->SetScales(scales);
    EXPECT_GT(policy.GetMTime(), policyTime);
  }

  TEST(LevenbergMarquardtControl, PolicyPassesTheMetricDirection)
  {
    OptimizerPolicyHolder policy;
    // True stands for a metric that is to be minimized, which this optimizer can do; false has to
    // surface as an exception from the control.
    EXPECT_NO_THROW(policy.prepareAfterAssembly(true));
    EXPECT_THROW(policy.prepareAfterAssembly(false), crg::algorithm::AlgorithmException);
  }

  TEST(LevenbergMarquardtControl, CountsIterationsOfItsSolverAndReportsTheCachedMeasure)
  {
    // A small least-squares problem: residuals p - target for 3 parameters.
    class Residuals : public itk::MultipleValuedCostFunction
    {
    public:
      using Self = Residuals;
      using Pointer = itk::SmartPointer<Self>;
      itkNewMacro(Self);
      unsigned int GetNumberOfParameters() const override { return 3; }
      unsigned int GetNumberOfValues() const override { return 4; }
      // The first three residuals ask for p = (1, -2, 3), the fourth for p0 + p1 = 4, which
      // contradicts them. The best fit is therefore (8/3, -1/3, 3) with residuals (5/3, 5/3, 0,
      // -5/3), and from the zero start the solver has real work to do. Four values for three
      // parameters also meet the solver's need for at least as many residuals as unknowns.
      MeasureType GetValue(const ParametersType& p) const override
      {
        MeasureType m(4);
        m[0] = p[0] - 1.0;
        m[1] = p[1] + 2.0;
        m[2] = p[2] - 3.0;
        m[3] = p[0] + p[1] - 4.0;
        return m;
      }
      // Has to exist because the base class declares it pure virtual. It can stay empty since the
      // gradient is switched off below and the solver estimates derivatives from GetValue.
      void GetDerivative(const ParametersType&, DerivativeType&) const override {}
    };

    OptimizerControlType::Pointer spControl = OptimizerControlType::New();
    auto* pOptimizer = spControl->getConcreteOptimizer();
    pOptimizer->SetUseCostFunctionGradient(false);
    // Set before the cost function and so before the solver exists; the limit read back after the
    // run has to be 50 all the same.
    pOptimizer->SetNumberOfIterations(50);
    auto spCostFunction = Residuals::New();
    pOptimizer->SetCostFunction(spCostFunction);
    itk::LevenbergMarquardtOptimizer::ParametersType start(3);
    // ITK arrays are not initialized by their size constructor, so the start position must be
    // filled.
    start.Fill(0.0);
    pOptimizer->SetInitialPosition(start);
    pOptimizer->StartOptimization();

    EXPECT_EQ(spControl->getMaxIterations(), 50u);
    EXPECT_GT(spControl->getCurrentIteration(), 0u);
    const auto measure = spControl->getCurrentMeasure();
    ASSERT_EQ(measure.Size(), 4u);
    EXPECT_EQ(measure, pOptimizer->GetCachedValue());
    const auto value = spControl->getCurrentValue();
    ASSERT_EQ(value.size(), 4u);
    // The measure and the value are different container types. The last element is the residual
    // that cannot reach zero together with the first two.
    EXPECT_DOUBLE_EQ(value[3], measure[3]);
    EXPECT_EQ(spControl->getCurrentPosition(), pOptimizer->GetCurrentPosition());
  }

  TEST(EuclideanDistancePointMetricControl, MinimizesItsMetricAndHandsOutOneMetric)
  {
    MetricControlType::Pointer spControl = MetricControlType::New();
    EXPECT_STREQ(spControl->GetNameOfClass(), "ITKMetricControl");
    EXPECT_TRUE(spControl->minimizeToOptimize());
    EXPECT_FALSE(spControl->maximizeToOptimize());
    auto* pMetric = spControl->getConcreteMetric();
    ASSERT_NE(pMetric, nullptr);
    EXPECT_EQ(spControl->getCostFunction(), pMetric);
    EXPECT_EQ(spControl->getMVCostFunction(), pMetric);
    EXPECT_EQ(spControl->getPointSetToPointSetMetric(), pMetric);
    // The metric returns plain distances by default; Levenberg-Marquardt squares the residuals
    // itself when it sums them.
    EXPECT_FALSE(pMetric->GetComputeSquaredDistance());
    // Without a distance map the metric searches the closest point by comparing point pairs.
    EXPECT_EQ(pMetric->GetDistanceMap(), nullptr);
  }

  TEST(EuclideanDistancePointMetricControl, NullMetricIsRefusedAndTheOldOneKept)
  {
    MetricControlType::Pointer spControl = MetricControlType::New();
    auto* pMetric = spControl->getConcreteMetric();
    const auto thrown = thrownBy([&] { spControl->setMetric(nullptr); });
    EXPECT_EQ(thrown.typeName, "crg::ExceptionObject");
    EXPECT_EQ(thrown.description, classPrefix(spControl) + "Cannot set metric. Passed pointer to metric is NULL");
    EXPECT_EQ(thrown.location, "unkown");
    EXPECT_EQ(spControl->getConcreteMetric(), pMetric);
  }

  TEST(EuclideanDistancePointMetricControl, PolicyTimeFollowsTheMetric)
  {
    MetricPolicyHolder policy;
    auto* pControl = policy.getITKMetricControl();
    ASSERT_NE(pControl, nullptr);
    // Viewed through the getter interface, the policy must return the same control as its own
    // method does.
    const crg::algorithm::facet::ITKPointSetToPointSetMetricGetterInterface<PointSetType, PointSetType>& facet =
      policy;
    EXPECT_EQ(facet.getITKMetricControl(), pControl);
    const auto policyTime = policy.GetMTime();
    // ITK's setter advances the time only when the value changes. The default is false, so true is
    // a real change.
    pControl->getConcreteMetric()->SetComputeSquaredDistance(true);
    EXPECT_GT(policy.GetMTime(), policyTime);
  }
} // namespace
