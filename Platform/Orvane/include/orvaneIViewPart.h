#ifndef ORVANEIVIEWPART_H
#define ORVANEIVIEWPART_H

#include "orvaneIWorkbenchPartSite.h"

namespace orvane
{
  // A view: opened in a dock by its "org.orvane.ui.views" id.
  class ORVANE_EXPORT IViewPart : public virtual IWorkbenchPart
  {
    orvaneObjectMacro(orvane::IViewPart, IWorkbenchPart)

    ~IViewPart() override;
    virtual void Init(IViewSite::Pointer site) = 0;
    virtual IViewSite::Pointer GetViewSite() const = 0;
  };
}

#endif
