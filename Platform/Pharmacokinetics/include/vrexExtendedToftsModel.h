#ifndef VREXEXTENDEDTOFTSMODEL_H
#define VREXEXTENDEDTOFTSMODEL_H

#include "vrexAIFBasedModelBase.h"

namespace vrex
{
// Extended Tofts model: C_t = Ktrans·(C_p ⊗ e^{-kep·t}) + vp·C_p, kep =
// Ktrans/ve. Parameters Ktrans [1/min], ve and vp (volume fractions);
// derived kep [1/min]. Class id "org.vrex.models.pk.extendedtofts".
class VREXPHARMACOKINETICS_EXPORT ExtendedToftsModel : public AIFBasedModelBase
{
public:
  vrexClassMacro(ExtendedToftsModel, AIFBasedModelBase);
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
  ExtendedToftsModel();
  ~ExtendedToftsModel() override;
  ModelResultType ComputeModelfunction(const ParametersType& parameters) const override;
  DerivedParameterMapType ComputeDerivedParameters(const ParametersType& parameters) const override;
};
} // namespace vrex

#endif
