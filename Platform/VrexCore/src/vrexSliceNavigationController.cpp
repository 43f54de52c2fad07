#include "vrexSliceNavigationController.h"

#include "vrexBaseRenderer.h"

#include <cmath>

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

bool GeometrySliceEvent::CheckEvent(const itk::EventObject* event) const
{
  return dynamic_cast<const Self*>(event) != nullptr;
}

itk::EventObject* GeometrySliceEvent::MakeObject() const
{
  return new Self(m_Pos);
}

SliceNavigationController::SliceNavigationController()
  : m_Slice(Stepper::New())
{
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

unsigned int SliceNavigationController::NormalAxis() const
{
  switch (m_ViewDirection)
  {
    case Sagittal:
      return 0;
    case Coronal:
      return 1;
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
  m_Reference = nullptr;
  if (m_InputWorldTimeGeometry.IsNotNull() && m_InputWorldTimeGeometry->CountTimeSteps() > 0)
  {
    BaseGeometry::Pointer geometry = m_InputWorldTimeGeometry->GetGeometryForTimeStep(0);
    if (geometry.IsNotNull() && geometry->IsValid())
      m_Reference = geometry.GetPointer();
  }
  unsigned int steps = 1;
  if (m_Reference.IsNotNull())
  {
    const double extent = m_Reference->GetExtent(NormalAxis());
    steps = static_cast<unsigned int>(std::max(1.0, std::round(extent)));
  }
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
  const double first = m_Reference->GetBounds()[2 * NormalAxis()];
  plane->InitializeStandardPlane(m_Reference, Orientation(), first + pos, true);
  return plane;
}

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
  const double slice = std::floor(position + 0.5);
  if (slice < 0 || slice >= m_Slice->GetSteps())
    return false;
  m_Slice->SetPos(static_cast<unsigned int>(slice));
  return true;
}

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
  m_CurrentPlane = CreatePlaneGeometry(m_Slice->GetPos());
  if (m_Renderer)
    m_Renderer->SetCurrentWorldPlaneGeometry(m_CurrentPlane);
  this->InvokeEvent(GeometrySliceEvent(m_Slice->GetPos()));
}
} // namespace vrex
