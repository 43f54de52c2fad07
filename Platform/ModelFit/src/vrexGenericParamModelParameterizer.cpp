/*
 * Configures formula models for a fit. The parameter count and the formula live in a prototype
 * model rather than in this class; the setters write to it, the getters read from it, and
 * CreateModel copies both into a new model.
 */
#include "vrexGenericParamModelParameterizer.h"

namespace vrex
{
GenericParamModelParameterizer::GenericParamModelParameterizer() = default;
GenericParamModelParameterizer::~GenericParamModelParameterizer() = default;

void GenericParamModelParameterizer::SetNumberOfParameters(ParametersSizeType count)
{
  if (count < 1 || count > GenericParamModel::MaximumNumberOfParameters)
    vrexThrow() << "The formula model takes 1 to " << GenericParamModel::MaximumNumberOfParameters
                << " parameters, not " << count << ".";
  this->GetPrototype()->SetNumberOfParameters(static_cast<unsigned int>(count));
  // The prototype marks only itself as modified, so the parameterizer has to be marked separately.
  this->Modified();
}

GenericParamModelParameterizer::ParametersSizeType GenericParamModelParameterizer::GetNumberOfParameters() const
{
  return this->GetPrototype()->GetNumberOfParameters();
}

void GenericParamModelParameterizer::SetFunctionString(const FunctionStringType& formula)
{
  this->GetPrototype()->SetFunctionString(formula);
  this->Modified();
}

GenericParamModelParameterizer::FunctionStringType GenericParamModelParameterizer::GetFunctionString() const
{
  return this->GetPrototype()->GetFunctionString();
}

// Passes the count on under the name and in the form that
// GenericParamModel::SetStaticParameterValue accepts: one whole number stored as a double.
GenericParamModelParameterizer::StaticParameterMapType GenericParamModelParameterizer::GetGlobalStaticParameters()
  const
{
  return { { GenericParamModel::NAME_STATIC_PARAMETER_number,
             { static_cast<double>(this->GetNumberOfParameters()) } } };
}

// The vector's length follows the current count, so set the count before asking for start values;
// each is 1.0.
GenericParamModelParameterizer::ParametersType GenericParamModelParameterizer::GetDefaultInitialParameterization()
  const
{
  ParametersType values(static_cast<unsigned int>(this->GetNumberOfParameters()));
  values.Fill(1.0);
  return values;
}

// Hands out a separate model, so later changes to the prototype do not reach it. Either setter
// parses again, and the last one sees both settings; an invalid formula therefore raises no error
// here but when the model is computed.
ModelBase::Pointer GenericParamModelParameterizer::CreateModel() const
{
  auto model = GenericParamModel::New();
  model->SetNumberOfParameters(static_cast<unsigned int>(this->GetNumberOfParameters()));
  model->SetFunctionString(this->GetFunctionString());
  return model.GetPointer();
}
} // namespace vrex
