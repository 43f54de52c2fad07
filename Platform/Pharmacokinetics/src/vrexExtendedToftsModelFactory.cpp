/*
 * Supplies the extended Tofts model's fitting aids: constraints derived from the ranges of a model
 * made just for that query, and a parameterizer that takes its settings from the fit, or stays as
 * constructed when the pointer is null.
 */
#include "vrexExtendedToftsModelFactory.h"

#include "vrexExtendedToftsModelParameterizer.h"
#include "vrexPharmacokineticFactories.h"

namespace vrex
{
ExtendedToftsModelFactory::ExtendedToftsModelFactory() = default;
ExtendedToftsModelFactory::~ExtendedToftsModelFactory() = default;

ConstraintCheckerBase::Pointer ExtendedToftsModelFactory::GetDefaultConstraints() const
{
  return detail::PharmacokineticConstraints(*ExtendedToftsModel::New()).GetPointer();
}

ModelParameterizerBase::Pointer ExtendedToftsModelFactory::DoCreateParameterizer(const modelFit::ModelFitInfo* fit) const
{
  return detail::MakeAIFParameterizer<ExtendedToftsModelParameterizer>(fit);
}
} // namespace vrex
