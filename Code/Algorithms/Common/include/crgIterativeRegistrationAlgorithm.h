#ifndef CRG_ITERATIVE_REGISTRATION_ALGORITHM_H
#define CRG_ITERATIVE_REGISTRATION_ALGORITHM_H

#include "crgInterimRegistrationResultAccessInterface.h"
#include "crgIterativeAlgorithmBase.h"
#include "crgRegistrationAlgorithm.h"
#include "crgStoppableAlgorithmInterface.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace crg
{
  namespace algorithm
  {
    /** Iterative registration algorithm: the run protocol (prepare, run, finalize with the
     * algorithm states and their events), stop requests, interim registrations and the current
     * optimizer value. Concrete algorithms supply the steps.
     *
     * Thread rule: the determination runs in the caller's thread; stopAlgorithm,
     * getInterimRegistration and getCurrentOptimizerValue may be called from other threads while
     * it runs. The state changes they race with are atomic in the algorithm base. The optimizer
     * keeps rewriting its value while the run lasts, so another thread reads the value the run's
     * thread recorded at its last iteration (recordCurrentOptimizerValue) instead of asking the
     * optimizer; everything else is the concrete algorithm's to guard. */
    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    class IterativeRegistrationAlgorithm
      : public RegistrationAlgorithm<VMovingDimensions, VTargetDimensions>,
        public IterativeAlgorithmBase,
        public facet::InterimRegistrationResultAccessInterface<VMovingDimensions, VTargetDimensions>,
        public facet::StoppableAlgorithmInterface
    {
    public:
      using Self = IterativeRegistrationAlgorithm<VMovingDimensions, VTargetDimensions>;
      using Superclass = RegistrationAlgorithm<VMovingDimensions, VTargetDimensions>;
      using Pointer = ::itk::SmartPointer<Self>;
      using ConstPointer = ::itk::SmartPointer<const Self>;
      using InterimFacetType = facet::InterimRegistrationResultAccessInterface<VMovingDimensions, VTargetDimensions>;

      itkTypeMacro(IterativeRegistrationAlgorithm, RegistrationAlgorithm);

      using typename Superclass::RegistrationType;
      using typename Superclass::RegistrationPointer;
      using typename Superclass::MovingRepresentationDescriptorType;
      using typename Superclass::TargetRepresentationDescriptorType;
      using typename InterimFacetType::OptimizerMeasureType;

      using AlgorithmType = RegistrationAlgorithmBase::AlgorithmType;
      using AlgorithmState = RegistrationAlgorithmBase::AlgorithmState;

      /** Iterative kind. */
      AlgorithmType getAlgorithmType() const override;

      /** Null representations are replaced by the algorithm's own; then
       * determineInterimRegistration. */
      RegistrationPointer getInterimRegistration(const MovingRepresentationDescriptorType* pMovingRepresentation =
                                                   nullptr,
                                                 const TargetRepresentationDescriptorType* pTargetRepresentation =
                                                   nullptr) override;

      /** doGetCurrentOptimizerValue when hasCurrentOptimizerValue, else empty. Called from a thread
       * other than the one of a run in progress: the value recorded at the run's last iteration
       * (empty before the first one). */
      OptimizerMeasureType getCurrentOptimizerValue() const override;

      /** Stop request, atomic against the run's state changes: in the initializing or running
       * state doStopAlgorithm is asked and, when it accepts, the state becomes stopping (answer:
       * its result); when stopping or past the run: true without effect; when pending: false. */
      bool stopAlgorithm() override;

    protected:
      IterativeRegistrationAlgorithm();
      ~IterativeRegistrationAlgorithm() override;

      /** The run protocol: initializing, prepareAlgorithm, running, runAlgorithm, stopped and, when
       * the run ended normally without a stop request, finalizing, finalizeAlgorithm and finalized.
       * Returns false for an aborted run. Exceptions of prepare or run leave the pending state, of
       * finalize the stopped state, and pass on. */
      bool doDetermineRegistration() override;

      virtual RegistrationPointer determineInterimRegistration(
        const MovingRepresentationDescriptorType* pMovingRepresentation,
        const TargetRepresentationDescriptorType* pTargetRepresentation) const = 0;
      virtual void prepareAlgorithm() = 0;
      /** True when the run ended normally. */
      virtual bool runAlgorithm() = 0;
      virtual void finalizeAlgorithm() = 0;
      virtual OptimizerMeasureType doGetCurrentOptimizerValue() const = 0;
      /** Asks the running computation to stop; true when it accepted. Called with the state mutex
       * held: it must not change the algorithm's state. */
      virtual bool doStopAlgorithm() = 0;

      /** For the run's thread, in the concrete algorithm's iteration handler: keeps the current
       * optimizer value (getCurrentOptimizerValue asked in that thread) for readers in other
       * threads. */
      void recordCurrentOptimizerValue(OptimizerMeasureType value);

      /** Why the last run ended; the concrete runAlgorithm sets it. Sent as the comment of the
       * stopped event of a normal run. */
      std::string _stopConditionDescription;

    private:
      /** The value of getCurrentOptimizerValue asked in the calling thread: the optimizer's. */
      OptimizerMeasureType currentOptimizerValueOfThisThread() const;

      /** Id of the thread that runs doDetermineRegistration; a default id outside a run. */
      std::atomic<std::thread::id> _runThread{};
      mutable std::mutex _recordedValueMutex;
      OptimizerMeasureType _recordedValue;
    };
  } // namespace algorithm
} // namespace crg

#include "crgIterativeRegistrationAlgorithm.hxx"

#endif
