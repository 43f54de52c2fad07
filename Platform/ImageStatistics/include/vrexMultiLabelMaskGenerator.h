#ifndef VREXMULTILABELMASKGENERATOR_H
#define VREXMULTILABELMASKGENERATOR_H

#include "vrexMaskGenerator.h"

#include <vrexLabelSetImage.h>

namespace vrex
{
// The regions of a label set: the mask is the label set's active layer, so
// every value present there is a region, 0 included (the voxels in no
// label). A label set with one time step applies to every step of the
// image, one with the image's step count step by step. The label set must
// lie on the image's grid (size, spacing, origin and direction within
// 1e-6); it knows no image, so the calculator checks that when it computes.
class VREXIMAGESTATISTICS_EXPORT MultiLabelMaskGenerator : public MaskGenerator
{
public:
  vrexClassMacro(MultiLabelMaskGenerator, MaskGenerator);
  vrexNewMacro(Self);

  void SetLabelSetImage(const LabelSetImage* labelSet);
  const LabelSetImage* GetLabelSetImage() const { return m_LabelSet; }

  // A view of the active layer's pixels (no copy) of the label set's step
  // timeStep, or of step 0 for a one-step label set.
  MaskImageType::Pointer GetMask(unsigned int timeStep) override;
  const Image* GetReferenceImage() const override { return m_LabelSet; }
  void CheckMaskFitsImage(const Image* image) const override;
  bool IsZeroARegion() const override { return true; }

  itk::ModifiedTimeType GetMTime() const override;

protected:
  MultiLabelMaskGenerator();
  ~MultiLabelMaskGenerator() override;

private:
  LabelSetImage::ConstPointer m_LabelSet;
};
} // namespace vrex

#endif
