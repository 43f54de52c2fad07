/*
 * Keeps the list of modules, loads the libraries that belong to them and runs their activators.
 * Register only records a module and queues its folder; the work is done by ProcessAutoLoads,
 * which the module and service lookups call first. Unregister runs the activator's Unload and then
 * removes the module's services, listeners and uses. One mutex guards the shared state and is
 * released around library loading, activators and events, since these can come back into the
 * registry.
 */
#include "pxModuleRegistry.h"

#include "pxModule.h"
#include "pxModuleActivator.h"
#include "pxRegistryPrivate.h"
#include "vrexPlatformDiagnostics.h"

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <exception>

#ifndef PX_SHARED_LIBRARY_SUFFIX
#define PX_SHARED_LIBRARY_SUFFIX ".so"
#endif

namespace px
{
namespace detail
{
// Created on first use and never deleted, so it can still be used by static destructors at program
// end.
RegistryState& State()
{
  static RegistryState* state = new RegistryState;
  return *state;
}

// The module and its context both point back to the data, which therefore has to exist before
// them.
ModuleData* ModuleData::Create(long id, std::string name, std::string location, bool isProgram)
{
  auto* data = new ModuleData;
  data->id = id;
  data->name = std::move(name);
  data->location = std::move(location);
  data->isProgram = isProgram;
  data->module = new Module(data);
  data->context = new ModuleContext(data);
  return data;
}

namespace
{
using Diagnostics = vrex::platform::Diagnostics;

// Set while this thread processes auto-loads. An activator that looks up a service would otherwise
// lock processMutex a second time in the same thread.
thread_local bool t_ProcessingAutoLoads = false;

// Resolves symbolic links; a path that cannot be resolved is returned unchanged.
std::string RealPath(const std::string& path)
{
  char buffer[PATH_MAX];
  if (!path.empty() && ::realpath(path.c_str(), buffer))
    return buffer;
  return path;
}

// "/usr/lib/a.so" gives "/usr/lib", "/a.so" gives "/" and "a.so" gives ".".
std::string DirectoryOf(const std::string& path)
{
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  if (slash == 0)
    return "/";
  return path.substr(0, slash);
}

bool IsDirectory(const std::string& path)
{
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The text must be longer than the suffix, so a file named just ".so" does not match.
bool EndsWith(const std::string& text, const std::string& suffix)
{
  return text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Finds the file of the object that contains address, and whether it is the
// program itself.
void LocateObject(const void* address, std::string& location, bool& isProgram)
{
  Dl_info info{};
  struct link_map* map = nullptr;
  isProgram = false;
  // Asks the dynamic linker for the link map of the object holding the address. It is the program
  // itself if that is the same map as the one behind dlopen(nullptr).
  if (!::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP))
  {
    location.clear();
    return;
  }
  struct link_map* programMap = nullptr;
  if (void* program = ::dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD))
  {
    ::dlinfo(program, RTLD_DI_LINKMAP, &programMap);
    ::dlclose(program);
  }
  if (map && map == programMap)
  {
    isProgram = true;
    // The linker's name for the program can be just what it was started as, so the path is taken
    // from the kernel.
    location = RealPath("/proc/self/exe");
  }
  else
  {
    location = RealPath(info.dli_fname ? info.dli_fname : "");
  }
}

// A missing folder is normal and passes silently. A library that fails to load costs a warning,
// and the others are still tried.
void LoadFolder(const std::string& folder)
{
  if (!IsDirectory(folder))
    return;
  std::vector<std::string> files;
  if (DIR* dir = ::opendir(folder.c_str()))
  {
    while (const dirent* entry = ::readdir(dir))
    {
      const std::string name = entry->d_name;
      if (EndsWith(name, PX_SHARED_LIBRARY_SUFFIX))
        files.push_back(folder + "/" + name);
    }
    ::closedir(dir);
  }
  // readdir gives no fixed order; sorting makes the load order depend on the names only.
  std::sort(files.begin(), files.end());
  for (const auto& file : files)
  {
    // Runs the library's static initialisers, which may call Register. The state mutex must
    // therefore not be held here.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
    {
      const char* error = ::dlerror();
      Diagnostics::Warning("Cannot auto-load module library \"" + file + "\": " + (error ? error : "unknown error"));
      continue;
    }
    std::lock_guard<std::mutex> lock(State().mutex);
    // The handle stays open, which keeps the library loaded.
    State().autoLoadHandles.push_back(handle);
  }
}

// Looks for a factory function named after the module: for "Core" it is
// "_px_module_activator_instance_Core". Without one the result is null, which is no error.
ModuleActivator* ResolveActivator(const ModuleData& data)
{
  using Factory = ModuleActivator* (*)();
  const std::string symbol = "_px_module_activator_instance_" + data.name;
  // RTLD_NOLOAD only finds an object already in memory. Closing this handle again just gives back
  // the reference it added.
  void* handle = data.isProgram ? ::dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD)
                                : ::dlopen(data.location.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  void* function = nullptr;
  if (handle)
  {
    function = ::dlsym(handle, symbol.c_str());
    ::dlclose(handle);
  }
  else
  {
    function = ::dlsym(RTLD_DEFAULT, symbol.c_str());
  }
  return function ? reinterpret_cast<Factory>(function)() : nullptr;
}

// Load runs without the state mutex, so it can register services. A module without an activator
// counts as started; an exception makes it failed and is reported, not passed on.
void Start(ModuleData* data)
{
  ModuleActivator* activator = nullptr;
  std::string error;
  try
  {
    activator = ResolveActivator(*data);
    if (activator)
      activator->Load(data->context);
  }
  catch (const std::exception& e)
  {
    error = e.what();
  }
  catch (...)
  {
    error = "unknown exception";
  }
  if (!error.empty())
    Diagnostics::Error("Loading the module \"" + data->name + "\" failed: " + error);

  std::lock_guard<std::mutex> lock(State().mutex);
  data->activator = activator;
  // Unregister may have set Unloaded while Load was running; that state must not be overwritten.
  if (data->state == ModuleData::State::Starting)
    data->state = error.empty() ? ModuleData::State::Started : ModuleData::State::Failed;
}

// Clears the flag on every way out of ProcessAutoLoads, exceptions included.
struct ProcessingFlag
{
  ProcessingFlag() { t_ProcessingAutoLoads = true; }
  ~ProcessingFlag() { t_ProcessingAutoLoads = false; }
};
} // namespace
} // namespace detail

// If several modules share the name, the one registered first is returned.
Module* ModuleRegistry::GetModule(const std::string& name)
{
  ProcessAutoLoads();
  {
    auto& state = detail::State();
    std::lock_guard<std::mutex> lock(state.mutex);
    for (auto* data : state.modules)
      if (data->name == name)
        return data->module;
  }
  vrex::platform::Diagnostics::Warning("No module named \"" + name + "\" is registered.");
  return nullptr;
}

Module* ModuleRegistry::GetModule(long id)
{
  ProcessAutoLoads();
  auto& state = detail::State();
  std::lock_guard<std::mutex> lock(state.mutex);
  for (auto* data : state.modules)
    if (data->id == id)
      return data->module;
  return nullptr;
}

// Lists what is registered at the moment; unlike GetModule, it does not process auto-loads first.
std::vector<Module*> ModuleRegistry::GetModules()
{
  auto& state = detail::State();
  std::lock_guard<std::mutex> lock(state.mutex);
  std::vector<Module*> result;
  for (auto* data : state.modules)
    result.push_back(data->module);
  return result;
}

// Handles one folder or one module per round until neither is left. Folders go first, so modules
// registered by their libraries, and the folders these queue in turn, are in place before the next
// activator runs. A second thread waits here until the first has finished.
void ModuleRegistry::ProcessAutoLoads()
{
  using detail::ModuleData;
  if (detail::t_ProcessingAutoLoads)
    return;
  auto& state = detail::State();
  std::lock_guard<std::mutex> processLock(state.processMutex);
  detail::ProcessingFlag flag;
  for (;;)
  {
    std::string folder;
    ModuleData* pending = nullptr;
    {
      std::lock_guard<std::mutex> lock(state.mutex);
      if (!state.autoLoadQueue.empty())
      {
        folder = state.autoLoadQueue.front();
        state.autoLoadQueue.pop_front();
      }
      else
      {
        for (auto* data : state.modules)
          if (data->state == ModuleData::State::Registered)
          {
            pending = data;
            // Set under the lock in which the module was picked, so it is started only once.
            pending->state = ModuleData::State::Starting;
            break;
          }
      }
    }
    if (!folder.empty())
      detail::LoadFolder(folder);
    else if (pending)
      detail::Start(pending);
    else
      break;
  }
}

Module* ModuleRegistry::Register(const char* name, const void* address)
{
  std::string location;
  bool isProgram = false;
  detail::LocateObject(address, location, isProgram);

  auto& state = detail::State();
  std::string duplicateLocation;
  detail::ModuleData* data = nullptr;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    // A duplicate name is only warned of, after the lock is released; both modules stay, with
    // different ids.
    for (auto* other : state.modules)
      if (other->name == name)
        duplicateLocation = other->location;
    data = detail::ModuleData::Create(state.nextModuleId++, name, location, isProgram);
    state.modules.push_back(data);
    if (!location.empty())
    {
      // A module "Core" in "/opt/lib/libCore.so" has its libraries loaded from "/opt/lib/Core".
      const std::string folder = detail::DirectoryOf(location) + "/" + name;
      // The set remembers folders already queued, so each is processed once.
      if (state.queuedFolders.insert(folder).second)
        state.autoLoadQueue.push_back(folder);
    }
  }
  if (!duplicateLocation.empty())
    vrex::platform::Diagnostics::Warning("The module name \"" + std::string(name) + "\" of \"" + location +
                                         "\" is already registered by \"" + duplicateLocation + "\".");
  return data->module;
}

