/*
 * Objects carry their own reference count, and UnRegister hands the object to DeleteSelf when the
 * last reference goes.
 */
#include "orvaneObject.h"

namespace orvane
{
  Object::Object() = default;

  // The copy starts at zero because references to the source do not refer to it.
  Object::Object(const Object&) : m_ReferenceCount(0) {}

  Object::~Object() = default;

  const char* Object::GetClassName() const
  {
    return GetStaticClassName();
  }

  bool Object::operator==(const Object* other) const
  {
    return this == other;
  }

  void Object::Register() const
  {
    m_ReferenceCount.fetch_add(1, std::memory_order_relaxed);
  }

  void Object::UnRegister(bool del) const
  {
    // fetch_sub returns the old value, so 1 means this call released the last reference.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1 && del)
    {
      // A count that rises and falls to zero again during destruction must not start a second
      // delete.
      bool expected = false;
      if (m_BeingDeleted.compare_exchange_strong(expected, true))
        DeleteSelf();
    }
  }

  void Object::DeleteSelf() const
  {
    delete this;
  }

  int Object::GetReferenceCount() const
  {
    return m_ReferenceCount.load();
  }
}
