#ifndef CRG_ITERATIVE_ALGORITHM_BASE_H
#define CRG_ITERATIVE_ALGORITHM_BASE_H

#include "crgIterativeAlgorithmInterface.h"

namespace crg
{
  namespace algorithm
  {
    /** Common part of the iteration facet: the getters ask their test first and answer 0 when the
     * value is not known. The tests and the do-operations stay with the algorithm. */
    class IterativeAlgorithmBase : public facet::IterativeAlgorithmInterface
    {
    public:
      IterationCountType getCurrentIteration() const override;
      IterationCountType getMaxIterations() const override;

      ~IterativeAlgorithmBase() override;

    protected:
      IterativeAlgorithmBase();
    };
  } // namespace algorithm
} // namespace crg

#endif
