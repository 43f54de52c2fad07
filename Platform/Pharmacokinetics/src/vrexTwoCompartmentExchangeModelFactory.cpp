/*
 * Derives the exchange model's default constraints from its ranges: all four parameters stay at or
 * above 0, ve and vp each at or below 1, and, being the two fractions, also their sum. F and PS
 * have no upper barrier.
 */
#include "vrexTwoCompartmentExchangeModelFactory.h"

#include "vrexTwoCompartmentExchangeModelParameterizer.h"
#include "vrexPharmacokineticFactories.h"

namespace vrex
{
TwoCompartmentExchangeModelFactory::TwoCompartmentExchangeModelFactory() = default;
TwoCompartmentExchangeModelFactory::~TwoCompartmentExchangeModelFactory() = default;

ConstraintCheckerBase::Pointer TwoCompartmentExchangeModelFactory::GetDefaultConstraints() const
{
  return detail::PharmacokineticConstraints(*TwoCompartmentExchangeModel::New()).GetPointer();
}

ModelParameterizerBase::Pointer TwoCompartmentExchangeModelFactory::DoCreateParameterizer(const modelFit::ModelFitInfo* fit) const
{
  return detail::MakeAIFParameterizer<TwoCompartmentExchangeModelParameterizer>(fit);
}
} // namespace vrex
