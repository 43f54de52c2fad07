// Auto-load module of the test host: its activator registers a service.
#include "pxTestService.h"

#include "pxGetModuleContext.h"
#include "pxModule.h"
#include "pxModuleActivator.h"
#include "pxModuleRegistry.h"

#include <memory>

namespace
{
class GreetingService : public pxTestService
{
public:
  std::string Greet(const std::string& name) const override { return "pxTestIO greets " + name; }
};

class Activator : public px::ModuleActivator
{
public:
  void Load(px::ModuleContext* context) override
  {
    pxTestLog("pxTestIO Load");
    // Looking the module up from inside Load must neither block nor recurse.
    px::Module* self = px::ModuleRegistry::GetModule("pxTestIO");
    // The object must exist before registration, which takes its address; this activator keeps
    // ownership.
    m_Service = std::make_unique<GreetingService>();
    px::ServiceProperties properties;
    properties["name"] = std::string("pxTestIO");
    properties[px::SERVICE_RANKING] = 5;
    // True only if the look-up gave this very module and GetModuleContext gives the context passed
    // in. The outcome travels as a property because the test can read it from outside.
    properties["selfLookup"] = (self == context->GetModule() && context == px::GetModuleContext());
    m_Registration = context->RegisterService<pxTestService>(m_Service.get(), properties);
  }

  void Unload(px::ModuleContext*) override
  {
    pxTestLog("pxTestIO Unload");
    // Withdraw first, destroy second: listeners told of the withdrawal may still fetch and call
    // the service.
    m_Registration.Unregister();
    m_Service.reset();
  }

private:
  std::unique_ptr<GreetingService> m_Service;
  px::ServiceRegistration<pxTestService> m_Registration;
};
} // namespace

PX_EXPORT_MODULE_ACTIVATOR(Activator)
