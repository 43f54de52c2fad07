#ifndef CRG_REGISTRATION_ALGORITHM_BASE_H
#define CRG_REGISTRATION_ALGORITHM_BASE_H

#include "crgAlgorithmIdentificationInterface.h"
#include "crgAlgorithmState.h"

#include <itkObject.h>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <thread>

namespace crg
{
  namespace algorithm
  {
    /** Interface of every registration algorithm: state with its change protocol and event, the
     * determination hook pair and the first-configuration flag.
     *
     * Thread rule: one non-recursive state mutex serialises state changes; it is held while
     * onStateChange runs and while the AlgorithmStateChangeEvent is dispatched, so observers of
     * that event must not change the state of the same algorithm (doing so throws an
     * AlgorithmException instead of deadlocking). getCurrentState reads without the lock and
     * returns the old state while a change is being announced. Stop requests from other threads
     * use the atomic test-and-change operations below, so a stop can never move a state
     * backwards. */
    class RegistrationAlgorithmBase : public ::itk::Object, public facet::AlgorithmIdentificationInterface
    {
    public:
      using Self = RegistrationAlgorithmBase;
      using Superclass = ::itk::Object;
      using Pointer = ::itk::SmartPointer<Self>;
      using ConstPointer = ::itk::SmartPointer<const Self>;

      itkTypeMacro(RegistrationAlgorithmBase, ::itk::Object);

      using AlgorithmState = ::crg::algorithm::AlgorithmState;

      enum AlgorithmType
      {
        /** closed-form and identity algorithms */
        Analytic = 0,
        /** optimiser-driven algorithms */
        Iterative = 1
      };

      virtual AlgorithmState::Type getCurrentState() const;
      virtual unsigned int getMovingDimensions() const = 0;
      virtual unsigned int getTargetDimensions() const = 0;
      virtual AlgorithmType getAlgorithmType() const = 0;
      /** Whether one instance may determine registrations repeatedly. */
      virtual bool isReusable() const = 0;

    protected:
      /** Under the state mutex: onStateChange(current, state), send AlgorithmStateChangeEvent,
       * store the state. Accepts any value. If the hook or an observer throws, the state stays
       * unchanged and the exception passes on. */
      virtual void setCurrentState(const AlgorithmState::Type& state);

      /** Hook called during every state change, before observers are told; empty here. */
      virtual void onStateChange(AlgorithmState::Type oldState, AlgorithmState::Type newState) const;

      /** The algorithm's computation. */
      virtual bool doDetermineRegistration() = 0;

    public:
      /** Sets the algorithm's default configuration; may test isFirstConfiguration(). */
      virtual void configureAlgorithm() = 0;

      /** Calls doDetermineRegistration and returns its result; no state handling of its own. */
      bool determineRegistration();

      bool isFirstConfiguration() const;
      /** Clears the first-configuration flag for good. */
      void doneFirstConfiguration();

      RegistrationAlgorithmBase(const Self&) = delete;
      Self& operator=(const Self&) = delete;

    protected:
      RegistrationAlgorithmBase();
      ~RegistrationAlgorithmBase() override;

      void PrintSelf(std::ostream& os, ::itk::Indent indent) const override;

      /** Atomic test-and-change: when the current state is one of expectedStates, changes it to
       * newState exactly as setCurrentState does (hook, event, store), without releasing the state
       * mutex between test and change. Returns whether the state was changed. */
      bool testAndSetCurrentState(std::initializer_list<AlgorithmState::Type> expectedStates,
                                  const AlgorithmState::Type& newState);

      /** Changes the state as setCurrentState does and returns the state it replaced, both under
       * one hold of the state mutex. */
      AlgorithmState::Type exchangeCurrentState(const AlgorithmState::Type& newState);

      /** The stop protocol, atomic under the state mutex: in Initializing or Running doStop is
       * called and, when it accepts, the state becomes Stopping (answer: doStop's result); in
       * Stopping, Stopped, Finalizing and Finalized the answer is true and nothing changes; in
       * Pending the answer is false. doStop runs with the state mutex held: it must not change
       * the state of this algorithm. */
      bool handleStopRequest(const std::function<bool()>& doStop);

    private:
      class StateLock;

      /** The change protocol; the caller holds the state mutex. */
      void changeStateLocked(const AlgorithmState::Type& state);

      [[noreturn]] void raiseReentrantStateChange() const;

      std::mutex _stateMutex;
      std::atomic<AlgorithmState::Type> _currentState;
      /** Thread that holds the state mutex, to refuse re-entrant state changes. */
      std::atomic<std::thread::id> _stateChangingThread;
      bool _firstConfiguration;
    };
  } // namespace algorithm
} // namespace crg

#endif
