#ifndef ORVANEIWORKBENCHPARTREFERENCE_H
#define ORVANEIWORKBENCHPARTREFERENCE_H

#include "orvaneIWorkbenchPart.h"

namespace orvane
{
  // A handle on a part as part listeners get it; may be kept after the part
  // closed (GetPart() is null then).
  class ORVANE_EXPORT IWorkbenchPartReference : public virtual Object
  {
    orvaneObjectMacro(orvane::IWorkbenchPartReference, Object)

    ~IWorkbenchPartReference() override;
    virtual QString GetId() const = 0;
    virtual IWorkbenchPart::Pointer GetPart() const = 0;
    virtual QString GetPartName() const = 0;
  };
}

#endif
