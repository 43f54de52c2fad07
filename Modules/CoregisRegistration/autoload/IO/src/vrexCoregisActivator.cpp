#include "vrexCoregisActivator.h"

#include "vrexCRGRegistrationWrapperIO.h"

namespace vrex
{
  CoregisActivator::CoregisActivator() = default;
  CoregisActivator::~CoregisActivator() = default;

  void CoregisActivator::Load(px::ModuleContext*)
  {
    m_RegistrationIO = std::make_unique<CRGRegistrationWrapperIO>();
  }

  void CoregisActivator::Unload(px::ModuleContext*)
  {
    m_RegistrationIO.reset();
  }
} // namespace vrex

PX_EXPORT_MODULE_ACTIVATOR(vrex::CoregisActivator)
