#include "QvrexRenderWindow.h"

#include "vrexInteractionEventHandler.h"
#include "vrexQtRendering.h"

#include <vrexDataStorage.h>
#include <vrexPlaneCamera.h>

#include <itkCommand.h>

#include <QActionGroup>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QWheelEvent>

#include <vtkActor2D.h>
#include <vtkCamera.h>
#include <vtkCallbackCommand.h>
#include <vtkCellArray.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkInteractorStyleTrackballCamera.h>
#include <vtkInteractorStyleUser.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper2D.h>
#include <vtkProperty2D.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>

#include <cmath>

namespace
{
struct DirectionInfo
{
  QvrexRenderWindow::LayoutIndex index;
  const char* name;
  const char* title;
  vrex::SliceNavigationController::ViewDirection direction;
};

const DirectionInfo kDirections[] = {
  { QvrexRenderWindow::Axial, "axial", "Axial", vrex::SliceNavigationController::Axial },
  { QvrexRenderWindow::Sagittal, "sagittal", "Sagittal", vrex::SliceNavigationController::Sagittal },
  { QvrexRenderWindow::Coronal, "coronal", "Coronal", vrex::SliceNavigationController::Coronal },
  { QvrexRenderWindow::ThreeD, "3d", "3D", vrex::SliceNavigationController::Axial },
};

// The index axes spanning a direction's plane, as PlaneGeometry sets them up.
void InPlaneAxes(QvrexRenderWindow::LayoutIndex direction, unsigned int& a, unsigned int& b)
{
  switch (direction)
  {
    case QvrexRenderWindow::Sagittal:
      a = 1, b = 2;
      break;
    case QvrexRenderWindow::Coronal:
      a = 0, b = 2;
      break;
    default:
      a = 0, b = 1;
      break;
  }
}

// The direction whose plane has the index axis as its normal.
QvrexRenderWindow::LayoutIndex DirectionOfNormal(unsigned int axis)
{
  return axis == 0 ? QvrexRenderWindow::Sagittal : axis == 1 ? QvrexRenderWindow::Coronal : QvrexRenderWindow::Axial;
}

// The anatomical direction a world direction points to most (world
// coordinates run to the patient's left, posterior and superior).
QString DirectionLetter(const double v[3])
{
  int axis = 0;
  for (int i = 1; i < 3; ++i)
    if (std::abs(v[i]) > std::abs(v[axis]))
      axis = i;
  if (!(std::abs(v[axis]) > 0))
    return QString();
  static const char* const positive[3] = { "L", "P", "S" };
  static const char* const negative[3] = { "R", "A", "I" };
  return QString::fromLatin1(v[axis] > 0 ? positive[axis] : negative[axis]);
}

vrex::Vector3D UnitColumn(const vrex::PlaneGeometry* plane, unsigned int column)
{
  const auto& m = plane->GetIndexToWorldTransform()->GetMatrix();
  vrex::Vector3D v;
  for (unsigned int r = 0; r < 3; ++r)
    v[r] = m[r][column];
  v.Normalize();
  return v;
}
} // namespace

// The crosshair overlay: a second vtkRenderer on layer 1 with one 2D line
// actor per line (two segments each, split by the gap), laid out in display
// coordinates before each render of the overlay, and the orientation letters
// at the middle of the left, right, top and bottom edges.
struct QvrexRenderWindow::Crosshair
{
  vtkNew<vtkRenderer> overlay;
  vtkSmartPointer<vtkPolyData> lines[2];
  vtkSmartPointer<vtkActor2D> actors[2];
  vtkSmartPointer<vtkTextActor> letters[4];
  vtkNew<vtkCallbackCommand> startCallback;
  vtkNew<vtkCallbackCommand> renderStartCallback;
};

