/*
 * Implements the service side of the registry: modules register services under interface ids, look
 * them up by ranking, count their uses and listen for changes. Registrations and references share
 * one record per service, so unregistering it through one handle invalidates them all. Records and
 * listeners live in the state common to all modules, guarded by its mutex. Events are sent only
 * after that mutex is released, because listeners may call back into the registry.
 */
#include "pxModuleContext.h"

#include "pxModuleRegistry.h"
#include "pxRegistryPrivate.h"
#include "vrexPlatformDiagnostics.h"

#include <algorithm>
#include <stdexcept>

namespace px
{
const char* const SERVICE_ID = "service.id";
const char* const SERVICE_RANKING = "service.ranking";
const char* const OBJECTCLASS = "objectclass";

namespace detail
{
namespace
{
// Accepts an int or a long, the latter narrowed to int. A ranking of another type, such as the
// string "5", counts as 0, like a missing one.
int RankingOf(const ServiceProperties& properties)
{
  const auto it = properties.find(SERVICE_RANKING);
  if (it == properties.end())
    return 0;
  if (const int* value = any_cast<int>(&it->second))
    return *value;
  if (const long* value = any_cast<long>(&it->second))
    return static_cast<int>(*value);
  return 0;
}
} // namespace

// Must be called without the state mutex, which it locks itself. The listeners are copied under
// the lock and called outside it, so they may register, look up or remove things. The shared
// pointers keep a function alive if it is removed meanwhile; such a listener can still get this
// event after its removal.
void SendServiceEvent(const ServiceEvent& event)
{
  std::vector<std::shared_ptr<ModuleContext::ServiceListener>> listeners;
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    for (const auto& entry : State().listeners)
      listeners.push_back(entry.function);
  }
  for (const auto& listener : listeners)
  {
    // A listener that throws a standard exception is reported, and the ones after it still get the
    // event.
    try
    {
      (*listener)(event);
    }
    catch (const std::exception& e)
    {
      vrex::platform::Diagnostics::Error(std::string("A service listener threw: ") + e.what());
    }
  }
}

// Works in two steps. First the record is only marked as unregistering, so that listeners of
// UNREGISTERING can still read its properties and get the service. Once they have all returned, it
// is invalidated and leaves the list.
void UnregisterService(const std::shared_ptr<ServiceRecord>& record)
{
  std::string firstInterface;
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    // The second flag stops a repeated call, for example from a listener reacting to this very
    // event, which would otherwise send the event again without end.
    if (!record->registered || record->unregistering)
      return;
    record->unregistering = true;
    firstInterface = record->interfaceOrder.front();
  }
  SendServiceEvent(ServiceEvent(ServiceEvent::UNREGISTERING, ServiceRecord::MakeReference(record, firstInterface)));
  std::lock_guard<std::mutex> lock(State().mutex);
  // References may hold the record long after this; the flag is what tells them that the service
  // is gone.
  record->registered = false;
  auto& services = State().services;
  services.erase(std::remove(services.begin(), services.end(), record), services.end());
  // Uses still counted do not delay the removal; a later UngetService returns false.
  record->uses.clear();
}
} // namespace detail

ModuleContext::ModuleContext(detail::ModuleData* data)
  : m_Data(data)
{
}

ModuleContext::~ModuleContext() = default;

Module* ModuleContext::GetModule() const
{
  return m_Data->module;
}

// Registers one object under several ids. Repeated ids are dropped but the order of first mention
// is kept: {"b", "a", "b"} gives the order "b", "a". The first id matters, as events and
// GetReference without an id use it.
ServiceRegistrationU ModuleContext::RegisterService(const std::vector<std::string>& interfaceIds,
                                                    void* service,
                                                    const ServiceProperties& properties)
{
  InterfaceMap map;
  std::vector<std::string> order;
  for (const auto& id : interfaceIds)
  {
    if (!map.count(id))
      order.push_back(id);
    map[id] = service;
  }
  return DoRegisterService(map, order, properties);
}

