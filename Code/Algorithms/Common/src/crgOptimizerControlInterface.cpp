/*
 * Gives callers safe-to-call getters and a stop request over optional optimizer abilities. Each
 * public method first asks the matching has- or can-query and calls the do-operation only if it
 * says yes; otherwise it returns a neutral value.
 */
#include "crgOptimizerControlInterface.h"

namespace crg
{
  namespace algorithm
  {
    OptimizerControlInterface::OptimizerControlInterface() = default;

    OptimizerControlInterface::~OptimizerControlInterface() = default;

    OptimizerControlInterface::IterationCountType OptimizerControlInterface::getMaxIterations() const
    {
      // 0 can also mean that no limit is known; hasMaxIterationCount() tells the two cases apart.
      return this->hasMaxIterationCount() ? this->doGetMaxIterations() : 0;
    }

    bool OptimizerControlInterface::stop()
    {
      // false covers both an optimizer that cannot stop and a doStop() that declined.
      return this->canStop() ? this->doStop() : false;
    }

    OptimizerControlInterface::IterationCountType OptimizerControlInterface::getCurrentIteration() const
    {
      return this->hasIterationCount() ? this->doGetCurrentIteration() : 0;
    }

    OptimizerControlInterface::OptimizerMeasureType OptimizerControlInterface::getCurrentValue() const
    {
      // The default-built measure is only a filler, so ask hasCurrentValue() before using the
      // result.
      return this->hasCurrentValue() ? this->doGetCurrentValue() : OptimizerMeasureType();
    }

    OptimizerControlInterface::OptimizerPositionType OptimizerControlInterface::getCurrentPosition() const
    {
      return this->hasCurrentPosition() ? this->doGetCurrentPosition() : OptimizerPositionType();
    }

    OptimizerControlInterface::OptimizerScalesType OptimizerControlInterface::getScales() const
    {
      return this->hasScales() ? this->doGetScales() : OptimizerScalesType();
    }
  } // namespace algorithm
} // namespace crg