QvrexRenderWindow::QvrexRenderWindow(QWidget* parent, const QString& name, LayoutIndex direction)
  : QVTKOpenGLNativeWidget(parent)
  , m_Name(name)
  , m_RenderWindow(vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New())
  , m_Crosshair(std::make_unique<Crosshair>())
{
  setObjectName(name);
  setRenderWindow(m_RenderWindow);
  m_RenderWindow->SetNumberOfLayers(2);
  m_Renderer = vrex::BaseRenderer::New(name.toStdString().c_str(), m_RenderWindow);
  m_Renderer->GetVtkRenderer()->SetBackground(0, 0, 0);

  Crosshair& c = *m_Crosshair;
  c.overlay->SetLayer(1);
  c.overlay->InteractiveOff();
  for (auto& line : c.lines)
  {
    line = vtkSmartPointer<vtkPolyData>::New();
    line->SetPoints(vtkSmartPointer<vtkPoints>::New());
    line->SetLines(vtkSmartPointer<vtkCellArray>::New());
  }
  for (int i = 0; i < 2; ++i)
  {
    vtkNew<vtkPolyDataMapper2D> mapper;
    mapper->SetInputData(c.lines[i]);
    c.actors[i] = vtkSmartPointer<vtkActor2D>::New();
    c.actors[i]->SetMapper(mapper);
    c.actors[i]->GetProperty()->SetLineWidth(1.0);
    c.overlay->AddActor2D(c.actors[i]);
  }
  // Left, right, top, bottom: normalised viewport position and justification.
  const double letterPlaces[4][2] = { { 0.01, 0.5 }, { 0.99, 0.5 }, { 0.5, 0.99 }, { 0.5, 0.01 } };
  for (int i = 0; i < 4; ++i)
  {
    c.letters[i] = vtkSmartPointer<vtkTextActor>::New();
    c.letters[i]->GetPositionCoordinate()->SetCoordinateSystemToNormalizedViewport();
    c.letters[i]->GetPositionCoordinate()->SetValue(letterPlaces[i][0], letterPlaces[i][1]);
    vtkTextProperty* text = c.letters[i]->GetTextProperty();
    text->SetFontSize(16);
    text->BoldOn();
    text->SetColor(1.0, 0.85, 0.3);
    text->SetJustification(i == 0 ? VTK_TEXT_LEFT : i == 1 ? VTK_TEXT_RIGHT : VTK_TEXT_CENTERED);
    text->SetVerticalJustification(i == 2 ? VTK_TEXT_TOP : i == 3 ? VTK_TEXT_BOTTOM : VTK_TEXT_CENTERED);
    c.letters[i]->SetVisibility(false);
    c.overlay->AddActor2D(c.letters[i]);
  }
  c.startCallback->SetClientData(this);
  c.startCallback->SetCallback(
    [](vtkObject*, unsigned long, void* self, void*) { static_cast<QvrexRenderWindow*>(self)->UpdateCrosshair(); });
  c.overlay->AddObserver(vtkCommand::StartEvent, c.startCallback);
  m_RenderWindow->AddRenderer(c.overlay);
  // Whoever reset the camera last (the rendering manager fits it along the
  // plane's own frame), the window shows its plane in its orientation.
  c.renderStartCallback->SetClientData(this);
  c.renderStartCallback->SetCallback(
    [](vtkObject*, unsigned long, void* self, void*) { static_cast<QvrexRenderWindow*>(self)->KeepCameraOrientation(); });
  m_Renderer->GetVtkRenderer()->AddObserver(vtkCommand::StartEvent, c.renderStartCallback);

  auto command = itk::SimpleMemberCommand<QvrexRenderWindow>::New();
  command->SetCallbackFunction(this, &QvrexRenderWindow::OnSliceEvent);
  m_SliceObserverTag = m_Renderer->GetSliceNavigationController()->AddObserver(vrex::GeometrySliceEvent(), command);

  m_Menu = new QMenu(this);
  auto* group = new QActionGroup(m_Menu);
  for (const DirectionInfo& info : kDirections)
  {
    QAction* action = m_Menu->addAction(QString::fromLatin1(info.title));
    action->setCheckable(true);
    action->setData(static_cast<int>(info.index));
    group->addAction(action);
    connect(action, &QAction::triggered, this, [this, index = info.index] { SetLayoutIndex(index); });
  }
  m_MenuButton = new QToolButton(this);
  m_MenuButton->setMenu(m_Menu);
  m_MenuButton->setPopupMode(QToolButton::InstantPopup);
  m_MenuButton->setAutoRaise(true);
  m_MenuButton->move(2, 2);
  m_MenuButton->hide();

  m_LayoutIndex = direction == Axial ? Sagittal : Axial; // forces the set-up below
  SetLayoutIndex(direction);
  vrex::qt::RegisterRenderWindow(m_RenderWindow, m_Renderer);
}

