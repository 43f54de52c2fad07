/*
 * Runs an iterative registration through its states and lets other threads stop it or query it
 * meanwhile. doDetermineRegistration drives the steps of the concrete algorithm in the caller's
 * thread and sends an event for each phase. Two things are shared between threads: the algorithm
 * state, changed through the base class, and the recorded optimizer value, guarded by its own
 * mutex. The id of the run's thread decides whether a reader gets the recorded value or asks the
 * optimizer directly.
 */
#ifndef CRG_ITERATIVE_REGISTRATION_ALGORITHM_HXX
#define CRG_ITERATIVE_REGISTRATION_ALGORITHM_HXX

#include "crgAlgorithmEvents.h"
#include "crgIterativeRegistrationAlgorithm.h"

namespace crg
{
  namespace algorithm
  {
    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    IterativeRegistrationAlgorithm<VMovingDimensions, VTargetDimensions>::IterativeRegistrationAlgorithm() = default;

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    IterativeRegistrationAlgorithm<VMovingDimensions, VTargetDimensions>::~IterativeRegistrationAlgorithm() = default;

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    typename IterativeRegistrationAlgorithm<VMovingDimensions, VTargetDimensions>::AlgorithmType
    IterativeRegistrationAlgorithm<VMovingDimensions, VTargetDimensions>::getAlgorithmType() const
    {
      return RegistrationAlgorithmBase::Iterative;
    }

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    typename IterativeRegistrationAlgorithm<VMovingDimensions, VTargetDimensions>::RegistrationPointer
    IterativeRegistrationAlgorithm<VMovingDimensions, VTargetDimensions>::getInterimRegistration(
      const MovingRepresentationDescriptorType* pMovingRepresentation,
      const TargetRepresentationDescriptorType* pTargetRepresentation)
    {
      // Each representation is replaced on its own, so a caller may give one and leave the other
      // null.
      if (pMovingRepresentation == nullptr)
      {
        pMovingRepresentation = this->getMovingRepresentation();
      }
      if (pTargetRepresentation == nullptr)
      {
        pTargetRepresentation = this->getTargetRepresentation();
      }
      return this->determineInterimRegistration(pMovingRepresentation, pTargetRepresentation);
    }

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    typename IterativeRegistrationAlgorithm<VMovingDimensions, VTargetDimensions>::OptimizerMeasureType
    IterativeRegistrationAlgorithm<VMovingDimensions, VTargetDimensions>::getCurrentOptimizerValue() const
    {
      // Loaded once so that both comparisons see the same id even if the run ends in between.
      const std::thread::id runThread = _runThread.load();
      if (runThread != std::thread::id() && runThread != std::this_thread::get_id())
      {
        std::lock_guard<std::mutex> lock(_recordedValueMutex);
        return _recordedValue;
      }
      // Reached outside a run or from the run's own thread, for example from an iteration handler
      // that is about to record the value.
      return this->currentOptimizerValueOfThisThread();
    }

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    typename IterativeRegistrationAlgorithm<VMovingDimensions, VTargetDimensions>::OptimizerMeasureType
    IterativeRegistrationAlgorithm<VMovingDimensions, VTargetDimensions>::currentOptimizerValueOfThisThread() const
    {
      if (this->hasCurrentOptimizerValue())
      {
        return this->doGetCurrentOptimizerValue();
      }
      return OptimizerMeasureType();
    }

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    void IterativeRegistrationAlgorithm<VMovingDimensions, VTargetDimensions>::recordCurrentOptimizerValue(
      OptimizerMeasureType value)
    {
      // Readers copy the value under the same mutex, so they never see a half-written one.
      std::lock_guard<std::mutex> lock(_recordedValueMutex);
      _recordedValue = std::move(value);
    }

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    bool IterativeRegistrationAlgorithm<VMovingDimensions, VTargetDimensions>::stopAlgorithm()
    {
      // The stop step is passed as a callable so that the state check, the question to the
      // algorithm and the state change can happen under one lock.
      return this->handleStopRequest([this]() { return this->doStopAlgorithm(); });
    }

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    bool IterativeRegistrationAlgorithm<VMovingDimensions, VTargetDimensions>::doDetermineRegistration()
    {
      // While the run lasts, other threads read the recorded optimizer value (see getCurrentOptimizerValue).
      {
        // Cleared before the thread id is published below; otherwise a reader could take the last
        // value of the previous run for one of this run.
        std::lock_guard<std::mutex> lock(_recordedValueMutex);
        _recordedValue = OptimizerMeasureType();
      }
      // Scope guard: the destructor clears the id on every way out, including the rethrown
      // exceptions, so that later readers ask the optimizer again.
      struct RunThreadMark
      {
        std::atomic<std::thread::id>& runThread;
        explicit RunThreadMark(std::atomic<std::thread::id>& thread) : runThread(thread)
        {
          runThread = std::this_thread::get_id();
        }
        ~RunThreadMark() { runThread = std::thread::id(); }
      } runThreadMark(_runThread);

      this->setCurrentState(AlgorithmState::Initializing);
      this->InvokeEvent(::crg::events::InitializingAlgorithmEvent());

      try
      {
        this->prepareAlgorithm();
      }
      catch (...)
      {
        // The exception leaves the method here, so no stopped event follows the initializing
        // event.
        this->setCurrentState(AlgorithmState::Pending);
        throw;
      }

      // Stays false if a stop during the preparation keeps the run from starting, so runAlgorithm
      // and the starting event are skipped.
      bool endedNormally = false;
      // Test and change in one step: a stop request that arrives during the preparation has set
      // the stopping state, which must neither be overwritten nor be followed by a run.
      if (this->testAndSetCurrentState({AlgorithmState::Initializing}, AlgorithmState::Running))
      {
        this->InvokeEvent(::crg::events::StartingAlgorithmEvent());
        try
        {
          endedNormally = this->runAlgorithm();
        }
        catch (...)
        {
          this->setCurrentState(AlgorithmState::Pending);
          throw;
        }
      }

      // The state the run leaves behind decides, read and replaced atomically so that a stop
      // request arriving now is either counted or refused, never lost half-way.
      const AlgorithmState::Type stateAfterRun = this->exchangeCurrentState(AlgorithmState::Stopped);
      // Running with a true answer goes on to finalizing. Running with a false answer, or Stopping
      // with either answer, counts as aborted: a run that finished its last iteration just as a
      // stop was accepted still returns false.
      const bool aborted = (stateAfterRun == AlgorithmState::Stopping) || !endedNormally;

      if (aborted)
      {
        this->InvokeEvent(::crg::events::StoppedAlgorithmEvent(nullptr, "aborted by user"));
        return false;
      }

      // This method does not clear the text, so a run that sets none sends what was there before.
      this->InvokeEvent(::crg::events::StoppedAlgorithmEvent(nullptr, _stopConditionDescription));
      this->setCurrentState(AlgorithmState::Finalizing);
      this->InvokeEvent(::crg::events::FinalizingAlgorithmEvent());
      try
      {
        this->finalizeAlgorithm();
      }
      catch (...)
      {
        // Back to Stopped rather than Pending, because the computation itself has ended and only
        // building the result failed.
        this->setCurrentState(AlgorithmState::Stopped);
        throw;
      }
      // Set before the event is sent, so that an observer of the finalized event already finds the
      // final state.
      this->setCurrentState(AlgorithmState::Finalized);
      this->InvokeEvent(::crg::events::FinalizedAlgorithmEvent());
      return true;
    }
  } // namespace algorithm
} // namespace crg

#endif
