#ifndef CRG_ITERATIVE_ALGORITHM_INTERFACE_H
#define CRG_ITERATIVE_ALGORITHM_INTERFACE_H

#include "crgAlgorithmTypes.h"

namespace crg
{
  namespace algorithm
  {
    namespace facet
    {
      /** Facet of iterative algorithms: current and maximum iteration count, each guarded by a test
       * whether it is known. Stateless. */
      class IterativeAlgorithmInterface
      {
      public:
        using IterationCountType = ::crg::algorithm::IterationCountType;

        virtual bool hasIterationCount() const = 0;
        virtual IterationCountType getCurrentIteration() const = 0;
        virtual bool hasMaxIterationCount() const = 0;
        virtual IterationCountType getMaxIterations() const = 0;

        virtual ~IterativeAlgorithmInterface() = default;

      protected:
        virtual IterationCountType doGetCurrentIteration() const = 0;
        virtual IterationCountType doGetMaxIterations() const = 0;

        IterativeAlgorithmInterface() = default;
        IterativeAlgorithmInterface(const IterativeAlgorithmInterface&) = delete;
        IterativeAlgorithmInterface& operator=(const IterativeAlgorithmInterface&) = delete;
      };
    } // namespace facet
  }   // namespace algorithm
} // namespace crg

#endif
