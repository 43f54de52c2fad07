#ifndef CRG_ALGORITHM_STATE_H
#define CRG_ALGORITHM_STATE_H

#include <cstdint>

namespace crg
{
  namespace algorithm
  {
    /** States of a registration algorithm (also reachable as
     * RegistrationAlgorithmBase::AlgorithmState). */
    struct AlgorithmState
    {
      enum Type : std::int32_t
      {
        /** not running: after construction, and after an initialisation or run that failed */
        Pending = 0,
        /** preparing components and data */
        Initializing = 1,
        /** computing */
        Running = 2,
        /** a stop was requested and is being carried out */
        Stopping = 3,
        /** the computation has ended, normally or by a stop */
        Stopped = 4,
        /** building the registration result */
        Finalizing = 5,
        /** the result is final */
        Finalized = 6
      };
    };
  } // namespace algorithm
} // namespace crg

#endif
