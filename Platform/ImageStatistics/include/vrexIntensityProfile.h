#ifndef VREXINTENSITYPROFILE_H
#define VREXINTENSITYPROFILE_H

#include "vrexImageStatisticsExports.h"

#include <vrexImage.h>
#include <vrexPlanarFigure.h>

#include <itkListSample.h>
#include <itkVector.h>

#include <vector>

namespace vrex
{
// The values of an image along a path, one one-component sample per point.
using IntensityProfile = itk::Statistics::ListSample<itk::Vector<double, 1>>;

// Samples time step 0 of a scalar image at `samples` (at least 2) points
// spaced equally by arc length along the figure's polyline 0, from its first
// to its last point (for a closed figure the segment back to the first point
// is not followed): an open polygon of two points is a line, longer
// polylines are followed segment by segment. Each point is taken from plane
// millimetres into the world through the figure's plane and read with
// linear interpolation between voxel centres.
//
// Throws vrex::Exception for a null image or figure, a multi-component
// image, fewer than 2 samples, a polyline of fewer than two points, and a
// path that leaves the image (a point outside the image's physical box).
VREXIMAGESTATISTICS_EXPORT IntensityProfile::Pointer ComputeIntensityProfile(const Image* image,
                                                                             const PlanarFigure* figure,
                                                                             unsigned int samples);

// The profile's values in order; empty for a null profile.
VREXIMAGESTATISTICS_EXPORT std::vector<double> CreateVectorFromIntensityProfile(
  IntensityProfile::ConstPointer profile);
} // namespace vrex

#endif
