/*
 * Gives read access to a selection as an ordered list of objects, by iterator, by count or as a
 * whole container.
 */
#ifndef ORVANEISTRUCTUREDSELECTION_H
#define ORVANEISTRUCTUREDSELECTION_H

#include "orvaneISelection.h"
#include "orvaneObjectList.h"

namespace orvane
{
  // A selection of a list of objects.
  class ORVANE_EXPORT IStructuredSelection : public virtual ISelection
  {
    orvaneObjectMacro(orvane::IStructuredSelection, ISelection)

    using ContainerType = ObjectList<Object::Pointer>;
    using iterator = ContainerType::const_iterator;

    ~IStructuredSelection() override;

    bool IsEmpty() const override = 0;
    // Null for an empty selection.
    virtual Object::Pointer GetFirstElement() const = 0;
    // Begin and End give const iterators, so callers cannot replace elements of the selection
    // through them.
    virtual iterator Begin() const = 0;
    virtual iterator End() const = 0;
    virtual int Size() const = 0;
    virtual ContainerType::Pointer ToVector() const = 0;
  };
}

#endif
