/*
 * Defines the texts under which a fit, its model, its axes and its parameters are described as
 * properties, together with the fixed values for the type properties. The keys share the prefix
 * "modelfit." followed by the item they describe, while the VALUE functions return bare words.
 * Each call builds its string from a literal, so no static object has to be initialized first.
 * Changing a literal breaks the match with anything already stored under the old text.
 */
#include "vrexModelFitConstants.h"

namespace vrex
{
std::string ModelFitConstants::FIT_UID_PROPERTY_NAME() { return "modelfit.fit.uid"; }
std::string ModelFitConstants::FIT_NAME_PROPERTY_NAME() { return "modelfit.fit.name"; }
std::string ModelFitConstants::FIT_TYPE_PROPERTY_NAME() { return "modelfit.fit.type"; }
std::string ModelFitConstants::FIT_INPUT_IMAGEUID_PROPERTY_NAME() { return "modelfit.fit.input.imageUID"; }
std::string ModelFitConstants::FIT_INPUT_ROIUID_PROPERTY_NAME() { return "modelfit.fit.input.roiUID"; }
std::string ModelFitConstants::FIT_INPUT_DATA_PROPERTY_NAME() { return "modelfit.fit.input.data"; }
std::string ModelFitConstants::FIT_STATIC_PARAMETERS_PROPERTY_NAME() { return "modelfit.fit.staticParameters"; }
std::string ModelFitConstants::MODEL_NAME_PROPERTY_NAME() { return "modelfit.model.name"; }
std::string ModelFitConstants::MODEL_TYPE_PROPERTY_NAME() { return "modelfit.model.type"; }
// This key is a prefix of the functionClass key below, so a lookup has to compare the whole text,
// not just its beginning.
std::string ModelFitConstants::MODEL_FUNCTION_PROPERTY_NAME() { return "modelfit.model.function"; }
std::string ModelFitConstants::MODEL_FUNCTION_CLASS_PROPERTY_NAME() { return "modelfit.model.functionClass"; }
std::string ModelFitConstants::MODEL_X_PROPERTY_NAME() { return "modelfit.model.x"; }
std::string ModelFitConstants::XAXIS_NAME_PROPERTY_NAME() { return "modelfit.xaxis.name"; }
std::string ModelFitConstants::XAXIS_UNIT_PROPERTY_NAME() { return "modelfit.xaxis.unit"; }
std::string ModelFitConstants::YAXIS_NAME_PROPERTY_NAME() { return "modelfit.yaxis.name"; }
std::string ModelFitConstants::YAXIS_UNIT_PROPERTY_NAME() { return "modelfit.yaxis.unit"; }
std::string ModelFitConstants::PARAMETER_NAME_PROPERTY_NAME() { return "modelfit.parameter.name"; }
std::string ModelFitConstants::PARAMETER_TYPE_PROPERTY_NAME() { return "modelfit.parameter.type"; }
std::string ModelFitConstants::PARAMETER_UNIT_PROPERTY_NAME() { return "modelfit.parameter.unit"; }
std::string ModelFitConstants::PARAMETER_SCALE_PROPERTY_NAME() { return "modelfit.parameter.scale"; }
// These four words parallel the output groups of ModelFitFunctorBase: model parameters, derived
// parameters, criteria and evaluation parameters. Its debug outputs have no word of their own
// here.
std::string ModelFitConstants::PARAMETER_TYPE_VALUE_PARAMETER() { return "parameter"; }
std::string ModelFitConstants::PARAMETER_TYPE_VALUE_DERIVED_PARAMETER() { return "derived"; }
std::string ModelFitConstants::PARAMETER_TYPE_VALUE_CRITERION() { return "criterion"; }
std::string ModelFitConstants::PARAMETER_TYPE_VALUE_EVALUATION_PARAMETER() { return "evaluation"; }
// The two fit types differ in capitalization, which matters to an exact comparison.
std::string ModelFitConstants::FIT_TYPE_VALUE_PIXELBASED() { return "pixel-based"; }
std::string ModelFitConstants::FIT_TYPE_VALUE_ROIBASED() { return "ROI-based"; }
} // namespace vrex
