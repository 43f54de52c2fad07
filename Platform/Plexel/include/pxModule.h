#ifndef PXMODULE_H
#define PXMODULE_H

#include "pxPlexelExports.h"

#include <string>

namespace px
{
class ModuleContext;

namespace detail
{
struct ModuleData;
}

// One registered module: a shared library or program that was built with
// vrex_add_px_module. Module objects are owned by the registry and stay
// valid for the life of the process, also after their library is unloaded.
class PLEXEL_EXPORT Module
{
public:
  std::string GetName() const;
  // Absolute path of the module's library (or program).
  std::string GetLocation() const;
  ModuleContext* GetModuleContext() const;
  // True from the moment the module was started (its activator, if any, has
  // run Load) until its library is unloaded.
  bool IsLoaded() const;
  // Process-unique, starting at 1, in registration order.
  long GetModuleId() const;

  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

private:
  explicit Module(detail::ModuleData* data);
  ~Module();
  detail::ModuleData* m_Data;
  friend struct detail::ModuleData;
};
} // namespace px

#endif
