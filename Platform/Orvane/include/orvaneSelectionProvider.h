/*
 * Keeps one current selection and a set of listeners that hear of each new one. Callers register
 * listeners, then SetSelection replaces the selection that GetSelection returns.
 */
#ifndef ORVANESELECTIONPROVIDER_H
#define ORVANESELECTIONPROVIDER_H

#include "orvaneISelectionChangedListener.h"
#include "orvaneISelectionProvider.h"

#include <Poco/Mutex.h>

namespace orvane
{
  // A plain selection provider: SetSelection stores the selection and tells
  // the listeners in the calling thread. Thread-safe.
  class ORVANE_EXPORT SelectionProvider : public ISelectionProvider
  {
    orvaneObjectMacro(orvane::SelectionProvider, ISelectionProvider)

    SelectionProvider();
    ~SelectionProvider() override;

    void AddSelectionChangedListener(ISelectionChangedListener* listener) override;
    void RemoveSelectionChangedListener(ISelectionChangedListener* listener) override;
    ISelection::ConstPointer GetSelection() const override;
    void SetSelection(ISelection::ConstPointer selection) override;
    std::size_t GetListenerCount() const;

  private:
    ISelectionChangedListener::Events m_Events;
    // Mutable so that const methods can lock it. Poco::FastMutex is not recursive: a thread that
    // holds it must not lock it again.
    mutable Poco::FastMutex m_Mutex;
    ISelection::ConstPointer m_Selection;
  };
}

#endif
