#ifndef ORVANEIPROPERTYCHANGELISTENER_H
#define ORVANEIPROPERTYCHANGELISTENER_H

#include "orvaneObject.h"

namespace orvane
{
  // Listens to the properties of a part (IWorkbenchPartConstants).
  class ORVANE_EXPORT IPropertyChangeListener
  {
  public:
    virtual ~IPropertyChangeListener();
    virtual void PropertyChange(const Object::Pointer& source, int propertyId) = 0;
  };
}

#endif
