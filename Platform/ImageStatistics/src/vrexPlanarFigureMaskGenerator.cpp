/*
 * Rasterises a closed planar figure into a 0/1 mask on the input image's grid, filled in the one
 * slice that the figure's plane falls in. FindSlice validates the figure and picks axis and slice;
 * the setter and the fit check call it for its exceptions, GetMask for its results as well.
 * GetMask then expresses voxel centres in plane coordinates and tests them against the circle or
 * the outline. The mask is kept and handed out again until the generator, the image or the figure
 * reports a newer modification time.
 */
#include "vrexPlanarFigureMaskGenerator.h"

#include "vrexStatisticsImageHelpers.h"

#include <vrexPlanarCircle.h>

#include <cmath>

namespace vrex
{
namespace
{
// Allowed gap between 1 and the cosine of two unit vectors; 1e-6 corresponds to a tilt of about
// 0.08 degrees.
constexpr double ParallelTolerance = 1e-6;

// Even-odd rule over the closed polyline.
bool InsidePolygon(const PlanarFigure::PolyLineType& polygon, double x, double y)
{
  bool inside = false;
  const std::size_t n = polygon.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++)
  {
    const double xi = polygon[i][0], yi = polygon[i][1];
    const double xj = polygon[j][0], yj = polygon[j][1];
    // An edge counts when its ends lie on different sides of y. This half-open test counts a
    // shared vertex once and skips horizontal edges, so yj - yi is not 0 in the division.
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
      inside = !inside;
  }
  return inside;
}
} // namespace

PlanarFigureMaskGenerator::PlanarFigureMaskGenerator() = default;
PlanarFigureMaskGenerator::~PlanarFigureMaskGenerator() = default;

void PlanarFigureMaskGenerator::SetInputImage(const Image* image)
{
  if (m_InputImage.GetPointer() == image)
    return;
  m_InputImage = image;
  m_Cached = nullptr;
  Modified();
}

void PlanarFigureMaskGenerator::SetPlanarFigure(const PlanarFigure* figure)
{
  if (m_Figure.GetPointer() == figure)
    return;
  if (figure && m_InputImage)
  {
    // Called for its exceptions before m_Figure changes, so a refused figure leaves the previous
    // one in place. Without an input image the check waits until GetMask or CheckMaskFitsImage.
    unsigned int axis = 0;
    int slice = 0;
    FindSlice(m_InputImage, figure, axis, slice);
  }
  m_Figure = figure;
  m_Cached = nullptr;
  Modified();
}

void PlanarFigureMaskGenerator::FindSlice(const Image* image,
                                          const PlanarFigure* figure,
                                          unsigned int& normalAxis,
                                          int& slice)
{
  if (!figure)
    vrexThrow() << "The planar-figure mask generator has no planar figure.";
  statistics::CheckScalarImage(image, "input image of the planar-figure mask");
  if (!figure->IsClosed())
    vrexThrow() << "The " << figure->GetNameOfClass()
                << " is open: only a closed planar figure can be used as a mask.";
  if (!figure->IsPlaced())
    vrexThrow() << "The " << figure->GetNameOfClass() << " has " << figure->GetNumberOfControlPoints()
                << " control points; a mask needs at least " << figure->GetMinimumNumberOfControlPoints() << ".";
  const PlaneGeometry* plane = figure->GetPlaneGeometry();
  const BaseGeometry* geometry = image->GetGeometry(0);
  const Vector3D normal = plane->GetNormal();
  bool found = false;
  for (unsigned int axis = 0; axis < 3 && !found; ++axis)
  {
    // A 2D image has a single slice, so its plane can be normal to axis 2 alone.
    if (image->GetSpatialDimension() == 2 && axis != 2)
      continue;
    // The inner abs accepts a normal that points against the axis.
    if (std::abs(std::abs(normal * geometry->GetAxisDirection(axis)) - 1.0) <= ParallelTolerance)
    {
      normalAxis = axis;
      found = true;
    }
  }
  if (!found)
    vrexThrow() << "The plane of the " << figure->GetNameOfClass()
                << " is tilted against the image: it is parallel to none of the image's index planes.";
  Point3D index;
  geometry->WorldToIndex(plane->GetOrigin(), index);
  std::size_t size[3];
  statistics::SpatialSize(image, size);
  // Rounds to the nearest slice: 100.3 gives 100 and 99.5 also gives 100. The range is checked on
  // the double, before the cast to int.
  const double nearest = std::floor(index[normalAxis] + 0.5);
  if (nearest < 0 || nearest >= static_cast<double>(size[normalAxis]))
    vrexThrow() << "The plane of the " << figure->GetNameOfClass() << " cuts no slice of the image (it lies at index "
                << index[normalAxis] << " along axis " << normalAxis << ", the image has " << size[normalAxis]
                << " slices).";
  slice = static_cast<int>(nearest);
}

