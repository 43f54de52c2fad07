/*
 * Supplies start values for fits of the extended Tofts model; the arterial input handling is
 * inherited from the AIF-based parameterizer base, instantiated for this model.
 */
#ifndef VREXEXTENDEDTOFTSMODELPARAMETERIZER_H
#define VREXEXTENDEDTOFTSMODELPARAMETERIZER_H

#include "vrexAIFBasedModelParameterizerBase.h"
#include "vrexExtendedToftsModel.h"

namespace vrex
{
// Parameterizer of the extended Tofts model; default start values Ktrans
// 0.1 1/min, ve 0.2, vp 0.05.
class VREXPHARMACOKINETICS_EXPORT ExtendedToftsModelParameterizer : public AIFBasedModelParameterizerBase<ExtendedToftsModel>
{
public:
  using Self = ExtendedToftsModelParameterizer;
  using Superclass = AIFBasedModelParameterizerBase<ExtendedToftsModel>;
  using Pointer = itk::SmartPointer<Self>;
  using ConstPointer = itk::SmartPointer<const Self>;
  itkTypeMacro(ExtendedToftsModelParameterizer, AIFBasedModelParameterizerBase);
  itkFactorylessNewMacro(Self);

  // The start point lies inside the factory's default constraints, since ve + vp = 0.25 <= 1, and
  // it corresponds to kep = 0.1/0.2 = 0.5 1/min.
  ParametersType GetDefaultInitialParameterization() const override;

protected:
  ExtendedToftsModelParameterizer();
  ~ExtendedToftsModelParameterizer() override;
};
} // namespace vrex

#endif
