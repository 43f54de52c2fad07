/*
 * Samples a scalar image along a planar figure's outline and returns the values as a list sample,
 * which a second function flattens to a plain vector. The outline is divided into equal arc-length
 * steps in plane millimetres, and each point then goes through world space to a continuous voxel
 * index. All positions are checked before any pixel is read, so a path that leaves the image
 * throws instead of giving a partial profile. Volume 0 and polyline 0 are the ones used.
 */
#include "vrexIntensityProfile.h"

#include "vrexStatisticsImageHelpers.h"

#include <algorithm>
#include <cmath>

namespace vrex
{
namespace
{
// Tri-linear interpolation between voxel centres of one volume; indices
// beyond the outermost centres (but inside the image's box) take the border
// voxels' values.
template <class T>
double Interpolate(const T* pixels, const std::size_t size[3], const Point3D& index)
{
  long low[3];
  double fraction[3];
  for (unsigned int i = 0; i < 3; ++i)
  {
    const double clamped = std::clamp(index[i], 0.0, static_cast<double>(size[i] - 1));
    low[i] = static_cast<long>(std::floor(clamped));
    // On the last centre the cell moves down one voxel so that low + 1 exists: with size 5 and
    // index 4.3, clamped is 4, low becomes 3 and the fraction 1.
    if (low[i] >= static_cast<long>(size[i]) - 1)
      low[i] = std::max(0L, static_cast<long>(size[i]) - 2);
    fraction[i] = size[i] > 1 ? clamped - low[i] : 0.0;
  }
  double value = 0;
  for (unsigned int corner = 0; corner < 8; ++corner)
  {
    double weight = 1;
    std::size_t offset = 0;
    std::size_t stride = 1;
    for (unsigned int i = 0; i < 3; ++i)
    {
      const bool high = (corner >> i) & 1;
      weight *= high ? fraction[i] : 1.0 - fraction[i];
      const std::size_t position = std::min(static_cast<std::size_t>(low[i] + (high ? 1 : 0)), size[i] - 1);
      offset += position * stride;
      stride *= size[i];
    }
    // Skipping zero weights keeps a NaN or infinite neighbour that contributes nothing from
    // turning the sum into NaN.
    if (weight != 0)
      value += weight * static_cast<double>(pixels[offset]);
  }
  return value;
}
} // namespace

IntensityProfile::Pointer ComputeIntensityProfile(const Image* image, const PlanarFigure* figure, unsigned int samples)
{
  statistics::CheckScalarImage(image, "image of the intensity profile");
  if (!figure)
    vrexThrow() << "No planar figure is given for the intensity profile.";
  if (samples < 2)
    vrexThrow() << "An intensity profile needs at least 2 samples; " << samples << " were asked for.";
  const PlanarFigure::PolyLineType line = figure->GetPolyLine(0);
  if (line.size() < 2)
    vrexThrow() << "The " << figure->GetNameOfClass() << " has a polyline of " << line.size()
                << " points; a profile path needs at least two.";

  // Arc length up to each point: (0,0), (3,4), (3,10) give 0, 5, 11.
  std::vector<double> lengths(line.size(), 0.0);
  for (std::size_t i = 1; i < line.size(); ++i)
    lengths[i] = lengths[i - 1] + line[i - 1].EuclideanDistanceTo(line[i]);
  const double total = lengths.back();

  std::size_t size[3];
  statistics::SpatialSize(image, size);
  const BaseGeometry* geometry = image->GetGeometry(0);
  std::vector<Point3D> indices(samples);
  std::size_t segment = 1;
  for (unsigned int s = 0; s < samples; ++s)
  {
    const double distance = total * s / (samples - 1);
    // The distance grows with s, so segment carries over between samples and need not restart.
    while (segment + 1 < line.size() && lengths[segment] < distance)
      ++segment;
    const double segmentLength = lengths[segment] - lengths[segment - 1];
    // Repeated points give a segment of length 0; t = 0 avoids the division.
    const double t = segmentLength > 0 ? std::clamp((distance - lengths[segment - 1]) / segmentLength, 0.0, 1.0) : 0.0;
    Point2D point;
    point[0] = line[segment - 1][0] + t * (line[segment][0] - line[segment - 1][0]);
    point[1] = line[segment - 1][1] + t * (line[segment][1] - line[segment - 1][1]);
    // Takes the end point itself, free of rounding from the interpolation.
    if (s == samples - 1)
      point = line.back();
    const Point3D world = figure->PlaneToWorld(point);
    geometry->WorldToIndex(world, indices[s]);
    for (unsigned int i = 0; i < 3; ++i)
    {
      // Voxel i covers i - 0.5 to i + 0.5, so 181 voxels accept -0.5 to 180.5; a 2D image counts
      // as one slice thick.
      const double extent = i < image->GetSpatialDimension() ? static_cast<double>(size[i]) : 1.0;
      if (indices[s][i] < -0.5 || indices[s][i] > extent - 0.5)
        vrexThrow() << "The profile path leaves the image: sample " << s << " at (" << world[0] << ", " << world[1]
                    << ", " << world[2] << ") mm lies outside it.";
    }
  }

  auto profile = IntensityProfile::New();
  profile->SetMeasurementVectorSize(1);
  const ImageDataItem::Pointer item = image->GetVolumeData(0);
  statistics::DispatchComponentType(image->GetPixelType().GetComponentType(), [&](auto typeTag) {
    using T = std::remove_const_t<std::remove_pointer_t<decltype(typeTag)>>;
    const T* pixels = static_cast<const T*>(item->GetData());
    for (const auto& index : indices)
    {
      IntensityProfile::MeasurementVectorType sample;
      sample[0] = Interpolate(pixels, size, index);
      profile->PushBack(sample);
    }
  });
  return profile;
}

std::vector<double> CreateVectorFromIntensityProfile(IntensityProfile::ConstPointer profile)
{
  std::vector<double> values;
  if (!profile)
    return values;
  values.reserve(profile->Size());
  for (auto it = profile->Begin(); it != profile->End(); ++it)
    values.push_back(it.GetMeasurementVector()[0]);
  return values;
}
} // namespace vrex
