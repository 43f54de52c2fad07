/*
 * Provides start values and static parameters for fits of the Brix model, in two variants. Both
 * report Tau as a global parameter, shared by all voxels. The first looks up the base value per
 * voxel in an image and reports it as local, while the second holds a single base value and
 * reports it as global. The static parameter names are those of the model, so it can take the
 * values by name.
 */
#include "vrexDescriptivePharmacokineticBrixModelParameterizer.h"

namespace vrex
{
namespace
{
// Shared by both variants, in the model's order A, kep, kel. With a base value of 100 and one
// minute after arrival, these values give 100·(1 + 4·(e^-0.2 - e^-4)/3.8), about 184.
ModelTraitsInterface::ParametersType BrixStartValues()
{
  ModelTraitsInterface::ParametersType values(3);
  values[0] = 1.0;
  values[1] = 4.0;
  values[2] = 0.2;
  return values;
}
} // namespace

DescriptivePharmacokineticBrixModelParameterizer::DescriptivePharmacokineticBrixModelParameterizer() = default;
DescriptivePharmacokineticBrixModelParameterizer::~DescriptivePharmacokineticBrixModelParameterizer() = default;

void DescriptivePharmacokineticBrixModelParameterizer::SetTau(double minutes)
{
  m_Tau = minutes;
  this->Modified();
}

void DescriptivePharmacokineticBrixModelParameterizer::SetBaseImage(const BaseImageType* image)
{
  m_BaseImage = image;
  this->Modified();
}

DescriptivePharmacokineticBrixModelParameterizer::StaticParameterMapType
DescriptivePharmacokineticBrixModelParameterizer::GetGlobalStaticParameters() const
{
  return { { DescriptivePharmacokineticBrixModel::NAME_STATIC_PARAMETER_Tau, { m_Tau } } };
}

DescriptivePharmacokineticBrixModelParameterizer::StaticParameterMapType
DescriptivePharmacokineticBrixModelParameterizer::GetLocalStaticParameters(const IndexType& currentPosition) const
{
  double base = 0.0;
  // GetPixel does no bounds check, so the index is tested first. Without an image, or outside it,
  // the base value stays 0, which makes the Brix signal 0 for any finite parameters.
  if (m_BaseImage && m_BaseImage->GetLargestPossibleRegion().IsInside(currentPosition))
    base = m_BaseImage->GetPixel(currentPosition);
  return { { DescriptivePharmacokineticBrixModel::NAME_STATIC_PARAMETER_BaseValue, { base } } };
}

DescriptivePharmacokineticBrixModelParameterizer::ParametersType
DescriptivePharmacokineticBrixModelParameterizer::GetDefaultInitialParameterization() const
{
  return BrixStartValues();
}

DescriptivePharmacokineticBrixModelValueBasedParameterizer::DescriptivePharmacokineticBrixModelValueBasedParameterizer() =
  default;
DescriptivePharmacokineticBrixModelValueBasedParameterizer::~DescriptivePharmacokineticBrixModelValueBasedParameterizer() =
  default;

void DescriptivePharmacokineticBrixModelValueBasedParameterizer::SetTau(double minutes)
{
  m_Tau = minutes;
  this->Modified();
}

void DescriptivePharmacokineticBrixModelValueBasedParameterizer::SetBaseValue(double value)
{
  m_BaseValue = value;
  this->Modified();
}

// Both static values are returned here, so no position is needed to look up the base value.
DescriptivePharmacokineticBrixModelValueBasedParameterizer::StaticParameterMapType
DescriptivePharmacokineticBrixModelValueBasedParameterizer::GetGlobalStaticParameters() const
{
  return { { DescriptivePharmacokineticBrixModel::NAME_STATIC_PARAMETER_Tau, { m_Tau } },
           { DescriptivePharmacokineticBrixModel::NAME_STATIC_PARAMETER_BaseValue, { m_BaseValue } } };
}

DescriptivePharmacokineticBrixModelValueBasedParameterizer::ParametersType
DescriptivePharmacokineticBrixModelValueBasedParameterizer::GetDefaultInitialParameterization() const
{
  return BrixStartValues();
}
} // namespace vrex
