/*
 * Stores one colour as a property value; the base class compares and copies it through the
 * protected IsEqual and Assign overrides.
 */
#ifndef VREXCOLORPROPERTY_H
#define VREXCOLORPROPERTY_H

#include "vrexBaseProperty.h"
#include "vrexColor.h"

namespace vrex
{
// An RGB colour (floats in [0, 1]); default black. Text form "[r, g, b]".
class VREXCORE_EXPORT ColorProperty : public BaseProperty
{
public:
  vrexClassMacro(ColorProperty, BaseProperty);
  vrexNewMacro(Self);
  // The array parameter is really a pointer, so the compiler does not check that three floats are
  // there.
  static Pointer New(const float rgb[3]);
  static Pointer New(float red, float green, float blue);
  static Pointer New(const Color& color);
  vrexCloneMacro(Self);

  // The reference points into this property: copy the colour to keep it beyond the property's
  // lifetime or a later change.
  const Color& GetColor() const { return m_Color; }
  const Color& GetValue() const { return m_Color; }
  void SetColor(const Color& color);
  void SetColor(float red, float green, float blue);
  void SetValue(const Color& color) { SetColor(color); }
  std::string GetValueAsString() const override;

protected:
  ColorProperty();
  ColorProperty(const ColorProperty& other);
  ~ColorProperty() override;

  bool IsEqual(const BaseProperty& other) const override;
  void Assign(const BaseProperty& other) override;

private:
  Color m_Color;
};
} // namespace vrex

#endif
