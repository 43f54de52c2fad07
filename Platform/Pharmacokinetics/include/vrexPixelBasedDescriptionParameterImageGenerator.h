#ifndef VREXPIXELBASEDDESCRIPTIONPARAMETERIMAGEGENERATOR_H
#define VREXPIXELBASEDDESCRIPTIONPARAMETERIMAGEGENERATOR_H

#include "vrexCurveParameterFunctor.h"
#include "vrexDescriptionParameterImageGeneratorBase.h"

namespace vrex
{
// Computes the functor's description parameters of every voxel's curve
// (inside the optional mask, value > 0 at step 0, on the image's grid) on
// the model-fit library's per-voxel engine. The grid is the functor's; when
// the functor has none, the image's time grid (s) is set on it. Refused
// before any voxel: no functor, no image, a grid of another length, a mask
// on another grid.
class VREXPHARMACOKINETICS_EXPORT PixelBasedDescriptionParameterImageGenerator
  : public DescriptionParameterImageGeneratorBase
{
public:
  vrexClassMacro(PixelBasedDescriptionParameterImageGenerator, DescriptionParameterImageGeneratorBase);
  vrexNewMacro(Self);

  void SetFunctor(CurveParameterFunctor* functor);
  void SetDynamicImage(const Image* image);
  void SetMask(const Image* mask);

protected:
  PixelBasedDescriptionParameterImageGenerator();
  ~PixelBasedDescriptionParameterImageGenerator() override;
  ParameterImageMapType DoGenerate() override;

private:
  CurveParameterFunctor::Pointer m_Functor;
  Image::ConstPointer m_DynamicImage;
  Image::ConstPointer m_Mask;
};
} // namespace vrex

#endif
