#ifndef ORVANEISELECTIONLISTENER_H
#define ORVANEISELECTIONLISTENER_H

#include "orvaneISelection.h"
#include "orvaneIWorkbenchPart.h"

namespace orvane
{
  // Listens to the selection service of a window: called with the part whose
  // provider fired and its selection, in the firing thread.
  class ORVANE_EXPORT ISelectionListener
  {
  public:
    virtual ~ISelectionListener();
    virtual void SelectionChanged(const SmartPointer<IWorkbenchPart>& part,
                                  const SmartPointer<const ISelection>& selection) = 0;
  };
}

#endif
