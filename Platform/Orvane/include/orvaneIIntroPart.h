#ifndef ORVANEIINTROPART_H
#define ORVANEIINTROPART_H

#include "orvaneIWorkbenchPartSite.h"

namespace orvane
{
  // The welcome part of a product ("org.orvane.ui.intro"), opened in the
  // editor area by the intro manager.
  class ORVANE_EXPORT IIntroPart : public virtual IWorkbenchPart
  {
    orvaneObjectMacro(orvane::IIntroPart, IWorkbenchPart)

    ~IIntroPart() override;
    virtual void Init(IIntroSite::Pointer site) = 0;
    virtual IIntroSite::Pointer GetIntroSite() const = 0;
    virtual void StandbyStateChanged(bool standby) = 0;
  };
}

#endif
