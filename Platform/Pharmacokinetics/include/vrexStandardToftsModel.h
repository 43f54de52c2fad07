#ifndef VREXSTANDARDTOFTSMODEL_H
#define VREXSTANDARDTOFTSMODEL_H

#include "vrexAIFBasedModelBase.h"

namespace vrex
{
// Standard Tofts model: C_t = Ktrans·(C_p ⊗ e^{-kep·t}), kep = Ktrans/ve.
// Parameters Ktrans [1/min] and ve (volume fraction); derived kep [1/min].
// Class id "org.vrex.models.pk.standardtofts". Use without a generator:
//   auto p = StandardToftsModelParameterizer::New();
//   p->SetAIF(aif); p->SetAIFTimeGrid(aifGrid); p->SetDefaultTimeGrid(grid);
//   auto curve = p->GenerateParameterizedModel()->GetSignal(parameters);
class VREXPHARMACOKINETICS_EXPORT StandardToftsModel : public AIFBasedModelBase
{
public:
  vrexClassMacro(StandardToftsModel, AIFBasedModelBase);
  vrexNewMacro(Self);

  std::string GetModelDisplayName() const override;
  ModelClassIDType GetClassID() const override;
  FunctionStringType GetFunctionString() const override;
  ParameterNamesType GetParameterNames() const override;
  ParamterUnitMapType GetParameterUnits() const override;
  ParameterRangeMapType GetParameterRanges() const override;
  DerivedParameterNamesType GetDerivedParameterNames() const override;
  DerivedParamterUnitMapType GetDerivedParameterUnits() const override;

protected:
  StandardToftsModel();
  ~StandardToftsModel() override;
  ModelResultType ComputeModelfunction(const ParametersType& parameters) const override;
  DerivedParameterMapType ComputeDerivedParameters(const ParametersType& parameters) const override;
};
} // namespace vrex

#endif
