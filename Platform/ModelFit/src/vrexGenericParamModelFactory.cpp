/*
 * Builds a formula parameterizer and, when a fit description is given, copies its parameter count
 * and formula into it. Without a description the parameterizer keeps its defaults.
 */
#include "vrexGenericParamModelFactory.h"

#include "vrexGenericParamModelParameterizer.h"

#include <cmath>

namespace vrex
{
GenericParamModelFactory::GenericParamModelFactory() = default;
GenericParamModelFactory::~GenericParamModelFactory() = default;

ModelParameterizerBase::Pointer GenericParamModelFactory::DoCreateParameterizer(
  const modelFit::ModelFitInfo* fit) const
{
  auto parameterizer = GenericParamModelParameterizer::New();
  if (fit)
  {
    // A description without this entry leaves the default count in place, while its formula is
    // still applied.
    if (fit->staticParamMap.Contains(GenericParamModel::NAME_STATIC_PARAMETER_number))
    {
      const auto& values = fit->staticParamMap.Get(GenericParamModel::NAME_STATIC_PARAMETER_number);
      // The count is checked as a number: outside the range of the count's
      // type the conversion would be undefined.
      if (values.size() != 1 || values[0] != std::floor(values[0]) || !(values[0] >= 1) ||
          values[0] > GenericParamModel::MaximumNumberOfParameters)
        vrexThrow() << "The fit's static parameter \"" << GenericParamModel::NAME_STATIC_PARAMETER_number
                    << "\" is no parameter count from 1 to " << GenericParamModel::MaximumNumberOfParameters << ".";
      parameterizer->SetNumberOfParameters(static_cast<ModelTraitsInterface::ParametersSizeType>(values[0]));
    }
    parameterizer->SetFunctionString(fit->function);
  }
  return parameterizer.GetPointer();
}
} // namespace vrex