QvrexRenderWindow::~QvrexRenderWindow()
{
  vrex::qt::UnregisterRenderWindow(m_RenderWindow);
  m_Renderer->GetSliceNavigationController()->RemoveObserver(m_SliceObserverTag);
  m_Crosshair->overlay->RemoveObserver(m_Crosshair->startCallback);
  m_Renderer->GetVtkRenderer()->RemoveObserver(m_Crosshair->renderStartCallback);
}

void QvrexRenderWindow::KeepCameraOrientation() const
{
  if (!Is3D())
    vrex::PlaneCamera::Align(m_Renderer->GetVtkRenderer(), m_Renderer->GetCurrentWorldPlaneGeometry(),
                             m_LayoutIndex != Axial);
}

vrex::SliceNavigationController* QvrexRenderWindow::GetSliceNavigationController() const
{
  return m_Renderer->GetSliceNavigationController();
}

vtkRenderWindow* QvrexRenderWindow::GetVtkRenderWindow() const
{
  return m_RenderWindow;
}

QString QvrexRenderWindow::GetViewDirectionName(LayoutIndex direction)
{
  for (const DirectionInfo& info : kDirections)
    if (info.index == direction)
      return QString::fromLatin1(info.name);
  return QString();
}

int QvrexRenderWindow::GetLayoutIndexFromName(const QString& name)
{
  for (const DirectionInfo& info : kDirections)
    if (name == QLatin1String(info.name))
      return info.index;
  return -1;
}

void QvrexRenderWindow::SetLayoutIndex(LayoutIndex direction)
{
  if (direction == m_LayoutIndex)
    return;
  m_LayoutIndex = direction;
  const DirectionInfo& info = kDirections[direction];
  m_MenuButton->setText(QString::fromLatin1(info.title));
  for (QAction* action : m_Menu->actions())
    action->setChecked(action->data().toInt() == direction);
  m_Renderer->SetMapperID(Is3D() ? vrex::BaseRenderer::Standard3D : vrex::BaseRenderer::Standard2D);
  vtkRenderWindowInteractor* interactor = m_RenderWindow->GetInteractor();
  if (interactor)
  {
    if (Is3D())
      interactor->SetInteractorStyle(vtkSmartPointer<vtkInteractorStyleTrackballCamera>::New());
    else
      interactor->SetInteractorStyle(vtkSmartPointer<vtkInteractorStyleUser>::New());
  }
  m_Crosshair->overlay->SetDraw(!Is3D());
  m_FittedReference = nullptr;
  vrex::SliceNavigationController* snc = GetSliceNavigationController();
  if (!Is3D())
  {
    snc->SetViewDirection(info.direction);
    if (snc->GetInputWorldTimeGeometry())
    {
      snc->Update();
      SetSelectedPosition(m_SelectedPosition, true);
    }
  }
  else
  {
    m_Renderer->SetCurrentWorldPlaneGeometry(nullptr);
    m_Renderer->GetVtkRenderer()->GetActiveCamera()->ParallelProjectionOff();
    FitOrAlignCamera();
  }
  RequestUpdate();
  Q_EMIT LayoutIndexChanged(this, direction);
}

void QvrexRenderWindow::SetDataStorage(vrex::DataStorage* storage)
{
  m_Renderer->SetDataStorage(storage);
  RequestUpdate();
}

vrex::DataStorage* QvrexRenderWindow::GetDataStorage() const
{
  return m_Renderer->GetDataStorage();
}

void QvrexRenderWindow::SetInteractionEventHandler(vrex::InteractionEventHandler* handler)
{
  m_InteractionEventHandler = handler;
}

void QvrexRenderWindow::SetSelectedPosition(const vrex::Point3D& position, bool moveSlice)
{
  m_SelectedPosition = position;
  if (moveSlice && !Is3D())
  {
    m_SettingPosition = true;
    GetSliceNavigationController()->SelectSliceByPoint(position);
    m_SettingPosition = false;
  }
  RequestUpdate();
}

void QvrexRenderWindow::SetCrosshairVisibility(bool visible)
{
  if (visible != m_CrosshairVisible)
  {
    m_CrosshairVisible = visible;
    RequestUpdate();
  }
}

