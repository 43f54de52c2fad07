#ifndef VREXCORESERVICES_H
#define VREXCORESERVICES_H

#include "vrexCoreExports.h"

#include <pxGetModuleContext.h>

namespace vrex
{
class IMimeTypeProvider;
class IPreferencesService;

// Access to the core services through a module's context: the
// best-ranked service registered in the px registry (the core's own
// module "VrexCore" registers the built-in ones). A null context, or a
// context that sees no such service, gives the built-in service. Never
// null.
class VREXCORE_EXPORT CoreServices
{
public:
  static IPreferencesService* GetPreferencesService(px::ModuleContext* context = px::GetModuleContext());
  static IMimeTypeProvider* GetMimeTypeProvider(px::ModuleContext* context = px::GetModuleContext());

  CoreServices() = delete;
};
} // namespace vrex

#endif
