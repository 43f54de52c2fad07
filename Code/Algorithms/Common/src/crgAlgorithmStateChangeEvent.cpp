/*
 * Implements the event that reports an algorithm's change from one state to another. It carries
 * both states as plain values, so observers can read them without asking the algorithm, whose
 * state may have moved on by then.
 */
#include "crgAlgorithmStateChangeEvent.h"

namespace crg
{
  namespace events
  {
    AlgorithmStateChangeEvent::AlgorithmStateChangeEvent(StateType oldState, StateType newState)
      : Superclass(nullptr, ""), _oldState(oldState), _newState(newState)
    {
    }

    AlgorithmStateChangeEvent::AlgorithmStateChangeEvent(const Self& s)
      : Superclass(s), _oldState(s._oldState), _newState(s._newState)
    {
    }

    AlgorithmStateChangeEvent::~AlgorithmStateChangeEvent() = default;

    AlgorithmStateChangeEvent::StateType AlgorithmStateChangeEvent::getOldState() const
    {
      return _oldState;
    }

    AlgorithmStateChangeEvent::StateType AlgorithmStateChangeEvent::getNewState() const
    {
      return _newState;
    }

    const char* AlgorithmStateChangeEvent::GetEventName() const
    {
      return "AlgorithmStateChangeEvent";
    }

    // ITK calls this on the event an observer was registered with and passes the event that was
    // raised. Matching goes by type alone: the states are ignored, derived events match too, and
    // null gives false.
    bool AlgorithmStateChangeEvent::CheckEvent(const ::itk::EventObject* e) const
    {
      return dynamic_cast<const Self*>(e) != nullptr;
    }

    ::itk::EventObject* AlgorithmStateChangeEvent::MakeObject() const
    {
      // The caller owns the new object, as ITK expects of MakeObject.
      return new Self(*this);
    }

    void AlgorithmStateChangeEvent::Print(std::ostream& os) const
    {
      Superclass::Print(os);
      os << "Old state: " << static_cast<int>(_oldState) << std::endl;
      os << "New state: " << static_cast<int>(_newState) << std::endl;
    }
  } // namespace events
} // namespace crg
