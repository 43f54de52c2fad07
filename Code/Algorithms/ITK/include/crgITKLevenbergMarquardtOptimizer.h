#ifndef CRG_ITK_LEVENBERG_MARQUARDT_OPTIMIZER_H
#define CRG_ITK_LEVENBERG_MARQUARDT_OPTIMIZER_H

#include "crgAlgorithmException.h"
#include "crgITKMVNLOptimizerControlBase.h"

#include <itkLevenbergMarquardtOptimizer.h>
#include <vnl/algo/vnl_levenberg_marquardt.h>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** The control of a concrete ITK optimizer; specialised per optimizer. */
      template <class TConcreteOptimizer>
      class ITKOptimizerControl;

      /** Control of ITK's Levenberg-Marquardt optimizer. The vnl solver only minimises and cannot be
       * stopped from outside; its settings cannot be read back, so the control cannot be cloned.
       * Iteration counts come from the vnl solver, which ITK creates when the cost function is set
       * (0 before). */
      template <>
      class ITKOptimizerControl<::itk::LevenbergMarquardtOptimizer>
        : public ITKMVNLOptimizerControlBase<::itk::LevenbergMarquardtOptimizer>
      {
      public:
        using Self = ITKOptimizerControl<::itk::LevenbergMarquardtOptimizer>;
        using Superclass = ITKMVNLOptimizerControlBase<::itk::LevenbergMarquardtOptimizer>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        itkNewMacro(Self);
        itkTypeMacro(ITKOptimizerControl, ITKMVNLOptimizerControlBase);

        bool canStop() const override { return false; }
        bool hasIterationCount() const override { return true; }
        bool hasMaxIterationCount() const override { return true; }
        bool canMinimize() const override { return true; }
        bool canMaximize() const override { return false; }
        bool isMinimizer() const override { return true; }
        bool isMaximizer() const override { return false; }

        /** true: nothing to do; false: throws, the optimizer only minimises. */
        void setMinimize(bool minimize) override
        {
          if (!minimize)
          {
            throwDirectionError();
          }
        }

        /** false: nothing to do; true: throws, the optimizer only minimises. */
        void setMaximize(bool maximize) override
        {
          if (maximize)
          {
            throwDirectionError();
          }
        }

        bool hasCurrentValue() const override { return true; }

        ITKOptimizerControl(const Self&) = delete;
        Self& operator=(const Self&) = delete;

      protected:
        ITKOptimizerControl()
        {
          ConcreteOptimizerType::Pointer spOptimizer = ConcreteOptimizerType::New();
          this->setOptimizer(spOptimizer);
        }
        ~ITKOptimizerControl() override = default;

        /** The measure the optimizer cached for its current position. */
        MVNLMeasureType doGetCurrentMeasure() const override { return this->getConcreteOptimizer()->GetCachedValue(); }

        /** Always throws: the optimizer keeps its tolerances and iteration limit private. */
        void copyOptimizerSettings(const ConcreteOptimizerType*, ConcreteOptimizerType*) const override
        {
          crgDefaultExceptionMacro(
            << "Error cannot clone Levenberg Marquardt optimizer. Cannot get internals (protected properties).");
        }

        Superclass::Pointer createControl() const override { return Self::New().GetPointer(); }

        bool doStop() override { return false; }

        IterationCountType doGetCurrentIteration() const override
        {
          const vnl_levenberg_marquardt* pSolver = this->getConcreteOptimizer()->GetOptimizer();
          return pSolver ? static_cast<IterationCountType>(pSolver->get_num_iterations()) : 0;
        }

        IterationCountType doGetMaxIterations() const override
        {
          const vnl_levenberg_marquardt* pSolver = this->getConcreteOptimizer()->GetOptimizer();
          return pSolver ? static_cast<IterationCountType>(pSolver->get_max_function_evals()) : 0;
        }

      private:
        [[noreturn]] void throwDirectionError() const
        {
          crgExceptionMacro(::crg::algorithm::AlgorithmException,
                            << "Error. VNL implementation of Levenberg-Marquart optimizer does only minimization. "
                               "Try to set to maximize.");
        }
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
