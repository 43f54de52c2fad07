#include "vrexModelFitResultHelper.h"

#include "vrexModelFitConstants.h"
#include "vrexModelFitResultRelationRule.h"

#include <vrexNodePredicateFunction.h>
#include <vrexStringProperty.h>

#include <charconv>
#include <map>

namespace vrex
{
namespace modelFit
{
namespace
{
using Constants = ModelFitConstants;

const std::string StaticParameterPrefix()
{
  return Constants::FIT_STATIC_PARAMETERS_PROPERTY_NAME() + ".";
}

const std::string InputDataPrefix()
{
  return Constants::FIT_INPUT_DATA_PROPERTY_NAME() + ".";
}

// Shortest text that reads back as the same double, in any locale.
std::string FormatDouble(double value)
{
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return std::string(buffer, result.ptr);
}

std::string FormatDoubles(const std::vector<double>& values)
{
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i)
  {
    if (i)
      text += ';';
    text += FormatDouble(values[i]);
  }
  return text;
}

bool ParseDouble(const std::string& text, double& value)
{
  if (text.empty())
    return false;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool ParseDoubles(const std::string& text, std::vector<double>& values)
{
  values.clear();
  if (text.empty())
    return true;
  std::size_t start = 0;
  for (;;)
  {
    const std::size_t end = text.find(';', start);
    double value = 0.0;
    if (!ParseDouble(text.substr(start, end == std::string::npos ? std::string::npos : end - start), value))
      return false;
    values.push_back(value);
    if (end == std::string::npos)
      return true;
    start = end + 1;
  }
}

void SetString(BaseData* data, const std::string& key, const std::string& value)
{
  data->SetProperty(key, StringProperty::New(value));
}

bool GetString(const BaseData* data, const std::string& key, std::string& value)
{
  const BaseProperty::ConstPointer property = data->GetConstProperty(key);
  const auto* text = dynamic_cast<const StringProperty*>(property.GetPointer());
  if (!text)
    return false;
  value = text->GetValue();
  return true;
}

// The fit-level fields, each with its property name.
std::vector<std::pair<std::string, std::string ModelFitInfo::*>> FitFields()
{
  return {
    { Constants::FIT_UID_PROPERTY_NAME(), &ModelFitInfo::uid },
    { Constants::FIT_NAME_PROPERTY_NAME(), &ModelFitInfo::fitName },
    { Constants::FIT_TYPE_PROPERTY_NAME(), &ModelFitInfo::fitType },
    { Constants::FIT_INPUT_IMAGEUID_PROPERTY_NAME(), &ModelFitInfo::inputUID },
    { Constants::FIT_INPUT_ROIUID_PROPERTY_NAME(), &ModelFitInfo::roiUID },
    { Constants::MODEL_NAME_PROPERTY_NAME(), &ModelFitInfo::modelName },
    { Constants::MODEL_TYPE_PROPERTY_NAME(), &ModelFitInfo::modelType },
    { Constants::MODEL_FUNCTION_PROPERTY_NAME(), &ModelFitInfo::function },
    { Constants::MODEL_FUNCTION_CLASS_PROPERTY_NAME(), &ModelFitInfo::functionClassID },
    { Constants::MODEL_X_PROPERTY_NAME(), &ModelFitInfo::x },
    { Constants::XAXIS_NAME_PROPERTY_NAME(), &ModelFitInfo::xAxisName },
    { Constants::XAXIS_UNIT_PROPERTY_NAME(), &ModelFitInfo::xAxisUnit },
    { Constants::YAXIS_NAME_PROPERTY_NAME(), &ModelFitInfo::yAxisName },
    { Constants::YAXIS_UNIT_PROPERTY_NAME(), &ModelFitInfo::yAxisUnit },
  };
}

// What one result's data says of its fit; false when incomplete.
bool ReadFitProperties(const BaseData* data, ModelFitInfo& info, Parameter& parameter)
{
  for (const auto& [key, field] : FitFields())
    if (!GetString(data, key, info.*field))
      return false;
  std::string type, scale;
  if (!GetString(data, Constants::PARAMETER_NAME_PROPERTY_NAME(), parameter.name) || parameter.name.empty() ||
      !GetString(data, Constants::PARAMETER_TYPE_PROPERTY_NAME(), type) ||
      !Parameter::StringToType(type, parameter.type) ||
      !GetString(data, Constants::PARAMETER_UNIT_PROPERTY_NAME(), parameter.unit) ||
      !GetString(data, Constants::PARAMETER_SCALE_PROPERTY_NAME(), scale) || !ParseDouble(scale, parameter.scale))
    return false;
  for (const auto& key : data->GetPropertyKeys())
  {
    std::string text;
    std::vector<double> values;
    for (const bool isStatic : { true, false })
    {
      const std::string prefix = isStatic ? StaticParameterPrefix() : InputDataPrefix();
      if (key.compare(0, prefix.size(), prefix) != 0)
        continue;
      if (key.size() == prefix.size() || !GetString(data, key, text) || !ParseDoubles(text, values))
        return false;
      if (isStatic)
        info.staticParamMap.Add(key.substr(prefix.size()), values);
      else
        info.inputData.SetTableValue(key.substr(prefix.size()), values);
    }
  }
  return !info.uid.empty() && !info.functionClassID.empty();
}

bool SameFit(const ModelFitInfo& a, const ModelFitInfo& b)
{
  for (const auto& field : FitFields())
    if (a.*(field.second) != b.*(field.second))
      return false;
  return a.staticParamMap == b.staticParamMap && a.inputData == b.inputData;
}
} // namespace

void SetModelFitDataProperties(BaseData* data, const ModelFitInfo* fitInfo)
{
  if (!data || !fitInfo)
    vrexThrow() << "Cannot store fit information without data and a fit information record.";
  for (const auto& [key, field] : FitFields())
    SetString(data, key, fitInfo->*field);
  for (const auto& [name, values] : fitInfo->staticParamMap)
    SetString(data, StaticParameterPrefix() + name, FormatDoubles(values));
  for (const auto& [key, values] : fitInfo->inputData.GetLookupTable())
    SetString(data, InputDataPrefix() + key, FormatDoubles(values));
}

ModelFitResultNodeVectorType CreateResultNodeMap(const ModelFitResultImageMapType& parameterImages,
                                                 const ModelFitResultImageMapType& derivedImages,
                                                 const ModelFitResultImageMapType& criterionImages,
                                                 const ModelFitResultImageMapType& evaluationImages,
                                                 const ModelFitInfo* fitInfo)
{
  if (!fitInfo)
    vrexThrow() << "Cannot create result nodes without fit information.";
  const auto rule = ModelFitResultRelationRule::New();
  ModelFitResultNodeVectorType nodes;
  const std::pair<const ModelFitResultImageMapType*, Parameter::Type> tables[] = {
    { &parameterImages, Parameter::Type::Parameter },
    { &derivedImages, Parameter::Type::Derived },
    { &criterionImages, Parameter::Type::Criterion },
    { &evaluationImages, Parameter::Type::Evaluation },
  };
  for (const auto& [images, type] : tables)
  {
    for (const auto& [name, image] : *images)
    {
      if (!image)
        continue;
      std::string unit;
      double scale = 1.0;
      if (const auto known = fitInfo->GetParameter(name, type))
      {
        unit = known->unit;
        scale = known->scale;
      }
      SetModelFitDataProperties(image, fitInfo);
      SetString(image, Constants::PARAMETER_NAME_PROPERTY_NAME(), name);
      SetString(image, Constants::PARAMETER_TYPE_PROPERTY_NAME(), Parameter::TypeToString(type));
      SetString(image, Constants::PARAMETER_UNIT_PROPERTY_NAME(), unit);
      SetString(image, Constants::PARAMETER_SCALE_PROPERTY_NAME(), FormatDouble(scale));
      auto node = DataNode::New();
      node->SetData(image);
      node->SetName(name);
      node->SetStringProperty(Constants::PARAMETER_TYPE_PROPERTY_NAME(), Parameter::TypeToString(type));
      if (fitInfo->inputImage)
        rule->Connect(image, fitInfo->inputImage);
      nodes.push_back(node);
    }
  }
  return nodes;
}

void StoreResultsInDataStorage(DataStorage* storage, const ModelFitResultNodeVectorType& resultNodes, DataNode* parentNode)
{
  if (!storage)
    vrexThrow() << "Cannot store fit results without a data storage.";
  for (const auto& node : resultNodes)
    if (node)
      storage->Add(node, parentNode);
}

std::set<std::string> GetFitUIDsOfNode(const DataNode* node, const DataStorage* storage)
{
  std::set<std::string> uids;
  if (!node || !node->GetData())
    return uids;
  std::string uid;
  if (GetString(node->GetData(), Constants::FIT_UID_PROPERTY_NAME(), uid))
    uids.insert(uid);
  if (!storage)
    return uids;
  const auto rule = ModelFitResultRelationRule::New();
  const auto results = storage->GetSubset(rule->GetSourcesDetector(node->GetData()));
  for (const auto& result : *results)
    if (result->GetData() && GetString(result->GetData(), Constants::FIT_UID_PROPERTY_NAME(), uid))
      uids.insert(uid);
  return uids;
}

ModelFitInfo::ConstPointer CreateFitInfoFromNode(const std::string& uid, const DataStorage* storage)
{
  if (!storage || uid.empty())
    return nullptr;
  ModelFitInfo::Pointer info;
  const auto nodes = storage->GetAll();
  for (const auto& node : *nodes)
  {
    const BaseData* data = node->GetData();
    std::string nodeUID;
    if (!data || !GetString(data, Constants::FIT_UID_PROPERTY_NAME(), nodeUID) || nodeUID != uid)
      continue;
    auto read = ModelFitInfo::New();
    auto parameter = Parameter::New();
    if (!ReadFitProperties(data, *read, *parameter))
      return nullptr;
    if (!info)
      info = read;
    else if (!SameFit(*info, *read))
      return nullptr;
    parameter->image = dynamic_cast<const Image*>(data);
    if (!parameter->image || info->GetParameter(parameter->name, parameter->type))
      return nullptr;
    info->AddParameter(parameter);
  }
  if (!info)
    return nullptr;
  if (!info->inputUID.empty())
    for (const auto& node : *nodes)
      if (node->GetData() && node->GetData()->GetUID() == info->inputUID)
        info->inputImage = dynamic_cast<const Image*>(node->GetData());
  return info.GetPointer();
}
} // namespace modelFit
} // namespace vrex
