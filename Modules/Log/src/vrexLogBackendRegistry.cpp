#include "vrexLogBackendRegistry.h"

#include "vrexLogBackendCout.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <set>
#include <vector>

namespace vrex
{
  namespace
  {
    struct BackendRegistry
    {
      // Recursive, so that a back end may log or (un)register from inside its
      // ProcessMessage without dead-locking its own thread.
      std::recursive_mutex mutex;
      std::vector<LogBackendBase*> backends;
      std::set<LogBackendBase::OutputType> disabledBackendTypes;
      LogBackendCout* dummyBackend = nullptr;
    };

    // Never destroyed, so that statements in static destructors of other
    // libraries still find a usable registry. It is built in this library's
    // own static storage, not on the heap, so that unloading the library (a
    // plug-in that was its only user going away) takes it along instead of
    // leaving it behind unreachable.
    BackendRegistry& Registry()
    {
      alignas(BackendRegistry) static unsigned char storage[sizeof(BackendRegistry)];
      static BackendRegistry* registry = new (storage) BackendRegistry;
      return *registry;
    }

    // At process exit the registry forgets every back end: callers' back ends
    // may already be gone. The automatic console back end is left alive (not
    // deleted) and only forgotten, so that a message logged even later installs
    // a fresh one and is still printed.
    struct RegistryExitGuard
    {
      RegistryExitGuard() { Registry(); }
      ~RegistryExitGuard()
      {
        BackendRegistry& registry = Registry();
        std::lock_guard<std::recursive_mutex> lock(registry.mutex);
        registry.backends.clear();
        registry.disabledBackendTypes.clear();
        registry.dummyBackend = nullptr;
      }
    };
    RegistryExitGuard registryExitGuard;

    bool IsTrailingWhiteSpace(char c)
    {
      return c == ' ' || (c >= '\t' && c <= '\r');
    }
  }

  void RegisterBackend(LogBackendBase* backend)
  {
    if (backend == nullptr)
    {
      return;
    }
    BackendRegistry& registry = Registry();
    std::lock_guard<std::recursive_mutex> lock(registry.mutex);
    registry.backends.push_back(backend);
  }

  void UnregisterBackend(LogBackendBase* backend)
  {
    BackendRegistry& registry = Registry();
    std::lock_guard<std::recursive_mutex> lock(registry.mutex);
    auto& list = registry.backends;
    list.erase(std::remove(list.begin(), list.end(), backend), list.end());
  }

  void DistributeToBackends(LogMessage& message)
  {
    std::string& text = message.message;
    std::size_t end = text.size();
    while (end > 0 && IsTrailingWhiteSpace(text[end - 1]))
    {
      --end;
    }
    text.erase(end);

    BackendRegistry& registry = Registry();
    std::lock_guard<std::recursive_mutex> lock(registry.mutex);
    auto& list = registry.backends;

    if (list.empty() && registry.dummyBackend == nullptr)
    {
      registry.dummyBackend = new (std::nothrow) LogBackendCout;
      if (registry.dummyBackend != nullptr)
      {
        list.push_back(registry.dummyBackend);
      }
    }
    else if (list.size() >= 2 && registry.dummyBackend != nullptr)
    {
      list.erase(std::remove(list.begin(), list.end(), registry.dummyBackend), list.end());
      delete registry.dummyBackend;
      registry.dummyBackend = nullptr;
    }

    // Indexed walk over the live list: a back end that unregisters another one
    // from inside ProcessMessage can never make this loop reach a removed entry.
    for (std::size_t i = 0; i < list.size(); ++i)
    {
      LogBackendBase* backend = list[i];
      try
      {
        if (registry.disabledBackendTypes.count(backend->GetOutputType()) == 0)
        {
          backend->ProcessMessage(message);
        }
      }
      catch (...)
      {
        // One failing back end must not keep the record from the others.
      }
    }
  }

  bool IsBackendEnabled(LogBackendBase::OutputType type)
  {
    BackendRegistry& registry = Registry();
    std::lock_guard<std::recursive_mutex> lock(registry.mutex);
    return registry.disabledBackendTypes.count(type) == 0;
  }

  void EnableBackends(LogBackendBase::OutputType type)
  {
    BackendRegistry& registry = Registry();
    std::lock_guard<std::recursive_mutex> lock(registry.mutex);
    registry.disabledBackendTypes.erase(type);
  }

  void DisableBackends(LogBackendBase::OutputType type)
  {
    BackendRegistry& registry = Registry();
    std::lock_guard<std::recursive_mutex> lock(registry.mutex);
    registry.disabledBackendTypes.insert(type);
  }
}
