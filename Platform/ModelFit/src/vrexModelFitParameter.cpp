#include "vrexModelFitParameter.h"

#include "vrexModelFitConstants.h"

namespace vrex
{
namespace modelFit
{
Parameter::Parameter() = default;
Parameter::~Parameter() = default;

std::string Parameter::TypeToString(Type type)
{
  switch (type)
  {
    case Type::Parameter:
      return ModelFitConstants::PARAMETER_TYPE_VALUE_PARAMETER();
    case Type::Derived:
      return ModelFitConstants::PARAMETER_TYPE_VALUE_DERIVED_PARAMETER();
    case Type::Criterion:
      return ModelFitConstants::PARAMETER_TYPE_VALUE_CRITERION();
    case Type::Evaluation:
      return ModelFitConstants::PARAMETER_TYPE_VALUE_EVALUATION_PARAMETER();
  }
  return "";
}

bool Parameter::StringToType(const std::string& text, Type& type)
{
  for (const Type candidate : { Type::Parameter, Type::Derived, Type::Criterion, Type::Evaluation })
  {
    if (TypeToString(candidate) == text)
    {
      type = candidate;
      return true;
    }
  }
  return false;
}
} // namespace modelFit
} // namespace vrex
