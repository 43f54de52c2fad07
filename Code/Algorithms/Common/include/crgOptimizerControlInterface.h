#ifndef CRG_OPTIMIZER_CONTROL_INTERFACE_H
#define CRG_OPTIMIZER_CONTROL_INTERFACE_H

#include "crgAlgorithmTypes.h"

#include <itkArray.h>

#include <string>
#include <vector>

namespace crg
{
  namespace algorithm
  {
    /** Optimizer-independent control surface: stop an optimizer, read its iteration, value,
     * position and scales, choose its direction and ask why it stopped. Every optional value comes
     * as a test plus an implementation; the public getter calls the implementation only when the
     * test is true. Thread rule: stop() may come from another thread than the one that runs the
     * optimizer; the getters read what the optimizer publishes. */
    class OptimizerControlInterface
    {
    public:
      using IterationCountType = ::crg::algorithm::IterationCountType;
      /** Current value of the optimizer (one element for single-valued optimizers). */
      using OptimizerMeasureType = std::vector<double>;
      using OptimizerPositionType = ::itk::Array<double>;
      using OptimizerScalesType = ::itk::Array<double>;

      virtual bool canStop() const = 0;
      virtual bool hasIterationCount() const = 0;
      virtual bool hasMaxIterationCount() const = 0;
      /** doGetMaxIterations when hasMaxIterationCount is true, else 0. */
      virtual IterationCountType getMaxIterations() const;
      virtual bool canMinimize() const = 0;
      virtual bool canMaximize() const = 0;
      virtual bool isMinimizer() const = 0;
      virtual bool isMaximizer() const = 0;
      /** true: the optimizer minimises; false: it maximises. */
      virtual void setMinimize(bool minimize) = 0;
      /** true: the optimizer maximises; false: it minimises. */
      virtual void setMaximize(bool maximize) = 0;
      virtual bool hasCurrentValue() const = 0;
      virtual bool hasCurrentPosition() const = 0;
      virtual bool hasScales() const = 0;
      virtual std::string getStopConditionDescription() const = 0;

    protected:
      virtual bool doStop() = 0;
      virtual IterationCountType doGetCurrentIteration() const = 0;
      virtual IterationCountType doGetMaxIterations() const = 0;
      virtual OptimizerMeasureType doGetCurrentValue() const = 0;
      virtual OptimizerPositionType doGetCurrentPosition() const = 0;
      virtual OptimizerScalesType doGetScales() const = 0;

    public:
      virtual ~OptimizerControlInterface();

      /** doStop when canStop is true, else false. */
      bool stop();
      /** doGetCurrentIteration when hasIterationCount is true, else 0. */
      IterationCountType getCurrentIteration() const;
      /** doGetCurrentValue when hasCurrentValue is true, else an empty vector. */
      OptimizerMeasureType getCurrentValue() const;
      /** doGetCurrentPosition when hasCurrentPosition is true, else an array of size 0. */
      OptimizerPositionType getCurrentPosition() const;
      /** doGetScales when hasScales is true, else an array of size 0. */
      OptimizerScalesType getScales() const;

    protected:
      OptimizerControlInterface();
      OptimizerControlInterface(const OptimizerControlInterface&) = delete;
      OptimizerControlInterface& operator=(const OptimizerControlInterface&) = delete;
    };
  } // namespace algorithm
} // namespace crg

#endif
