#ifndef VREXDESCRIPTIVEPHARMACOKINETICBRIXMODEL_H
#define VREXDESCRIPTIVEPHARMACOKINETICBRIXMODEL_H

#include "vrexPharmacokineticsExports.h"

#include <vrexModelBase.h>

namespace vrex
{
// The descriptive Brix model of a signal curve:
//   S(t) = S0·(1 + A·kep·(e^{-kel·t'} - e^{-kep·t'})/(kep - kel)),
//   t' = max(0, t/60 - tau) in minutes,
// with its limit A·kep·t'·e^{-kel·t'} at kep = kel. Parameters A, kep and
// kel [1/min]; static parameters "Tau" (injection time, min) and
// "BaseValue" (S0). Class id "org.vrex.models.pk.brix".
class VREXPHARMACOKINETICS_EXPORT DescriptivePharmacokineticBrixModel : public ModelBase
{
public:
  vrexClassMacro(DescriptivePharmacokineticBrixModel, ModelBase);
  vrexNewMacro(Self);

  static const std::string NAME_STATIC_PARAMETER_Tau;       // "Tau"
  static const std::string NAME_STATIC_PARAMETER_BaseValue; // "BaseValue"

  void SetTau(double minutes);
  double GetTau() const { return m_Tau; }
  void SetBaseValue(double s0);
  double GetBaseValue() const { return m_BaseValue; }

  std::string GetModelDisplayName() const override;
  std::string GetModelType() const override;
  ModelClassIDType GetClassID() const override;
  FunctionStringType GetFunctionString() const override;
  ParameterNamesType GetParameterNames() const override;
  ParamterUnitMapType GetParameterUnits() const override;
  ParameterRangeMapType GetParameterRanges() const override;
  StaticParameterNamesType GetStaticParameterNames() const override;

protected:
  DescriptivePharmacokineticBrixModel();
  ~DescriptivePharmacokineticBrixModel() override;
  ModelResultType ComputeModelfunction(const ParametersType& parameters) const override;
  void SetStaticParameterValue(const StaticParameterNameType& name, const StaticParameterValuesType& values) override;
  StaticParameterValuesType GetStaticParameterValueInternal(const StaticParameterNameType& name) const override;

private:
  double m_Tau = 0.0;
  double m_BaseValue = 0.0;
};
} // namespace vrex

#endif
