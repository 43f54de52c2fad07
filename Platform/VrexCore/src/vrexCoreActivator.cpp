// The px module activator of libVrexCore: registers the built-in file IO
// services (ITK images, point sets) and the core services (preferences,
// mime types) when Plexel starts the module, and withdraws them when the
// library is unloaded.
#include "vrexIMimeTypeProvider.h"
#include "vrexIPreferencesService.h"
#include "vrexItkImageIO.h"
#include "vrexMimeTypeProvider.h"
#include "vrexPointSetIO.h"
#include "vrexPreferencesService.h"

#include <pxModuleActivator.h>
#include <pxModuleContext.h>

#include <memory>

namespace vrex
{
namespace
{
class CoreActivator : public px::ModuleActivator
{
public:
  void Load(px::ModuleContext* context) override
  {
    m_ImageIO = std::make_unique<ItkImageIO>();
    m_ImageIO->RegisterService(context);
    m_PointSetIO = std::make_unique<PointSetIO>();
    m_PointSetIO->RegisterService(context);
    // The built-in core services outlive the module (they are process-wide
    // singletons that CoreServices also hands out directly).
    m_Preferences = context->RegisterService<IPreferencesService>(detail::GetBuiltInPreferencesService());
    m_MimeTypes = context->RegisterService<IMimeTypeProvider>(detail::GetBuiltInMimeTypeProvider());
  }

  void Unload(px::ModuleContext*) override
  {
    m_MimeTypes.Unregister();
    m_Preferences.Unregister();
    if (m_PointSetIO)
      m_PointSetIO->UnregisterService();
    if (m_ImageIO)
      m_ImageIO->UnregisterService();
    m_PointSetIO.reset();
    m_ImageIO.reset();
  }

private:
  std::unique_ptr<ItkImageIO> m_ImageIO;
  std::unique_ptr<PointSetIO> m_PointSetIO;
  px::ServiceRegistration<IPreferencesService> m_Preferences;
  px::ServiceRegistration<IMimeTypeProvider> m_MimeTypes;
};
} // namespace
} // namespace vrex

PX_EXPORT_MODULE_ACTIVATOR(vrex::CoreActivator)
