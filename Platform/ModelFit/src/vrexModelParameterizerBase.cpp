/*
 * Builds models that are ready to evaluate, and supplies the start values of their fit. A model
 * gets the default time grid first, then the global static parameters, then, if a voxel position
 * is given, the local ones of that position. The static parameter getters return empty maps here,
 * so a model without such parameters needs no override.
 */
#include "vrexModelParameterizerBase.h"

namespace vrex
{
ModelParameterizerBase::ModelParameterizerBase() = default;
ModelParameterizerBase::~ModelParameterizerBase() = default;

void ModelParameterizerBase::SetDefaultTimeGrid(const TimeGridType& grid)
{
  m_DefaultTimeGrid = grid;
  this->Modified();
}

void ModelParameterizerBase::SetReferenceGeometry(const BaseGeometry* geometry)
{
  m_ReferenceGeometry = geometry;
}

void ModelParameterizerBase::SetInitialParameterizationDelegate(InitialParameterizationDelegateBase* delegate)
{
  m_Delegate = delegate;
  this->Modified();
}

ModelParameterizerBase::StaticParameterMapType ModelParameterizerBase::GetGlobalStaticParameters() const
{
  return {};
}

ModelParameterizerBase::StaticParameterMapType ModelParameterizerBase::GetLocalStaticParameters(
  const IndexType&) const
{
  return {};
}

ModelParameterizerBase::ParametersType ModelParameterizerBase::GetInitialParameterization(
  const IndexType& currentPosition) const
{
  // A delegate takes precedence over the model's own default start values. It receives the
  // reference geometry, so that has to be set before start values are requested.
  if (m_Delegate)
    return m_Delegate->GetInitialParameterization(currentPosition, m_ReferenceGeometry);
  return this->GetDefaultInitialParameterization();
}

ModelParameterizerBase::ParametersType ModelParameterizerBase::GetInitialParameterization() const
{
  // Without a position the start values are those of index (0, 0, 0).
  IndexType origin;
  origin.Fill(0);
  return this->GetInitialParameterization(origin);
}

ModelParameterizerBase::ModelBasePointer ModelParameterizerBase::GenerateParameterizedModel() const
{
  ModelBasePointer model = this->CreateModel();
  model->SetTimeGrid(m_DefaultTimeGrid);
  for (const auto& [name, values] : this->GetGlobalStaticParameters())
    model->SetStaticParameter(name, values);
  return model;
}

ModelParameterizerBase::ModelBasePointer ModelParameterizerBase::GenerateParameterizedModel(
  const IndexType& currentPosition) const
{
  ModelBasePointer model = this->GenerateParameterizedModel();
  for (const auto& [name, values] : this->GetLocalStaticParameters(currentPosition))
    model->SetStaticParameter(name, values);
  return model;
}
} // namespace vrex
