/*
 * Gives the extended Tofts fit its starting point, three values in the model's parameter order.
 * The array's size follows the list, so a changed model needs only the list adapted.
 */
#include "vrexExtendedToftsModelParameterizer.h"

#include <iterator>

namespace vrex
{
ExtendedToftsModelParameterizer::ExtendedToftsModelParameterizer() = default;
ExtendedToftsModelParameterizer::~ExtendedToftsModelParameterizer() = default;

ExtendedToftsModelParameterizer::ParametersType ExtendedToftsModelParameterizer::GetDefaultInitialParameterization() const
{
  const double values[] = { 0.1, 0.2, 0.05 };
  ParametersType parameters(static_cast<unsigned int>(std::size(values)));
  for (unsigned int i = 0; i < parameters.GetSize(); ++i)
    parameters[i] = values[i];
  return parameters;
}
} // namespace vrex
