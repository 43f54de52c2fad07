/*
 * Defines the preference paths, preference keys and event topics that dose views share, together
 * with the default reference dose. The strings are initialised at run time, so static initialisers
 * in other source files cannot count on them being ready.
 */
#include "vrexRTUIConstants.h"

namespace vrex
{
// "unkown" is the spelling of the stored keys; existing preferences use it.
const std::string RTUIConstants::ROOT_PREFERENCE_NODE_ID = "/RT/UI";
const std::string RTUIConstants::UNKNOWN_PRESCRIBED_DOSE_HANDLING_AS_DEFAULT_ID = "unkownDoseHandlingStyle";
const std::string RTUIConstants::UNKNOWN_PRESCRIBED_DOSE_HANDLING_VALUE_ID = "unkownDoseHandlingValue";
const std::string RTUIConstants::ROOT_DOSE_VIS_PREFERENCE_NODE_ID = "/RT/UI/doseVis";
// Each path is written out in full, so a change to a parent path has to be repeated here by hand.
const std::string RTUIConstants::ROOT_ISO_PRESETS_PREFERENCE_NODE_ID = "/RT/UI/doseVis/isoPresets";
// This and the names below are keys; a value stored under an old spelling is no longer found once
// the string changes.
const std::string RTUIConstants::REFERENCE_DOSE_ID = "referenceDose";
const std::string RTUIConstants::GLOBAL_REFERENCE_DOSE_SYNC_ID = "globalReferenceDoseSync";
const std::string RTUIConstants::DOSE_DISPLAY_ABSOLUTE_ID = "doseDisplayAbsolute";
const std::string RTUIConstants::GLOBAL_VISIBILITY_ISOLINES_ID = "globalVisibilityIsoLines";
const std::string RTUIConstants::GLOBAL_VISIBILITY_COLORWASH_ID = "globalVisibilityColorWash";
const std::string RTUIConstants::SELECTED_ISO_PRESET_ID = "selectedIsoPreset";
const std::string RTUIConstants::ISO_LEVEL_DOSE_VALUE_ID = "doseValue";
const std::string RTUIConstants::ISO_LEVEL_COLOR_RED_ID = "color_R";
const std::string RTUIConstants::ISO_LEVEL_COLOR_GREEN_ID = "color_G";
const std::string RTUIConstants::ISO_LEVEL_COLOR_BLUE_ID = "color_B";
const std::string RTUIConstants::ISO_LEVEL_VISIBILITY_ISOLINES_ID = "visibleIsoLines";
const std::string RTUIConstants::ISO_LEVEL_VISIBILITY_COLORWASH_ID = "visibleColorWash";

// A new QvrexIsoDoseLevelSetModel starts with this value, so a level of 0.5 reads as 20 Gy until
// another reference dose is set.
const double RTUIConstants::DEFAULT_REFERENCE_DOSE_VALUE = 40.0;

const std::string RTCTKEventConstants::TOPIC_ISO_DOSE_LEVEL_PRESETS = "org/vrex/rt/dosevisualization/presets";
// Repeats the topic above with /CHANGED added; the two need to be kept in step.
const std::string RTCTKEventConstants::TOPIC_ISO_DOSE_LEVEL_PRESETS_CHANGED =
  "org/vrex/rt/dosevisualization/presets/CHANGED";
const std::string RTCTKEventConstants::TOPIC_REFERENCE_DOSE = "org/vrex/rt/dosevisualization/referenceDose";
const std::string RTCTKEventConstants::TOPIC_REFERENCE_DOSE_CHANGED =
  "org/vrex/rt/dosevisualization/referenceDose/CHANGED";
const std::string RTCTKEventConstants::TOPIC_GLOBAL_VISIBILITY_CHANGED =
  "org/vrex/rt/dosevisualization/globalVis/CHANGED";
} // namespace vrex
