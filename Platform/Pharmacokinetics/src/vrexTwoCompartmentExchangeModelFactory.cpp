#include "vrexTwoCompartmentExchangeModelFactory.h"

#include "vrexTwoCompartmentExchangeModelParameterizer.h"
#include "vrexPharmacokineticFactories.h"

namespace vrex
{
TwoCompartmentExchangeModelFactory::TwoCompartmentExchangeModelFactory() = default;
TwoCompartmentExchangeModelFactory::~TwoCompartmentExchangeModelFactory() = default;

ConstraintCheckerBase::Pointer TwoCompartmentExchangeModelFactory::GetDefaultConstraints() const
{
  return detail::PharmacokineticConstraints({ 0, 1 }, { 2, 3 }).GetPointer();
}

ModelParameterizerBase::Pointer TwoCompartmentExchangeModelFactory::DoCreateParameterizer(const modelFit::ModelFitInfo* fit) const
{
  return detail::MakeAIFParameterizer<TwoCompartmentExchangeModelParameterizer>(fit);
}
} // namespace vrex
