#ifndef PXMODULEACTIVATOR_H
#define PXMODULEACTIVATOR_H

#include "pxPlexelExports.h"

namespace px
{
class ModuleContext;

// Start and stop hooks of a module. The registry calls Load once the module
// is started (ModuleRegistry::ProcessAutoLoads) and Unload when its library
// is unloaded (dlclose or process end), each at most once.
class PLEXEL_EXPORT ModuleActivator
{
public:
  virtual ~ModuleActivator();
  virtual void Load(ModuleContext* context) = 0;
  virtual void Unload(ModuleContext* context) = 0;
};
} // namespace px

#define PX_ACTIVATOR_CONCAT2(a, b) a##b
#define PX_ACTIVATOR_CONCAT(a, b) PX_ACTIVATOR_CONCAT2(a, b)

// Exports the activator of the module PX_MODULE_NAME as the C symbol
// _px_module_activator_instance_<module name>. One instance per process,
// created on the first request and kept until the process ends.
#define PX_EXPORT_MODULE_ACTIVATOR(ActivatorClass)                                                                     \
  extern "C" __attribute__((visibility("default"))) px::ModuleActivator* PX_ACTIVATOR_CONCAT(                         \
    _px_module_activator_instance_, PX_MODULE_NAME)()                                                                  \
  {                                                                                                                    \
    static px::ModuleActivator* instance = new ActivatorClass();                                                       \
    return instance;                                                                                                   \
  }

#endif
