/*
 * Bundles a selection with the provider it came from, so one reference-counted object can be
 * handed to the listeners; GetSource is just another name for GetSelectionProvider.
 */
#ifndef ORVANESELECTIONCHANGEDEVENT_H
#define ORVANESELECTIONCHANGEDEVENT_H

#include "orvaneISelectionProvider.h"

namespace orvane
{
  // A provider's new selection, as its listeners get it.
  class ORVANE_EXPORT SelectionChangedEvent : public Object
  {
    orvaneObjectMacro(orvane::SelectionChangedEvent, Object)

    SelectionChangedEvent(ISelectionProvider::Pointer source, ISelection::ConstPointer selection);
    ~SelectionChangedEvent() override;

    ISelection::ConstPointer GetSelection() const;
    ISelectionProvider::Pointer GetSelectionProvider() const;
    ISelectionProvider::Pointer GetSource() const { return GetSelectionProvider(); }

  private:
    // A counted reference: the provider stays alive for as long as someone keeps the event.
    ISelectionProvider::Pointer m_Source;
    ISelection::ConstPointer m_Selection;
  };
}

#endif
