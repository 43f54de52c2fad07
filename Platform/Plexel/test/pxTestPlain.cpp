// A module loaded and unloaded directly by the test (dlopen/dlclose). Its
// activator registers a service and deliberately leaves it registered on
// Unload: the registry must withdraw it with the module.
#include "pxTestService.h"

#include "pxModuleActivator.h"
#include "pxModuleContext.h"

namespace
{
class PlainService : public pxTestService
{
public:
  std::string Greet(const std::string& name) const override { return "pxTestPlain greets " + name; }
};

PlainService g_Service;

class Activator : public px::ModuleActivator
{
public:
  void Load(px::ModuleContext* context) override
  {
    pxTestLog("pxTestPlain Load");
    px::ServiceProperties properties;
    properties["name"] = std::string("pxTestPlain");
    context->RegisterService<pxTestService>(&g_Service, properties);
  }
  void Unload(px::ModuleContext*) override { pxTestLog("pxTestPlain Unload"); }
};
} // namespace

PX_EXPORT_MODULE_ACTIVATOR(Activator)
