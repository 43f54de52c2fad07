#ifndef ORVANEIWORKBENCHPARTSITE_H
#define ORVANEIWORKBENCHPARTSITE_H

#include "orvaneISelectionProvider.h"
#include "orvaneIWorkbenchPart.h"

namespace orvane
{
  class IWorkbenchPage;
  class IWorkbenchWindow;

  // Where a part lives: its id, page and window, and the selection provider
  // the window's selection service follows (also when set or replaced after
  // the part opened).
  class ORVANE_EXPORT IWorkbenchPartSite : public virtual Object
  {
    orvaneObjectMacro(orvane::IWorkbenchPartSite, Object)

    ~IWorkbenchPartSite() override;

    virtual QString GetId() const = 0;
    // Null once the part is closed.
    virtual IWorkbenchPart::Pointer GetPart() const = 0;
    virtual SmartPointer<IWorkbenchPage> GetPage() const = 0;
    virtual SmartPointer<IWorkbenchWindow> GetWorkbenchWindow() const = 0;
    virtual void SetSelectionProvider(ISelectionProvider::Pointer provider) = 0;
    virtual ISelectionProvider::Pointer GetSelectionProvider() const = 0;
  };

  class ORVANE_EXPORT IViewSite : public virtual IWorkbenchPartSite
  {
    orvaneObjectMacro(orvane::IViewSite, IWorkbenchPartSite)
    ~IViewSite() override;
  };

  class ORVANE_EXPORT IEditorSite : public virtual IWorkbenchPartSite
  {
    orvaneObjectMacro(orvane::IEditorSite, IWorkbenchPartSite)
    ~IEditorSite() override;
  };

  class ORVANE_EXPORT IIntroSite : public virtual IWorkbenchPartSite
  {
    orvaneObjectMacro(orvane::IIntroSite, IWorkbenchPartSite)
    ~IIntroSite() override;
  };
}

#endif
