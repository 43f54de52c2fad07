#ifndef ORVANEISELECTIONPROVIDER_H
#define ORVANEISELECTIONPROVIDER_H

#include "orvaneISelection.h"

namespace orvane
{
  class ISelectionChangedListener;

  // A source of selections; a part sets one on its site so that the
  // window's selection service follows it.
  class ORVANE_EXPORT ISelectionProvider : public virtual Object
  {
    orvaneObjectMacro(orvane::ISelectionProvider, Object)

    ~ISelectionProvider() override;

    virtual void AddSelectionChangedListener(ISelectionChangedListener* listener) = 0;
    virtual void RemoveSelectionChangedListener(ISelectionChangedListener* listener) = 0;
    virtual ISelection::ConstPointer GetSelection() const = 0;
    virtual void SetSelection(ISelection::ConstPointer selection) = 0;
  };
}

#endif
