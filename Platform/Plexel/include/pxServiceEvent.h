#ifndef PXSERVICEEVENT_H
#define PXSERVICEEVENT_H

#include "pxServiceReference.h"

namespace px
{
// Sent to service listeners synchronously, in the thread that registered,
// modified or unregistered the service.
class PLEXEL_EXPORT ServiceEvent
{
public:
  enum Type
  {
    REGISTERED = 1,
    MODIFIED = 2,
    UNREGISTERING = 4
  };

  ServiceEvent(Type type, const ServiceReferenceU& reference);
  Type GetType() const { return m_Type; }
  // A reference through the service's first interface; still valid while
  // UNREGISTERING is delivered.
  const ServiceReferenceU& GetServiceReference() const { return m_Reference; }

private:
  Type m_Type;
  ServiceReferenceU m_Reference;
};
} // namespace px

#endif
