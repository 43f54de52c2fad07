#ifndef PXSERVICEREFERENCE_H
#define PXSERVICEREFERENCE_H

#include "pxAny.h"
#include "pxPlexelExports.h"
#include "pxServiceInterface.h"

#include <memory>
#include <string>
#include <vector>

namespace px
{
class Module;
class ModuleContext;
class ServiceRegistrationU;

namespace detail
{
struct ServiceRecord;
}

// Names of the properties every registered service carries.
PLEXEL_EXPORT extern const char* const SERVICE_ID;      // "service.id" (long)
PLEXEL_EXPORT extern const char* const SERVICE_RANKING; // "service.ranking" (int, default 0)
PLEXEL_EXPORT extern const char* const OBJECTCLASS;     // "objectclass" (std::vector<std::string>)

// Reference to a registered service, seen through one of its interfaces.
// Copyable and cheap. It converts to false when default constructed or once
// the service has been unregistered.
class PLEXEL_EXPORT ServiceReferenceU
{
public:
  ServiceReferenceU();
  ServiceReferenceU(const ServiceReferenceU&);
  ServiceReferenceU& operator=(const ServiceReferenceU&);
  virtual ~ServiceReferenceU();

  explicit operator bool() const;

  // Empty Any when the key is absent or the reference is invalid.
  Any GetProperty(const std::string& key) const;
  std::vector<std::string> GetPropertyKeys() const;

  // Module that registered the service (null when invalid).
  Module* GetModule() const;
  long GetServiceId() const;
  int GetRanking() const;
  const std::string& GetInterfaceId() const { return m_InterfaceId; }

  bool operator==(const ServiceReferenceU& other) const;
  bool operator!=(const ServiceReferenceU& other) const { return !(*this == other); }
  // Orders by service id.
  bool operator<(const ServiceReferenceU& other) const;

protected:
  ServiceReferenceU(std::shared_ptr<detail::ServiceRecord> record, std::string interfaceId);

  std::shared_ptr<detail::ServiceRecord> m_Record;
  std::string m_InterfaceId;

  friend class ModuleContext;
  friend class ServiceRegistrationU;
  friend struct detail::ServiceRecord;
  friend class ServiceEvent;
};

template <class I>
class ServiceReference : public ServiceReferenceU
{
public:
  ServiceReference() = default;
  // Only references of I's interface id keep their record; others give an
  // invalid reference.
  explicit ServiceReference(const ServiceReferenceU& other)
    : ServiceReferenceU(other.GetInterfaceId() == ServiceInterfaceId<I>() ? other : ServiceReferenceU())
  {
  }
};
} // namespace px

#endif
