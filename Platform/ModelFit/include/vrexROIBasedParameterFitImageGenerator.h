#ifndef VREXROIBASEDPARAMETERFITIMAGEGENERATOR_H
#define VREXROIBASEDPARAMETERFITIMAGEGENERATOR_H

#include "vrexModelFitFunctorBase.h"
#include "vrexModelParameterizerBase.h"
#include "vrexParameterFitImageGeneratorBase.h"

namespace vrex
{
// Fits one curve (the mean curve of a region, MaskedDynamicImageStatisticsGenerator)
// once and fills the mask's voxels (value > 0, step 0) of 3D double images
// on the mask's geometry with the result; other voxels are 0. The model
// comes from the parameterizer without position (global static parameters,
// the start values at index 0), on the time grid given here, else the
// parameterizer's default grid. Refused before fitting: missing inputs, a
// mask without any voxel inside, a signal whose length differs from the
// grid, fewer samples than parameters, a model that cannot be evaluated.
class VREXMODELFIT_EXPORT ROIBasedParameterFitImageGenerator : public ParameterFitImageGeneratorBase
{
public:
  vrexClassMacro(ROIBasedParameterFitImageGenerator, ParameterFitImageGeneratorBase);
  vrexNewMacro(Self);

  using SignalType = itk::Array<double>;
  using TimeGridType = ModelTraitsInterface::TimeGridType;

  void SetModelParameterizer(ModelParameterizerBase* parameterizer);
  void SetMask(const Image* mask);
  void SetFitFunctor(const ModelFitFunctorBase* functor);
  void SetSignal(const SignalType& signal);
  void SetTimeGrid(const TimeGridType& grid);
  const SignalType& GetSignal() const { return m_Signal; }
  const TimeGridType& GetTimeGrid() const { return m_TimeGrid; }

protected:
  ROIBasedParameterFitImageGenerator();
  ~ROIBasedParameterFitImageGenerator() override;
  void DoGenerate(Results& results) override;

private:
  ModelParameterizerBase::Pointer m_Parameterizer;
  Image::ConstPointer m_Mask;
  ModelFitFunctorBase::ConstPointer m_Functor;
  SignalType m_Signal;
  TimeGridType m_TimeGrid;
};
} // namespace vrex

#endif
