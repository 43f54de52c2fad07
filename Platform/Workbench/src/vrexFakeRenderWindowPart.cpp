/*
 * Stands in for a display with real slice and time navigation but no render windows. The part
 * itself holds the slice controllers, one selected position and a tally of update requests; the
 * time point lives in the rendering manager's controller, so it is shared by all parts and
 * outlasts each of them. A new position or world geometry goes straight to each slice controller,
 * and neither is tallied as an update request.
 */
#include "vrexFakeRenderWindowPart.h"

#include "vrexRenderingManager.h"

#include "vrexGeometry3D.h"
#include "vrexProportionalTimeGeometry.h"

#include <QLabel>
#include <QLayout>

namespace vrex
{
namespace testing
{
const char* const FakeRenderWindowPart::EditorId = "org.vrex.testing.editors.fakerenderwindow";

namespace
{
// The views' time navigation controller.
// The time of every view is the rendering manager's, as in the workbench.
TimeNavigationController* ViewsTimeNavigationController()
{
  return RenderingManager::GetInstance()->GetTimeNavigationController();
}

TimeGeometry::Pointer DefaultWorldGeometry()
{
  // One time step; along each axis the 100 voxel centres lie at 0, 1, ... 99 mm.
  auto geometry = Geometry3D::New();
  const ScalarType bounds[6] = { 0, 100, 0, 100, 0, 100 };
  geometry->SetBounds(bounds);
  geometry->SetImageGeometry(true);
  auto timeGeometry = ProportionalTimeGeometry::New();
  timeGeometry->Initialize(geometry, 1);
  return timeGeometry.GetPointer();
}
} // namespace

FakeRenderWindowPart::FakeRenderWindowPart()
{
  // Set before SetWorldGeometry below, which selects the slices through this position.
  m_Position.Fill(0.0);
  const std::pair<const char*, SliceNavigationController::ViewDirection> directions[] = {
    { "axial", SliceNavigationController::Axial },
    { "sagittal", SliceNavigationController::Sagittal },
    { "coronal", SliceNavigationController::Coronal },
  };
  for (const auto& direction : directions)
  {
    auto controller = SliceNavigationController::New();
    controller->SetViewDirection(direction.second);
    m_Controllers.insert(direction.first, controller);
  }
  // Comes after the loop, since it reaches only controllers already in the map.
  SetWorldGeometry(DefaultWorldGeometry());
}

FakeRenderWindowPart::~FakeRenderWindowPart() = default;

void FakeRenderWindowPart::CreateQtPartControl(QWidget* parent)
{
  auto* label = new QLabel(QString("render windows of %1").arg(GetEditorInput() ? GetEditorInput()->GetName() : ""),
                           parent);
  if (parent->layout() != nullptr)
    parent->layout()->addWidget(label);
}

void FakeRenderWindowPart::SetFocus() {}

QHash<QString, QvrexRenderWindow*> FakeRenderWindowPart::GetQvrexRenderWindows() const
{
  // Looking up an id in this empty hash gives a null window.
  return {};
}

Point3D FakeRenderWindowPart::GetSelectedPosition(const QString&) const
{
  return m_Position;
}

void FakeRenderWindowPart::SetSelectedPosition(const Point3D& position, const QString&)
{
  // Kept as given for every id, even outside the world geometry.
  m_Position = position;
  for (const auto& controller : m_Controllers)
    controller->SelectSliceByPoint(position);
}

TimePointType FakeRenderWindowPart::GetSelectedTimePoint(const QString&) const
{
  return GetTimeNavigationController()->GetSelectedTimePoint();
}

void FakeRenderWindowPart::SetSelectedTimePoint(TimePointType timePoint)
{
  GetTimeNavigationController()->SetSelectedTimePoint(timePoint);
}

void FakeRenderWindowPart::RequestUpdate(int requestType)
{
  ++m_UpdateRequests[requestType];
}

TimeNavigationController* FakeRenderWindowPart::GetTimeNavigationController() const
{
  return ViewsTimeNavigationController();
}

QHash<QString, SliceNavigationController*> FakeRenderWindowPart::GetSliceNavigationControllers() const
{
  QHash<QString, SliceNavigationController*> controllers;
  // The raw pointers stay owned by m_Controllers, so they are not to be deleted.
  for (auto it = m_Controllers.cbegin(); it != m_Controllers.cend(); ++it)
    controllers.insert(it.key(), it.value());
  return controllers;
}

void FakeRenderWindowPart::SetWorldGeometry(const TimeGeometry* geometry)
{
  for (const auto& controller : m_Controllers)
  {
    controller->SetInputWorldTimeGeometry(geometry);
    // Applies the new input first, so that the slice is then chosen among the new geometry's
    // slices.
    controller->Update();
    controller->SelectSliceByPoint(m_Position);
  }
}

SliceNavigationController* FakeRenderWindowPart::GetSliceNavigationController(const QString& id) const
{
  // An unknown id gives null.
  return m_Controllers.value(id);
}

int FakeRenderWindowPart::GetRequestUpdateCount(int requestType) const
{
  // Requests of types 0, 0 and 1 give 2 for type 0 and 3 for any negative type.
  if (requestType >= 0)
    return m_UpdateRequests.value(requestType, 0);
  int total = 0;
  for (int count : m_UpdateRequests)
    total += count;
  return total;
}

void FakeRenderWindowPart::ResetRequestUpdateCount()
{
  m_UpdateRequests.clear();
}
} // namespace testing
} // namespace vrex
