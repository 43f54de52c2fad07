#ifndef ORVANEIPERSPECTIVEDESCRIPTOR_H
#define ORVANEIPERSPECTIVEDESCRIPTOR_H

#include "orvaneObject.h"

#include <QString>
#include <QStringList>

namespace orvane
{
  // A perspective: an arrangement of the window's view docks. A perspective
  // shown for the first time applies its default layout; afterwards the
  // layout it had when it was left is restored.
  class ORVANE_EXPORT IPerspectiveDescriptor : public virtual Object
  {
    orvaneObjectMacro(orvane::IPerspectiveDescriptor, Object)

    ~IPerspectiveDescriptor() override;
    virtual QString GetId() const = 0;
    virtual QString GetLabel() const = 0;
    // Default layout: true hides every view dock (the editor area only).
    virtual bool IsEditorAreaOnly() const = 0;
    // Default layout otherwise: the views to show (empty: leave the docks as they are).
    virtual QStringList GetDefaultViews() const = 0;
  };
}

#endif
