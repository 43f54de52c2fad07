/*
 * Gives a named ITK object factory its creation, version and description functions, together with
 * a flag that each thread holds separately.
 */
#include "vrexClassByNameFactory.h"

#include <itkVersion.h>

namespace vrex
{
ClassByNameFactory::Pointer ClassByNameFactory::New(const std::string& description)
{
  Pointer factory = new ClassByNameFactory(description);
  // The object starts with one reference and the smart pointer adds another; dropping one leaves
  // the pointer as sole owner.
  factory->UnRegister();
  return factory;
}

ClassByNameFactory::ClassByNameFactory(const std::string& description)
  : m_Description(description)
{
}

ClassByNameFactory::~ClassByNameFactory() = default;

const char* ClassByNameFactory::GetITKSourceVersion() const
{
  return ITK_SOURCE_VERSION;
}

const char* ClassByNameFactory::GetDescription() const
{
  return m_Description.c_str();
}

bool& ClassByNameFactory::Creating()
{
  thread_local bool creating = false;
  return creating;
}
} // namespace vrex
