// Loads the test host module, processes its auto-loads and uses the service
// of the auto-loaded module; the module's Unload runs at process end.
#include "pxTestService.h"

#include "pxGetModuleContext.h"
#include "pxModule.h"
#include "pxModuleRegistry.h"

#include <dlfcn.h>

#include <iostream>

int main(int argc, char** argv)
{
  if (argc < 2)
    return 2;
  if (!dlopen(argv[1], RTLD_NOW | RTLD_LOCAL))
  {
    std::cerr << dlerror() << std::endl;
    return 3;
  }
  bool loadedEarly = false;
  for (auto* module : px::ModuleRegistry::GetModules())
    loadedEarly = loadedEarly || module->GetName() == "pxTestIO";
  pxTestLog(loadedEarly ? "pxTestIO registered before ProcessAutoLoads" : "deferred");

  px::ModuleRegistry::ProcessAutoLoads();
  px::ModuleRegistry::ProcessAutoLoads();
  auto* context = px::GetModuleContext();
  auto reference = context->GetServiceReference<pxTestService>();
  if (!reference)
    return 4;
  pxTestLog(context->GetService(reference)->Greet("main"));
  return 0;
}
