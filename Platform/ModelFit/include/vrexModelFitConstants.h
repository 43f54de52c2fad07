#ifndef VREXMODELFITCONSTANTS_H
#define VREXMODELFITCONSTANTS_H

#include "vrexModelFitExports.h"

#include <string>

namespace vrex
{
// Names and values of the model-fit library: the properties under which a
// fit information record is stored on result data (all "modelfit.*"), the
// parameter types and the fit types.
struct VREXMODELFIT_EXPORT ModelFitConstants
{
  // Data property: the UID of the fit a result belongs to.
  static std::string FIT_UID_PROPERTY_NAME();         // "modelfit.fit.uid"
  static std::string FIT_NAME_PROPERTY_NAME();        // "modelfit.fit.name"
  static std::string FIT_TYPE_PROPERTY_NAME();        // "modelfit.fit.type"
  static std::string FIT_INPUT_IMAGEUID_PROPERTY_NAME(); // "modelfit.fit.input.imageUID"
  static std::string FIT_INPUT_ROIUID_PROPERTY_NAME(); // "modelfit.fit.input.roiUID"
  static std::string FIT_INPUT_DATA_PROPERTY_NAME();  // "modelfit.fit.input.data"
  static std::string FIT_STATIC_PARAMETERS_PROPERTY_NAME(); // "modelfit.fit.staticParameters"

  static std::string MODEL_NAME_PROPERTY_NAME();       // "modelfit.model.name"
  static std::string MODEL_TYPE_PROPERTY_NAME();       // "modelfit.model.type"
  static std::string MODEL_FUNCTION_PROPERTY_NAME();   // "modelfit.model.function"
  static std::string MODEL_FUNCTION_CLASS_PROPERTY_NAME(); // "modelfit.model.functionClass"
  static std::string MODEL_X_PROPERTY_NAME();          // "modelfit.model.x"

  static std::string XAXIS_NAME_PROPERTY_NAME();       // "modelfit.xaxis.name"
  static std::string XAXIS_UNIT_PROPERTY_NAME();       // "modelfit.xaxis.unit"
  static std::string YAXIS_NAME_PROPERTY_NAME();       // "modelfit.yaxis.name"
  static std::string YAXIS_UNIT_PROPERTY_NAME();       // "modelfit.yaxis.unit"

  // Of one result: its parameter's name, type, unit and scale.
  static std::string PARAMETER_NAME_PROPERTY_NAME();   // "modelfit.parameter.name"
  static std::string PARAMETER_TYPE_PROPERTY_NAME();   // "modelfit.parameter.type"
  static std::string PARAMETER_UNIT_PROPERTY_NAME();   // "modelfit.parameter.unit"
  static std::string PARAMETER_SCALE_PROPERTY_NAME();  // "modelfit.parameter.scale"

  static std::string PARAMETER_TYPE_VALUE_PARAMETER();          // "parameter"
  static std::string PARAMETER_TYPE_VALUE_DERIVED_PARAMETER();  // "derived"
  static std::string PARAMETER_TYPE_VALUE_CRITERION();          // "criterion"
  static std::string PARAMETER_TYPE_VALUE_EVALUATION_PARAMETER(); // "evaluation"

  static std::string FIT_TYPE_VALUE_PIXELBASED(); // "pixel-based"
  static std::string FIT_TYPE_VALUE_ROIBASED();   // "ROI-based"
};
} // namespace vrex

#endif
