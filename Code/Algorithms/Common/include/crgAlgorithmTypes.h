#ifndef CRG_ALGORITHM_TYPES_H
#define CRG_ALGORITHM_TYPES_H

#include <cstdint>

namespace crg
{
  namespace algorithm
  {
    /** Iteration counts of algorithms and optimizer controls (current and maximum). */
    using IterationCountType = std::uint64_t;
  } // namespace algorithm
} // namespace crg

#endif
