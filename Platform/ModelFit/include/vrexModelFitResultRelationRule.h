#ifndef VREXMODELFITRESULTRELATIONRULE_H
#define VREXMODELFITRESULTRELATIONRULE_H

#include "vrexModelFitExports.h"

#include <vrexPropertyRelationRuleBase.h>

namespace vrex
{
// Relates a fit result (source) to the image it was fitted on
// (destination). Rule id "modelFitResultToInput".
class VREXMODELFIT_EXPORT ModelFitResultRelationRule : public PropertyRelationRuleBase
{
public:
  vrexClassMacro(ModelFitResultRelationRule, PropertyRelationRuleBase);
  itkFactorylessNewMacro(Self);

  std::string GetRuleID() const override;
  std::string GetDisplayName() const override;

protected:
  ModelFitResultRelationRule();
  ~ModelFitResultRelationRule() override;
};
} // namespace vrex

#endif
