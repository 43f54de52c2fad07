/*
 * Supplies start values per voxel: the delegate's general values, overwritten by those read from
 * start images. Images are stored by parameter index, and parameters without one keep the general
 * value.
 */
#include "vrexImageBasedParameterizationDelegate.h"

#include "vrexReadVoxel.h"

#include <cmath>

namespace vrex
{
ImageBasedParameterizationDelegate::ImageBasedParameterizationDelegate() = default;
ImageBasedParameterizationDelegate::~ImageBasedParameterizationDelegate() = default;

void ImageBasedParameterizationDelegate::AddInitialParameterImage(const Image* image, ParameterIndexType parameterIndex)
{
  if (!image || !image->IsInitialized())
    vrexThrow() << "Cannot use a null or uninitialised start image for parameter " << parameterIndex << ".";
  // A second image for the same index replaces the first.
  m_Images[parameterIndex] = image;
  this->Modified();
}

ImageBasedParameterizationDelegate::ParametersType ImageBasedParameterizationDelegate::GetInitialParameterization(
  const IndexType& currentPosition) const
{
  return this->GetInitialParameterization(currentPosition, nullptr);
}

ImageBasedParameterizationDelegate::ParametersType ImageBasedParameterizationDelegate::GetInitialParameterization(
  const IndexType& currentPosition, const BaseGeometry* referenceGeometry) const
{
  ParametersType parameters = this->GetInitialParameterizationValues();
  Point3D world;
  // With a reference geometry the voxel index is converted to a world point, so a start image is
  // read by location and need not share that voxel grid. Without one, the index is applied to the
  // start image directly.
  if (referenceGeometry)
  {
    Point3D index;
    for (unsigned int axis = 0; axis < 3; ++axis)
      index[axis] = static_cast<double>(currentPosition[axis]);
    referenceGeometry->IndexToWorld(index, world);
  }
  for (const auto& [parameterIndex, image] : m_Images)
  {
    // An image for an index the model does not have is skipped: with two parameters, index 2 has
    // no effect.
    if (parameterIndex >= parameters.GetSize())
      continue;
    const double value =
      referenceGeometry ? ReadVoxel(image, world, 0, true) : ReadVoxel(image, currentPosition, 0, true);
    // NaN counts as no value and leaves the general start value in place.
    if (!std::isnan(value))
      parameters[parameterIndex] = value;
  }
  return parameters;
}
} // namespace vrex
