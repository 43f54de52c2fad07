#ifndef PXSERVICEREGISTRATION_H
#define PXSERVICEREGISTRATION_H

#include "pxServiceInterface.h"
#include "pxServiceReference.h"

namespace px
{
// Handle of one service registration. Movable and copyable; destroying it
// does NOT unregister the service: the owner keeps the handle and calls
// Unregister. Unregister on an invalid or already unregistered handle does
// nothing.
class PLEXEL_EXPORT ServiceRegistrationU
{
public:
  ServiceRegistrationU();
  ServiceRegistrationU(const ServiceRegistrationU&);
  ServiceRegistrationU(ServiceRegistrationU&&) noexcept;
  ServiceRegistrationU& operator=(const ServiceRegistrationU&);
  ServiceRegistrationU& operator=(ServiceRegistrationU&&) noexcept;
  virtual ~ServiceRegistrationU();

  // True while the service is registered.
  explicit operator bool() const;

  void Unregister();
  // Replaces the service's properties ("service.id" and "objectclass" are
  // kept) and sends MODIFIED. Does nothing when unregistered.
  void SetProperties(const ServiceProperties& properties);
  ServiceReferenceU GetReference(const std::string& interfaceId = "") const;

protected:
  explicit ServiceRegistrationU(std::shared_ptr<detail::ServiceRecord> record);
  std::shared_ptr<detail::ServiceRecord> m_Record;

  friend class ModuleContext;
};

template <class I>
class ServiceRegistration : public ServiceRegistrationU
{
public:
  ServiceRegistration() = default;
  explicit ServiceRegistration(const ServiceRegistrationU& other)
    : ServiceRegistrationU(other)
  {
  }
  ServiceReference<I> GetReference() const
  {
    return ServiceReference<I>(ServiceRegistrationU::GetReference(ServiceInterfaceId<I>()));
  }
};
} // namespace px

#endif
