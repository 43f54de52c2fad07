#ifndef VREXREGVISSTYLEPROPERTY_H
#define VREXREGVISSTYLEPROPERTY_H

#include "vrexCoregisRegistrationExports.h"

#include <vrexEnumerationProperty.h>

namespace vrex
{
  // How a registration is drawn: as a grid, as glyphs or as points. Offered as a type; the display itself reads the bool keys "coregis.RegVis.Grid", "...Glyph" and "...Points".
  // Entries: 0 "Grid", 1 "Glyph", 2 "Points"; default 0 ("Grid").
  // Cloning goes through the generic enumeration property and gives a plain
  // EnumerationProperty with the same entries and value.
  class VREXCOREGISREGISTRATION_EXPORT RegVisStyleProperty : public EnumerationProperty
  {
  public:
    vrexClassMacro(RegVisStyleProperty, EnumerationProperty);
    vrexNewMacro(Self);
    // The id or name when it is an entry, else the default.
    static Pointer New(const IdType& value);
    static Pointer New(const std::string& value);

  protected:
    RegVisStyleProperty();
    explicit RegVisStyleProperty(const IdType& value);
    explicit RegVisStyleProperty(const std::string& value);
    ~RegVisStyleProperty() override;

    bool AddEnum(const std::string& name, const IdType& id) override;
    virtual void AddTypes();
  };
} // namespace vrex

#endif
