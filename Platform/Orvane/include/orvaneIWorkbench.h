#ifndef ORVANEIWORKBENCH_H
#define ORVANEIWORKBENCH_H

#include "orvaneObject.h"

#include <QString>

namespace orvane
{
  class ExtensionRegistry;
  class IIntroManager;
  class IPerspectiveRegistry;
  class IWorkbenchPage;
  class IWorkbenchWindow;

  // The workbench: one window with one page (see Workbench for the model).
  class ORVANE_EXPORT IWorkbench : public virtual Object
  {
    orvaneObjectMacro(orvane::IWorkbench, Object)

    ~IWorkbench() override;

    // Shows the perspective in the window's page: the current dock state is
    // kept under the old perspective and the new one's restored. An id that
    // names no perspective is reported, changes nothing, and gives null.
    virtual SmartPointer<IWorkbenchPage> ShowPerspective(const QString& perspectiveId,
                                                         SmartPointer<IWorkbenchWindow> window) = 0;
    // True from the start of Close() on.
    virtual bool IsClosing() const = 0;
    virtual IPerspectiveRegistry* GetPerspectiveRegistry() const = 0;
    virtual IIntroManager* GetIntroManager() const = 0;
    virtual SmartPointer<IWorkbenchWindow> GetActiveWorkbenchWindow() const = 0;
    virtual ExtensionRegistry* GetExtensionRegistry() const = 0;
    // Closes the intro first, then views and editors, and keeps the
    // perspective state. The host calls it when its window closes.
    virtual bool Close() = 0;
  };
}

#endif
