/*
 * Carries the old and the new state of an algorithm to its observers as an ITK event; both are
 * fixed at construction, since there are no setters and assignment is deleted.
 */
#ifndef CRG_ALGORITHM_STATE_CHANGE_EVENT_H
#define CRG_ALGORITHM_STATE_CHANGE_EVENT_H

#include "crgAlgorithmEvents.h"
#include "crgAlgorithmState.h"

namespace crg
{
  namespace events
  {
    /** Sent by an algorithm for every state change, before the new state is stored. */
    class AlgorithmStateChangeEvent : public AlgorithmEvent
    {
    public:
      using Self = AlgorithmStateChangeEvent;
      using Superclass = AlgorithmEvent;
      using StateType = ::crg::algorithm::AlgorithmState::Type;

      // An event built without arguments, for instance to register an observer, holds Pending for
      // both states.
      AlgorithmStateChangeEvent(StateType oldState = ::crg::algorithm::AlgorithmState::Pending,
                                StateType newState = ::crg::algorithm::AlgorithmState::Pending);
      AlgorithmStateChangeEvent(const Self& s);
      ~AlgorithmStateChangeEvent() override;

      StateType getOldState() const;
      StateType getNewState() const;

      const char* GetEventName() const override;
      // ITK calls this on the event an observer registered with and passes the event being sent.
      bool CheckEvent(const ::itk::EventObject* e) const override;
      ::itk::EventObject* MakeObject() const override;
      void Print(std::ostream& os) const override;

      Self& operator=(const Self&) = delete;

    private:
      StateType _oldState;
      StateType _newState;
    };
  } // namespace events
} // namespace crg

#endif
