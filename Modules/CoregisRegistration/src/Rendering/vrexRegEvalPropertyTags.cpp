/*
 * Defines the node property keys that steer the evaluation view; the 2D mapper sets defaults under
 * them, reads them and watches them for changes.
 */
#include "vrexRegEvalPropertyTags.h"

namespace vrex
{
  const char* const nodeProp_RegEvalStyle = "coregis.RegEval.Style";
  const char* const nodeProp_RegEvalBlendFactor = "coregis.RegEval.BlendFactor";
  const char* const nodeProp_RegEvalCheckerCount = "coregis.RegEval.CheckerCount";
  const char* const nodeProp_RegEvalWipeStyle = "coregis.RegEval.WipeStyle";
  const char* const nodeProp_RegEvalTargetContour = "coregis.RegEval.TargetContour";
  const char* const nodeProp_RegEvalCurrentPosition = "coregis.RegEval.CurrentPosition";
} // namespace vrex
