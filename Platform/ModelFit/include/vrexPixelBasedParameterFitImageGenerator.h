#ifndef VREXPIXELBASEDPARAMETERFITIMAGEGENERATOR_H
#define VREXPIXELBASEDPARAMETERFITIMAGEGENERATOR_H

#include "vrexModelFitFunctorBase.h"
#include "vrexModelParameterizerBase.h"
#include "vrexParameterFitImageGeneratorBase.h"

namespace vrex
{
// Fits every voxel of a dynamic image (inside the optional mask) on worker
// threads, one model per voxel from the parameterizer (with the voxel's
// start values and local static parameters).
//
// Inputs: a time series of scalar pixels of any component type (read as
// double) with at least as many steps as the model has parameters; a mask
// of any scalar type on the image's step-0 grid (step 0 is used; inside is
// > 0; "Must have the same geometry" otherwise). The time grid is the
// parameterizer's default grid; when that is empty, the image's
// (ExtractTimeGrid, seconds) is set as the parameterizer's default grid.
// Generate() refuses missing inputs, grids of another length and invalid
// models (an invalid formula) before any voxel is fitted, and sets the
// parameterizer's reference geometry to the image's step 0.
class VREXMODELFIT_EXPORT PixelBasedParameterFitImageGenerator : public ParameterFitImageGeneratorBase
{
public:
  vrexClassMacro(PixelBasedParameterFitImageGenerator, ParameterFitImageGeneratorBase);
  vrexNewMacro(Self);

  void SetModelParameterizer(ModelParameterizerBase* parameterizer);
  void SetMask(const Image* mask);
  void SetDynamicImage(const Image* image);
  void SetFitFunctor(const ModelFitFunctorBase* functor);
  ModelParameterizerBase* GetModelParameterizer() const { return m_Parameterizer; }
  const Image* GetMask() const { return m_Mask; }
  const Image* GetDynamicImage() const { return m_DynamicImage; }
  const ModelFitFunctorBase* GetFitFunctor() const { return m_Functor; }

protected:
  PixelBasedParameterFitImageGenerator();
  ~PixelBasedParameterFitImageGenerator() override;
  void DoGenerate(Results& results) override;

private:
  ModelParameterizerBase::Pointer m_Parameterizer;
  Image::ConstPointer m_Mask;
  Image::ConstPointer m_DynamicImage;
  ModelFitFunctorBase::ConstPointer m_Functor;
};
} // namespace vrex

#endif
