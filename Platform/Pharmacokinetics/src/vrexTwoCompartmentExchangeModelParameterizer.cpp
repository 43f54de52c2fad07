/*
 * Starts exchange fits at F = 0.5, PS = 0.1, ve = 0.2 and vp = 0.05. The order is the model's, and
 * ve + vp = 0.25 keeps the start inside the default sum barrier.
 */
#include "vrexTwoCompartmentExchangeModelParameterizer.h"

#include <iterator>

namespace vrex
{
TwoCompartmentExchangeModelParameterizer::TwoCompartmentExchangeModelParameterizer() = default;
TwoCompartmentExchangeModelParameterizer::~TwoCompartmentExchangeModelParameterizer() = default;

TwoCompartmentExchangeModelParameterizer::ParametersType TwoCompartmentExchangeModelParameterizer::GetDefaultInitialParameterization() const
{
  const double values[] = { 0.5, 0.1, 0.2, 0.05 };
  ParametersType parameters(static_cast<unsigned int>(std::size(values)));
  for (unsigned int i = 0; i < parameters.GetSize(); ++i)
    parameters[i] = values[i];
  return parameters;
}
} // namespace vrex
