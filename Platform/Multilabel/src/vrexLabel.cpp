/*
 * Holds what one label stands for and how it is drawn, with ITK's modified time as the signal that
 * something changed. Setters compare before they assign, so applying equal settings again leaves
 * that time alone. The colour is derived from the value once, at creation, while the fallback
 * tracking ID is worked out from the current value at each call.
 */
#include "vrexLabel.h"

namespace vrex
{
Label::Label()
  : m_Color(DefaultColor(1))
{
}

// The itk::Object base is default constructed, so a copy starts with its own reference count and
// without the observers of the original.
Label::Label(const Label& other)
  : itk::Object()
  , m_Value(other.m_Value)
  , m_Name(other.m_Name)
  , m_TrackingID(other.m_TrackingID)
  , m_Color(other.m_Color)
  , m_Opacity(other.m_Opacity)
  , m_Visible(other.m_Visible)
  , m_Locked(other.m_Locked)
{
}

Label::~Label() = default;

Label::Pointer Label::New(unsigned short value, const std::string& name)
{
  Pointer label = New();
  label->m_Value = value;
  label->m_Name = name;
  // New() has already chosen the colour for value 1, so it must be derived again here.
  label->m_Color = DefaultColor(value);
  return label;
}

// The colour stays as it was.
void Label::SetValue(LabelValueType value)
{
  if (value != m_Value)
  {
    m_Value = value;
    this->Modified();
  }
}

void Label::SetName(const std::string& name)
{
  if (name != m_Name)
  {
    m_Name = name;
    this->Modified();
  }
}

std::string Label::GetTrackingID() const
{
  return m_TrackingID.empty() ? std::to_string(m_Value) : m_TrackingID;
}

void Label::SetTrackingID(const std::string& trackingID)
{
  if (trackingID != m_TrackingID)
  {
    m_TrackingID = trackingID;
    this->Modified();
  }
}

void Label::SetColor(const Color& color)
{
  if (!(color == m_Color))
  {
    m_Color = color;
    this->Modified();
  }
}

void Label::SetOpacity(float opacity)
{
  if (opacity != m_Opacity)
  {
    m_Opacity = opacity;
    this->Modified();
  }
}

void Label::SetVisible(bool visible)
{
  if (visible != m_Visible)
  {
    m_Visible = visible;
    this->Modified();
  }
}

void Label::SetLocked(bool locked)
{
  if (locked != m_Locked)
  {
    m_Locked = locked;
    this->Modified();
  }
}

Color Label::DefaultColor(LabelValueType value)
{
  static const float palette[8][3] = { { 1.0f, 0.0f, 0.0f }, { 0.0f, 0.8f, 0.0f }, { 0.0f, 0.4f, 1.0f },
                                       { 1.0f, 0.8f, 0.0f }, { 0.8f, 0.0f, 0.8f }, { 0.0f, 0.8f, 0.8f },
                                       { 1.0f, 0.5f, 0.0f }, { 0.6f, 0.4f, 0.2f } };
  // Adding 7 instead of subtracting 1 avoids a negative index for 0: values 1 and 9 give entry 0,
  // value 8 gives entry 7.
  const float* rgb = palette[(value + 7) % 8];
  Color color;
  color.Set(rgb[0], rgb[1], rgb[2]);
  return color;
}

void Label::PrintSelf(std::ostream& os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "Value: " << m_Value << "\n";
  os << indent << "Name: " << m_Name << "\n";
  os << indent << "Tracking ID: " << GetTrackingID() << "\n";
}
} // namespace vrex
