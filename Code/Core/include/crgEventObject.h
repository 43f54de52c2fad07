/*
 * Carries an untyped pointer and a text along with an ITK event, and supplies a macro that stamps
 * out event classes differing only in type and name. Both values go in through the constructor and
 * come out through the getters; with no setters and assignment deleted, they stay fixed from
 * outside once the event is built. Observers are matched through CheckEvent, which in macro
 * classes is a dynamic_cast, so the class hierarchy decides who is notified.
 */
#ifndef CRG_EVENT_OBJECT_H
#define CRG_EVENT_OBJECT_H

#include "itkEventObject.h"

#include <string>
#include <utility>

namespace crg
{
  namespace core
  {
    /** Base of the framework's events: an ITK event with an untyped data pointer
     * (not owned) and a comment. An observer attached for EventObject receives
     * every framework event.
     */
    class EventObject : public itk::AnyEvent
    {
    public:
      using Self = EventObject;
      using Superclass = itk::AnyEvent;

      // With both defaults an event can be built from its type alone, which is enough when it only
      // serves as the filter for attaching an observer.
      explicit EventObject(void* pData = nullptr, std::string comment = "");
      // Copy constructors of macro classes chain to this one, and their MakeObject depends on it.
      EventObject(const Self& s);
      ~EventObject() override;

      // The receiver must know the pointee's real type to cast it, and the sender must keep the
      // object alive while observers run.
      void* getData() const { return _pData; }
      // The reference is valid only as long as the event lives; copy the string to keep it longer.
      const std::string& getComment() const { return _comment; }

      // Macro classes return a plain new object, which the caller must delete. A subclass without
      // its own override would be duplicated as its base type and then match the wrong events.
      itk::EventObject* MakeObject() const override;
      void Print(std::ostream& os) const override;
      const char* GetEventName() const override;
      // The argument is the event being tested against this object's type. For a macro class B
      // derived from A, A accepts a B but B rejects a plain A; null is rejected too, since its
      // dynamic_cast yields null.
      bool CheckEvent(const itk::EventObject* e) const override;

      Self& operator=(const Self&) = delete;

    private:
      void* _pData;
      std::string _comment;
    };
  } // namespace core
} // namespace crg

/** Declares (inline) a framework event class without fields of its own:
 * constructed from data pointer and comment, named after the class, accepting
 * the class and its subclasses. */
#define crgEventMacro(classname, super)                                                                  \
  class classname : public super                                                                          \
  {                                                                                                       \
  public:                                                                                                 \
    using Self = classname;                                                                               \
    using Superclass = super;                                                                             \
    explicit classname(void* pData = nullptr, std::string comment = "")                                  \
      : Superclass(pData, std::move(comment))                                                             \
    {                                                                                                     \
    }                                                                                                     \
    classname(const Self& s) : Superclass(s) {}                                                          \
    ~classname() override = default;                                                                      \
    const char* GetEventName() const override { return #classname; }                                      \
    bool CheckEvent(const ::itk::EventObject* e) const override                                           \
    {                                                                                                     \
      return dynamic_cast<const Self*>(e) != nullptr;                                                     \
    }                                                                                                     \
    ::itk::EventObject* MakeObject() const override { return new Self(*this); }                           \
    Self& operator=(const Self&) = delete;                                                                \
  }

#endif
