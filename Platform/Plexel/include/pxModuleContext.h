#ifndef PXMODULECONTEXT_H
#define PXMODULECONTEXT_H

#include "pxAny.h"
#include "pxServiceEvent.h"
#include "pxServiceInterface.h"
#include "pxServiceReference.h"
#include "pxServiceRegistration.h"

#include <functional>
#include <string>
#include <vector>

namespace px
{
class Module;

namespace detail
{
struct ModuleData;
}

// A module's view of the service registry. Thread-safe; listeners are
// called outside the registry's lock, in the thread that caused the event.
class PLEXEL_EXPORT ModuleContext
{
public:
  Module* GetModule() const;

  // Registers service under the given interfaces. Throws
  // std::invalid_argument for a null service or an empty interface list and
  // std::logic_error when the module is no longer loaded.
  ServiceRegistrationU RegisterService(const InterfaceMap& interfaces, const ServiceProperties& properties = {});
  ServiceRegistrationU RegisterService(const std::vector<std::string>& interfaceIds,
                                       void* service,
                                       const ServiceProperties& properties = {});
  template <class I>
  ServiceRegistration<I> RegisterService(I* service, const ServiceProperties& properties = {})
  {
    InterfaceMap map;
    map[ServiceInterfaceId<I>()] = static_cast<void*>(service);
    return ServiceRegistration<I>(RegisterService(map, properties));
  }

  // Services of the interface, highest "service.ranking" first, then lowest
  // service id. With a filter key only those whose property equals value
  // (px::Any equality: same type and value). Processes pending auto-loads
  // first.
  std::vector<ServiceReferenceU> GetServiceReferences(const std::string& interfaceId,
                                                      const std::string& filterKey = "",
                                                      const Any& value = Any());
  template <class I>
  std::vector<ServiceReference<I>> GetServiceReferences(const std::string& filterKey = "", const Any& value = Any())
  {
    std::vector<ServiceReference<I>> result;
    for (const auto& ref : GetServiceReferences(ServiceInterfaceId<I>(), filterKey, value))
      result.emplace_back(ref);
    return result;
  }

  // The best service (first of GetServiceReferences); invalid when none.
  ServiceReferenceU GetServiceReference(const std::string& interfaceId);
  template <class I>
  ServiceReference<I> GetServiceReference()
  {
    return ServiceReference<I>(GetServiceReference(ServiceInterfaceId<I>()));
  }

  // The service object seen as the reference's interface; null when the
  // reference is invalid. Counts uses per context.
  void* GetService(const ServiceReferenceU& reference);
  template <class I>
  I* GetService(const ServiceReference<I>& reference)
  {
    return static_cast<I*>(GetService(static_cast<const ServiceReferenceU&>(reference)));
  }
  // False when this context holds no use of the service.
  bool UngetService(const ServiceReferenceU& reference);

  using ServiceListener = std::function<void(const ServiceEvent&)>;
  // Returns a token for RemoveServiceListener. A module's listeners are
  // removed when the module is unloaded.
  long AddServiceListener(ServiceListener listener);
  void RemoveServiceListener(long token);

  ModuleContext(const ModuleContext&) = delete;
  ModuleContext& operator=(const ModuleContext&) = delete;

private:
  explicit ModuleContext(detail::ModuleData* data);
  ~ModuleContext();
  ServiceRegistrationU DoRegisterService(const InterfaceMap& interfaces,
                                         const std::vector<std::string>& order,
                                         const ServiceProperties& properties);
  detail::ModuleData* m_Data;
  friend struct detail::ModuleData;
};
} // namespace px

#endif
