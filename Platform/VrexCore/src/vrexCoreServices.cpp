/*
 * Finds a core service for a caller: one registered in the module context wins, otherwise the
 * built-in instance passed by the getter is returned.
 */
#include "vrexCoreServices.h"

#include "vrexIMimeTypeProvider.h"
#include "vrexIPreferencesService.h"
#include "vrexMimeTypeProvider.h"
#include "vrexPreferencesService.h"

namespace vrex
{
namespace
{
template <class I>
I* FindService(px::ModuleContext* context, I* builtIn)
{
  // A null context means this module's own context.
  if (!context)
    context = px::GetModuleContext();
  const auto reference = context->GetServiceReference<I>();
  // The built-in instance also serves when a reference is found but yields no service, for example
  // because it was unregistered between the two calls.
  if (reference)
    if (I* service = context->GetService(reference))
    {
      // Core services live as long as the process; the use is not counted.
      context->UngetService(reference);
      return service;
    }
  return builtIn;
}
} // namespace

IPreferencesService* CoreServices::GetPreferencesService(px::ModuleContext* context)
{
  return FindService<IPreferencesService>(context, detail::GetBuiltInPreferencesService());
}

IMimeTypeProvider* CoreServices::GetMimeTypeProvider(px::ModuleContext* context)
{
  return FindService<IMimeTypeProvider>(context, detail::GetBuiltInMimeTypeProvider());
}
} // namespace vrex
