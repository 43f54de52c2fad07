// The px module activator of libVrexDICOM: registers the DICOM reader when
// Plexel starts the module and withdraws it at unload.
#include "vrexDICOMReaderService.h"

#include <pxModuleActivator.h>

#include <memory>

namespace vrex
{
namespace
{
class DICOMActivator : public px::ModuleActivator
{
public:
  void Load(px::ModuleContext* context) override
  {
    m_Reader = std::make_unique<DICOMReaderService>();
    m_Reader->RegisterService(context);
  }

  void Unload(px::ModuleContext*) override
  {
    if (m_Reader)
      m_Reader->UnregisterService();
    m_Reader.reset();
  }

private:
  std::unique_ptr<DICOMReaderService> m_Reader;
};
} // namespace
} // namespace vrex

PX_EXPORT_MODULE_ACTIVATOR(vrex::DICOMActivator)
