/*
 * Ties a module's registration to the lifetime of a function-local static. PxModuleInstance()
 * creates it once, on the first px::GetModuleContext() call or when pxModuleRegistered is
 * initialised, whichever comes first. Its constructor keeps the Module that Register returns, and
 * its destructor passes that same pointer to Unregister. The address of PxModuleInstance serves to
 * locate the library, because the function is local to the library that expands the macro. Expand
 * PX_INITIALIZE_MODULE at global namespace scope and in one source file per library: it defines
 * px::GetModuleContext(), so a second expansion would clash at link time.
 */
#ifndef PXMODULEINITIALIZATION_H
#define PXMODULEINITIALIZATION_H

#include "pxGetModuleContext.h"
#include "pxModule.h"
#include "pxModuleRegistry.h"

// Two steps are needed because # does not expand its operand. With PX_MODULE_NAME defined as Foo,
// PX_MODULE_STR(PX_MODULE_NAME) gives "Foo", while PX_MODULE_STR2 used directly would give
// "PX_MODULE_NAME".
#define PX_MODULE_STR2(x) #x
// Define the name without quotes: they would become part of the text, and
// PX_EXPORT_MODULE_ACTIVATOR pastes the same name into a function name.
#define PX_MODULE_STR(x) PX_MODULE_STR2(x)

// Registers the module PX_MODULE_NAME when its library is loaded and
// unregisters it when the library is unloaded. The registration also runs on
// the first px::GetModuleContext() call, so static initialisers of the same
// library that need the context find the module already registered.
#define PX_INITIALIZE_MODULE                                                                                           \
  namespace                                                                                                            \
  {                                                                                                                    \
  struct PxModuleInitializer                                                                                           \
  {                                                                                                                    \
    px::Module* module;                                                                                                \
    PxModuleInitializer();                                                                                             \
    ~PxModuleInitializer() { px::ModuleRegistry::Unregister(module); }                                                 \
  };                                                                                                                   \
  PxModuleInitializer& PxModuleInstance()                                                                              \
  {                                                                                                                    \
    static PxModuleInitializer initializer;                                                                            \
    return initializer;                                                                                                \
  }                                                                                                                    \
  PxModuleInitializer::PxModuleInitializer()                                                                           \
    : module(px::ModuleRegistry::Register(PX_MODULE_STR(PX_MODULE_NAME), reinterpret_cast<const void*>(&PxModuleInstance))) \
  {                                                                                                                    \
  }                                                                                                                    \
  const bool pxModuleRegistered = (PxModuleInstance(), true);                                                          \
  }                                                                                                                    \
  px::ModuleContext* px::GetModuleContext()                                                                            \
  {                                                                                                                    \
    (void)pxModuleRegistered;                                                                                          \
    return PxModuleInstance().module->GetModuleContext();                                                              \
  }

#endif
