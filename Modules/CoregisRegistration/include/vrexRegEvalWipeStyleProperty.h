#ifndef VREXREGEVALWIPESTYLEPROPERTY_H
#define VREXREGEVALWIPESTYLEPROPERTY_H

#include "vrexCoregisRegistrationExports.h"

#include <vrexEnumerationProperty.h>

namespace vrex
{
  // How the "Wipe" evaluation style divides the plane at the current position.
  // Entries: 0 "Cross", 1 "Horizontal wipe", 2 "Vertical wipe"; default 0 ("Cross").
  // Cloning goes through the generic enumeration property and gives a plain
  // EnumerationProperty with the same entries and value.
  class VREXCOREGISREGISTRATION_EXPORT RegEvalWipeStyleProperty : public EnumerationProperty
  {
  public:
    vrexClassMacro(RegEvalWipeStyleProperty, EnumerationProperty);
    vrexNewMacro(Self);
    // The id or name when it is an entry, else the default.
    static Pointer New(const IdType& value);
    static Pointer New(const std::string& value);

  protected:
    RegEvalWipeStyleProperty();
    explicit RegEvalWipeStyleProperty(const IdType& value);
    explicit RegEvalWipeStyleProperty(const std::string& value);
    ~RegEvalWipeStyleProperty() override;

    bool AddEnum(const std::string& name, const IdType& id) override;
    virtual void AddTypes();
  };
} // namespace vrex

#endif
