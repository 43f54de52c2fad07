/*
 * Carries an event of an inner component, together with the object that raised it, inside an event
 * of its own. Copies of the wrapped event are made with MakeObject, so a wrapper never depends on
 * the lifetime of the event it was built from.
 */
#include "crgAlgorithmWrapperEvent.h"

namespace crg
{
  namespace events
  {
    AlgorithmWrapperEvent::AlgorithmWrapperEvent(const ::itk::EventObject& wrappedEvent,
                                                 ::itk::Object* wrappedCaller, const std::string& comment)
      : Superclass(nullptr, comment), _pWrappedCaller(wrappedCaller), _spWrappedEvent(wrappedEvent.MakeObject())
    {
      // Wrapping an itk::IterationEvent gives "AlgorithmWrapperEvent<IterationEvent>". The name is
      // kept as a member because GetEventName returns a pointer into it, which must stay valid
      // while the wrapper exists.
      _eventName = std::string("AlgorithmWrapperEvent<") + _spWrappedEvent->GetEventName() + ">";
    }

    // Clones the wrapped event so that each wrapper has its own, while the caller pointer is taken
    // over as it is.
    AlgorithmWrapperEvent::AlgorithmWrapperEvent(const Self& s)
      : Superclass(nullptr, s.getComment()), _pWrappedCaller(s._pWrappedCaller),
        _spWrappedEvent(s._spWrappedEvent->MakeObject()), _eventName(s._eventName)
    {
    }

    AlgorithmWrapperEvent::~AlgorithmWrapperEvent() = default;

    const ::itk::EventObject* AlgorithmWrapperEvent::getWrappedEvent() const
    {
      return _spWrappedEvent.get();
    }

    ::itk::Object* AlgorithmWrapperEvent::getWrappedCaller() const
    {
      return _pWrappedCaller;
    }

    const char* AlgorithmWrapperEvent::GetEventName() const
    {
      return _eventName.c_str();
    }

    // Both sides must be wrappers, and then the wrapped events decide. A wrapper around
    // itk::AnyEvent thus matches a wrapper around itk::IterationEvent, but a bare IterationEvent
    // does not match.
    bool AlgorithmWrapperEvent::CheckEvent(const ::itk::EventObject* e) const
    {
      const Self* pWrapper = dynamic_cast<const Self*>(e);
      if (!pWrapper)
      {
        return false;
      }
      return _spWrappedEvent->CheckEvent(pWrapper->_spWrappedEvent.get());
    }

    ::itk::EventObject* AlgorithmWrapperEvent::MakeObject() const
    {
      return new Self(*this);
    }

    void AlgorithmWrapperEvent::Print(std::ostream& os) const
    {
      Superclass::Print(os);
      os << "wrapped caller: " << static_cast<const void*>(_pWrappedCaller) << std::endl;
      os << "wrapped event: ";
      _spWrappedEvent->Print(os);
      os << std::endl;
    }
  } // namespace events
} // namespace crg
