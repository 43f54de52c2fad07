/*
 * Holds the dose, colour and two visibility flags of one iso-dose level. The factory method and
 * the copy constructor fill the fields directly, while the setters compare first and call Modified
 * only for a differing value, so setting the same value again leaves the modification time alone.
 */
#include "vrexIsoDoseLevel.h"

namespace vrex
{
IsoDoseLevel::IsoDoseLevel()
{
  m_Color.Fill(0.0f);
}

// The itk::Object base is default-constructed, so a copy starts with its own reference count and
// observers instead of the source's.
IsoDoseLevel::IsoDoseLevel(const IsoDoseLevel& other)
  : itk::Object()
  , m_DoseValue(other.m_DoseValue)
  , m_Color(other.m_Color)
  , m_VisibleIsoLine(other.m_VisibleIsoLine)
  , m_VisibleColorWash(other.m_VisibleColorWash)
{
}

IsoDoseLevel::~IsoDoseLevel() = default;

IsoDoseLevel::Pointer IsoDoseLevel::New(DoseValueRel doseValue,
                                        const Color& color,
                                        bool visibleIsoLine,
                                        bool visibleColorWash)
{
  Pointer level = New();
  level->m_DoseValue = doseValue;
  level->m_Color = color;
  level->m_VisibleIsoLine = visibleIsoLine;
  level->m_VisibleColorWash = visibleColorWash;
  return level;
}

void IsoDoseLevel::SetDoseValue(DoseValueRel doseValue)
{
  // The comparison is exact, without the tolerance of AreEqualDoses, so a change from 0.5 to 0.5 +
  // 1e-10 is still stored and signalled.
  if (doseValue != m_DoseValue)
  {
    m_DoseValue = doseValue;
    this->Modified();
  }
}

void IsoDoseLevel::SetColor(const Color& color)
{
  if (color != m_Color)
  {
    m_Color = color;
    this->Modified();
  }
}

void IsoDoseLevel::SetVisibleIsoLine(bool visible)
{
  if (visible != m_VisibleIsoLine)
  {
    m_VisibleIsoLine = visible;
    this->Modified();
  }
}

void IsoDoseLevel::SetVisibleColorWash(bool visible)
{
  if (visible != m_VisibleColorWash)
  {
    m_VisibleColorWash = visible;
    this->Modified();
  }
}

void IsoDoseLevel::PrintSelf(std::ostream& os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "DoseValue: " << m_DoseValue << "\n"
     << indent << "Color: " << m_Color << "\n"
     << indent << "VisibleIsoLine: " << m_VisibleIsoLine << "\n"
     << indent << "VisibleColorWash: " << m_VisibleColorWash << "\n";
}
} // namespace vrex
