#ifndef PXMODULEREGISTRY_H
#define PXMODULEREGISTRY_H

#include "pxPlexelExports.h"

#include <string>
#include <vector>

namespace px
{
class Module;

// Process-wide registry of modules (a leaked singleton, so that modules can
// unregister from static destructors in any order).
//
// A module registers when its library is loaded (PX_INITIALIZE_MODULE). That
// only records the module and queues its auto-load folder
// "<folder of the module's library>/<module name>/". The work is deferred to
// ProcessAutoLoads(), so no dlopen runs inside another library's static
// initialisation: it dlopens every shared library of each queued folder and
// then starts every registered module that is not started yet (resolving
// its activator "_px_module_activator_instance_<name>" and calling Load).
// GetModule and ModuleContext::GetServiceReferences call it first.
//
// Thread-safe. ProcessAutoLoads is idempotent, and a call from inside a
// module's Load (or a library's initialiser run by it) returns at once.
class PLEXEL_EXPORT ModuleRegistry
{
public:
  // Null, plus a warning on the platform diagnostics sink, for an unknown
  // name.
  static Module* GetModule(const std::string& name);
  static Module* GetModule(long id);
  // Registered (not yet unloaded) modules in registration order. Does not
  // process auto-loads.
  static std::vector<Module*> GetModules();
  static void ProcessAutoLoads();

  // Used by PX_INITIALIZE_MODULE: address is any address inside the
  // module's library (its location is found with dladdr).
  static Module* Register(const char* name, const void* address);
  static void Unregister(Module* module);
};
} // namespace px

#endif