// Here each id may have its own pointer. The order is the map's iteration order, so its first key
// becomes the default interface.
ServiceRegistrationU ModuleContext::RegisterService(const InterfaceMap& interfaces, const ServiceProperties& properties)
{
  std::vector<std::string> order;
  for (const auto& entry : interfaces)
    order.push_back(entry.first);
  return DoRegisterService(interfaces, order, properties);
}

// Common end of both RegisterService overloads. The arguments are checked before the state is
// touched, so a rejected call leaves no record and uses up no id. Listeners hear of the service
// before the caller gets its handle.
ServiceRegistrationU ModuleContext::DoRegisterService(const InterfaceMap& interfaces,
                                                      const std::vector<std::string>& order,
                                                      const ServiceProperties& properties)
{
  if (interfaces.empty())
    throw std::invalid_argument("A service needs at least one interface id.");
  for (const auto& entry : interfaces)
  {
    if (entry.first.empty())
      throw std::invalid_argument("A service interface id must not be empty.");
    if (!entry.second)
      throw std::invalid_argument("Cannot register a null service for \"" + entry.first + "\".");
  }
  auto record = std::make_shared<detail::ServiceRecord>();
  {
    auto& state = detail::State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Only an unloaded module is refused. One that is still starting is accepted, which lets an
    // activator register services from its Load.
    if (m_Data->state == detail::ModuleData::State::Unloaded)
      throw std::logic_error("The module \"" + m_Data->name + "\" is not loaded; it cannot register services.");
    record->id = state.nextServiceId++;
    record->interfaces = interfaces;
    record->interfaceOrder = order;
    record->properties = properties;
    // Set after the caller's properties are copied, so values passed under these two keys are
    // overwritten.
    record->properties[SERVICE_ID] = record->id;
    record->properties[OBJECTCLASS] = record->interfaceOrder;
    record->owner = m_Data;
    state.services.push_back(record);
  }
  detail::SendServiceEvent(
    ServiceEvent(ServiceEvent::REGISTERED, detail::ServiceRecord::MakeReference(record, record->interfaceOrder.front())));
  return ServiceRegistrationU(record);
}

// An empty filterKey means no filter. With a key but an empty value, the property only has to
// exist; otherwise it must equal the value in type too, so a long 5 does not find an int 5.
std::vector<ServiceReferenceU> ModuleContext::GetServiceReferences(const std::string& interfaceId,
                                                                   const std::string& filterKey,
                                                                   const Any& value)
{
  // Loads and starts waiting modules first, so that their services can be found. It must come
  // before the lock, since it takes the same mutex.
  ModuleRegistry::ProcessAutoLoads();
  std::vector<std::pair<std::shared_ptr<detail::ServiceRecord>, int>> matches;
  {
    std::lock_guard<std::mutex> lock(detail::State().mutex);
    for (const auto& record : detail::State().services)
    {
      if (!record->registered || !record->interfaces.count(interfaceId))
        continue;
      if (!filterKey.empty())
      {
        const auto it = record->properties.find(filterKey);
        if (it == record->properties.end())
          continue;
        if (!value.Empty() && !(it->second == value))
          continue;
      }
      // The ranking is read under the lock and kept beside the record, so a SetProperties in
      // another thread cannot change the sort keys during the sort.
      matches.emplace_back(record, detail::RankingOf(record->properties));
    }
  }
  // Highest ranking first, then the oldest service. Rankings 0, 10, 0 for the ids 2, 7, 5 give the
  // order 7, 2, 5.
  std::sort(matches.begin(), matches.end(), [](const auto& a, const auto& b) {
    if (a.second != b.second)
      return a.second > b.second;
    return a.first->id < b.first->id;
  });
  std::vector<ServiceReferenceU> result;
  for (const auto& match : matches)
    result.push_back(detail::ServiceRecord::MakeReference(match.first, interfaceId));
  return result;
}

