/*
 * Answers iteration queries for concrete algorithms. The doGet hooks are called only after the
 * matching has-check returned true; otherwise the answer is 0, which callers must not take for a
 * real count.
 */
#include "crgIterativeAlgorithmBase.h"

namespace crg
{
  namespace algorithm
  {
    IterativeAlgorithmBase::IterativeAlgorithmBase() = default;

    IterativeAlgorithmBase::~IterativeAlgorithmBase() = default;

    IterativeAlgorithmBase::IterationCountType IterativeAlgorithmBase::getCurrentIteration() const
    {
      return this->hasIterationCount() ? this->doGetCurrentIteration() : 0;
    }

    IterativeAlgorithmBase::IterationCountType IterativeAlgorithmBase::getMaxIterations() const
    {
      return this->hasMaxIterationCount() ? this->doGetMaxIterations() : 0;
    }
  } // namespace algorithm
} // namespace crg
