#ifndef VREXMASKGENERATOR_H
#define VREXMASKGENERATOR_H

#include "vrexImageStatisticsExports.h"

#include <vrexCommon.h>
#include <vrexImage.h>

#include <itkImage.h>
#include <itkObject.h>

namespace vrex
{
// Makes the region mask that the statistics calculator applies to one time
// step of its image: an unsigned short image on the image's voxel grid (a 2D
// image gives one slice). For a primary mask the mask's values are the label
// values of the regions; a secondary mask keeps the voxels where it is
// non-zero and removes the others.
//
// GetMTime() includes the modification times of the generator's inputs, so
// the calculator sees any change of them. Generators only read their inputs.
// A generator is used by one thread at a time.
class VREXIMAGESTATISTICS_EXPORT MaskGenerator : public itk::Object
{
public:
  vrexClassMacro(MaskGenerator, itk::Object);

  using MaskPixelType = unsigned short;
  using MaskImageType = itk::Image<MaskPixelType, 3>;

  // The mask for time step timeStep of the image it is applied to. Throws
  // vrex::Exception when the generator lacks an input or the step does not
  // exist.
  virtual MaskImageType::Pointer GetMask(unsigned int timeStep) = 0;
  // The image that gives the mask its grid: the input image, or the label
  // set itself.
  virtual const Image* GetReferenceImage() const = 0;
  // Throws vrex::Exception, with a text that names what is wrong, unless
  // the mask can be applied to every time step of image.
  virtual void CheckMaskFitsImage(const Image* image) const = 0;
  // True when mask value 0 is a region of its own (label sets: the voxels in
  // no label); false when 0 is outside.
  virtual bool IsZeroARegion() const { return false; }

protected:
  MaskGenerator();
  ~MaskGenerator() override;

private:
  MaskGenerator(const MaskGenerator&) = delete;
  MaskGenerator& operator=(const MaskGenerator&) = delete;
};
} // namespace vrex

#endif
