#ifndef ORVANEIPERSPECTIVEREGISTRY_H
#define ORVANEIPERSPECTIVEREGISTRY_H

#include "orvaneIPerspectiveDescriptor.h"

#include <QList>

namespace orvane
{
  // The perspectives of a workbench: those of "org.orvane.ui.perspectives"
  // elements and those the host registers.
  class ORVANE_EXPORT IPerspectiveRegistry
  {
  public:
    virtual ~IPerspectiveRegistry();
    // Null for an id that names no perspective.
    virtual IPerspectiveDescriptor::Pointer FindPerspectiveWithId(const QString& id) const = 0;
    virtual QList<IPerspectiveDescriptor::Pointer> GetPerspectives() const = 0;
    // Adds or replaces (same id) a perspective.
    virtual void RegisterPerspective(IPerspectiveDescriptor::Pointer descriptor) = 0;
    // The perspective a new page starts with: the one set, else the first registered.
    virtual QString GetDefaultPerspective() const = 0;
    virtual void SetDefaultPerspective(const QString& id) = 0;
  };
}

#endif
