#ifndef VREXIGNOREPIXELMASKGENERATOR_H
#define VREXIGNOREPIXELMASKGENERATOR_H

#include "vrexMaskGenerator.h"

namespace vrex
{
// The secondary mask that leaves out every voxel of the input image whose
// value equals the ignored value (0 by default): the mask is 1 where the
// voxel is kept and 0 where it is ignored. The input image is usually the
// image the statistics are computed on; it must lie on that image's grid,
// with one time step (applied to every step) or that image's step count.
class VREXIMAGESTATISTICS_EXPORT IgnorePixelMaskGenerator : public MaskGenerator
{
public:
  vrexClassMacro(IgnorePixelMaskGenerator, MaskGenerator);
  vrexNewMacro(Self);

  void SetInputImage(const Image* image);
  const Image* GetInputImage() const { return m_InputImage; }
  void SetIgnoredPixelValue(double value);
  double GetIgnoredPixelValue() const { return m_IgnoredValue; }

  MaskImageType::Pointer GetMask(unsigned int timeStep) override;
  const Image* GetReferenceImage() const override { return m_InputImage; }
  void CheckMaskFitsImage(const Image* image) const override;

  itk::ModifiedTimeType GetMTime() const override;

protected:
  IgnorePixelMaskGenerator();
  ~IgnorePixelMaskGenerator() override;

private:
  Image::ConstPointer m_InputImage;
  double m_IgnoredValue = 0.0;
};
} // namespace vrex

#endif
