#ifndef CRG_ALGORITHM_EVENTS_H
#define CRG_ALGORITHM_EVENTS_H

#include "crgEventObject.h"

namespace crg
{
  namespace events
  {
    /** Base of every event an algorithm sends. */
    crgEventMacro(AlgorithmEvent, ::crg::core::EventObject);

    /** Sent by iterative algorithms once per iteration. */
    crgEventMacro(AlgorithmIterationEvent, AlgorithmEvent);
    /** Sent by multi-resolution algorithms at each level change. */
    crgEventMacro(AlgorithmResolutionLevelEvent, AlgorithmEvent);
    /** Start of the initialisation. */
    crgEventMacro(InitializingAlgorithmEvent, AlgorithmEvent);
    /** Start of the computation. */
    crgEventMacro(StartingAlgorithmEvent, AlgorithmEvent);
    /** A stop in progress (declared for completeness). */
    crgEventMacro(StoppingAlgorithmEvent, AlgorithmEvent);
    /** End of the computation; the comment says why it ended. */
    crgEventMacro(StoppedAlgorithmEvent, AlgorithmEvent);
    /** Start of the result building. */
    crgEventMacro(FinalizingAlgorithmEvent, AlgorithmEvent);
    /** The result is final. */
    crgEventMacro(FinalizedAlgorithmEvent, AlgorithmEvent);
    /** A component policy registers a new component (data: the component). */
    crgEventMacro(RegisterAlgorithmComponentEvent, AlgorithmEvent);
    /** A component policy gives up a component (data: the component). */
    crgEventMacro(UnregisterAlgorithmComponentEvent, AlgorithmEvent);
  } // namespace events
} // namespace crg

#endif
