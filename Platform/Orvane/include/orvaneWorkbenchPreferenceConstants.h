#ifndef ORVANEWORKBENCHPREFERENCECONSTANTS_H
#define ORVANEWORKBENCHPREFERENCECONSTANTS_H

namespace orvane
{
  struct WorkbenchPreferenceConstants
  {
    // Root preference (bool): show the intro at the next start.
    static constexpr const char* SHOW_INTRO = "showIntro";
  };
}

#endif
