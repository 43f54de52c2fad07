/*
 * Starts standard Tofts fits at Ktrans = 0.1 per minute and ve = 0.2, in the order the model reads
 * them. Both lie inside the default barriers, away from the bounds.
 */
#include "vrexStandardToftsModelParameterizer.h"

#include <iterator>

namespace vrex
{
StandardToftsModelParameterizer::StandardToftsModelParameterizer() = default;
StandardToftsModelParameterizer::~StandardToftsModelParameterizer() = default;

StandardToftsModelParameterizer::ParametersType StandardToftsModelParameterizer::GetDefaultInitialParameterization() const
{
  const double values[] = { 0.1, 0.2 };
  ParametersType parameters(static_cast<unsigned int>(std::size(values)));
  for (unsigned int i = 0; i < parameters.GetSize(); ++i)
    parameters[i] = values[i];
  return parameters;
}
} // namespace vrex
