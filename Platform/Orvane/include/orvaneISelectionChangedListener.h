#ifndef ORVANEISELECTIONCHANGEDLISTENER_H
#define ORVANEISELECTIONCHANGEDLISTENER_H

#include "orvaneMessage.h"
#include "orvaneSelectionChangedEvent.h"

namespace orvane
{
  // Listens to a selection provider.
  class ORVANE_EXPORT ISelectionChangedListener
  {
  public:
    // The listener list a provider keeps: selectionChanged(event) calls
    // SelectionChanged on every listener added (see Message1 for the thread
    // and removal rules).
    struct ORVANE_EXPORT Events
    {
      using EventType = Message1<const SelectionChangedEvent::Pointer&>;
      using Delegate = MessageDelegate1<ISelectionChangedListener, const SelectionChangedEvent::Pointer&>;

      EventType selectionChanged;

      void AddListener(ISelectionChangedListener* listener);
      void RemoveListener(ISelectionChangedListener* listener);
    };

    virtual ~ISelectionChangedListener();
    virtual void SelectionChanged(const SelectionChangedEvent::Pointer& event) = 0;
  };
}

#endif
