/*
 * Stores typed values as text on top of the string-based Get and Put, so a storage class deals
 * with strings alone. A typed getter parses what Get returns and falls back to the caller's
 * default when the text doesn't parse.
 */
#include "vrexIPreferences.h"

#include "vrexNumberText.h"

namespace vrex
{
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
  // The match is exact and case-sensitive: a stored "TRUE" or "yes" yields defaultValue.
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
  // value starts uninitialised, so it may be read only after TextToNumber reports success.
  return detail::TextToNumber(Get(key, ""), value) ? value : defaultValue;
}

void IPreferences::PutInt(const std::string& key, int value)
{
  Put(key, std::to_string(value));
}

float IPreferences::GetFloat(const std::string& key, float defaultValue) const
{
  float value;
  return detail::TextToNumber(Get(key, ""), value) ? value : defaultValue;
}

void IPreferences::PutFloat(const std::string& key, float value)
{
  // Nine significant digits are enough to tell any two floats apart.
  Put(key, detail::NumberToText(value, 9));
}

double IPreferences::GetDouble(const std::string& key, double defaultValue) const
{
  double value;
  return detail::TextToNumber(Get(key, ""), value) ? value : defaultValue;
}

void IPreferences::PutDouble(const std::string& key, double value)
{
  // A double needs 17 significant digits to survive the way to text and back.
  Put(key, detail::NumberToText(value, 17));
}
} // namespace vrex
