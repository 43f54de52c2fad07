/*
 * Steps a plane through a geometry and passes it to a renderer and to observers. The input
 * geometry and view direction are only stored by their setters; Update turns them into a reference
 * geometry, sets the stepper's range and moves to the middle slice. After that, each change the
 * stepper reports runs OnSliceChanged and ApplySlice, which build the plane, give it to the
 * renderer and send a GeometrySliceEvent. Except for the Original direction, the reference is a
 * version of the input whose axes run along the world axes.
 */
#include "vrexSliceNavigationController.h"

#include "vrexBaseRenderer.h"
#include "vrexGeometry3D.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vrex
{
GeometrySliceEvent::GeometrySliceEvent(unsigned int pos)
  : m_Pos(pos)
{
}

GeometrySliceEvent::GeometrySliceEvent(const Self& other)
  : Superclass(other)
  , m_Pos(other.m_Pos)
{
}

GeometrySliceEvent::~GeometrySliceEvent() = default;

const char* GeometrySliceEvent::GetEventName() const
{
  return "GeometrySliceEvent";
}

// The cast also accepts classes derived from this event, so an observer of GeometrySliceEvent
// receives those too.
bool GeometrySliceEvent::CheckEvent(const itk::EventObject* event) const
{
  return dynamic_cast<const Self*>(event) != nullptr;
}

// The caller owns the new event, which carries the same slice position.
itk::EventObject* GeometrySliceEvent::MakeObject() const
{
  return new Self(m_Pos);
}

SliceNavigationController::SliceNavigationController()
  : m_Slice(Stepper::New())
{
  // The callback captures a bare this, so the destructor has to clear it: the stepper is reference
  // counted and may outlive the controller.
  m_Slice->SetChangeCallback([this] { OnSliceChanged(); });
}

SliceNavigationController::~SliceNavigationController()
{
  m_Slice->SetChangeCallback(nullptr);
}

void SliceNavigationController::SetInputWorldTimeGeometry(const TimeGeometry* geometry)
{
  if (m_InputWorldTimeGeometry.GetPointer() != geometry)
  {
    m_InputWorldTimeGeometry = geometry;
    this->Modified();
  }
}

void SliceNavigationController::SetViewDirection(ViewDirection direction)
{
  if (m_ViewDirection != direction)
  {
    m_ViewDirection = direction;
    this->Modified();
  }
}

// Index axis of the reference along which the slices are counted. It must agree with Orientation,
// since CreatePlaneGeometry combines both.
unsigned int SliceNavigationController::NormalAxis() const
{
  switch (m_ViewDirection)
  {
    case Sagittal:
      return 0;
    case Coronal:
      return 1;
    // Also covers Original, where this is the geometry's own third index axis and not a world
    // axis.
    default:
      return 2;
  }
}

PlaneGeometry::PlaneOrientation SliceNavigationController::Orientation() const
{
  switch (m_ViewDirection)
  {
    case Sagittal:
      return PlaneGeometry::Sagittal;
    case Coronal:
      return PlaneGeometry::Coronal;
    default:
      return PlaneGeometry::Axial;
  }
}

void SliceNavigationController::Update()
{
  // Cleared first, so that a missing, empty or invalid input leaves no reference from an earlier
  // call; CreatePlaneGeometry then returns null.
  m_Reference = nullptr;
  if (m_InputWorldTimeGeometry.IsNotNull() && m_InputWorldTimeGeometry->CountTimeSteps() > 0)
  {
    BaseGeometry::Pointer geometry = m_InputWorldTimeGeometry->GetGeometryForTimeStep(0);
    if (geometry.IsNotNull() && geometry->IsValid())
    {
      if (m_ViewDirection == Original)
        m_Reference = geometry.GetPointer();
      else
      {
        // The aligned geometry is rebuilt only for another source object or a changed modification
        // time. Both are compared because the same object can be modified in place.
        if (m_AlignedSource.GetPointer() != geometry.GetPointer() || m_AlignedSourceTime != geometry->GetMTime())
        {
          m_Aligned = WorldAlignedGeometry(geometry);
          m_AlignedSource = geometry.GetPointer();
          m_AlignedSourceTime = geometry->GetMTime();
        }
        m_Reference = m_Aligned;
      }
    }
  }
  unsigned int steps = 1;
  if (m_Reference.IsNotNull())
  {
    const double extent = m_Reference->GetExtent(NormalAxis());
    // An extent of 0.4 still gives one step. An extent of 5 gives five, and the position below
    // becomes 2, whatever slice was selected before.
    steps = static_cast<unsigned int>(std::max(1.0, std::round(extent)));
  }
  // Mutes OnSliceChanged while range and position are set one after the other; the plane is then
  // applied once, with both values settled.
  m_Updating = true;
  m_Slice->SetSteps(steps);
  m_Slice->SetPos(steps / 2);
  m_Updating = false;
  ApplySlice();
}

PlaneGeometry::Pointer SliceNavigationController::CreatePlaneGeometry(unsigned int pos) const
{
  if (m_Reference.IsNull() || pos >= m_Slice->GetSteps())
    return nullptr;
  auto plane = PlaneGeometry::New();
  // Slices count from the lower bound, which need not be 0: with a lower bound of -2, pos 3 gives
  // the plane at index 1.
  const double first = m_Reference->GetBounds()[2 * NormalAxis()];
  plane->InitializeStandardPlane(m_Reference, Orientation(), first + pos, true);
  return plane;
}

// Moves to the slice containing the world point. Returns false and leaves the position alone if
// there is no reference or the point lies outside the slices.
bool SliceNavigationController::SelectSliceByPoint(const Point3D& world)
{
  if (m_Reference.IsNull())
    return false;
  Point3D index;
  m_Reference->WorldToIndex(world, index);
  const unsigned int axis = NormalAxis();
  const double first = m_Reference->GetBounds()[2 * axis];
  // Image geometries have their slices at integer indices (voxel centres);
  // other geometries have slice s between s and s + 1.
  double position = index[axis] - first;
  if (!m_Reference->GetImageGeometry())
    position -= 0.5;
  // Rounds to the nearest slice. Counted from the first bound, 2.6 in an image gives slice 3; in
  // another geometry it becomes 2.1 and gives slice 2, the one between 2 and 3.
  const double slice = std::floor(position + 0.5);
  // Checked while still a double: a negative value must not reach the cast to unsigned.
  if (slice < 0 || slice >= m_Slice->GetSteps())
    return false;
  m_Slice->SetPos(static_cast<unsigned int>(slice));
  return true;
}

// Returns the geometry itself if its axes already follow the world axes in order and direction.
// Swapped or flipped axes keep their lattice and are only renamed; an oblique geometry gets a new
// box grid around it.
BaseGeometry::ConstPointer SliceNavigationController::WorldAlignedGeometry(const BaseGeometry* geometry)
{
  if (!geometry)
    return nullptr;
  const auto& matrix = geometry->GetIndexToWorldTransform()->GetMatrix();
  const Vector3D spacing = geometry->GetSpacing();
  const auto& bounds = geometry->GetBounds();
  const bool image = geometry->GetImageGeometry();
  // The index axis along each world axis, when every index axis is one.
  const double tolerance = 1e-6;
  int axisOf[3] = { -1, -1, -1 };
  bool used[3] = { false, false, false };
  bool permuted = true;
  bool aligned = true;
  for (unsigned int world = 0; world < 3 && permuted; ++world)
  {
    // Dividing by the spacing leaves the direction cosine, so an absolute value near 1 means that
    // this index axis runs along the world axis, in either direction.
    for (unsigned int axis = 0; axis < 3; ++axis)
      if (spacing[axis] > 0 && std::abs(matrix[world][axis] / spacing[axis]) > 1.0 - tolerance)
        axisOf[world] = static_cast<int>(axis);
    // An index axis may serve one world axis only; otherwise the lattice cannot be described by
    // reordering axes.
    if (axisOf[world] < 0 || used[axisOf[world]])
      permuted = false;
    else
    {
      used[axisOf[world]] = true;
      aligned = aligned && axisOf[world] == static_cast<int>(world) && matrix[world][world] > 0;
    }
  }
  if (permuted && aligned)
    return geometry;

  itk::Matrix<ScalarType, 3, 3> alignedMatrix;
  alignedMatrix.Fill(0);
  ScalarType alignedBounds[6];
  Point3D origin;
  if (permuted)
  {
    // The same lattice: index 0 of each new axis is the old axis's voxel
    // (or bound) lowest along its world axis.
    Point3D lowest;
    for (unsigned int world = 0; world < 3; ++world)
    {
      const unsigned int axis = static_cast<unsigned int>(axisOf[world]);
      const ScalarType low = bounds[2 * axis];
      const ScalarType high = bounds[2 * axis + 1];
      // An image's last voxel index is one below its upper bound. With bounds 0 to 10 on a flipped
      // axis, new index 0 is old index 9 for an image and bound 10 otherwise. The max stops an
      // extent below 1 from going under the lower bound.
      const ScalarType last = image ? std::max(low, high - 1) : high;
      lowest[axis] = matrix[world][axis] > 0 ? low : last;
      alignedMatrix[world][world] = spacing[axis];
      alignedBounds[2 * world] = 0;
      alignedBounds[2 * world + 1] = high - low;
    }
    geometry->IndexToWorld(lowest, origin);
  }
  else
  {
    // An oblique geometry: its world box on the finest of its spacings.
    const auto box = geometry->GetWorldBoundingBox();
    // The lower limit keeps the divisions by step defined when a spacing is 0.
    const double step = std::max(std::min({ spacing[0], spacing[1], spacing[2] }), 1e-6);
    for (unsigned int world = 0; world < 3; ++world)
    {
      alignedMatrix[world][world] = step;
      origin[world] = box[2 * world] + 0.5 * step;
      alignedBounds[2 * world] = 0;
      // A box 10.2 long with a step of 0.5 gives 20.4, rounded up to 21 voxels. Subtracting 1e-9
      // keeps rounding noise, as in 20.0000000001, from adding another voxel.
      alignedBounds[2 * world + 1] = std::max(1.0, std::ceil((box[2 * world + 1] - box[2 * world]) / step - 1e-9));
    }
  }
  auto result = Geometry3D::New();
  result->SetIndexToWorldTransformByMatrix(alignedMatrix, origin);
  result->SetBounds(alignedBounds);
  // The oblique case puts its origin half a step inside the box, at a voxel centre, so its result
  // has to count as an image whatever the source was.
  result->SetImageGeometry(permuted ? image : true);
  return result.GetPointer();
}

// Does not send the current plane: a new renderer receives one at the next Update or slice change.
void SliceNavigationController::SetRenderer(BaseRenderer* renderer)
{
  m_Renderer = renderer;
}

void SliceNavigationController::OnSliceChanged()
{
  if (!m_Updating)
    ApplySlice();
}

void SliceNavigationController::ApplySlice()
{
  // Null without a reference. The renderer is given that null too, which replaces its former
  // plane, and the event is still sent.
  m_CurrentPlane = CreatePlaneGeometry(m_Slice->GetPos());
  if (m_Renderer)
    m_Renderer->SetCurrentWorldPlaneGeometry(m_CurrentPlane);
  this->InvokeEvent(GeometrySliceEvent(m_Slice->GetPos()));
}
} // namespace vrex