void ModuleRegistry::Unregister(Module* module)
{
  using detail::ModuleData;
  if (!module)
    return;
  ModuleData* data = ModuleData::Of(module);
  auto& state = detail::State();
  ModuleActivator* activator = nullptr;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (data->state == ModuleData::State::Unloaded)
      return;
    // Unload is called only if Load succeeded.
    if (data->state == ModuleData::State::Started)
      activator = data->activator;
    // Set before Unload runs: a second call then returns at once, and the module can register no
    // new services.
    data->state = ModuleData::State::Unloaded;
  }
  if (activator)
  {
    try
    {
      activator->Unload(data->context);
    }
    catch (const std::exception& e)
    {
      vrex::platform::Diagnostics::Error("Unloading the module \"" + data->name + "\" failed: " + e.what());
    }
    catch (...)
    {
      vrex::platform::Diagnostics::Error("Unloading the module \"" + data->name + "\" failed.");
    }
  }

  // Services and listeners whose code is about to disappear leave the
  // registry with their module.
  std::vector<std::shared_ptr<detail::ServiceRecord>> owned;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    for (const auto& record : state.services)
      if (record->owner == data)
        owned.push_back(record);
  }
  // Done on a copy of the list and without the lock, as UnregisterService locks the mutex, changes
  // the list and calls listeners. The module's own listeners still get these events.
  for (const auto& record : owned)
    detail::UnregisterService(record);

  std::lock_guard<std::mutex> lock(state.mutex);
  state.listeners.erase(std::remove_if(state.listeners.begin(),
                                       state.listeners.end(),
                                       [data](const detail::ListenerEntry& e) { return e.owner == data; }),
                        state.listeners.end());
  state.modules.erase(std::remove(state.modules.begin(), state.modules.end(), data), state.modules.end());
  // The data is kept, not deleted, because service records and callers may still point to it.
  state.unloaded.push_back(data);
  for (const auto& record : state.services)
    record->uses.erase(data);
}

// Module

Module::Module(detail::ModuleData* data)
  : m_Data(data)
{
}

Module::~Module() = default;

std::string Module::GetName() const
{
  return m_Data->name;
}

std::string Module::GetLocation() const
{
  return m_Data->location;
}

ModuleContext* Module::GetModuleContext() const
{
  return m_Data->context;
}

// False while the activator's Load is still running, and after it failed.
bool Module::IsLoaded() const
{
  std::lock_guard<std::mutex> lock(detail::State().mutex);
  return m_Data->state == detail::ModuleData::State::Started;
}

long Module::GetModuleId() const
{
  return m_Data->id;
}

ModuleActivator::~ModuleActivator() = default;

} // namespace px
