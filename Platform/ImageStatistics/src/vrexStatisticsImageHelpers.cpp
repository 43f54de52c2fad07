/*
 * Holds the checks that images and masks pass before their pixels are combined, and creates masks
 * on an image's grid. Sizes are brought to three axes, with 1 for an axis that a 2D image lacks,
 * so that callers can index both kinds alike. The checks throw with the caller's role text in the
 * message and return nothing on success. The scalar check is the one that tests for null, so it
 * belongs before the others.
 */
#include "vrexStatisticsImageHelpers.h"

#include <cmath>

namespace vrex
{
namespace statistics
{
namespace
{
// Absolute tolerance, applied per component to spacing, origin and the axis direction vectors
// alike.
constexpr double GridTolerance = 1e-6;
}

void CheckScalarImage(const Image* image, const std::string& role)
{
  // The order matters: null is ruled out before the image is asked anything, and initialisation
  // before its channels and pixel type are read.
  if (!image)
    vrexThrow() << "No " << role << " is set.";
  if (!image->IsInitialized())
    vrexThrow() << "The " << role << " is not initialised.";
  if (image->GetNumberOfChannels() != 1 || image->GetPixelType().GetNumberOfComponents() != 1)
    vrexThrow() << "The " << role << " has " << image->GetNumberOfChannels() << " channel(s) of "
                << image->GetPixelType().GetNumberOfComponents()
                << " component(s); statistics need a scalar image of one component.";
}

void SpatialSize(const Image* image, std::size_t size[3])
{
  const unsigned int spatial = image->GetSpatialDimension();
  for (unsigned int i = 0; i < 3; ++i)
    size[i] = i < spatial ? image->GetDimension(static_cast<int>(i)) : 1;
}

std::size_t VoxelsPerStep(const Image* image)
{
  std::size_t size[3];
  SpatialSize(image, size);
  // For 181 x 217 x 181 this gives 7109137; time steps and channels are not counted.
  return size[0] * size[1] * size[2];
}

// Both images must be non-null. Dimension and size are compared first, so the geometry messages
// appear only for images of equal size. Only the geometry of time step 0 is compared.
void CheckSameGrid(const Image* image, const Image* other, const std::string& role)
{
  if (other->GetSpatialDimension() != image->GetSpatialDimension())
    vrexThrow() << "The " << role << " is " << other->GetSpatialDimension() << "D, the image "
                << image->GetSpatialDimension() << "D.";
  std::size_t a[3], b[3];
  SpatialSize(image, a);
  SpatialSize(other, b);
  if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2])
    vrexThrow() << "The " << role << " has the size " << b[0] << " x " << b[1] << " x " << b[2]
                << ", the image " << a[0] << " x " << a[1] << " x " << a[2] << ": it does not lie on the image's grid.";
  const BaseGeometry* g = image->GetGeometry(0);
  const BaseGeometry* h = other->GetGeometry(0);
  const Vector3D sa = g->GetSpacing(), sb = h->GetSpacing();
  const Point3D oa = g->GetOrigin(), ob = h->GetOrigin();
  for (unsigned int i = 0; i < 3; ++i)
  {
    if (std::abs(sa[i] - sb[i]) > GridTolerance)
      vrexThrow() << "The " << role << " has the spacing (" << sb[0] << ", " << sb[1] << ", " << sb[2]
                  << "), the image (" << sa[0] << ", " << sa[1] << ", " << sa[2]
                  << "): it does not lie on the image's grid.";
  }
  for (unsigned int i = 0; i < 3; ++i)
  {
    if (std::abs(oa[i] - ob[i]) > GridTolerance)
      vrexThrow() << "The " << role << " has the origin (" << ob[0] << ", " << ob[1] << ", " << ob[2]
                  << "), the image (" << oa[0] << ", " << oa[1] << ", " << oa[2]
                  << "): it does not lie on the image's grid.";
  }
  for (unsigned int axis = 0; axis < 3; ++axis)
  {
    const Vector3D da = g->GetAxisDirection(axis), db = h->GetAxisDirection(axis);
    for (unsigned int i = 0; i < 3; ++i)
      if (std::abs(da[i] - db[i]) > GridTolerance)
        vrexThrow() << "The " << role << " has another direction than the image (axis " << axis
                    << "): it does not lie on the image's grid.";
  }
}

void CheckTimeSteps(const Image* image, const Image* other, const std::string& role)
{
  const auto steps = other->GetTimeSteps();
  // A mask of one step is accepted for a series of any length; MaskTimeStep then maps every image
  // step to 0.
  if (steps != 1 && steps != image->GetTimeSteps())
    vrexThrow() << "The " << role << " has " << steps << " time steps, the image " << image->GetTimeSteps()
                << ": a mask needs one time step or the image's number.";
}

unsigned int MaskTimeStep(const Image* mask, unsigned int t)
{
  const auto steps = mask->GetTimeSteps();
  if (steps == 1)
    return 0;
  // With 4 mask steps, t = 3 is the last one accepted.
  if (t >= steps)
    vrexThrow() << "Time step " << t << " does not exist in a mask of " << steps << " time steps.";
  return t;
}

MaskGenerator::MaskImageType::Pointer NewMaskImage(const Image* image)
{
  using MaskImageType = MaskGenerator::MaskImageType;
  std::size_t size[3];
  SpatialSize(image, size);
  const BaseGeometry* geometry = image->GetGeometry(0);
  const Vector3D spacing = geometry->GetSpacing();
  const Point3D origin = geometry->GetOrigin();
  MaskImageType::RegionType region;
  MaskImageType::SpacingType itkSpacing;
  MaskImageType::PointType itkOrigin;
  MaskImageType::DirectionType direction;
  for (unsigned int i = 0; i < 3; ++i)
  {
    region.SetSize(i, size[i]);
    itkSpacing[i] = spacing[i];
    itkOrigin[i] = origin[i];
    const Vector3D axis = geometry->GetAxisDirection(i);
    // ITK keeps axis directions as the columns of the matrix, so component r of axis i goes to row
    // r, column i.
    for (unsigned int r = 0; r < 3; ++r)
      direction[r][i] = axis[r];
  }
  auto mask = MaskImageType::New();
  mask->SetRegions(region);
  mask->SetSpacing(itkSpacing);
  mask->SetOrigin(itkOrigin);
  mask->SetDirection(direction);
  // The argument true zero-fills the buffer; mask generators that write only the inside voxels
  // depend on it.
  mask->Allocate(true);
  return mask;
}
} // namespace statistics
} // namespace vrex
