#ifndef VREXTWOCOMPARTMENTEXCHANGEMODEL_H
#define VREXTWOCOMPARTMENTEXCHANGEMODEL_H

#include "vrexAIFBasedModelBase.h"

namespace vrex
{
// Two-compartment exchange model: plasma (vp) and interstitium (ve) with
// plasma flow F and permeability-surface product PS (both 1/min, per ml of
// tissue):
//   vp·dCp/dt = F·(C_a - Cp) + PS·(Ce - Cp),  ve·dCe/dt = PS·(Cp - Ce),
//   C_t = vp·Cp + ve·Ce,
// solved as C_t = Σ c_j·(C_a ⊗ e^{-σ_j·t}) with the two eigenvalues -σ_j of
// the system (the standard bi-exponential form). PS = 0 gives one plasma
// compartment, C_t = F·(C_a ⊗ e^{-(F/vp)·t}); a very large F gives extended
// Tofts with Ktrans = PS. Class id "org.vrex.models.pk.twocompartmentexchange".
class VREXPHARMACOKINETICS_EXPORT TwoCompartmentExchangeModel : public AIFBasedModelBase
{
public:
  vrexClassMacro(TwoCompartmentExchangeModel, AIFBasedModelBase);
  vrexNewMacro(Self);

  std::string GetModelDisplayName() const override;
  ModelClassIDType GetClassID() const override;
  FunctionStringType GetFunctionString() const override;
  ParameterNamesType GetParameterNames() const override;
  ParamterUnitMapType GetParameterUnits() const override;
  ParameterRangeMapType GetParameterRanges() const override;

protected:
  TwoCompartmentExchangeModel();
  ~TwoCompartmentExchangeModel() override;
  ModelResultType ComputeModelfunction(const ParametersType& parameters) const override;
};
} // namespace vrex

#endif
