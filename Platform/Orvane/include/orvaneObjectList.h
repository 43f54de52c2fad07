#ifndef ORVANEOBJECTLIST_H
#define ORVANEOBJECTLIST_H

#include "orvaneObject.h"

#include <vector>

namespace orvane
{
  // A reference-counted std::vector<T>, for lists handed around by pointer
  // (for example the elements of a structured selection).
  template <class T>
  class ObjectList : public Object, public std::vector<T>
  {
    orvaneObjectMacro(orvane::ObjectList<T>, Object, std::vector<T>)

    ObjectList() = default;
    explicit ObjectList(std::vector<T> items) : std::vector<T>(std::move(items)) {}
  };
}

#endif
