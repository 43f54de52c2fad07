#ifndef VREXREGEVALSTYLEPROPERTY_H
#define VREXREGEVALSTYLEPROPERTY_H

#include "vrexCoregisRegistrationExports.h"

#include <vrexEnumerationProperty.h>

namespace vrex
{
  // How a registration evaluation node combines the target image with the
  // mapped moving image. Entries: 0 "Blend", 1 "Color Blend", 2 "Checkerboard",
  // 3 "Wipe", 4 "Difference", 5 "Contour"; default 0 ("Blend").
  // Cloning goes through the generic enumeration property and gives a plain
  // EnumerationProperty with the same entries and value.
  class VREXCOREGISREGISTRATION_EXPORT RegEvalStyleProperty : public EnumerationProperty
  {
  public:
    vrexClassMacro(RegEvalStyleProperty, EnumerationProperty);
    vrexNewMacro(Self);
    // The id or name when it is an entry, else the default.
    static Pointer New(const IdType& value);
    static Pointer New(const std::string& value);

  protected:
    RegEvalStyleProperty();
    explicit RegEvalStyleProperty(const IdType& value);
    explicit RegEvalStyleProperty(const std::string& value);
    ~RegEvalStyleProperty() override;

    bool AddEnum(const std::string& name, const IdType& id) override;
    virtual void AddTypes();
  };
} // namespace vrex

#endif
