#ifndef ORVANESTRUCTUREDSELECTION_H
#define ORVANESTRUCTUREDSELECTION_H

#include "orvaneIStructuredSelection.h"

#include <vector>

namespace orvane
{
  // A structured selection holding a fixed list of objects. Immutable, so it
  // may be read from any thread.
  class ORVANE_EXPORT StructuredSelection : public IStructuredSelection
  {
    orvaneObjectMacro(orvane::StructuredSelection, IStructuredSelection)

    StructuredSelection();
    explicit StructuredSelection(const Object::Pointer& element);
    explicit StructuredSelection(const std::vector<Object::Pointer>& elements);
    ~StructuredSelection() override;

    bool IsEmpty() const override;
    Object::Pointer GetFirstElement() const override;
    iterator Begin() const override;
    iterator End() const override;
    int Size() const override;
    ContainerType::Pointer ToVector() const override;
    // Equal when the elements are the same objects in the same order.
    bool operator==(const Object* other) const override;

  private:
    ContainerType::Pointer m_Elements;
  };
}

#endif
