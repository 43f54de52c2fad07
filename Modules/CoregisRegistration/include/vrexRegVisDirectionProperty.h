#ifndef VREXREGVISDIRECTIONPROPERTY_H
#define VREXREGVISDIRECTIONPROPERTY_H

#include "vrexCoregisRegistrationExports.h"

#include <vrexEnumerationProperty.h>

namespace vrex
{
  // Which kernel of a registration is drawn: the direct one (moving to target space) or the inverse one (target to moving space).
  // Entries: 0 "Direct", 1 "Inverse"; default 1 ("Inverse").
  // Cloning goes through the generic enumeration property and gives a plain
  // EnumerationProperty with the same entries and value.
  class VREXCOREGISREGISTRATION_EXPORT RegVisDirectionProperty : public EnumerationProperty
  {
  public:
    vrexClassMacro(RegVisDirectionProperty, EnumerationProperty);
    vrexNewMacro(Self);
    // The id or name when it is an entry, else the default.
    static Pointer New(const IdType& value);
    static Pointer New(const std::string& value);

  protected:
    RegVisDirectionProperty();
    explicit RegVisDirectionProperty(const IdType& value);
    explicit RegVisDirectionProperty(const std::string& value);
    ~RegVisDirectionProperty() override;

    bool AddEnum(const std::string& name, const IdType& id) override;
    virtual void AddTypes();
  };
} // namespace vrex

#endif
