#ifndef VREXNUMBERTEXT_H
#define VREXNUMBERTEXT_H

#include <string>

namespace vrex
{
namespace detail
{
// Decimal text of a number in the "C" notation with precision significant
// digits, and strict parsing of such text (the whole text, finite values).
std::string NumberToText(double value, int precision = 17);
bool TextToNumber(const std::string& text, double& value);
bool TextToNumber(const std::string& text, float& value);
bool TextToNumber(const std::string& text, int& value);
bool TextToNumber(const std::string& text, unsigned int& value);
} // namespace detail
} // namespace vrex

#endif
