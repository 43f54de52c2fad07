#ifndef VREXREGVISCOLORSTYLEPROPERTY_H
#define VREXREGVISCOLORSTYLEPROPERTY_H

#include "vrexCoregisRegistrationExports.h"

#include <vrexEnumerationProperty.h>

namespace vrex
{
  // How a drawn registration is coloured: in one colour or by displacement length.
  // Entries: 0 "UniColor", 1 "VectorMagnitude"; default 0 ("UniColor").
  // Cloning goes through the generic enumeration property and gives a plain
  // EnumerationProperty with the same entries and value.
  class VREXCOREGISREGISTRATION_EXPORT RegVisColorStyleProperty : public EnumerationProperty
  {
  public:
    vrexClassMacro(RegVisColorStyleProperty, EnumerationProperty);
    vrexNewMacro(Self);
    // The id or name when it is an entry, else the default.
    static Pointer New(const IdType& value);
    static Pointer New(const std::string& value);

  protected:
    RegVisColorStyleProperty();
    explicit RegVisColorStyleProperty(const IdType& value);
    explicit RegVisColorStyleProperty(const std::string& value);
    ~RegVisColorStyleProperty() override;

    bool AddEnum(const std::string& name, const IdType& id) override;
    virtual void AddTypes();
  };
} // namespace vrex

#endif
