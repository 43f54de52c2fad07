/*
 * Lets an object without the ISelectionListener interface receive workbench selection changes:
 * SelectionChanged passes its part and selection on to the stored member function.
 */
#ifndef ORVANESELECTIONCHANGEDADAPTER_H
#define ORVANESELECTIONCHANGEDADAPTER_H

#include "orvaneISelectionListener.h"

namespace orvane
{
  // A selection listener that forwards to a member function of L.
  template <class L>
  class SelectionChangedAdapter : public ISelectionListener
  {
  public:
    using Callback = void (L::*)(const SmartPointer<IWorkbenchPart>&, const SmartPointer<const ISelection>&);

    SelectionChangedAdapter(L* listener, Callback callback) : m_Listener(listener), m_Callback(callback) {}

    void SelectionChanged(const SmartPointer<IWorkbenchPart>& part,
                          const SmartPointer<const ISelection>& selection) override
    {
      (m_Listener->*m_Callback)(part, selection);
    }

  private:
    // Held as a bare pointer and not deleted here, so the listener must outlive the last call to
    // SelectionChanged.
    L* m_Listener;
    Callback m_Callback;
  };
}

#endif
