#ifndef VREXPIXELVALUETESTSUPPORT_H
#define VREXPIXELVALUETESTSUPPORT_H

// The value text the pixel value view must show, made independently of the
// view: printf's "%.2f", or "%.2e" below 0.01 and above 1000000 in
// magnitude, in the "C" locale.

#include <clocale>
#include <cmath>
#include <cstdio>
#include <locale.h>
#include <string>

namespace vrex::testing
{
  inline std::string PrintfPixelValue(double value)
  {
    const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const locale_t previous = uselocale(c);
    char text[64];
    const double magnitude = std::fabs(value);
    std::snprintf(text, sizeof text, magnitude > 1e6 || magnitude < 0.01 ? "%.2e" : "%.2f", value);
    uselocale(previous);
    freelocale(c);
    return text;
  }
}

#endif
