#ifndef VREXREGEVALPROPERTYTAGS_H
#define VREXREGEVALPROPERTYTAGS_H

#include "vrexCoregisRegistrationExports.h"

namespace vrex
{
  // Node property keys of a registration evaluation node (renderer-independent
  // values). The evaluation mapper needs all six: a missing key makes its
  // update fail. RegEvaluationMapper2D::SetDefaultProperties writes them.
  // "coregis.RegEval.Style": RegEvalStyleProperty, how the images are combined.
  VREXCOREGISREGISTRATION_EXPORT extern const char* const nodeProp_RegEvalStyle;
  // "coregis.RegEval.BlendFactor": int, share of the moving image in percent.
  VREXCOREGISREGISTRATION_EXPORT extern const char* const nodeProp_RegEvalBlendFactor;
  // "coregis.RegEval.CheckerCount": int, checkerboard fields per in-plane axis.
  VREXCOREGISREGISTRATION_EXPORT extern const char* const nodeProp_RegEvalCheckerCount;
  // "coregis.RegEval.WipeStyle": RegEvalWipeStyleProperty.
  VREXCOREGISREGISTRATION_EXPORT extern const char* const nodeProp_RegEvalWipeStyle;
  // "coregis.RegEval.TargetContour": bool, contours of the target (true) or moving image.
  VREXCOREGISREGISTRATION_EXPORT extern const char* const nodeProp_RegEvalTargetContour;
  // "coregis.RegEval.CurrentPosition": Point3dProperty, world point where the wipe divides the plane.
  VREXCOREGISREGISTRATION_EXPORT extern const char* const nodeProp_RegEvalCurrentPosition;
} // namespace vrex

#endif
