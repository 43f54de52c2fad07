#ifndef ORVANEISELECTIONSERVICE_H
#define ORVANEISELECTIONSERVICE_H

#include "orvaneISelectionListener.h"

#include <QString>

namespace orvane
{
  // The selections of a window's parts. The service follows the provider
  // each part sets on its site (also when set or replaced after the part
  // opened). When a provider fires, every selection listener gets (part,
  // selection) synchronously in the firing thread, the firing part included,
  // and then every post-selection listener gets the same. Listeners may be
  // added and removed from any thread, also during a delivery (a listener
  // removed then is not called by it any more).
  class ORVANE_EXPORT ISelectionService
  {
  public:
    virtual ~ISelectionService();

    virtual void AddSelectionListener(ISelectionListener* listener) = 0;
    // Only selections of the part with that id.
    virtual void AddSelectionListener(const QString& partId, ISelectionListener* listener) = 0;
    virtual void RemoveSelectionListener(ISelectionListener* listener) = 0;
    virtual void RemoveSelectionListener(const QString& partId, ISelectionListener* listener) = 0;
    virtual void AddPostSelectionListener(ISelectionListener* listener) = 0;
    virtual void AddPostSelectionListener(const QString& partId, ISelectionListener* listener) = 0;
    virtual void RemovePostSelectionListener(ISelectionListener* listener) = 0;
    virtual void RemovePostSelectionListener(const QString& partId, ISelectionListener* listener) = 0;

    // The active part's selection (null when no part is active or it has no provider).
    virtual ISelection::ConstPointer GetSelection() const = 0;
    // The selection of the open part with that id.
    virtual ISelection::ConstPointer GetSelection(const QString& partId) const = 0;

    // Listeners added (selection and post-selection), for leak checks.
    virtual int GetListenerCount() const = 0;
  };
}

#endif
