/*
 * Reads one voxel value as double, addressed by index or by world position. The position overload
 * converts to the nearest index and leaves the spatial range check and the reading to the index
 * overload. Every failed check goes through Fail, which either throws or returns NaN, so with
 * noThrow a NaN can also mean a failed read.
 */
#include "vrexReadVoxel.h"

#include <vrexImageCast.h>

#include <limits>

namespace vrex
{
namespace
{
double Fail(bool noThrow, const std::string& reason)
{
  if (!noThrow)
    vrexThrow() << reason;
  return std::numeric_limits<double>::quiet_NaN();
}
} // namespace

double ReadVoxel(const Image* image, const itk::Index<3>& index, TimeStepType timeStep, bool noThrow)
{
  if (!image || !image->IsInitialized())
    return Fail(noThrow, "Cannot read a voxel of a null or uninitialised image.");
  if (timeStep >= image->GetTimeSteps())
    return Fail(noThrow, "Cannot read a voxel at time step " + std::to_string(timeStep) + " of an image with " +
                           std::to_string(image->GetTimeSteps()) + " time steps.");
  std::size_t offset = 0;
  std::size_t stride = 1;
  for (unsigned int axis = 0; axis < 3; ++axis)
  {
    // Axes the image does not have count as size 1, so a 2D image accepts only index 0 for z.
    const unsigned int size = axis < image->GetSpatialDimension() ? image->GetDimension(static_cast<int>(axis)) : 1;
    // The sign is tested first, because the cast would turn -1 into a huge positive number.
    if (index[axis] < 0 || static_cast<std::size_t>(index[axis]) >= size)
      return Fail(noThrow, "The voxel position lies outside the image.");
    // The first axis runs fastest. In an image of 4 x 3 x 2 voxels the index (1, 2, 1) gives 1 + 2
    // * 4 + 1 * 12 = 21.
    offset += static_cast<std::size_t>(index[axis]) * stride;
    stride *= size;
  }
  const PixelType type = image->GetPixelType(0);
  const ImageDataItem::Pointer item = image->GetVolumeData(static_cast<int>(timeStep), 0);
  // The offset counts whole pixels, so it is scaled by the pixel size in bytes before the
  // conversion to double.
  const auto* data = static_cast<const unsigned char*>(item->GetData()) + offset * type.GetSize();
  double value = 0.0;
  detail::CastBufferByType(type.GetComponentType(), data, &value, 1);
  return value;
}

double ReadVoxel(const Image* image, const Point3D& position, TimeStepType timeStep, bool noThrow)
{
  if (!image || !image->IsInitialized())
    return Fail(noThrow, "Cannot read a voxel of a null or uninitialised image.");
  if (timeStep >= image->GetTimeSteps())
    return Fail(noThrow, "Cannot read a voxel at time step " + std::to_string(timeStep) + " of an image with " +
                           std::to_string(image->GetTimeSteps()) + " time steps.");
  Point3D continuous;
  image->GetGeometry(timeStep)->WorldToIndex(position, continuous);
  itk::Index<3> index;
  for (unsigned int axis = 0; axis < 3; ++axis)
  {
    // Voxel centres lie at whole indices; a 2D image has one slice at z = 0.
    const double rounded = std::floor(continuous[axis] + 0.5);
    // Written as a negation so that NaN is rejected too. The test has to precede the cast, since
    // converting NaN or a number too large for the index type is undefined. A coordinate of 2.5
    // was rounded to 3, and -0.5 to 0, which still lies inside.
    if (!(std::abs(rounded) < 1e15))
      return Fail(noThrow, "The voxel position lies outside the image.");
    index[axis] = static_cast<itk::IndexValueType>(rounded);
  }
  return ReadVoxel(image, index, timeStep, noThrow);
}
} // namespace vrex