// The figure applies to every time step alike.
MaskGenerator::MaskImageType::Pointer PlanarFigureMaskGenerator::GetMask(unsigned int)
{
  statistics::CheckScalarImage(m_InputImage, "input image of the planar-figure mask");
  const itk::ModifiedTimeType time = GetMTime();
  // Repeated calls return the same mask object, so callers share its pixels.
  if (m_Cached && m_CachedTime == time)
    return m_Cached;

  unsigned int normalAxis = 0;
  int slice = 0;
  FindSlice(m_InputImage, m_Figure, normalAxis, slice);
  auto mask = statistics::NewMaskImage(m_InputImage);
  std::size_t size[3];
  statistics::SpatialSize(m_InputImage, size);
  // a and b are the two in-slice axes in ascending order: normal 0 gives 1 and 2, normal 1 gives 0
  // and 2, normal 2 gives 0 and 1.
  const unsigned int a = normalAxis == 0 ? 1 : 0;
  const unsigned int b = normalAxis == 2 ? 1 : 2;

  // Plane coordinates are affine in the voxel index: the slice's corner and
  // one step along each in-slice axis give every voxel centre's.
  const BaseGeometry* geometry = m_InputImage->GetGeometry(0);
  auto toPlane = [&](double i, double j) {
    Point3D index;
    index[normalAxis] = slice;
    index[a] = i;
    index[b] = j;
    Point3D world;
    geometry->IndexToWorld(index, world);
    return m_Figure->WorldToPlane(world);
  };
  const Point2D corner = toPlane(0, 0);
  const Point2D stepA = toPlane(1, 0), stepB = toPlane(0, 1);
  const double da[2] = { stepA[0] - corner[0], stepA[1] - corner[1] };
  const double db[2] = { stepB[0] - corner[0], stepB[1] - corner[1] };

  // A circle is tested by its exact radius, rim included, because its polyline is an
  // approximation.
  const auto* circle = dynamic_cast<const PlanarCircle*>(m_Figure.GetPointer());
  const PlanarFigure::PolyLineType outline = m_Figure->GetPolyLine(0);
  Point2D centre;
  double radius = 0;
  if (circle)
  {
    centre = circle->GetCenter();
    radius = circle->GetRadius();
  }
  MaskPixelType* out = mask->GetBufferPointer();
  // Offset of one step along each axis with x fastest, which lets one expression address slices of
  // any orientation.
  const std::size_t stride[3] = { 1, size[0], size[0] * size[1] };
  for (std::size_t j = 0; j < size[b]; ++j)
    for (std::size_t i = 0; i < size[a]; ++i)
    {
      const double x = corner[0] + i * da[0] + j * db[0];
      const double y = corner[1] + i * da[1] + j * db[1];
      const bool inside = circle ? std::hypot(x - centre[0], y - centre[1]) <= radius : InsidePolygon(outline, x, y);
      if (inside)
        out[slice * stride[normalAxis] + i * stride[a] + j * stride[b]] = 1;
    }
  m_Cached = mask;
  m_CachedTime = time;
  return mask;
}

void PlanarFigureMaskGenerator::CheckMaskFitsImage(const Image* image) const
{
  statistics::CheckScalarImage(m_InputImage, "input image of the planar-figure mask");
  statistics::CheckSameGrid(image, m_InputImage, "input image of the planar-figure mask");
  unsigned int axis = 0;
  int slice = 0;
  FindSlice(m_InputImage, m_Figure, axis, slice);
}

itk::ModifiedTimeType PlanarFigureMaskGenerator::GetMTime() const
{
  auto time = MaskGenerator::GetMTime();
  if (m_InputImage && m_InputImage->GetMTime() > time)
    time = m_InputImage->GetMTime();
  if (m_Figure && m_Figure->GetMTime() > time)
    time = m_Figure->GetMTime();
  return time;
}
} // namespace vrex
