/*
 * Wraps a LevelWindow as a property that can be copied, compared and printed, signalling a
 * modification when the setter changes its value.
 */
#include "vrexLevelWindowProperty.h"

#include <locale>
#include <sstream>

namespace vrex
{
LevelWindowProperty::LevelWindowProperty() = default;

LevelWindowProperty::LevelWindowProperty(const LevelWindowProperty& other)
  : BaseProperty(other)
  , m_LevelWindow(other.m_LevelWindow)
{
}

LevelWindowProperty::~LevelWindowProperty() = default;

LevelWindowProperty::Pointer LevelWindowProperty::New(const LevelWindow& levelWindow)
{
  Pointer property = New();
  property->m_LevelWindow = levelWindow;
  return property;
}

void LevelWindowProperty::SetLevelWindow(const LevelWindow& levelWindow)
{
  // Setting an equal window leaves the property unmodified.
  if (levelWindow != m_LevelWindow)
  {
    m_LevelWindow = levelWindow;
    this->Modified();
  }
}

std::string LevelWindowProperty::GetValueAsString() const
{
  std::ostringstream stream;
  // The classic locale keeps the decimal point a dot: bounds 0 and 255 give "L:127.5 W:255".
  stream.imbue(std::locale::classic());
  stream << "L:" << m_LevelWindow.GetLevel() << " W:" << m_LevelWindow.GetWindow();
  return stream.str();
}

bool LevelWindowProperty::IsEqual(const BaseProperty& other) const
{
  // The cast is unchecked, so other must be a LevelWindowProperty; differing ranges alone make two
  // properties unequal.
  return m_LevelWindow == static_cast<const Self&>(other).m_LevelWindow;
}

void LevelWindowProperty::Assign(const BaseProperty& other)
{
  m_LevelWindow = static_cast<const Self&>(other).m_LevelWindow;
}
} // namespace vrex
