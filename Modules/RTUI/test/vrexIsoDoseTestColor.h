#ifndef VREX_ISO_DOSE_TEST_COLOR_H
#define VREX_ISO_DOSE_TEST_COLOR_H

#include "vrexColor.h"

namespace vrex::testing
{
  /** The colour of the given components, as iso-dose levels hold it. */
  inline vrex::Color MakeColor(float r, float g, float b)
  {
    vrex::Color color;
    color.Set(r, g, b);
    return color;
  }
}

#endif
