/*
 * Provides a working optimizer control and a cost function with a known minimum, so that tests can
 * run a real optimization. The control forwards its questions and commands to one ITK optimizer
 * that it owns, while the metric control hands out one quadratic cost object under several base
 * types. A test sets the cost's centre, and a delay if it wants one, before the run starts;
 * another thread may then watch the evaluation counter and stop the optimizer.
 */
#ifndef CRG_TEST_REGULAR_STEP_CONTROL_H
#define CRG_TEST_REGULAR_STEP_CONTROL_H

#include "crgITKSVMetricControlInterface.h"
#include "crgITKSVNLOptimizerControlInterface.h"

#include <itkRegularStepGradientDescentOptimizer.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace crg
{
  namespace testing
  {
    /** Test control over a real ITK regular-step gradient descent optimizer: every test is true,
     * stop goes through StopOptimization, false for setMinimize makes it maximise. */
    class RegularStepControl : public ::crg::algorithm::itk::ITKSVNLOptimizerControlInterface
    {
    public:
      using Self = RegularStepControl;
      using Pointer = ::itk::SmartPointer<Self>;
      itkNewMacro(Self);

      using OptimizerType = ::itk::RegularStepGradientDescentOptimizer;

      // Gives tests the full optimizer interface for setup and checks; the control keeps
      // ownership.
      OptimizerType* getConcreteOptimizer()
      {
        return _optimizer;
      }
      const OptimizerType* getConcreteOptimizer() const
      {
        return _optimizer;
      }

      OptimizerBaseType* getOptimizer() override
      {
        return _optimizer;
      }
      const OptimizerBaseType* getOptimizer() const override
      {
        return _optimizer;
      }
      SVNLOptimizerBaseType* getSVNLOptimizer() override
      {
        return _optimizer;
      }
      const SVNLOptimizerBaseType* getSVNLOptimizer() const override
      {
        return _optimizer;
      }

      ::crg::algorithm::itk::ITKOptimizerControlInterface::Pointer cloneControl() const override
      {
        // The clone gets an optimizer of its own from New, and the settings are carried over one
        // by one. Cost function, observers and the state of a run are not carried over, so a clone
        // needs a cost function before it can start. A setting added to the tests' use must be
        // added here too.
        Pointer clone = Self::New();
        OptimizerType* target = clone->getConcreteOptimizer();
        target->SetInitialPosition(_optimizer->GetInitialPosition());
        target->SetScales(_optimizer->GetScales());
        target->SetMaximize(_optimizer->GetMaximize());
        target->SetMaximumStepLength(_optimizer->GetMaximumStepLength());
        target->SetMinimumStepLength(_optimizer->GetMinimumStepLength());
        target->SetRelaxationFactor(_optimizer->GetRelaxationFactor());
        target->SetNumberOfIterations(_optimizer->GetNumberOfIterations());
        target->SetGradientMagnitudeTolerance(_optimizer->GetGradientMagnitudeTolerance());
        // The returned smart pointer takes its reference before the local one is released, so the
        // clone survives the return.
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
      // Direction is the single Maximize flag of the optimizer, so exactly one of isMinimizer and
      // isMaximizer is true at a time.
      bool isMinimizer() const override
      {
        return !_optimizer->GetMaximize();
      }
      bool isMaximizer() const override
      {
        return _optimizer->GetMaximize();
      }
      void setMinimize(bool minimize) override
      {
        _optimizer->SetMaximize(!minimize);
      }
      // Passing false selects minimising, the same state as setMinimize(true).
      void setMaximize(bool maximize) override
      {
        _optimizer->SetMaximize(maximize);
      }
      // True even before a run, so getCurrentMeasure of the base goes straight to
      // doGetCurrentMeasure here.
      bool hasCurrentValue() const override
      {
        return true;
      }
      bool hasCurrentPosition() const override
      {
        return true;
      }
      bool hasScales() const override
      {
        return true;
      }

    protected:
      RegularStepControl() : _optimizer(OptimizerType::New()) {}

      // Reads the value the optimizer stored last; the cost function is not evaluated again.
      SVNLMeasureType doGetCurrentMeasure() const override
      {
        return _optimizer->GetValue();
      }
      bool doStop() override
      {
        // Raises a flag that the optimizer's loop checks between steps, so the run may still be
        // finishing a step when this returns true.
        _optimizer->StopOptimization();
        return true;
      }
      IterationCountType doGetCurrentIteration() const override
      {
        return _optimizer->GetCurrentIteration();
      }
      IterationCountType doGetMaxIterations() const override
      {
        return _optimizer->GetNumberOfIterations();
      }
      OptimizerPositionType doGetCurrentPosition() const override
      {
        return OptimizerPositionType(_optimizer->GetCurrentPosition());
      }
      OptimizerScalesType doGetScales() const override
      {
        return OptimizerScalesType(_optimizer->GetScales());
      }

    private:
      // Created in the constructor and never replaced, so pointers from the getters stay valid as
      // long as the control lives.
      OptimizerType::Pointer _optimizer;
    };

    /** f(x) = sum_i (x_i - c_i)^2, minimal at c; each evaluation may be slowed down so that a
     * run lasts long enough to be stopped from another thread. */
    class QuadraticCostFunction : public ::itk::SingleValuedCostFunction
    {
    public:
      using Self = QuadraticCostFunction;
      using Pointer = ::itk::SmartPointer<Self>;
      itkNewMacro(Self);

      // Defines both the minimum and the number of parameters. It starts empty, so set it before
      // use; positions passed in need at least as many elements.
      ParametersType center;
      // Applies to GetValue only; zero skips the sleep. It is a plain member, so set it before the
      // run starts.
      std::chrono::microseconds delay{0};
      // Mutable because GetValue is const, atomic because one thread may read it while another
      // evaluates.
      mutable std::atomic<int> evaluations{0};

      MeasureType GetValue(const ParametersType& p) const override
      {
        // Counted before the sleep, so a watching thread sees an evaluation as soon as it begins.
        ++evaluations;
        if (delay.count() > 0)
        {
          std::this_thread::sleep_for(delay);
        }
        MeasureType value = 0;
        for (unsigned int i = 0; i < center.size(); ++i)
        {
          // With center (1, 2) and p (3, 5) the sum is 4 + 9 = 13.
          value += (p[i] - center[i]) * (p[i] - center[i]);
        }
        return value;
      }

      void GetDerivative(const ParametersType& p, DerivativeType& derivative) const override
      {
        derivative.SetSize(center.size());
        for (unsigned int i = 0; i < center.size(); ++i)
        {
          // The exact gradient of GetValue: center (1, 2) and p (3, 5) give (4, 6), which points
          // away from the minimum.
          derivative[i] = 2 * (p[i] - center[i]);
        }
      }

      unsigned int GetNumberOfParameters() const override
      {
        return center.size();
      }
    };

    /** Metric control around the quadratic cost: it must be minimised. */
    class QuadraticMetricControl : public ::crg::algorithm::itk::ITKSVMetricControlInterface
    {
    public:
      using Self = QuadraticMetricControl;
      using Pointer = ::itk::SmartPointer<Self>;
      itkNewMacro(Self);

      // Public so that tests can set centre and delay; the getters below all return this same
      // object.
      QuadraticCostFunction::Pointer cost = QuadraticCostFunction::New();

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
  } // namespace testing
} // namespace crg

#endif
