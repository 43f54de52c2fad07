#ifndef ORVANEISELECTION_H
#define ORVANEISELECTION_H

#include "orvaneObject.h"

namespace orvane
{
  // What a part offers as its current selection.
  class ORVANE_EXPORT ISelection : public virtual Object
  {
    orvaneObjectMacro(orvane::ISelection, Object)

    ~ISelection() override;
    virtual bool IsEmpty() const = 0;
  };
}

#endif
