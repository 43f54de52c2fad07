/*
 * Implements the framework's base event and its thread-bound variant on top of ITK's event
 * mechanism. ITK copies events through MakeObject and asks the observer's event, through
 * CheckEvent, whether a fired event matches, so a derived event type has to override both.
 */
#include "crgEventObject.h"
#include "crgThreadEventObject.h"

namespace crg
{
  namespace core
  {
    EventObject::EventObject(void* pData, std::string comment) : _pData(pData), _comment(std::move(comment)) {}

    // Copies the data pointer, not what it points to; the original and the copy refer to the same
    // data.
    EventObject::EventObject(const Self& s) : Superclass(s), _pData(s._pData), _comment(s._comment) {}

    EventObject::~EventObject() = default;

    itk::EventObject* EventObject::MakeObject() const
    {
      return new Self(*this);
    }

    void EventObject::Print(std::ostream& os) const
    {
      Superclass::Print(os);
      os << "Comment: " << _comment << std::endl;
      os << "Data pointer: " << _pData << std::endl;
    }

    const char* EventObject::GetEventName() const
    {
      return "crg::EventObject";
    }

    bool EventObject::CheckEvent(const itk::EventObject* e) const
    {
      // The cast also succeeds for derived events, so an observer of this type receives thread
      // events too.
      return dynamic_cast<const Self*>(e) != nullptr;
    }

    ThreadEventObject::ThreadEventObject(int threadID, void* pData, const std::string& comment)
      : Superclass(pData, comment), _threadID(threadID)
    {
    }

    ThreadEventObject::ThreadEventObject(const Self& s) : Superclass(s), _threadID(s._threadID) {}

    ThreadEventObject::~ThreadEventObject() = default;

    itk::EventObject* ThreadEventObject::MakeObject() const
    {
      return new Self(*this);
    }

    void ThreadEventObject::Print(std::ostream& os) const
    {
      Superclass::Print(os);
      os << "Thread ID: " << _threadID << std::endl;
    }

    const char* ThreadEventObject::GetEventName() const
    {
      return "crg::ThreadEventObject";
    }

    bool ThreadEventObject::CheckEvent(const itk::EventObject* e) const
    {
      // "this" is the event the observer was attached for; -1 accepts all threads.
      const auto* other = dynamic_cast<const Self*>(e);
      // An observer attached with 2 gets events of thread 2 but not those of thread 3 or those
      // fired with -1; events that are not thread events fail the cast.
      return other != nullptr && (_threadID == -1 || _threadID == other->_threadID);
    }
  } // namespace core
} // namespace crg
