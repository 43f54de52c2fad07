#ifndef ORVANEIINTROMANAGER_H
#define ORVANEIINTROMANAGER_H

#include "orvaneIIntroPart.h"

namespace orvane
{
  class IWorkbenchWindow;

  // Opens and closes the intro part of the workbench's product: the
  // "org.orvane.ui.intro" intro bound to the product id by an
  // introProductBinding, shown in the editor area.
  class ORVANE_EXPORT IIntroManager
  {
  public:
    virtual ~IIntroManager();
    // The open intro part, or null.
    virtual IIntroPart::Pointer GetIntro() const = 0;
    // Opens the intro (or returns the open one) and tells it the standby state;
    // null when the product has no intro or it cannot be created (reported).
    virtual IIntroPart::Pointer ShowIntro(SmartPointer<IWorkbenchWindow> window, bool standby) = 0;
    virtual bool CloseIntro(IIntroPart::Pointer part) = 0;
    virtual bool HasIntro() const = 0;
  };
}

#endif
