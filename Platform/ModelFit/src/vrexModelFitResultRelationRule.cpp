#include "vrexModelFitResultRelationRule.h"

namespace vrex
{
ModelFitResultRelationRule::ModelFitResultRelationRule() = default;
ModelFitResultRelationRule::~ModelFitResultRelationRule() = default;

std::string ModelFitResultRelationRule::GetRuleID() const
{
  return "modelFitResultToInput";
}

std::string ModelFitResultRelationRule::GetDisplayName() const
{
  return "model fit result to input image";
}
} // namespace vrex
