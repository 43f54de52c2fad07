#ifndef PXGETMODULECONTEXT_H
#define PXGETMODULECONTEXT_H

#include "pxModuleContext.h"

namespace px
{
// The module context of the calling library or program. Hidden, so every
// shared library resolves its own; defined by PX_INITIALIZE_MODULE (which
// vrex_add_px_module adds to the module's target).
__attribute__((visibility("hidden"))) ModuleContext* GetModuleContext();
} // namespace px

#endif
