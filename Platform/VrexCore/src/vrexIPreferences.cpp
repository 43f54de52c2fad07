#include "vrexIPreferences.h"

#include <charconv>
#include <cmath>
#include <locale>
#include <sstream>

namespace vrex
{
namespace
{
template <class T>
bool Parse(const std::string& text, T& value)
{
  const char* begin = text.data();
  const char* end = begin + text.size();
  const auto result = std::from_chars(begin, end, value);
  return result.ec == std::errc() && result.ptr == end;
}

template <class T>
std::string Format(T value, int precision)
{
  std::ostringstream stream;
  stream.imbue(std::locale::classic());
  stream.precision(precision);
  stream << value;
  return stream.str();
}
} // namespace

IPreferences::ChangeEvent::ChangeEvent(const IPreferences* source,
                                       const std::string& property,
                                       const std::string& oldValue,
                                       const std::string& newValue)
  : m_Source(source)
  , m_Property(property)
  , m_OldValue(oldValue)
  , m_NewValue(newValue)
{
}

IPreferences::~IPreferences() = default;

bool IPreferences::GetBool(const std::string& key, bool defaultValue) const
{
  const std::string text = Get(key, "");
  if (text == "true" || text == "1")
    return true;
  if (text == "false" || text == "0")
    return false;
  return defaultValue;
}

void IPreferences::PutBool(const std::string& key, bool value)
{
  Put(key, value ? "true" : "false");
}

int IPreferences::GetInt(const std::string& key, int defaultValue) const
{
  int value;
  return Parse(Get(key, ""), value) ? value : defaultValue;
}

void IPreferences::PutInt(const std::string& key, int value)
{
  Put(key, std::to_string(value));
}

float IPreferences::GetFloat(const std::string& key, float defaultValue) const
{
  float value;
  return Parse(Get(key, ""), value) && std::isfinite(value) ? value : defaultValue;
}

void IPreferences::PutFloat(const std::string& key, float value)
{
  Put(key, Format(value, 9));
}

double IPreferences::GetDouble(const std::string& key, double defaultValue) const
{
  double value;
  return Parse(Get(key, ""), value) && std::isfinite(value) ? value : defaultValue;
}

void IPreferences::PutDouble(const std::string& key, double value)
{
  Put(key, Format(value, 17));
}
} // namespace vrex
