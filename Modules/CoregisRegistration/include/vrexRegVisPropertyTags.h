#ifndef VREXREGVISPROPERTYTAGS_H
#define VREXREGVISPROPERTYTAGS_H

#include "vrexCoregisRegistrationExports.h"

#include <cstddef>

namespace vrex
{
  // Node property keys that steer how a registration node is drawn. The
  // display reads them and never adds a missing one; the registration
  // visualizer writes them with their defaults.
  VREXCOREGISREGISTRATION_EXPORT extern const char* const nodeProp_RegVisGrid;
  VREXCOREGISREGISTRATION_EXPORT extern const char* const nodeProp_RegVisGlyph;
  VREXCOREGISREGISTRATION_EXPORT extern const char* const nodeProp_RegVisPoints;
  VREXCOREGISREGISTRATION_EXPORT extern const char* const nodeProp_RegVisGridShowStart;
  VREXCOREGISREGISTRATION_EXPORT extern const char* const nodeProp_RegVisGridStartColor;
  VREXCOREGISREGISTRATION_EXPORT extern const char* const nodeProp_RegVisGridFrequence;
  VREXCOREGISREGISTRATION_EXPORT extern const char* const nodeProp_RegVisFOVSize;
  VREXCOREGISREGISTRATION_EXPORT extern const char* const nodeProp_RegVisFOVSpacing;
  VREXCOREGISREGISTRATION_EXPORT extern const char* const nodeProp_RegVisFOVOrigin;
  VREXCOREGISREGISTRATION_EXPORT extern const char* const nodeProp_RegVisDirection;
  VREXCOREGISREGISTRATION_EXPORT extern const char* const nodeProp_RegVisColorStyle;
  VREXCOREGISREGISTRATION_EXPORT extern const char* const nodeProp_RegVisColorUni;
  VREXCOREGISREGISTRATION_EXPORT extern const char* const nodeProp_RegVisColor1Value;
  VREXCOREGISREGISTRATION_EXPORT extern const char* const nodeProp_RegVisColor2Value;
  VREXCOREGISREGISTRATION_EXPORT extern const char* const nodeProp_RegVisColor3Value;
  VREXCOREGISREGISTRATION_EXPORT extern const char* const nodeProp_RegVisColor4Value;
  VREXCOREGISREGISTRATION_EXPORT extern const char* const nodeProp_RegVisColor2Magnitude;
  VREXCOREGISREGISTRATION_EXPORT extern const char* const nodeProp_RegVisColor3Magnitude;
  VREXCOREGISREGISTRATION_EXPORT extern const char* const nodeProp_RegVisColor4Magnitude;
  VREXCOREGISREGISTRATION_EXPORT extern const char* const nodeProp_RegVisColorInterpolate;

  // Largest lattice (number of points) the grid and glyph generators build.
  // Larger lattices are refused: building them would stall the GUI thread
  // for minutes. Covers a 100 mm field of view at 1 mm spacing (101^3) and a
  // 1000 x 1000 slice lattice.
  constexpr std::size_t RegVisMaxLatticePoints = 1200000;
} // namespace vrex

#endif
