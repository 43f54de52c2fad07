/*
 * Defines the string keys under which a data node stores the display settings of a registration:
 * style switches, grid and field-of-view values, and colours. The mapper base class reads the
 * style and colour keys and compares their change times with its own stamp to decide what to
 * rebuild. The text is the lookup name itself, so changing it cuts off nodes that already carry
 * the old key.
 */
#include "vrexRegVisPropertyTags.h"

namespace vrex
{
  const char* const nodeProp_RegVisGrid = "coregis.RegVis.Grid";
  const char* const nodeProp_RegVisGlyph = "coregis.RegVis.Glyph";
  const char* const nodeProp_RegVisPoints = "coregis.RegVis.Points";
  const char* const nodeProp_RegVisGridShowStart = "coregis.RegVis.Grid.ShowStart";
  const char* const nodeProp_RegVisGridStartColor = "coregis.RegVis.Grid.StartColor";
  const char* const nodeProp_RegVisGridFrequence = "coregis.RegVis.Grid.Frequence";
  const char* const nodeProp_RegVisFOVSize = "coregis.RegVis.FOV.size";
  const char* const nodeProp_RegVisFOVSpacing = "coregis.RegVis.FOV.spacing";
  const char* const nodeProp_RegVisFOVOrigin = "coregis.RegVis.FOV.origin";
  const char* const nodeProp_RegVisDirection = "coregis.RegVis.Direction";
  const char* const nodeProp_RegVisColorStyle = "coregis.RegVis.ColorStyle";
  const char* const nodeProp_RegVisColorUni = "coregis.RegVis.Color.uni";
  const char* const nodeProp_RegVisColor1Value = "coregis.RegVis.Color.1.value";
  const char* const nodeProp_RegVisColor2Value = "coregis.RegVis.Color.2.value";
  const char* const nodeProp_RegVisColor3Value = "coregis.RegVis.Color.3.value";
  const char* const nodeProp_RegVisColor4Value = "coregis.RegVis.Color.4.value";
  // Only colours 2 to 4 have a magnitude, because the mapper pins colour 1 to magnitude 0.
  const char* const nodeProp_RegVisColor2Magnitude = "coregis.RegVis.Color.2.magnitude";
  const char* const nodeProp_RegVisColor3Magnitude = "coregis.RegVis.Color.3.magnitude";
  const char* const nodeProp_RegVisColor4Magnitude = "coregis.RegVis.Color.4.magnitude";
  const char* const nodeProp_RegVisColorInterpolate = "coregis.RegVis.ColorInterpolate";
} // namespace vrex
