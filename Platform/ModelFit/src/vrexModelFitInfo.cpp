#include "vrexModelFitInfo.h"

#include "vrexModelParameterizerBase.h"

#include <vrexUIDGenerator.h>

namespace vrex
{
namespace modelFit
{
ModelFitInfo::ModelFitInfo() = default;
ModelFitInfo::~ModelFitInfo() = default;

void ModelFitInfo::AddParameter(Parameter* parameter)
{
  if (!parameter)
    vrexThrow() << "Cannot add a null parameter to a fit information record.";
  std::lock_guard<std::mutex> lock(m_Mutex);
  for (const auto& known : m_Parameters)
    if (known->name == parameter->name && known->type == parameter->type)
      vrexThrow() << "The fit information record has a " << Parameter::TypeToString(parameter->type) << " \""
                  << parameter->name << "\" already.";
  m_Parameters.emplace_back(parameter);
}

Parameter::ConstPointer ModelFitInfo::GetParameter(const std::string& name, Parameter::Type type) const
{
  std::lock_guard<std::mutex> lock(m_Mutex);
  for (const auto& known : m_Parameters)
    if (known->name == name && known->type == type)
      return known;
  return nullptr;
}

ModelFitInfo::ParamListType ModelFitInfo::GetParameters() const
{
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Parameters;
}

void ModelFitInfo::ResetParameterInfo()
{
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Parameters.clear();
}

ModelFitInfo::Pointer CreateFitInfoFromModelParameterizer(const ModelParameterizerBase* parameterizer,
                                                          const BaseData* inputImage,
                                                          const std::string& fitType,
                                                          const std::string& fitName,
                                                          const std::string& roiUID)
{
  if (!parameterizer)
    vrexThrow() << "Cannot describe a fit without a model parameterizer.";
  auto info = ModelFitInfo::New();
  info->uid = UIDGenerator().GetUID();
  info->fitName = fitName;
  info->fitType = fitType;
  info->roiUID = roiUID;
  info->modelName = parameterizer->GetModelDisplayName();
  info->modelType = parameterizer->GetModelType();
  info->function = parameterizer->GetFunctionString();
  info->functionClassID = parameterizer->GetClassID();
  info->x = parameterizer->GetXName();
  info->xAxisName = parameterizer->GetXAxisName();
  info->xAxisUnit = parameterizer->GetXAxisUnit();
  info->yAxisName = parameterizer->GetYAxisName();
  info->yAxisUnit = parameterizer->GetYAxisUnit();
  info->inputImage = dynamic_cast<const Image*>(inputImage);
  if (inputImage)
    info->inputUID = inputImage->GetUID();
  for (const auto& [name, values] : parameterizer->GetGlobalStaticParameters())
    info->staticParamMap.Add(name, values);

  const auto addParameters = [&info](const ModelTraitsInterface::ParameterNamesType& names,
                                     const ModelTraitsInterface::ParamterUnitMapType& units,
                                     const ModelTraitsInterface::ParamterScaleMapType& scales,
                                     Parameter::Type type) {
    for (const auto& name : names)
    {
      auto parameter = Parameter::New();
      parameter->name = name;
      parameter->type = type;
      if (const auto unit = units.find(name); unit != units.end())
        parameter->unit = unit->second;
      if (const auto scale = scales.find(name); scale != scales.end())
        parameter->scale = scale->second;
      info->AddParameter(parameter);
    }
  };
  addParameters(parameterizer->GetParameterNames(), parameterizer->GetParameterUnits(),
                parameterizer->GetParameterScales(), Parameter::Type::Parameter);
  addParameters(parameterizer->GetDerivedParameterNames(), parameterizer->GetDerivedParameterUnits(),
                parameterizer->GetDerivedParameterScales(), Parameter::Type::Derived);
  return info;
}
} // namespace modelFit
} // namespace vrex
