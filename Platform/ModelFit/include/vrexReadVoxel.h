#ifndef VREXREADVOXEL_H
#define VREXREADVOXEL_H

#include "vrexModelFitExports.h"

#include <vrexImage.h>
#include <vrexPoint.h>
#include <vrexTypes.h>

#include <itkIndex.h>

namespace vrex
{
// The value (component 0 of channel 0, as double) of the voxel of image
// that holds the world position, at the time step. A position outside the
// image, an invalid time step or a null image give NaN with noThrow, else
// a vrex::Exception. Any pixel component type is read; reads may run from
// several threads at once.
VREXMODELFIT_EXPORT double ReadVoxel(const Image* image,
                                     const Point3D& position,
                                     TimeStepType timeStep = 0,
                                     bool noThrow = true);
// The same by voxel index.
VREXMODELFIT_EXPORT double ReadVoxel(const Image* image,
                                     const itk::Index<3>& index,
                                     TimeStepType timeStep = 0,
                                     bool noThrow = true);
} // namespace vrex

#endif
