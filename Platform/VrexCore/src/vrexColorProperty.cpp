/*
 * A property holding one RGB colour, black by default, with comparison and assignment supplied to
 * BaseProperty.
 */
#include "vrexColorProperty.h"

#include <locale>
#include <sstream>

namespace vrex
{
ColorProperty::ColorProperty()
{
  m_Color.Fill(0.0f);
}

ColorProperty::ColorProperty(const ColorProperty& other)
  : BaseProperty(other)
  , m_Color(other.m_Color)
{
}

ColorProperty::~ColorProperty() = default;

ColorProperty::Pointer ColorProperty::New(const float rgb[3])
{
  return New(rgb[0], rgb[1], rgb[2]);
}

ColorProperty::Pointer ColorProperty::New(float red, float green, float blue)
{
  Pointer property = New();
  property->m_Color.Set(red, green, blue);
  return property;
}

ColorProperty::Pointer ColorProperty::New(const Color& color)
{
  Pointer property = New();
  property->m_Color = color;
  return property;
}

// Setting an equal colour does not touch the modified time, so observers are not told of a change
// that did not happen.
void ColorProperty::SetColor(const Color& color)
{
  if (!(color == m_Color))
  {
    m_Color = color;
    this->Modified();
  }
}

void ColorProperty::SetColor(float red, float green, float blue)
{
  Color color;
  color.Set(red, green, blue);
  SetColor(color);
}

std::string ColorProperty::GetValueAsString() const
{
  std::ostringstream stream;
  // The classic locale keeps the decimal point: a locale with decimal commas would blur numbers
  // and separators in "[0.5, 1, 0]".
  stream.imbue(std::locale::classic());
  stream << "[" << m_Color.GetRed() << ", " << m_Color.GetGreen() << ", " << m_Color.GetBlue() << "]";
  return stream.str();
}

bool ColorProperty::IsEqual(const BaseProperty& other) const
{
  // The unchecked cast relies on BaseProperty having compared the exact types before it calls
  // here.
  return m_Color == static_cast<const Self&>(other).m_Color;
}

void ColorProperty::Assign(const BaseProperty& other)
{
  m_Color = static_cast<const Self&>(other).m_Color;
}
} // namespace vrex
