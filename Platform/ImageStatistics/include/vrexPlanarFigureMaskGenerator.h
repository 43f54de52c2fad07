#ifndef VREXPLANARFIGUREMASKGENERATOR_H
#define VREXPLANARFIGUREMASKGENERATOR_H

#include "vrexMaskGenerator.h"

#include <vrexPlanarFigure.h>

namespace vrex
{
// The region inside a closed planar figure, stored under label value 1
// (ImageStatisticsContainer::NO_MASK_LABEL_VALUE), for every time step of
// the input image.
//
// The figure's plane must be parallel to one of the input image's index
// planes (within 1e-6 in the normal's direction). The mask holds the voxels
// of the slice nearest to the plane whose centres lie inside the figure: for
// a circle within its radius of the centre, for a polygon inside the closed
// outline (even-odd rule), measured in plane millimetres after projecting
// the centre onto the plane. Voxel centres exactly on the outline are not
// decided consistently; figures are meant to be drawn between centres.
class VREXIMAGESTATISTICS_EXPORT PlanarFigureMaskGenerator : public MaskGenerator
{
public:
  vrexClassMacro(PlanarFigureMaskGenerator, MaskGenerator);
  vrexNewMacro(Self);

  // Not checked against a figure set before; the calculator checks the pair
  // when it computes.
  void SetInputImage(const Image* image);
  const Image* GetInputImage() const { return m_InputImage; }
  // Checked at once against the input image when one is set: an open
  // figure, a figure with too few control points, a plane tilted against
  // the image's index planes and a plane that cuts no slice are refused with
  // vrex::Exception, and the previous figure is kept. Null clears.
  void SetPlanarFigure(const PlanarFigure* figure);
  const PlanarFigure* GetPlanarFigure() const { return m_Figure; }

  MaskImageType::Pointer GetMask(unsigned int timeStep) override;
  const Image* GetReferenceImage() const override { return m_InputImage; }
  void CheckMaskFitsImage(const Image* image) const override;

  itk::ModifiedTimeType GetMTime() const override;

  // The index axis normal to the figure's plane and the slice along it that
  // the mask lies on. Throws vrex::Exception as SetPlanarFigure refuses.
  static void FindSlice(const Image* image, const PlanarFigure* figure, unsigned int& normalAxis, int& slice);

protected:
  PlanarFigureMaskGenerator();
  ~PlanarFigureMaskGenerator() override;

private:
  Image::ConstPointer m_InputImage;
  PlanarFigure::ConstPointer m_Figure;
  MaskImageType::Pointer m_Cached;
  itk::ModifiedTimeType m_CachedTime = 0;
};
} // namespace vrex

#endif
