/*
 * Gives an object a UID string, generated or supplied by the caller, and guards later reads and
 * writes of it with a mutex per object.
 */
#include "vrexIdentifiable.h"

#include "vrexUIDGenerator.h"

#include <mutex>

namespace vrex
{
struct Identifiable::Impl
{
  mutable std::mutex mutex;
  std::string uid;
};

Identifiable::Identifiable()
  : m_Impl(new Impl)
{
  m_Impl->uid = UIDGenerator().GetUID();
}

Identifiable::Identifiable(const std::string& uid)
  : m_Impl(new Impl)
{
  m_Impl->uid = uid;
}

// A copy is another object: it gets its own UID.
Identifiable::Identifiable(const Identifiable&)
  : Identifiable()
{
}

Identifiable& Identifiable::operator=(const Identifiable&)
{
  // Assignment keeps this object's UID, in line with the copy constructor.
  return *this;
}

Identifiable::~Identifiable() = default;

std::string Identifiable::GetUID() const
{
  // The returned copy is made before the lock is released.
  std::lock_guard<std::mutex> lock(m_Impl->mutex);
  return m_Impl->uid;
}

void Identifiable::SetUID(const std::string& uid)
{
  std::lock_guard<std::mutex> lock(m_Impl->mutex);
  m_Impl->uid = uid;
}
} // namespace vrex
