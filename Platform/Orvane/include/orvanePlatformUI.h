#ifndef ORVANEPLATFORMUI_H
#define ORVANEPLATFORMUI_H

#include "orvaneExports.h"

namespace orvane
{
  class IWorkbench;

  // The running workbench of the process (set by Workbench::Create, cleared
  // when that workbench is deleted).
  class ORVANE_EXPORT PlatformUI
  {
  public:
    // Null when no workbench runs.
    static IWorkbench* GetWorkbench();
    static bool IsWorkbenchRunning();

  private:
    friend class Workbench;
    static void SetWorkbench(IWorkbench* workbench);
  };
}

#endif
