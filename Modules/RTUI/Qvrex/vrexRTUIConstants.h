#ifndef VREXRTUICONSTANTS_H
#define VREXRTUICONSTANTS_H

#include "vrexRTUIExports.h"

#include <string>

namespace vrex
{
// Preference nodes and keys under which dose views keep their dose
// display settings and iso-dose presets, and the default reference dose.
struct VREXRTUI_EXPORT RTUIConstants
{
  static const std::string ROOT_PREFERENCE_NODE_ID;
  static const std::string UNKNOWN_PRESCRIBED_DOSE_HANDLING_AS_DEFAULT_ID;
  static const std::string UNKNOWN_PRESCRIBED_DOSE_HANDLING_VALUE_ID;
  static const std::string ROOT_DOSE_VIS_PREFERENCE_NODE_ID;
  static const std::string ROOT_ISO_PRESETS_PREFERENCE_NODE_ID;
  static const std::string REFERENCE_DOSE_ID;
  static const std::string GLOBAL_REFERENCE_DOSE_SYNC_ID;
  static const std::string DOSE_DISPLAY_ABSOLUTE_ID;
  static const std::string GLOBAL_VISIBILITY_ISOLINES_ID;
  static const std::string GLOBAL_VISIBILITY_COLORWASH_ID;
  static const std::string SELECTED_ISO_PRESET_ID;
  static const std::string ISO_LEVEL_DOSE_VALUE_ID;
  static const std::string ISO_LEVEL_COLOR_RED_ID;
  static const std::string ISO_LEVEL_COLOR_GREEN_ID;
  static const std::string ISO_LEVEL_COLOR_BLUE_ID;
  static const std::string ISO_LEVEL_VISIBILITY_ISOLINES_ID;
  static const std::string ISO_LEVEL_VISIBILITY_COLORWASH_ID;

  // Gy.
  static const double DEFAULT_REFERENCE_DOSE_VALUE;
};

// Event topics under which dose views announce preset, reference-dose and
// global visibility changes.
struct VREXRTUI_EXPORT RTCTKEventConstants
{
  static const std::string TOPIC_ISO_DOSE_LEVEL_PRESETS;
  static const std::string TOPIC_ISO_DOSE_LEVEL_PRESETS_CHANGED;
  static const std::string TOPIC_REFERENCE_DOSE;
  static const std::string TOPIC_REFERENCE_DOSE_CHANGED;
  static const std::string TOPIC_GLOBAL_VISIBILITY_CHANGED;
};
} // namespace vrex

#endif
