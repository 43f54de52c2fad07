#ifndef PXREGISTRYPRIVATE_H
#define PXREGISTRYPRIVATE_H

// Internal state shared by the module registry, the module contexts and the
// service registry of libPlexel. Everything is guarded by State().mutex;
// listeners and activators are always called with it released.

#include "pxModule.h"
#include "pxModuleContext.h"

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace px
{
class ModuleActivator;

namespace detail
{
struct ModuleData
{
  enum class State
  {
    Registered, // waiting for ProcessAutoLoads to start it
    Starting,   // activator Load running
    Started,
    Failed,   // activator Load threw; never gets Unload
    Unloaded, // library gone; kept so that old pointers stay valid
  };

  long id = 0;
  std::string name;
  std::string location;
  bool isProgram = false;
  State state = State::Registered;
  ModuleActivator* activator = nullptr;
  Module* module = nullptr;
  ModuleContext* context = nullptr;

  static ModuleData* Create(long id, std::string name, std::string location, bool isProgram);
  static ModuleData* Of(const Module* module) { return module->m_Data; }
  static ModuleData* Of(const ModuleContext* context) { return context->m_Data; }
};

struct ServiceRecord
{
  long id = 0;
  InterfaceMap interfaces;
  std::vector<std::string> interfaceOrder;
  ServiceProperties properties;
  ModuleData* owner = nullptr;
  std::atomic<bool> registered{ true };
  bool unregistering = false;
  std::map<ModuleData*, int> uses;

  static ServiceReferenceU MakeReference(const std::shared_ptr<ServiceRecord>& record, const std::string& interfaceId)
  {
    return ServiceReferenceU(record, interfaceId);
  }
};

struct ListenerEntry
{
  long token = 0;
  ModuleData* owner = nullptr;
  std::shared_ptr<ModuleContext::ServiceListener> function;
};

struct RegistryState
{
  std::mutex mutex;
  std::mutex processMutex;
  std::vector<ModuleData*> modules; // registered and not unloaded, in order
  // Records of unloaded modules, kept for the process: a Module pointer handed
  // out (a service reference's owner, say) stays valid after the unload.
  std::vector<ModuleData*> unloaded;
  std::deque<std::string> autoLoadQueue;
  std::set<std::string> queuedFolders;
  std::vector<void*> autoLoadHandles;
  long nextModuleId = 1;
  long nextServiceId = 1;
  long nextListenerToken = 1;
  std::vector<std::shared_ptr<ServiceRecord>> services; // registered, in order
  std::vector<ListenerEntry> listeners;
};

// Leaked on purpose (see ModuleRegistry).
RegistryState& State();

// Sends event to every listener (outside the lock).
void SendServiceEvent(const ServiceEvent& event);

// Unregisters the record: UNREGISTERING is sent while the references are
// still valid, then the service leaves the registry. No-op when already
// unregistered or being unregistered.
void UnregisterService(const std::shared_ptr<ServiceRecord>& record);
} // namespace detail
} // namespace px

#endif
