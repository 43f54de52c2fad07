/*
 * Extends the read-only property interface with mutable lookup and replacement by key and context,
 * leaving storage to the implementers.
 */
#ifndef VREXIPROPERTYOWNER_H
#define VREXIPROPERTYOWNER_H

#include "vrexIPropertyProvider.h"

namespace vrex
{
// Read and write access to an object's properties (see IPropertyProvider).
class VREXCORE_EXPORT IPropertyOwner : public IPropertyProvider
{
public:
  ~IPropertyOwner() override;
  virtual BaseProperty* GetNonConstProperty(const std::string& propertyKey,
                                            const std::string& contextName = "",
                                            bool fallBackOnDefaultContext = true) = 0;
  // Unlike the lookup above, the fallback is off unless requested, so callers must pass true to
  // enable it.
  virtual void SetProperty(const std::string& propertyKey,
                           BaseProperty* property,
                           const std::string& contextName = "",
                           bool fallBackOnDefaultContext = false) = 0;
};
} // namespace vrex

#endif
