/*
 * Converts numbers to text and back, independent of the global locale.
 */
#include "vrexNumberText.h"

#include <charconv>
#include <cmath>
#include <locale>
#include <sstream>

namespace vrex
{
namespace detail
{
namespace
{
template <class T>
bool Parse(const std::string& text, T& value)
{
  const char* begin = text.data();
  const char* end = begin + text.size();
  const auto result = std::from_chars(begin, end, value);
  // The whole text must be consumed: "12abc" stops at the a and fails, though value is already 12.
  return result.ec == std::errc() && result.ptr == end;
}
} // namespace

std::string NumberToText(double value, int precision)
{
  std::ostringstream stream;
  // A global locale with a decimal comma would otherwise write 1,5, which Parse refuses.
  stream.imbue(std::locale::classic());
  stream.precision(precision);
  stream << value;
  return stream.str();
}

bool TextToNumber(const std::string& text, double& value)
{
  // from_chars also reads "inf" and "nan", which are refused here.
  return Parse(text, value) && std::isfinite(value);
}

bool TextToNumber(const std::string& text, float& value)
{
  return Parse(text, value) && std::isfinite(value);
}

bool TextToNumber(const std::string& text, int& value)
{
  return Parse(text, value);
}

bool TextToNumber(const std::string& text, unsigned int& value)
{
  return Parse(text, value);
}
} // namespace detail
} // namespace vrex
