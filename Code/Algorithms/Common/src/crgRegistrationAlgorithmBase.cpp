/*
 * Keeps the state of a registration algorithm and announces each change of it. Every writer takes
 * a StateLock and then goes through changeStateLocked(), which tells the subclass hook and the
 * observers before it stores the new state. Readers load the state without taking the mutex. A
 * thread that tries to change the state from inside an announcement gets an exception instead of a
 * deadlock.
 */
#include "crgRegistrationAlgorithmBase.h"

#include "crgAlgorithmException.h"
#include "crgAlgorithmStateChangeEvent.h"

#include <algorithm>

namespace crg
{
  namespace algorithm
  {
    /** Holds the state mutex and records the holding thread; refuses a second lock from the same
     * thread (an observer of the state-change event changing the state again), which would
     * otherwise deadlock on the non-recursive mutex. */
    class RegistrationAlgorithmBase::StateLock
    {
    public:
      explicit StateLock(RegistrationAlgorithmBase& algorithm) : _algorithm(algorithm)
      {
        // Checking before locking is enough: a thread's own id can only be stored here by that
        // thread itself, so other threads cannot make this comparison true.
        if (_algorithm._stateChangingThread.load() == std::this_thread::get_id())
        {
          _algorithm.raiseReentrantStateChange();
        }
        _algorithm._stateMutex.lock();
        // Stored only after the mutex is held, so the id names the holder and not a waiting
        // thread.
        _algorithm._stateChangingThread.store(std::this_thread::get_id());
      }

      ~StateLock()
      {
        // The id is cleared before unlocking; the other way round, this store could wipe the id of
        // the next holder.
        _algorithm._stateChangingThread.store(std::thread::id());
        _algorithm._stateMutex.unlock();
      }

      StateLock(const StateLock&) = delete;
      StateLock& operator=(const StateLock&) = delete;

    private:
      RegistrationAlgorithmBase& _algorithm;
    };

    // A default thread id matches no running thread, so the first StateLock passes its check.
    RegistrationAlgorithmBase::RegistrationAlgorithmBase()
      : _currentState(AlgorithmState::Pending), _stateChangingThread(std::thread::id()), _firstConfiguration(true)
    {
    }

    RegistrationAlgorithmBase::~RegistrationAlgorithmBase() = default;

    RegistrationAlgorithmBase::AlgorithmState::Type RegistrationAlgorithmBase::getCurrentState() const
    {
      // While a change is being announced this still returns the old state.
      return _currentState.load();
    }

    void RegistrationAlgorithmBase::setCurrentState(const AlgorithmState::Type& state)
    {
      StateLock lock(*this);
      this->changeStateLocked(state);
    }

    void RegistrationAlgorithmBase::onStateChange(AlgorithmState::Type, AlgorithmState::Type) const {}

    bool RegistrationAlgorithmBase::determineRegistration()
    {
      return this->doDetermineRegistration();
    }

    bool RegistrationAlgorithmBase::isFirstConfiguration() const
    {
      return _firstConfiguration;
    }

    void RegistrationAlgorithmBase::doneFirstConfiguration()
    {
      _firstConfiguration = false;
    }

    void RegistrationAlgorithmBase::PrintSelf(std::ostream& os, ::itk::Indent indent) const
    {
      Superclass::PrintSelf(os, indent);
      os << indent << "Algorithm type:    " << static_cast<int>(this->getAlgorithmType()) << std::endl;
      os << indent << "Algorithm state:   " << static_cast<int>(this->getCurrentState()) << std::endl;
      os << indent << "Moving dimensions: " << this->getMovingDimensions() << std::endl;
      os << indent << "Target dimensions: " << this->getTargetDimensions() << std::endl;
    }

    // Test and change share one lock, so no other thread can change the state in between. With
    // expected {Pending} and a current state of Running it returns false and announces nothing.
    bool RegistrationAlgorithmBase::testAndSetCurrentState(
      std::initializer_list<AlgorithmState::Type> expectedStates, const AlgorithmState::Type& newState)
    {
      StateLock lock(*this);
      const AlgorithmState::Type current = _currentState.load();
      if (std::find(expectedStates.begin(), expectedStates.end(), current) == expectedStates.end())
      {
        return false;
      }
      this->changeStateLocked(newState);
      return true;
    }

    RegistrationAlgorithmBase::AlgorithmState::Type
    RegistrationAlgorithmBase::exchangeCurrentState(const AlgorithmState::Type& newState)
    {
      StateLock lock(*this);
      const AlgorithmState::Type previous = _currentState.load();
      this->changeStateLocked(newState);
      return previous;
    }

    // doStop runs with the state lock held, so it must not change this algorithm's state on the
    // same thread. An empty function or a refusal leaves the state as it is.
    bool RegistrationAlgorithmBase::handleStopRequest(const std::function<bool()>& doStop)
    {
      StateLock lock(*this);
      switch (_currentState.load())
      {
        case AlgorithmState::Initializing:
        case AlgorithmState::Running:
          if (!doStop || !doStop())
          {
            return false;
          }
          this->changeStateLocked(AlgorithmState::Stopping);
          return true;
        case AlgorithmState::Pending:
          return false;
        // In the remaining states, such as Stopping, the request counts as met and doStop is not
        // called again.
        default:
          return true;
      }
    }

    // The caller must hold a StateLock. The store comes last, so an exception from the hook or an
    // observer leaves the old state in place.
    void RegistrationAlgorithmBase::changeStateLocked(const AlgorithmState::Type& state)
    {
      const AlgorithmState::Type oldState = _currentState.load();
      this->onStateChange(oldState, state);
      ::crg::events::AlgorithmStateChangeEvent changeEvent(oldState, state);
      this->InvokeEvent(changeEvent);
      _currentState.store(state);
    }

    void RegistrationAlgorithmBase::raiseReentrantStateChange() const
    {
      crgExceptionMacro(AlgorithmException,
                        << "Error. Cannot change the algorithm state while the same thread announces a state "
                           "change of this algorithm. Current state: "
                        << static_cast<int>(_currentState.load()));
    }
  } // namespace algorithm
} // namespace crg
