#ifndef VREXCOREGISACTIVATOR_H
#define VREXCOREGISACTIVATOR_H

#include <pxModuleActivator.h>

#include <memory>

namespace vrex
{
  class CRGRegistrationWrapperIO;

  /** Activator of the module "VrexCoregisRegistrationIO": Load creates the
   * registration file IO service (which registers itself), Unload deletes it
   * (which withdraws it). */
  class CoregisActivator : public px::ModuleActivator
  {
  public:
    CoregisActivator();
    ~CoregisActivator() override;

    void Load(px::ModuleContext* context) override;
    void Unload(px::ModuleContext* context) override;

  private:
    std::unique_ptr<CRGRegistrationWrapperIO> m_RegistrationIO;
  };
} // namespace vrex

#endif
