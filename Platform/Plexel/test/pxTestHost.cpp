// Host module of the auto-load test: it does nothing but register itself;
// its auto-load folder lib/pxTestHost/ holds pxTestIO.
#include "pxGetModuleContext.h"
#include "pxModule.h"

extern "C" __attribute__((visibility("default"))) long pxTestHostModuleId()
{
  return px::GetModuleContext()->GetModule()->GetModuleId();
}