void QvrexRenderWindow::SetCrosshairGap(unsigned int gap)
{
  if (gap != m_CrosshairGap)
  {
    m_CrosshairGap = gap;
    RequestUpdate();
  }
}

void QvrexRenderWindow::GetCrosshairColor(LayoutIndex plane, double rgb[3])
{
  rgb[0] = plane == Axial ? 1.0 : 0.0;
  rgb[1] = plane == Sagittal ? 1.0 : 0.0;
  rgb[2] = plane == Coronal ? 1.0 : 0.0;
}

void QvrexRenderWindow::ActivateMenuWidget(bool active)
{
  m_MenuButton->setVisible(active);
}

bool QvrexRenderWindow::IsMenuWidgetActive() const
{
  return !m_MenuButton->isHidden();
}

void QvrexRenderWindow::RequestUpdate()
{
  vrex::qt::RequestUpdate(m_RenderWindow);
}

void QvrexRenderWindow::ForceImmediateUpdate()
{
  vrex::qt::ForceImmediateUpdate(m_RenderWindow);
}

double QvrexRenderWindow::DevicePixelRatio() const
{
  return devicePixelRatioF();
}

bool QvrexRenderWindow::WidgetToWorld(const QPointF& widgetPosition, vrex::Point3D& world) const
{
  const vrex::PlaneGeometry* plane = m_Renderer->GetCurrentWorldPlaneGeometry();
  if (Is3D() || !plane)
    return false;
  KeepCameraOrientation();
  const double ratio = DevicePixelRatio();
  const double x = widgetPosition.x() * ratio;
  const double y = (height() - widgetPosition.y()) * ratio - 1.0;
  return vrex::PlaneCamera::DisplayToPlane(m_Renderer->GetVtkRenderer(), plane, x, y, world);
}

QPointF QvrexRenderWindow::WorldToWidget(const vrex::Point3D& world) const
{
  KeepCameraOrientation();
  double x = 0, y = 0;
  vrex::PlaneCamera::WorldToDisplay(m_Renderer->GetVtkRenderer(), world, x, y);
  const double ratio = DevicePixelRatio();
  return QPointF(x / ratio, height() - (y + 1.0) / ratio);
}

void QvrexRenderWindow::ResetCamera()
{
  m_FittedReference = nullptr;
  FitOrAlignCamera();
  RequestUpdate();
}

void QvrexRenderWindow::Zoom(double factor)
{
  if (Is3D())
    return;
  KeepCameraOrientation();
  vrex::PlaneCamera::Zoom(m_Renderer->GetVtkRenderer(), factor);
  m_CameraIsFitted = false;
  ApplyConstraints();
  RequestUpdate();
}

void QvrexRenderWindow::Pan(const QPointF& widgetDelta)
{
  if (Is3D())
    return;
  KeepCameraOrientation();
  const double ratio = DevicePixelRatio();
  vrex::PlaneCamera::Pan(m_Renderer->GetVtkRenderer(), widgetDelta.x() * ratio, -widgetDelta.y() * ratio);
  m_CameraIsFitted = false;
  ApplyConstraints();
  RequestUpdate();
}

void QvrexRenderWindow::MoveSlice(int steps)
{
  if (Is3D() || steps == 0)
    return;
  vrex::Stepper* slice = GetSliceNavigationController()->GetSlice();
  const long pos = static_cast<long>(slice->GetPos()) + steps;
  const long last = static_cast<long>(slice->GetSteps()) - 1;
  slice->SetPos(static_cast<unsigned int>(std::max(0L, std::min(last, pos))));
}

void QvrexRenderWindow::ApplyConstraints()
{
  if (vrex::qt::IsPanningZoomingConstrained())
    vrex::PlaneCamera::Constrain(m_Renderer->GetVtkRenderer(), m_Renderer->GetCurrentWorldPlaneGeometry());
}

