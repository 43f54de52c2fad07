#ifndef VREXGENERICPARAMMODEL_H
#define VREXGENERICPARAMMODEL_H

#include "vrexFormulaParser.h"
#include "vrexModelBase.h"

namespace vrex
{
// The user formula model: y = f(x; a, b, ...) with the formula grammar of
// FormulaParser and the first "number" (1 to 10, default 1) of the
// parameters a..j. Class id "org.vrex.models.generic".
//
// The formula is parsed once whenever it or the parameter count changes.
// An invalid formula is not reported there: GetSignal throws the parse error
// (naming formula and position), so that a fit reports it when it first
// evaluates the model.
class VREXMODELFIT_EXPORT GenericParamModel : public ModelBase
{
public:
  vrexClassMacro(GenericParamModel, ModelBase);
  vrexNewMacro(Self);

  // The static parameter that holds the parameter count: "number".
  static const std::string NAME_STATIC_PARAMETER_number;
  static constexpr unsigned int MaximumNumberOfParameters = 10;

  void SetFunctionString(const FunctionStringType& formula);
  // 1 to MaximumNumberOfParameters; throws vrex::Exception otherwise.
  void SetNumberOfParameters(unsigned int count);

  std::string GetModelDisplayName() const override;
  ModelClassIDType GetClassID() const override;
  FunctionStringType GetFunctionString() const override;
  ParameterNamesType GetParameterNames() const override;
  StaticParameterNamesType GetStaticParameterNames() const override;

protected:
  GenericParamModel();
  ~GenericParamModel() override;
  ModelResultType ComputeModelfunction(const ParametersType& parameters) const override;
  void SetStaticParameterValue(const StaticParameterNameType& name, const StaticParameterValuesType& values) override;
  StaticParameterValuesType GetStaticParameterValueInternal(const StaticParameterNameType& name) const override;

private:
  void ParseFormula();

  FunctionStringType m_Formula;
  unsigned int m_NumberOfParameters = 1;
  std::shared_ptr<const FormulaExpression> m_Expression;
  std::string m_ParseError;
};
} // namespace vrex

#endif
