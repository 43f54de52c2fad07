#ifndef VREXGENERICPARAMMODELPARAMETERIZER_H
#define VREXGENERICPARAMMODELPARAMETERIZER_H

#include "vrexConcreteModelParameterizerBase.h"
#include "vrexGenericParamModel.h"

namespace vrex
{
// Parameterizer of the formula model: the formula and the parameter count
// (1 to 10, default 1: a; 3: a, b, c). The count is the global static
// parameter "number" of every model it makes. Default start values are 1
// for every parameter. Setting an invalid formula is not refused here; the
// parse error is thrown when a model is first evaluated.
class VREXMODELFIT_EXPORT GenericParamModelParameterizer : public ConcreteModelParameterizerBase<GenericParamModel>
{
public:
  using Self = GenericParamModelParameterizer;
  using Superclass = ConcreteModelParameterizerBase<GenericParamModel>;
  using Pointer = itk::SmartPointer<Self>;
  using ConstPointer = itk::SmartPointer<const Self>;
  itkTypeMacro(GenericParamModelParameterizer, ConcreteModelParameterizerBase);
  itkFactorylessNewMacro(Self);

  // Throws vrex::Exception for a count outside 1..10.
  void SetNumberOfParameters(ParametersSizeType count);
  ParametersSizeType GetNumberOfParameters() const override;
  void SetFunctionString(const FunctionStringType& formula);
  FunctionStringType GetFunctionString() const override;

  StaticParameterMapType GetGlobalStaticParameters() const override;
  ParametersType GetDefaultInitialParameterization() const override;

protected:
  GenericParamModelParameterizer();
  ~GenericParamModelParameterizer() override;
  ModelBase::Pointer CreateModel() const override;
};
} // namespace vrex

#endif