void QvrexRenderWindow::FitOrAlignCamera()
{
  vtkRenderer* renderer = m_Renderer->GetVtkRenderer();
  if (Is3D())
  {
    m_Renderer->ResetCamera();
    return;
  }
  const vrex::PlaneGeometry* plane = m_Renderer->GetCurrentWorldPlaneGeometry();
  if (!plane)
    return;
  const bool secondAxisUp = m_LayoutIndex != Axial;
  const vrex::BaseGeometry* reference = plane->GetReferenceGeometry();
  const unsigned long referenceTime = reference ? reference->GetMTime() : 0;
  if (reference != m_FittedReference || referenceTime != m_FittedReferenceTime)
  {
    vrex::PlaneCamera::Fit(renderer, plane, secondAxisUp);
    m_FittedReference = reference;
    m_FittedReferenceTime = referenceTime;
    m_CameraIsFitted = true;
  }
  else
  {
    vrex::PlaneCamera::Align(renderer, plane, secondAxisUp);
  }
}

void QvrexRenderWindow::OnSliceEvent()
{
  FitOrAlignCamera();
  const vrex::PlaneGeometry* plane = m_Renderer->GetCurrentWorldPlaneGeometry();
  if (plane && !m_SettingPosition && !Is3D())
    m_SelectedPosition = plane->ProjectPointOntoPlane(m_SelectedPosition);
  RequestUpdate();
  Q_EMIT SliceChanged(this);
}

void QvrexRenderWindow::resizeEvent(QResizeEvent* event)
{
  QVTKOpenGLNativeWidget::resizeEvent(event);
  if (m_CameraIsFitted && !Is3D())
  {
    m_FittedReference = nullptr;
    FitOrAlignCamera();
  }
}

QStringList QvrexRenderWindow::GetOrientationLetters() const
{
  if (Is3D() || !m_Renderer->GetCurrentWorldPlaneGeometry())
    return QStringList();
  KeepCameraOrientation();
  double right[3], up[3];
  vrex::PlaneCamera::GetScreenAxes(m_Renderer->GetVtkRenderer(), right, up);
  const double left[3] = { -right[0], -right[1], -right[2] };
  const double down[3] = { -up[0], -up[1], -up[2] };
  return { DirectionLetter(left), DirectionLetter(right), DirectionLetter(up), DirectionLetter(down) };
}

void QvrexRenderWindow::UpdateOrientationLetters()
{
  const QStringList letters = GetOrientationLetters();
  for (int i = 0; i < 4; ++i)
  {
    vtkTextActor* actor = m_Crosshair->letters[i];
    const bool shown = i < letters.size() && !letters[i].isEmpty();
    actor->SetVisibility(shown);
    if (shown)
      actor->SetInput(letters[i].toLatin1().constData());
  }
}

void QvrexRenderWindow::UpdateCrosshair()
{
  UpdateOrientationLetters();
  Crosshair& c = *m_Crosshair;
  for (auto& line : c.lines)
  {
    line->GetPoints()->Reset();
    line->GetLines()->Reset();
    line->Modified();
  }
  const vrex::PlaneGeometry* plane = m_Renderer->GetCurrentWorldPlaneGeometry();
  if (!m_CrosshairVisible || Is3D() || !plane)
    return;
  vtkRenderer* renderer = m_Renderer->GetVtkRenderer();
  const vrex::Point3D centre = plane->ProjectPointOntoPlane(m_SelectedPosition);
  double cx, cy;
  vrex::PlaneCamera::WorldToDisplay(renderer, centre, cx, cy);
  const int* size = renderer->GetSize();
  const double reach = 2.0 * (size[0] + size[1]) + 10.0;
  const double halfGap = m_CrosshairGap * DevicePixelRatio() / 2.0;
  unsigned int axes[2];
  InPlaneAxes(m_LayoutIndex, axes[0], axes[1]);
  for (int i = 0; i < 2; ++i)
  {
    // Line i runs along plane column i; it is the plane whose normal is the
    // other in-plane axis.
    const vrex::Vector3D along = UnitColumn(plane, i);
    double ex, ey;
    vrex::PlaneCamera::WorldToDisplay(renderer, centre + along * plane->GetDiagonalLength(), ex, ey);
    double dx = ex - cx, dy = ey - cy;
    const double length = std::hypot(dx, dy);
    if (!(length > 0))
      continue;
    dx /= length;
    dy /= length;
    double rgb[3];
    GetCrosshairColor(DirectionOfNormal(axes[1 - i]), rgb);
    c.actors[i]->GetProperty()->SetColor(rgb);
    vtkPoints* points = c.lines[i]->GetPoints();
    vtkCellArray* cells = c.lines[i]->GetLines();
    for (const double sign : { -1.0, 1.0 })
    {
      const vtkIdType first = points->InsertNextPoint(cx + sign * dx * halfGap, cy + sign * dy * halfGap, 0);
      const vtkIdType last = points->InsertNextPoint(cx + sign * dx * reach, cy + sign * dy * reach, 0);
      const vtkIdType ids[2] = { first, last };
      cells->InsertNextCell(2, ids);
    }
  }
}

