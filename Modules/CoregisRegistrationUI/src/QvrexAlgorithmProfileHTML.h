#ifndef QVREX_ALGORITHM_PROFILE_HTML_H
#define QVREX_ALGORITHM_PROFILE_HTML_H

#include "vrexCoregisRegistrationUIExports.h"

#include <crgDeploymentDLLInfo.h>

#include <string>

namespace vrex
{
  /** The HTML document (UTF-8) that the profile viewer shows for a record, as built before the
   * text view reformats it. Profile texts, UID parts and the path are inserted as they are, so
   * markup inside a profile value is rendered. */
  VREXCOREGISREGISTRATIONUI_EXPORT std::string GenerateAlgorithmProfileHTML(const crg::deployment::DLLInfo& info);
}

#endif
