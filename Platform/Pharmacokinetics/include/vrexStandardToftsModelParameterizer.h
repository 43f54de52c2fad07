/*
 * Supplies start values for fits of the standard Tofts model. The inherited setters take the AIF,
 * its time grid and the default time grid, which are set before GenerateParameterizedModel is
 * called.
 */
#ifndef VREXSTANDARDTOFTSMODELPARAMETERIZER_H
#define VREXSTANDARDTOFTSMODELPARAMETERIZER_H

#include "vrexAIFBasedModelParameterizerBase.h"
#include "vrexStandardToftsModel.h"

namespace vrex
{
// Parameterizer of the standard Tofts model; default start values Ktrans
// 0.1 1/min, ve 0.2.
class VREXPHARMACOKINETICS_EXPORT StandardToftsModelParameterizer : public AIFBasedModelParameterizerBase<StandardToftsModel>
{
public:
  using Self = StandardToftsModelParameterizer;
  using Superclass = AIFBasedModelParameterizerBase<StandardToftsModel>;
  using Pointer = itk::SmartPointer<Self>;
  using ConstPointer = itk::SmartPointer<const Self>;
  itkTypeMacro(StandardToftsModelParameterizer, AIFBasedModelParameterizerBase);
  itkFactorylessNewMacro(Self);

  // These values correspond to kep = 0.1/0.2 = 0.5 1/min and satisfy the factory's default
  // constraints.
  ParametersType GetDefaultInitialParameterization() const override;

protected:
  StandardToftsModelParameterizer();
  ~StandardToftsModelParameterizer() override;
};
} // namespace vrex

#endif
