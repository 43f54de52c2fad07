#ifndef ORVANEIPARTLISTENER_H
#define ORVANEIPARTLISTENER_H

#include "orvaneIWorkbenchPartReference.h"

namespace orvane
{
  // Listens to the parts of a page; gets only the events in
  // GetPartEventTypes(). Events follow what the presentation shows: VISIBLE
  // and HIDDEN with dock and tab state, ACTIVATED with focus and tab changes.
  class ORVANE_EXPORT IPartListener
  {
  public:
    struct Events
    {
      enum Types
      {
        NONE = 0,
        ACTIVATED = 0x01,
        BROUGHT_TO_TOP = 0x02,
        CLOSED = 0x04,
        DEACTIVATED = 0x08,
        OPENED = 0x10,
        HIDDEN = 0x20,
        VISIBLE = 0x40,
        INPUT_CHANGED = 0x80,
        ALL = 0xff
      };
    };

    virtual ~IPartListener();
    virtual Events::Types GetPartEventTypes() const = 0;

    virtual void PartActivated(const IWorkbenchPartReference::Pointer&) {}
    virtual void PartBroughtToTop(const IWorkbenchPartReference::Pointer&) {}
    virtual void PartClosed(const IWorkbenchPartReference::Pointer&) {}
    virtual void PartDeactivated(const IWorkbenchPartReference::Pointer&) {}
    virtual void PartOpened(const IWorkbenchPartReference::Pointer&) {}
    virtual void PartHidden(const IWorkbenchPartReference::Pointer&) {}
    virtual void PartVisible(const IWorkbenchPartReference::Pointer&) {}
    virtual void PartInputChanged(const IWorkbenchPartReference::Pointer&) {}
  };

  inline IPartListener::Events::Types operator|(IPartListener::Events::Types a, IPartListener::Events::Types b)
  {
    return static_cast<IPartListener::Events::Types>(static_cast<int>(a) | static_cast<int>(b));
  }
}

#endif
