/*
 * Supplies the start values for a fit of the two-compartment exchange model. Everything else a
 * parameterizer does comes from the base template, instantiated here for that model.
 */
#ifndef VREXTWOCOMPARTMENTEXCHANGEMODELPARAMETERIZER_H
#define VREXTWOCOMPARTMENTEXCHANGEMODELPARAMETERIZER_H

#include "vrexAIFBasedModelParameterizerBase.h"
#include "vrexTwoCompartmentExchangeModel.h"

namespace vrex
{
// Parameterizer of the two-compartment exchange model; default start values
// F 0.5 1/min, PS 0.1 1/min, ve 0.2, vp 0.05.
class VREXPHARMACOKINETICS_EXPORT TwoCompartmentExchangeModelParameterizer : public AIFBasedModelParameterizerBase<TwoCompartmentExchangeModel>
{
public:
  using Self = TwoCompartmentExchangeModelParameterizer;
  using Superclass = AIFBasedModelParameterizerBase<TwoCompartmentExchangeModel>;
  using Pointer = itk::SmartPointer<Self>;
  using ConstPointer = itk::SmartPointer<const Self>;
  itkTypeMacro(TwoCompartmentExchangeModelParameterizer, AIFBasedModelParameterizerBase);
  // New() builds the object directly, without asking the ITK object factory for a substitute. The
  // constructor is protected, so outside code obtains instances through it.
  itkFactorylessNewMacro(Self);

  ParametersType GetDefaultInitialParameterization() const override;

protected:
  TwoCompartmentExchangeModelParameterizer();
  ~TwoCompartmentExchangeModelParameterizer() override;
};
} // namespace vrex

#endif