bool QvrexRenderWindow::HandleMousePress(QMouseEvent* event)
{
  Q_EMIT Activated(this);
  if (Is3D())
    return false;
  if (m_DragAction != vrex::InteractionEventHandler::NoAction)
    return true;
  vrex::InteractionEventHandler standard;
  const vrex::InteractionEventHandler* handler = m_InteractionEventHandler ? m_InteractionEventHandler.data() : &standard;
  const auto action = handler->GetAction(event->button(), false);
  if (action == vrex::InteractionEventHandler::NoAction)
    return false;
  m_DragAction = action;
  m_DragButton = event->button();
  m_LastMousePosition = event->localPos();
  m_ScrollPixels = 0;
  if (action == vrex::InteractionEventHandler::SelectPosition)
  {
    vrex::Point3D world;
    if (WidgetToWorld(event->localPos(), world))
      Q_EMIT PositionSelected(this, world);
  }
  return true;
}

bool QvrexRenderWindow::HandleMouseMove(QMouseEvent* event)
{
  if (m_DragAction == vrex::InteractionEventHandler::NoAction)
    return false;
  const QPointF delta = event->localPos() - m_LastMousePosition;
  m_LastMousePosition = event->localPos();
  switch (m_DragAction)
  {
    case vrex::InteractionEventHandler::SelectPosition:
    {
      vrex::Point3D world;
      if (WidgetToWorld(event->localPos(), world))
        Q_EMIT PositionSelected(this, world);
      break;
    }
    case vrex::InteractionEventHandler::Zoom:
      Zoom(vrex::InteractionEventHandler::ZoomFactorForDrag(static_cast<int>(std::lround(delta.y()))));
      break;
    case vrex::InteractionEventHandler::Pan:
      Pan(delta);
      break;
    case vrex::InteractionEventHandler::Scroll:
      m_ScrollPixels += static_cast<int>(std::lround(delta.y()));
      MoveSlice(vrex::InteractionEventHandler::SlicesForDrag(m_ScrollPixels));
      break;
    default:
      break;
  }
  return true;
}

bool QvrexRenderWindow::HandleMouseRelease(QMouseEvent* event)
{
  if (m_DragAction == vrex::InteractionEventHandler::NoAction)
    return false;
  if (event->button() == m_DragButton)
  {
    m_DragAction = vrex::InteractionEventHandler::NoAction;
    m_DragButton = Qt::NoButton;
  }
  return true;
}

bool QvrexRenderWindow::HandleWheel(QWheelEvent* event)
{
  if (Is3D())
    return false;
  // One slice per notch (120 units); finer wheels accumulate.
  m_WheelRemainder += event->angleDelta().y();
  const int steps = m_WheelRemainder / 120;
  m_WheelRemainder -= steps * 120;
  MoveSlice(steps);
  event->accept();
  return true;
}

bool QvrexRenderWindow::event(QEvent* event)
{
  switch (event->type())
  {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (HandleMousePress(static_cast<QMouseEvent*>(event)))
        return true;
      break;
    case QEvent::MouseMove:
      if (HandleMouseMove(static_cast<QMouseEvent*>(event)))
        return true;
      break;
    case QEvent::MouseButtonRelease:
      if (HandleMouseRelease(static_cast<QMouseEvent*>(event)))
        return true;
      break;
    case QEvent::Wheel:
      if (HandleWheel(static_cast<QWheelEvent*>(event)))
        return true;
      break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      // VTK's key bindings (wireframe, exit, ...) are not offered.
      return QOpenGLWidget::event(event);
    default:
      break;
  }
  return QVTKOpenGLNativeWidget::event(event);
}
