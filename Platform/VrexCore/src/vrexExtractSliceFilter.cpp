/*
 * Cuts a slice, or a stack of parallel slices, out of one time step of an image along a plane. The
 * setters store parameters and mark the filter modified when a value changes; GenerateData does
 * the work. It picks a pixel spacing and a rectangle of whole pixels counted from the plane's
 * origin, has vtkImageReslice sample there, and describes the same rectangle in the output
 * geometry and the clipped bounds. The getters of slice, bounds and spacing return what the last
 * run left, so the filter has to be updated before they are read.
 */
#include "vrexExtractSliceFilter.h"

#include "vrexException.h"
#include "vrexProportionalTimeGeometry.h"

#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkImageData.h>
#include <vtkImageReslice.h>
#include <vtkInformation.h>
#include <vtkInformationIdTypeKey.h>
#include <vtkInformationObjectBaseKey.h>
#include <vtkMatrix4x4.h>
#include <vtkPointData.h>
#include <vtkTransform.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace vrex
{
namespace
{
// Lattice index of a footprint bound (plane millimetres), rounded half up:
// for the non-negative bounds of navigator planes the same as the
// evaluation display's clipping bounds. A little slack keeps a bound that
// is mathematically a half-integer pixel from flipping with the last bit.
int LatticeBound(double mm, double spacing)
{
  // At 1 mm spacing 2.4 gives 2 and 2.5 gives 3; floor rather than a cast alone keeps the rounding
  // direction below zero, so -2.5 gives -2.
  return static_cast<int>(std::floor(mm / spacing + 0.5 + 1e-7));
}

// The bounding rectangle (plane millimetres) of the cut of the geometry's
// physical box with the plane; false when the plane misses it.
bool CutRectangle(const BaseGeometry* geometry, const PlaneGeometry* plane, double rect[4])
{
  // Each of the box's twelve edges is intersected with the plane, and the rectangle grows around
  // the crossings.
  const auto box = geometry->GetBoundingBox();
  const Vector3D planeSpacing = plane->GetSpacing();
  Point3D corners[8];
  for (int id = 0; id < 8; ++id)
  {
    // One bit of id per axis: id 5 (binary 101) is maximum x, minimum y, maximum z. Corners whose
    // ids differ in one bit therefore share an edge.
    const Point3D index(box[(id & 4) ? 1 : 0], box[(id & 2) ? 3 : 2], box[(id & 1) ? 5 : 4]);
    Point3D world, inPlane;
    geometry->IndexToWorld(index, world);
    plane->WorldToIndex(world, inPlane);
    // The distance along the normal stays in index units, as only its sign and ratios are used
    // below.
    corners[id] = Point3D(inPlane[0] * planeSpacing[0], inPlane[1] * planeSpacing[1], inPlane[2]);
  }
  // Inverted limits let the first crossing set all four values. Without a crossing they stay
  // infinite, so rect may be used only when the result is true.
  rect[0] = rect[2] = std::numeric_limits<double>::infinity();
  rect[1] = rect[3] = -std::numeric_limits<double>::infinity();
  bool hit = false;
  for (int a = 0; a < 8; ++a)
    for (int bit = 1; bit < 8; bit <<= 1)
    {
      // An edge is taken only from its end without the bit, so none is visited twice.
      if (a & bit)
        continue;
      const Point3D& p = corners[a];
      const Point3D& q = corners[a | bit];
      // Edges parallel to the plane are skipped, which also keeps the division below from dividing
      // by zero. An edge that merely ends on the plane has product 0 and counts.
      if (p[2] == q[2] || p[2] * q[2] > 0)
        continue;
      // With distances -1 and 3, t is -1 / -4 = 0.25, a quarter of the way from p to q.
      const double t = p[2] / (p[2] - q[2]);
      const double x = p[0] + t * (q[0] - p[0]);
      const double y = p[1] + t * (q[1] - p[1]);
      rect[0] = std::min(rect[0], x);
      rect[1] = std::max(rect[1], x);
      rect[2] = std::min(rect[2], y);
      rect[3] = std::max(rect[3], y);
      hit = true;
    }
  return hit;
}

// The scalar types VTK's reslice kernels are built for; it has none for
// 64-bit integers (it warns and leaves the output unset).
bool ReslicerTakes(int scalarType)
{
  switch (scalarType)
  {
    case VTK_CHAR:
    case VTK_SIGNED_CHAR:
    case VTK_UNSIGNED_CHAR:
    case VTK_SHORT:
    case VTK_UNSIGNED_SHORT:
    case VTK_INT:
    case VTK_UNSIGNED_INT:
    case VTK_FLOAT:
    case VTK_DOUBLE:
      return true;
    default:
      return false;
  }
}

// Doubles hold integers exactly up to 2^53; larger 64-bit values are rounded here.
template <class T>
void CopyToDouble(const T* from, double* to, vtkIdType count)
{
  for (vtkIdType i = 0; i < count; ++i)
    to[i] = static_cast<double>(from[i]);
}

// A double copy of pixels the reslicer cannot take (64-bit integers, so
// that they are drawn): kept in the pixels' own information, so that every
// filter cutting the same block shares one copy, which lives as long as
// the block and is made again when the pixels change.
vtkImageData* ResliceableData(vtkImageData* data, itk::ModifiedTimeType imageTime)
{
  vtkDataArray* scalars = data->GetPointData()->GetScalars();
  if (!scalars || ReslicerTakes(scalars->GetDataType()))
    return data;
  // An information object finds its entries by key object, so the keys are created once and reused
  // by every call.
  static vtkInformationObjectBaseKey* const CopyKey =
    new vtkInformationObjectBaseKey("RESLICEABLE_COPY", "vrexExtractSliceFilter");
  static vtkInformationIdTypeKey* const TimeKey =
    new vtkInformationIdTypeKey("RESLICEABLE_COPY_TIME", "vrexExtractSliceFilter");
  static std::mutex mutex;
  // Held until the return, so that no other thread meets a copy whose time stamp is not stored
  // yet.
  std::lock_guard<std::mutex> lock(mutex);
  // The latest of three stamps, so a change reported by the image, the VTK data or the scalar
  // array alone is enough to outdate the copy.
  const auto time = static_cast<vtkIdType>(std::max<itk::ModifiedTimeType>(
    imageTime, std::max<itk::ModifiedTimeType>(data->GetMTime(), scalars->GetMTime())));
  vtkInformation* information = data->GetInformation();
  auto* copy = vtkImageData::SafeDownCast(information->Get(CopyKey));
  int dimensions[3], copyDimensions[3];
  data->GetDimensions(dimensions);
  if (copy)
    copy->GetDimensions(copyDimensions);
  // The test for copy comes first because copyDimensions is filled only when there is one.
  if (copy && information->Get(TimeKey) == time && std::equal(dimensions, dimensions + 3, copyDimensions) &&
      copy->GetNumberOfScalarComponents() == scalars->GetNumberOfComponents())
  {
    // Spacing and origin are not part of the comparison above, so they are taken over again.
    copy->SetSpacing(data->GetSpacing());
    copy->SetOrigin(data->GetOrigin());
    return copy;
  }
  auto made = vtkSmartPointer<vtkImageData>::New();
  made->SetDimensions(dimensions);
  made->SetSpacing(data->GetSpacing());
  made->SetOrigin(data->GetOrigin());
  auto values = vtkSmartPointer<vtkDoubleArray>::New();
  values->SetNumberOfComponents(scalars->GetNumberOfComponents());
  values->SetNumberOfTuples(scalars->GetNumberOfTuples());
  values->SetName(scalars->GetName());
  const vtkIdType count = scalars->GetNumberOfValues();
  switch (scalars->GetDataType())
  {
    vtkTemplateMacro(
      CopyToDouble(static_cast<const VTK_TT*>(scalars->GetVoidPointer(0)), values->GetPointer(0), count));
    default:
      // Values run component by component: with 3 components, value 7 is component 1 of tuple 2.
      for (vtkIdType i = 0; i < count; ++i)
        values->SetValue(i, scalars->GetComponent(i / values->GetNumberOfComponents(),
                                                  static_cast<int>(i % values->GetNumberOfComponents())));
  }
  made->GetPointData()->SetScalars(values);
  // The information holds a reference, which keeps the copy alive once made goes out of scope. The
  // caller gets a plain pointer and owns nothing.
  information->Set(CopyKey, made);
  information->Set(TimeKey, time);
  return made;
}
} // namespace

ExtractSliceFilter::ExtractSliceFilter()
  : m_Reslicer(vtkSmartPointer<vtkImageReslice>::New())
{
  SetNumberOfOutputs(1);
}

ExtractSliceFilter::~ExtractSliceFilter() = default;

// Only the pointer is compared; changes inside the same image show up through GetInputsMTime.
void ExtractSliceFilter::SetInput(const Image* image)
{
  if (m_Input.GetPointer() != image)
  {
    m_Input = image;
    this->Modified();
  }
}

// Compares by value and keeps a clone, so setting an equal plane does not mark the filter
// modified. Null clears the plane, and GenerateData then throws.
void ExtractSliceFilter::SetWorldGeometry(const PlaneGeometry* plane)
{
  if (PlaneGeometry::AreEqual(m_WorldGeometry, plane))
    return;
  m_WorldGeometry = plane ? plane->Clone() : nullptr;
  this->Modified();
}

// Any step is accepted here; GenerateData throws if the image does not have it.
void ExtractSliceFilter::SetTimeStep(TimeStepType step)
{
  if (m_TimeStep != step)
  {
    m_TimeStep = step;
    this->Modified();
  }
}

// This geometry takes the place of the image's own when placing the pixels in the world; null
// returns to the image's geometry at the time step.
void ExtractSliceFilter::SetInputWorldTransform(const BaseGeometry* geometry)
{
  if (m_InputWorldTransform.GetPointer() != geometry)
  {
    m_InputWorldTransform = geometry;
    this->Modified();
  }
}

// True takes pixel spacing and extent from the plane; false takes the spacing from the image and
// the extent from its cut with the plane.
void ExtractSliceFilter::SetInPlaneResampleExtentByGeometry(bool byGeometry)
{
  if (m_ResampleByGeometry != byGeometry)
  {
    m_ResampleByGeometry = byGeometry;
    this->Modified();
  }
}

// The number goes unchanged to vtkImageReslice, where 0 is nearest neighbour, 1 linear and 3
// cubic. Other values are ignored and the old mode stays.
void ExtractSliceFilter::SetInterpolationMode(int mode)
{
  if ((mode == 0 || mode == 1 || mode == 3) && mode != m_InterpolationMode)
  {
    m_InterpolationMode = mode;
    this->Modified();
  }
}

void ExtractSliceFilter::SetOutputDimensionality(int dimensionality)
{
  if ((dimensionality == 2 || dimensionality == 3) && dimensionality != m_OutputDimensionality)
  {
    m_OutputDimensionality = dimensionality;
    this->Modified();
  }
}

// Zero and negative values are ignored, so a spacing once set cannot be reset to the plane's own
// through this method.
void ExtractSliceFilter::SetOutputSpacingZDirection(double spacing)
{
  if (spacing > 0 && spacing != m_ZSpacing)
  {
    m_ZSpacing = spacing;
    this->Modified();
  }
}

// Both ends are inclusive and may come in either order: (3, -2) becomes -2 to 3, six layers. Used
// only for output dimensionality 3.
void ExtractSliceFilter::SetOutputExtentZDirection(int zMin, int zMax)
{
  if (zMax < zMin)
    std::swap(zMin, zMax);
  if (zMin != m_ZExtent[0] || zMax != m_ZExtent[1])
  {
    m_ZExtent[0] = zMin;
    m_ZExtent[1] = zMax;
    this->Modified();
  }
}

vtkImageData* ExtractSliceFilter::GetVtkOutput() const
{
  return GetOutput() && GetOutput()->IsInitialized() ? m_Reslicer->GetOutput() : nullptr;
}

// The bounds are written even when the result is false, which means that the plane missed the
// image's box.
bool ExtractSliceFilter::GetClippedPlaneBounds(double bounds[6])
{
  for (int i = 0; i < 4; ++i)
    bounds[i] = m_ClippedBounds[i];
  bounds[4] = bounds[5] = 0.0;
  return m_HasClippedBounds;
}

double* ExtractSliceFilter::GetOutputSpacing()
{
  return m_OutputSpacing;
}

vtkImageReslice* ExtractSliceFilter::GetReslicer() const
{
  return m_Reslicer;
}

// Unset inputs do not count; with none set the result is 0.
itk::ModifiedTimeType ExtractSliceFilter::GetInputsMTime() const
{
  itk::ModifiedTimeType time = 0;
  if (m_Input)
    time = std::max(time, m_Input->GetMTime());
  if (m_WorldGeometry)
    time = std::max(time, m_WorldGeometry->GetMTime());
  if (m_InputWorldTransform)
    time = std::max(time, m_InputWorldTransform->GetMTime());
  return time;
}

// All checks come before the reslicer, the output and the stored bounds are touched, so a failed
// check leaves those as they were.
void ExtractSliceFilter::GenerateData()
{
  if (m_Input.IsNull())
    vrexThrow() << "Cannot extract a slice: no input image is set.";
  if (m_WorldGeometry.IsNull())
    vrexThrow() << "Cannot extract a slice: no world plane geometry is set.";
  if (!m_Input->IsInitialized())
    vrexThrow() << "Cannot extract a slice of an uninitialised image.";
  const TimeGeometry* timeGeometry = m_Input->GetTimeGeometry();
  if (!timeGeometry || !timeGeometry->IsValidTimeStep(m_TimeStep))
    vrexThrow() << "Cannot extract a slice at time step " << m_TimeStep << ": the image has "
                << (timeGeometry ? timeGeometry->CountTimeSteps() : 0) << " time steps.";
  BaseGeometry::ConstPointer inputGeometry = m_InputWorldTransform;
  if (inputGeometry.IsNull())
    inputGeometry = m_Input->GetGeometry(static_cast<int>(m_TimeStep));
  if (inputGeometry.IsNull() || !inputGeometry->IsValid())
    vrexThrow() << "Cannot extract a slice: the image has no valid geometry at time step " << m_TimeStep << ".";
  const PlaneGeometry* plane = m_WorldGeometry;
  if (!plane->IsValid())
    vrexThrow() << "Cannot extract a slice along an invalid plane geometry.";

  // The cast is needed because VTK takes its input as non-const. The pixel values are only read;
  // ResliceableData may attach its copy to their information.
  auto* pixels = const_cast<vtkImageData*>(m_Input->GetVtkImageData(static_cast<int>(m_TimeStep), 0));
  vtkImageData* inputData = ResliceableData(pixels, m_Input->GetMTime());

  // World to the input's VTK data coordinates (origin 0, the image's spacing).
  const auto inverse = inputGeometry->GetIndexToWorldTransform()->GetMatrix().GetInverse();
  const Point3D inputOrigin = inputGeometry->GetOrigin();
  const double* dataSpacing = inputData->GetSpacing();
  auto worldToData = vtkSmartPointer<vtkMatrix4x4>::New();
  for (int r = 0; r < 3; ++r)
  {
    double translation = 0;
    for (int c = 0; c < 3; ++c)
    {
      // Index times spacing gives data coordinates. For 2 mm pixels from world 10, value is 2 *
      // 0.5 = 1 and the translation -10, so world 14 maps to 4, which is pixel 2.
      const double value = dataSpacing[r] * inverse[r][c];
      worldToData->SetElement(r, c, value);
      translation -= value * inputOrigin[c];
    }
    worldToData->SetElement(r, 3, translation);
  }
  auto transform = vtkSmartPointer<vtkTransform>::New();
  transform->SetMatrix(worldToData);

  // Plane millimetres (from the plane's origin, along its unit axes) to world.
  const Vector3D u = plane->GetAxisDirection(0);
  const Vector3D v = plane->GetAxisDirection(1);
  const Vector3D n = plane->GetAxisDirection(2);
  const Point3D planeOrigin = plane->GetOrigin();
  const Vector3D planeSpacing = plane->GetSpacing();
  // The columns are the two in-plane axes, the normal and the origin, so output point (x, y, z)
  // lands at origin + x*u + y*v + z*n.
  auto axes = vtkSmartPointer<vtkMatrix4x4>::New();
  for (int r = 0; r < 3; ++r)
  {
    axes->SetElement(r, 0, u[r]);
    axes->SetElement(r, 1, v[r]);
    axes->SetElement(r, 2, n[r]);
    axes->SetElement(r, 3, planeOrigin[r]);
  }

  double spacing[2] = { planeSpacing[0], planeSpacing[1] };
  if (!m_ResampleByGeometry)
  {
    const Vector3D* directions[2] = { &u, &v };
    for (int k = 0; k < 2; ++k)
    {
      // Gathers the squared length, in image pixels, of one millimetre along the plane axis; the
      // inverse root is the spacing. Halfway between image axes of 1 and 2 mm spacing this is 0.5
      // + 0.125 = 0.625, giving about 1.26 mm.
      double norm = 0;
      for (int r = 0; r < 3; ++r)
      {
        double component = 0;
        for (int c = 0; c < 3; ++c)
          component += inverse[r][c] * (*directions[k])[c];
        norm += component * component;
      }
      if (norm > 0)
        spacing[k] = 1.0 / std::sqrt(norm);
    }
  }

  // Computed in both modes, since GetClippedPlaneBounds reports hit even when the plane sets the
  // extent.
  double cut[4];
  const bool hit = CutRectangle(inputGeometry, plane, cut);
  double footprint[4];
  if (m_ResampleByGeometry)
  {
    const auto& bounds = plane->GetBounds();
    footprint[0] = bounds[0] * planeSpacing[0];
    footprint[1] = bounds[1] * planeSpacing[0];
    footprint[2] = bounds[2] * planeSpacing[1];
    footprint[3] = bounds[3] * planeSpacing[1];
  }
  else if (hit)
  {
    std::copy(cut, cut + 4, footprint);
  }
  else
  {
    // An empty footprint becomes a single pixel at the plane's origin through the widening below,
    // so a miss still yields a valid output.
    std::fill(footprint, footprint + 4, 0.0);
  }
  // Lower bounds are inclusive, upper ones exclusive: 0.4 to 10.6 mm at 1 mm spacing gives 0 and
  // 11, pixels 0 to 10.
  int lattice[4] = { LatticeBound(footprint[0], spacing[0]), LatticeBound(footprint[1], spacing[0]),
                     LatticeBound(footprint[2], spacing[1]), LatticeBound(footprint[3], spacing[1]) };
  if (lattice[1] <= lattice[0])
    lattice[1] = lattice[0] + 1;
  if (lattice[3] <= lattice[2])
    lattice[3] = lattice[2] + 1;

  const double zSpacing = m_ZSpacing > 0 ? m_ZSpacing : planeSpacing[2];
  const int zExtent[2] = { m_OutputDimensionality == 3 ? m_ZExtent[0] : 0,
                           m_OutputDimensionality == 3 ? m_ZExtent[1] : 0 };

  m_Reslicer->SetInputData(inputData);
  m_Reslicer->SetResliceAxes(axes);
  m_Reslicer->SetResliceTransform(transform);
  m_Reslicer->SetOutputDimensionality(m_OutputDimensionality);
  m_Reslicer->SetOutputSpacing(spacing[0], spacing[1], zSpacing);
  // The origin stays zero because the reslice axes already carry the plane's origin.
  m_Reslicer->SetOutputOrigin(0, 0, 0);
  // VTK extents include their last index, hence the -1.
  m_Reslicer->SetOutputExtent(lattice[0], lattice[1] - 1, lattice[2], lattice[3] - 1, zExtent[0], zExtent[1]);
  m_Reslicer->SetInterpolationMode(m_InterpolationMode);
  m_Reslicer->SetBackgroundLevel(0.0);
  m_Reslicer->AutoCropOutputOff();
  m_Reslicer->Update();
  vtkImageData* sliced = m_Reslicer->GetOutput();

  // The output image: lattice point (p0, q0, z0) is its index origin.
  auto geometry = PlaneGeometry::New();
  itk::Matrix<ScalarType, 3, 3> matrix;
  Point3D origin;
  for (int r = 0; r < 3; ++r)
  {
    matrix[r][0] = u[r] * spacing[0];
    matrix[r][1] = v[r] * spacing[1];
    matrix[r][2] = n[r] * zSpacing;
    // Must name the same point as the first index of the reslicer's extent, or the image would be
    // shifted against its pixels. Lattice start -3 at 0.5 mm lies 1.5 mm before the plane's origin
    // along u.
    origin[r] = planeOrigin[r] + lattice[0] * spacing[0] * u[r] + lattice[2] * spacing[1] * v[r] +
                zExtent[0] * zSpacing * n[r];
  }
  geometry->SetIndexToWorldTransformByMatrix(matrix, origin);
  // Bounds count pixels from the new origin; the z extent is inclusive, so -2 to 3 gives 6 layers
  // and a 2D slice gives 1.
  const ScalarType bounds[6] = { 0.0, double(lattice[1] - lattice[0]), 0.0, double(lattice[3] - lattice[2]),
                                 0.0, double(zExtent[1] - zExtent[0] + 1) };
  geometry->SetBounds(bounds);
  geometry->SetImageGeometry(true);
  geometry->SetReferenceGeometry(plane->GetReferenceGeometry());

  auto outputTime = ProportionalTimeGeometry::New();
  outputTime->Initialize(geometry, 1);
  const TimePointType first = timeGeometry->GetMinimumTimePoint(m_TimeStep);
  const TimePointType duration = timeGeometry->GetMaximumTimePoint(m_TimeStep) - first;
  // The output's one step covers the input step's time; a step without duration falls back to the
  // default one.
  outputTime->SetFirstTimePointAndStepDuration(first, duration > 0 ? duration : outputTime->GetStepDuration());

  Image* output = GetOutput();
  // A slice of a double copy holds doubles.
  const PixelType inputType = m_Input->GetPixelType();
  output->Initialize(inputData == pixels ? inputType
                                         : PixelType(inputType.GetPixelType(), itk::IOComponentEnum::DOUBLE,
                                                     inputType.GetNumberOfComponents()),
                     *outputTime);
  const std::size_t bytes = static_cast<std::size_t>(sliced->GetPointData()->GetScalars()->GetDataSize()) *
                            sliced->GetPointData()->GetScalars()->GetDataTypeSize();
  output->SetVolume(sliced->GetScalarPointer(), 0, 0, bytes);

  m_OutputSpacing[0] = spacing[0];
  m_OutputSpacing[1] = spacing[1];
  // Taken from the rounded lattice, not the raw footprint, so that the bounds agree with the
  // output's extent.
  m_ClippedBounds[0] = lattice[0] * spacing[0];
  m_ClippedBounds[1] = lattice[1] * spacing[0];
  m_ClippedBounds[2] = lattice[2] * spacing[1];
  m_ClippedBounds[3] = lattice[3] * spacing[1];
  m_HasClippedBounds = hit;
}
} // namespace vrex
