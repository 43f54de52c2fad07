#ifndef VREXIPROPERTYPROVIDER_H
#define VREXIPROPERTYPROVIDER_H

#include "vrexBaseProperty.h"

#include <string>
#include <vector>

namespace vrex
{
// Read access to an object's properties. The context "" is the object's own
// (renderer-independent) properties; other context names are those of
// implementers that have several lists (for example per renderer).
class VREXCORE_EXPORT IPropertyProvider
{
public:
  virtual ~IPropertyProvider();
  // Null when absent. With fallBackOnDefaultContext a key that the named
  // context lacks is looked up in the default context.
  virtual BaseProperty::ConstPointer GetConstProperty(const std::string& propertyKey,
                                                      const std::string& contextName = "",
                                                      bool fallBackOnDefaultContext = true) const = 0;
  virtual std::vector<std::string> GetPropertyKeys(const std::string& contextName = "",
                                                   bool includeDefaultContext = false) const = 0;
  virtual std::vector<std::string> GetPropertyContextNames() const = 0;
};
} // namespace vrex

#endif