// Gives the highest ranked service, on a tie the one with the lowest id, or an invalid reference
// if there is none.
ServiceReferenceU ModuleContext::GetServiceReference(const std::string& interfaceId)
{
  auto references = GetServiceReferences(interfaceId);
  return references.empty() ? ServiceReferenceU() : references.front();
}

// Returns the pointer given at registration for the reference's interface and counts one use for
// this module. Each successful call is matched by one UngetService. The count does not keep the
// service registered, and ownership of the object is not passed on.
void* ModuleContext::GetService(const ServiceReferenceU& reference)
{
  if (!reference.m_Record)
    return nullptr;
  std::lock_guard<std::mutex> lock(detail::State().mutex);
  auto& record = *reference.m_Record;
  if (!record.registered)
    return nullptr;
  const auto it = record.interfaces.find(reference.m_InterfaceId);
  if (it == record.interfaces.end())
    return nullptr;
  ++record.uses[m_Data];
  return it->second;
}

// Takes back one use of this module; uses by other modules are counted apart. The entry goes when
// its count reaches 0, so one call too many returns false.
bool ModuleContext::UngetService(const ServiceReferenceU& reference)
{
  if (!reference.m_Record)
    return false;
  std::lock_guard<std::mutex> lock(detail::State().mutex);
  auto& uses = reference.m_Record->uses;
  const auto it = uses.find(m_Data);
  if (it == uses.end() || it->second <= 0)
    return false;
  if (--it->second == 0)
    uses.erase(it);
  return true;
}

long ModuleContext::AddServiceListener(ServiceListener listener)
{
  if (!listener)
    throw std::invalid_argument("A service listener must not be empty.");
  std::lock_guard<std::mutex> lock(detail::State().mutex);
  detail::ListenerEntry entry;
  entry.token = detail::State().nextListenerToken++;
  // The owner lets ModuleRegistry::Unregister drop the listeners that a module leaves behind.
  entry.owner = m_Data;
  entry.function = std::make_shared<ServiceListener>(std::move(listener));
  detail::State().listeners.push_back(entry);
  return entry.token;
}

// An unknown token changes nothing. The call does not wait for an event being delivered in another
// thread.
void ModuleContext::RemoveServiceListener(long token)
{
  std::lock_guard<std::mutex> lock(detail::State().mutex);
  auto& listeners = detail::State().listeners;
  listeners.erase(std::remove_if(listeners.begin(),
                                 listeners.end(),
                                 [token](const detail::ListenerEntry& e) { return e.token == token; }),
                  listeners.end());
}

// ServiceReferenceU

ServiceReferenceU::ServiceReferenceU() = default;
ServiceReferenceU::ServiceReferenceU(const ServiceReferenceU&) = default;
ServiceReferenceU& ServiceReferenceU::operator=(const ServiceReferenceU&) = default;
ServiceReferenceU::~ServiceReferenceU() = default;

ServiceReferenceU::ServiceReferenceU(std::shared_ptr<detail::ServiceRecord> record, std::string interfaceId)
  : m_Record(std::move(record))
  , m_InterfaceId(std::move(interfaceId))
{
}

ServiceReferenceU::operator bool() const
{
  return m_Record && m_Record->registered;
}

// The value is copied under the lock, so a later SetProperties does not affect what the caller
// holds.
Any ServiceReferenceU::GetProperty(const std::string& key) const
{
  if (!m_Record)
    return Any();
  std::lock_guard<std::mutex> lock(detail::State().mutex);
  if (!m_Record->registered)
    return Any();
  const auto it = m_Record->properties.find(key);
  return it == m_Record->properties.end() ? Any() : it->second;
}

std::vector<std::string> ServiceReferenceU::GetPropertyKeys() const
{
  std::vector<std::string> keys;
  if (!m_Record)
    return keys;
  std::lock_guard<std::mutex> lock(detail::State().mutex);
  if (!m_Record->registered)
    return keys;
  for (const auto& entry : m_Record->properties)
    keys.push_back(entry.first);
  return keys;
}

