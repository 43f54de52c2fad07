// A module that the sharing test loads at run time, as algorithm libraries and
// toolkit modules are loaded: it uses the process-wide kernel-loader stack
// through libCRGIO. Built with hidden visibility; only these entry points are
// exported.

#include "crgKernelLoaderStack.h"
#include "crgRegistrationFileReader.h"

#include "crgLazyRegistrationKernel.h"
#include "crgRegistration.h"
#include "crgSDXMLStrReader.h"

#define CRG_TEST_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

/** Where this module finds the singleton's storage. */
CRG_TEST_MODULE_EXPORT const void* crgTestModuleStackStorage()
{
  return &crg::io::StaticKernelLoaderStack::_spConcreteStack;
}

/** The process-wide stack as this module sees it (created if needed). */
CRG_TEST_MODULE_EXPORT const void* crgTestModuleStack()
{
  return crg::io::StaticKernelLoaderStack::getStack().GetPointer();
}

CRG_TEST_MODULE_EXPORT bool crgTestModuleRemoveLoader(const char* providerName)
{
  return crg::io::StaticKernelLoaderStack::unregisterProvider(providerName);
}

/** The provider name of the loader that this module's look-up finds for the
 * kernel element (XML text), or "" when none accepts. */
CRG_TEST_MODULE_EXPORT const char* crgTestModuleLookUp(const char* kernelElementXML, bool preferLazyLoading)
{
  static thread_local std::string name;
  const auto element = crg::structuredData::XMLStrReader::New()->readXMLContent(kernelElementXML);
  const crg::io::RegistrationKernelLoadRequest request(element, preferLazyLoading, nullptr);
  const auto loader = crg::io::StaticKernelLoaderStack::getProvider(request);
  name = loader.IsNotNull() ? loader->getProviderName() : std::string();
  return name.c_str();
}

/** Reads a 3D registration file in this module: 1 when its direct kernel was
 * loaded lazily, 0 when at once, -1 on failure. */
CRG_TEST_MODULE_EXPORT int crgTestModuleReadsDirectKernelLazily(const char* registrationFile)
{
  try
  {
    const auto registration = crg::io::RegistrationFileReader::New()->read(registrationFile);
    const auto* concrete = dynamic_cast<const crg::core::Registration<3, 3>*>(registration.GetPointer());
    if (concrete == nullptr)
    {
      return -1;
    }
    return dynamic_cast<const crg::core::LazyRegistrationKernel<3, 3>*>(concrete->getDirectMapping()) != nullptr ? 1
                                                                                                                 : 0;
  }
  catch (...)
  {
    return -1;
  }
}
