#ifndef ORVANEOBJECT_H
#define ORVANEOBJECT_H

#include "orvaneExports.h"
#include "orvaneSmartPointer.h"

#include <atomic>

// Gives a class of the Orvane object model its Self, Pointer and
// ConstPointer types and its class name. The arguments after the class are
// its bases and are only documentation.
#define orvaneObjectMacro(className, ...)                                                                          \
public:                                                                                                            \
  using Self = className;                                                                                          \
  using Pointer = ::orvane::SmartPointer<Self>;                                                                    \
  using ConstPointer = ::orvane::SmartPointer<const Self>;                                                         \
  static const char* GetStaticClassName() { return #className; }                                                   \
  const char* GetClassName() const override { return #className; }

namespace orvane
{
  // Base of the workbench object model: an intrusive, thread-safe reference
  // count, meant to be a virtual base (interfaces derive from it virtually,
  // so an object that implements several has one count). The object is
  // deleted when the last SmartPointer lets go of it. A new object starts at
  // count 0; the first SmartPointer takes it over.
  class ORVANE_EXPORT Object
  {
  public:
    using Self = Object;
    using Pointer = SmartPointer<Object>;
    using ConstPointer = SmartPointer<const Object>;

    static const char* GetStaticClassName() { return "orvane::Object"; }
    virtual const char* GetClassName() const;

    // Equality of contents; identity unless a class says otherwise.
    virtual bool operator==(const Object* other) const;

    void Register() const;
    // Drops one reference; at zero the object is deleted (DeleteSelf) unless
    // del is false. References taken and dropped while the object is being
    // deleted (from its destructor) never delete it again.
    void UnRegister(bool del = true) const;
    int GetReferenceCount() const;

  protected:
    Object();
    Object(const Object&);
    Object& operator=(const Object&) { return *this; }
    virtual ~Object();
    // Deletes the object when its last reference goes; `delete this` unless
    // a class deletes its objects in another way (workbench parts go through
    // the delete function they were registered with).
    virtual void DeleteSelf() const;

  private:
    mutable std::atomic<int> m_ReferenceCount{0};
    mutable std::atomic<bool> m_BeingDeleted{false};
  };
}

#endif