Module* ServiceReferenceU::GetModule() const
{
  return (m_Record && m_Record->registered) ? m_Record->owner->module : nullptr;
}

// Still gives the id after the service is unregistered, so the order of references does not change
// with it. Without a record it is 0.
long ServiceReferenceU::GetServiceId() const
{
  return m_Record ? m_Record->id : 0;
}

// Unlike GetProperty, this also answers for an unregistered service, from the properties its
// record last had.
int ServiceReferenceU::GetRanking() const
{
  if (!m_Record)
    return 0;
  std::lock_guard<std::mutex> lock(detail::State().mutex);
  return detail::RankingOf(m_Record->properties);
}

// Two references without a record are equal. With one, the interface must match too, so references
// to one service through two interfaces differ, although operator< puts neither before the other.
bool ServiceReferenceU::operator==(const ServiceReferenceU& other) const
{
  return m_Record == other.m_Record && (!m_Record || m_InterfaceId == other.m_InterfaceId);
}

bool ServiceReferenceU::operator<(const ServiceReferenceU& other) const
{
  return GetServiceId() < other.GetServiceId();
}

// ServiceRegistrationU

ServiceRegistrationU::ServiceRegistrationU() = default;
ServiceRegistrationU::ServiceRegistrationU(const ServiceRegistrationU&) = default;
ServiceRegistrationU::ServiceRegistrationU(ServiceRegistrationU&&) noexcept = default;
ServiceRegistrationU& ServiceRegistrationU::operator=(const ServiceRegistrationU&) = default;
ServiceRegistrationU& ServiceRegistrationU::operator=(ServiceRegistrationU&&) noexcept = default;
ServiceRegistrationU::~ServiceRegistrationU() = default;

ServiceRegistrationU::ServiceRegistrationU(std::shared_ptr<detail::ServiceRecord> record)
  : m_Record(std::move(record))
{
}

ServiceRegistrationU::operator bool() const
{
  return m_Record && m_Record->registered;
}

void ServiceRegistrationU::Unregister()
{
  if (m_Record)
    detail::UnregisterService(m_Record);
}

// Keys missing from the new set are gone afterwards; leaving out "service.ranking", for instance,
// puts the ranking back to 0. Nothing is changed or sent once unregistration has begun.
void ServiceRegistrationU::SetProperties(const ServiceProperties& properties)
{
  if (!m_Record)
    return;
  std::string firstInterface;
  {
    std::lock_guard<std::mutex> lock(detail::State().mutex);
    if (!m_Record->registered || m_Record->unregistering)
      return;
    ServiceProperties updated = properties;
    updated[SERVICE_ID] = m_Record->id;
    updated[OBJECTCLASS] = m_Record->interfaceOrder;
    m_Record->properties = std::move(updated);
    firstInterface = m_Record->interfaceOrder.front();
  }
  detail::SendServiceEvent(
    ServiceEvent(ServiceEvent::MODIFIED, detail::ServiceRecord::MakeReference(m_Record, firstInterface)));
}

// An empty id stands for the first registered interface. An id the service does not offer gives an
// invalid reference.
ServiceReferenceU ServiceRegistrationU::GetReference(const std::string& interfaceId) const
{
  if (!m_Record)
    return ServiceReferenceU();
  std::lock_guard<std::mutex> lock(detail::State().mutex);
  const std::string id = interfaceId.empty() ? m_Record->interfaceOrder.front() : interfaceId;
  if (!m_Record->interfaces.count(id))
    return ServiceReferenceU();
  return detail::ServiceRecord::MakeReference(m_Record, id);
}

ServiceEvent::ServiceEvent(Type type, const ServiceReferenceU& reference)
  : m_Type(type)
  , m_Reference(reference)
{
}
} // namespace px
