// The px module activator of libVrexMultilabel: registers the label-set
// file IO when Plexel starts the module and withdraws it at unload.
#include "vrexLabelSetImageIO.h"

#include <pxModuleActivator.h>

#include <memory>

namespace vrex
{
namespace
{
class MultilabelActivator : public px::ModuleActivator
{
public:
  void Load(px::ModuleContext* context) override
  {
    m_LabelSetIO = std::make_unique<LabelSetImageIO>();
    m_LabelSetIO->RegisterService(context);
  }

  void Unload(px::ModuleContext*) override
  {
    if (m_LabelSetIO)
      m_LabelSetIO->UnregisterService();
    m_LabelSetIO.reset();
  }

private:
  std::unique_ptr<LabelSetImageIO> m_LabelSetIO;
};
} // namespace
} // namespace vrex

PX_EXPORT_MODULE_ACTIVATOR(vrex::MultilabelActivator)
