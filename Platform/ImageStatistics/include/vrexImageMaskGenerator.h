#ifndef VREXIMAGEMASKGENERATOR_H
#define VREXIMAGEMASKGENERATOR_H

#include "vrexMaskGenerator.h"

namespace vrex
{
// A mask image: its non-zero voxels are the region, stored under label value
// 1 (ImageStatisticsContainer::NO_MASK_LABEL_VALUE). The mask image is a
// scalar image of any pixel type on the input image's grid (size, spacing,
// origin and direction within 1e-6) with one time step (it applies to every
// step) or the input image's step count (step by step).
class VREXIMAGESTATISTICS_EXPORT ImageMaskGenerator : public MaskGenerator
{
public:
  vrexClassMacro(ImageMaskGenerator, MaskGenerator);
  vrexNewMacro(Self);

  // The image the statistics are computed on. It is not checked against a
  // mask set before; the calculator checks the pair when it computes.
  void SetInputImage(const Image* image);
  const Image* GetInputImage() const { return m_InputImage; }
  // Checked at once against the input image when one is set: a mask on
  // another grid, with another step count or with several components is
  // refused with vrex::Exception and the previous mask is kept. Null
  // clears.
  void SetImageMask(const Image* mask);
  const Image* GetImageMask() const { return m_Mask; }

  // 1 where the mask's step (timeStep, or 0 for a one-step mask) is non-zero,
  // 0 elsewhere.
  MaskImageType::Pointer GetMask(unsigned int timeStep) override;
  const Image* GetReferenceImage() const override { return m_InputImage; }
  void CheckMaskFitsImage(const Image* image) const override;

  itk::ModifiedTimeType GetMTime() const override;

protected:
  ImageMaskGenerator();
  ~ImageMaskGenerator() override;

private:
  Image::ConstPointer m_InputImage;
  Image::ConstPointer m_Mask;
  // The last mask made, for its mask step and modification time.
  MaskImageType::Pointer m_Cached;
  unsigned int m_CachedStep = 0;
  itk::ModifiedTimeType m_CachedTime = 0;
};
} // namespace vrex

#endif
