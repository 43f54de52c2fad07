#ifndef VREXTESTLOCALE_H
#define VREXTESTLOCALE_H

#include <string>

namespace vrex
{
namespace testing
{
// Builds the decimal-comma locale "de_DE.UTF-8" with localedef into a
// folder of the working directory and points LOCPATH at it. Returns the
// locale name, or "" when it cannot be built on this machine.
std::string MakeDecimalCommaLocale();
} // namespace testing
} // namespace vrex

#endif
