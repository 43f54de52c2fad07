/*
 * Builds the standard Tofts model's default barriers, which keep Ktrans at or above 0 and ve
 * within 0..1 but leave Ktrans open upwards, and creates parameterizers, configured only if a fit
 * is passed.
 */
#include "vrexStandardToftsModelFactory.h"

#include "vrexStandardToftsModelParameterizer.h"
#include "vrexPharmacokineticFactories.h"

namespace vrex
{
StandardToftsModelFactory::StandardToftsModelFactory() = default;
StandardToftsModelFactory::~StandardToftsModelFactory() = default;

ConstraintCheckerBase::Pointer StandardToftsModelFactory::GetDefaultConstraints() const
{
  return detail::PharmacokineticConstraints(*StandardToftsModel::New()).GetPointer();
}

ModelParameterizerBase::Pointer StandardToftsModelFactory::DoCreateParameterizer(const modelFit::ModelFitInfo* fit) const
{
  return detail::MakeAIFParameterizer<StandardToftsModelParameterizer>(fit);
}
} // namespace vrex
