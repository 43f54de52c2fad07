/*
 * Creates constraints and parameterizers for the Brix model, optionally from a stored fit. A fit
 * that carries a base value leads to the parameterizer with one value for all voxels. Otherwise
 * the image-based one is built, and its base image is filled from the fit's input image when there
 * is one. Tau is taken from the fit in both cases and falls back to 0.
 */
#include "vrexDescriptivePharmacokineticBrixModelFactory.h"

#include "vrexDescriptivePharmacokineticBrixModelParameterizer.h"
#include "vrexPharmacokineticFactories.h"

#include <vrexDynamicImageCurveReader.h>
#include <vrexImageToItk.h>

namespace vrex
{
DescriptivePharmacokineticBrixModelFactory::DescriptivePharmacokineticBrixModelFactory() = default;
DescriptivePharmacokineticBrixModelFactory::~DescriptivePharmacokineticBrixModelFactory() = default;

ConstraintCheckerBase::Pointer DescriptivePharmacokineticBrixModelFactory::GetDefaultConstraints() const
{
  return detail::PharmacokineticConstraints(*DescriptivePharmacokineticBrixModel::New()).GetPointer();
}

ModelParameterizerBase::Pointer DescriptivePharmacokineticBrixModelFactory::DoCreateParameterizer(
  const modelFit::ModelFitInfo* fit) const
{
  // A stored fit (a scene's, say) may hold any list for a static
  // parameter; the model takes one value each.
  const auto singleValue = [fit](const std::string& name) {
    const auto& values = fit->staticParamMap.Get(name);
    if (values.size() != 1)
      vrexThrow() << "The fit's static parameter \"" << name << "\" of the Brix model holds " << values.size()
                  << " values instead of one.";
    return values[0];
  };
  const auto tau = [fit, &singleValue]() {
    return fit && fit->staticParamMap.Contains(DescriptivePharmacokineticBrixModel::NAME_STATIC_PARAMETER_Tau)
             ? singleValue(DescriptivePharmacokineticBrixModel::NAME_STATIC_PARAMETER_Tau)
             : 0.0;
  };
  // A stored base value takes precedence over the input image.
  if (fit && fit->staticParamMap.Contains(DescriptivePharmacokineticBrixModel::NAME_STATIC_PARAMETER_BaseValue))
  {
    auto parameterizer = DescriptivePharmacokineticBrixModelValueBasedParameterizer::New();
    parameterizer->SetTau(tau());
    parameterizer->SetBaseValue(singleValue(DescriptivePharmacokineticBrixModel::NAME_STATIC_PARAMETER_BaseValue));
    return parameterizer.GetPointer();
  }
  auto parameterizer = DescriptivePharmacokineticBrixModelParameterizer::New();
  parameterizer->SetTau(tau());
  // Without an input image no base image is set, and the parameterizer then reports a base value
  // of 0 at each position.
  if (fit && fit->inputImage)
  {
    // The base image is step 0 of the fitted series.
    using BaseImageType = DescriptivePharmacokineticBrixModelParameterizer::BaseImageType;
    auto base = BaseImageType::New();
    // The geometry has to be in place before Allocate, which sizes the buffer from the image's
    // regions.
    detail::SetItkGeometry(fit->inputImage.GetPointer(), base.GetPointer());
    base->Allocate();
    const DynamicImageCurveReader reader(fit->inputImage, 1);
    // Copies by linear index, so reader and ITK buffer must run through the voxels in the same
    // order.
    for (std::size_t i = 0; i < reader.GetNumberOfVoxels(); ++i)
      base->GetBufferPointer()[i] = reader.Read(i, 0);
    parameterizer->SetBaseImage(base);
  }
  return parameterizer.GetPointer();
}
} // namespace vrex
