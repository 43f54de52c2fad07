/*
 * Shows a slice or the 3D scene in a plain QWidget, while VTK draws in a GL context that such
 * windows share. A requested render reaches SharedContextWindow::Render, which has TakeFrame copy
 * the pixels into m_Frame; paintEvent then draws that image. Slice changes arrive through
 * OnSliceEvent, which fits or aligns the camera and asks for a new frame. Mouse events go first to
 * the window's own drag and wheel handling, and what that declines goes to VTK's interactor. Sizes
 * and positions are in widget units outside and device pixels inside VTK, so conversions apply the
 * device pixel ratio.
 */
#include "QvrexRenderWindow.h"

#include "vrexInteractionEventHandler.h"
#include "vrexQtRendering.h"
#include "vrexSharedGLContext.h"

#include <vrexDataStorage.h>
#include <vrexPlaneCamera.h>
#include <vrexRenderingManager.h>

#include <itkCommand.h>

#include <QActionGroup>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVTKInteractor.h>
#include <QVTKInteractorAdapter.h>
#include <QWheelEvent>

#include <vtkActor2D.h>
#include <vtkCamera.h>
#include <vtkCallbackCommand.h>
#include <vtkCellArray.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkInteractorStyleTrackballCamera.h>
#include <vtkInteractorStyleUser.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkOpenGLShaderCache.h>
#include <vtkOpenGLState.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper2D.h>
#include <vtkProperty2D.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>
#include <vtk_glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
struct DirectionInfo
{
  QvrexRenderWindow::LayoutIndex index;
  const char* name;
  const char* title;
  vrex::SliceNavigationController::ViewDirection direction;
};

// SetLayoutIndex uses the LayoutIndex value as the position in this table, so the rows must keep
// the order of the enum. The view direction in the 3D row is not applied, since only slice windows
// set one.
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
  // Matches InPlaneAxes: the coronal plane spans axes 0 and 2, so axis 1 is its normal and leads
  // back to Coronal.
  return axis == 0 ? QvrexRenderWindow::Sagittal : axis == 1 ? QvrexRenderWindow::Coronal : QvrexRenderWindow::Axial;
}

// The anatomical direction a world direction points to most (world
// coordinates run to the patient's left, posterior and superior).
QString DirectionLetter(const double v[3])
{
  // The largest component decides, and on a tie the lower axis stays. For example (0.1, -0.9, 0.3)
  // picks axis 1 with a negative sign, which gives "A".
  int axis = 0;
  for (int i = 1; i < 3; ++i)
    if (std::abs(v[i]) > std::abs(v[axis]))
      axis = i;
  // A zero vector has no direction; written as a negation, the test also catches NaN.
  if (!(std::abs(v[axis]) > 0))
    return QString();
  static const char* const positive[3] = { "L", "P", "S" };
  static const char* const negative[3] = { "R", "A", "I" };
  return QString::fromLatin1(v[axis] > 0 ? positive[axis] : negative[axis]);
}

// A matrix column is the world step along one index axis of the plane; normalising removes the
// pixel spacing and leaves the direction.
vrex::Vector3D UnitColumn(const vrex::PlaneGeometry* plane, unsigned int column)
{
  const auto& m = plane->GetIndexToWorldTransform()->GetMatrix();
  vrex::Vector3D v;
  for (unsigned int r = 0; r < 3; ++r)
    v[r] = m[r][column];
  v.Normalize();
  return v;
}

// The shader cache a VTK window's GL state holds (the state offers no
// setter; the member is reached through a pointer to it).
struct StateAccess : vtkOpenGLState
{
  // Naming the member through the derived class gives access to it, and the resulting pointer
  // works on any vtkOpenGLState. The reference returned lets the caller swap the cache; no
  // reference count changes with it.
  static vtkOpenGLShaderCache*& CacheOf(vtkOpenGLState* state) { return state->*(&StateAccess::ShaderCache); }
};

// A VTK window's GL state is a private member without a setter. An
// explicit instantiation may name a private member; the instantiation below
// hands out a pointer to it.
struct WindowStateMember
{
  using Type = vtkOpenGLState* vtkOpenGLRenderWindow::*;
  friend Type PointerTo(WindowStateMember);
};
template <typename Tag, typename Tag::Type Member>
struct MemberPointer
{
  // Defined when the template is instantiated below; the call in StateOf finds it through its tag
  // argument.
  friend typename Tag::Type PointerTo(Tag) { return Member; }
};
template struct MemberPointer<WindowStateMember, &vtkOpenGLRenderWindow::State>;

vtkOpenGLState*& StateOf(vtkOpenGLRenderWindow* window)
{
  return window->*PointerTo(WindowStateMember());
}

// The GL state of the shared context, as VTK tracks it: one for all
// windows, so that what one window's render leaves set is what the next
// one's VTK believes is set, and so that a shader program compiled and
// linked for one window serves all (and the driver compiles its code
// once). Its programs are released with the context.
vtkOpenGLState* SharedState()
{
  // Made on the first render that needs it and held by this static. Windows add their own
  // references in UseState.
  static vtkSmartPointer<vtkOpenGLState> state = [] {
    auto made = vtkSmartPointer<vtkOpenGLState>::New();
    vrex::qt::SharedGLContext::AddUser(made.GetPointer(), [shared = made.GetPointer()] {
      shared->GetShaderCache()->ReleaseGraphicsResources(nullptr);
    });
    return made;
  }();
  return state;
}
} // namespace

// The VTK window of a render window: it draws in the shared context, with
// the shared GL state, when its widget can show the result, then hands the
// frame to the widget.
class QvrexRenderWindow::SharedContextWindow : public vtkGenericOpenGLRenderWindow
{
public:
  static SharedContextWindow* New();
  vtkTypeMacro(SharedContextWindow, vtkGenericOpenGLRenderWindow);

  // Cleared by the widget's destructor, because the VTK window is reference counted and may live
  // longer than the widget. Without an owner Render only marks the window stale.
  QvrexRenderWindow* Owner = nullptr;
  // A render was asked for while the widget could not show it.
  bool Stale = false;

  void MakeCurrent() override { vrex::qt::SharedGLContext::MakeCurrent(); }
  bool IsCurrent() override { return vrex::qt::SharedGLContext::IsCurrent(); }

  void Render() override
  {
    if (!Owner || !Owner->CanDraw() || !vrex::qt::SharedGLContext::MakeCurrent())
    {
      // The request is not lost: showEvent reads the mark and asks again, and IsFramePending
      // reports it for a visible window.
      Stale = true;
      return;
    }
    Stale = false;
    if (!m_Initialized)
    {
      // The shared state must be in place before OpenGLInit, so that the initialisation is tracked
      // there and not in the state the window was made with.
      UseState(SharedState());
      OpenGLInit();
      m_Initialized = true;
      // The window is listed as a user only while it holds GL resources; ReleaseGraphicsResources
      // takes it off the list again.
      vrex::qt::SharedGLContext::AddUser(this, [this] { ReleaseGraphicsResources(this); });
    }
    // Another window's program may be the one bound. VTK draws layers that
    // lie in one plane in their order: a later one passes the depth test.
    GetShaderCache()->ClearLastShaderBound();
    GetState()->vtkglDepthFunc(GL_LEQUAL);
    Superclass::Render();
    Owner->TakeFrame();
  }

  // The displayed frame, top row first, as 0xffRRGGBB words.
  bool ReadFrame(QImage& image)
  {
    // Failures return before the image is touched, so the caller keeps its last frame.
    const int* size = GetSize();
    const int width = size[0], height = size[1];
    if (width <= 0 || height <= 0 || !vrex::qt::SharedGLContext::MakeCurrent())
      return false;
    // The cast comes before the multiplication, so the byte count is worked out in size_t and
    // cannot overflow an int.
    m_Pixels.resize(static_cast<std::size_t>(width) * height * 4);
    // On a little-endian machine the bytes B, G, R, A form the word 0xAARRGGBB, the pixel layout
    // of Format_RGB32, so whole rows can be copied.
    if (ReadPixels(vtkRecti(0, 0, width, height), 1, GL_BGRA, GL_UNSIGNED_BYTE, m_Pixels.data(), 0) != VTK_OK)
      return false;
    if (image.width() != width || image.height() != height || image.format() != QImage::Format_RGB32)
      image = QImage(width, height, QImage::Format_RGB32);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
    {
      auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
      // GL counts rows from the bottom and QImage from the top: with a height of 4, image row 0
      // takes pixel row 3.
      std::memcpy(row, m_Pixels.data() + (height - 1 - y) * rowBytes, rowBytes);
      // Format_RGB32 expects the top byte to be 0xff, whatever alpha the render left.
      for (int x = 0; x < width; ++x)
        row[x] |= 0xff000000u;
    }
    return true;
  }

  // Releases what this window holds; the shared programs stay (an empty
  // cache stands in for them meanwhile).
  void ReleaseGraphicsResources(vtkWindow* window) override
  {
    if (!m_Initialized)
      return;
    // Cleared first, so that a repeated call returns at once and a later Render sets the window up
    // anew.
    m_Initialized = false;
    vrex::qt::SharedGLContext::RemoveUser(this);
    // Without the context (the application has ended) its resources went with it.
    if (!vrex::qt::SharedGLContext::MakeCurrent())
      return;
    vtkOpenGLShaderCache*& cache = StateAccess::CacheOf(GetState());
    vtkOpenGLShaderCache* shared = cache;
    vtkNew<vtkOpenGLShaderCache> empty;
    cache = empty;
    Superclass::ReleaseGraphicsResources(window);
    // Must happen before the empty cache goes out of scope, or the shared state would be left
    // pointing to a deleted one.
    cache = shared;
  }

protected:
  SharedContextWindow()
  {
    // The generic window has no native window to ask about these facts, so they are stated once
    // here.
    SetReadyForRendering(true);
    SetIsDirect(true);
    SetSupportsOpenGL(true);
    SetMapped(true);
    // The finished frame needs no copy to a default framebuffer, since ReadFrame fetches it.
    SetFrameBlitModeToNoBlit();
    SetMultiSamples(0);
  }
  ~SharedContextWindow() override
  {
    // Here, not in the base's Finalize: from the base's destructor the
    // release above is no longer reached. The base then releases once more,
    // on a state of its own.
    ReleaseGraphicsResources(this);
    vtkNew<vtkOpenGLState> own;
    // UseState registers the new state, so it outlives this scope and is there for the base's
    // destructor.
    UseState(own);
  }

private:
  void UseState(vtkOpenGLState* state)
  {
    vtkOpenGLState*& current = StateOf(this);
    if (current == state)
      return;
    // The window holds one reference on its current state: it takes one on the new state before
    // giving up that on the old.
    state->Register(this);
    if (current)
      current->UnRegister(this);
    current = state;
  }

  // True from the first render that gets a context until the resources are released.
  bool m_Initialized = false;
  // The last frame as read, bottom row first.
  std::vector<unsigned char> m_Pixels;
};
vtkStandardNewMacro(QvrexRenderWindow::SharedContextWindow);

// The crosshair overlay: a second vtkRenderer on layer 1 with one 2D line
// actor per line (two segments each, split by the gap), laid out in display
// coordinates before each render of the overlay, and the orientation letters
// at the middle of the left, right, top and bottom edges.
struct QvrexRenderWindow::Crosshair
{
  vtkNew<vtkRenderer> overlay;
  // Line i runs along column i of the plane; UpdateCrosshair refills its points.
  vtkSmartPointer<vtkPolyData> lines[2];
  vtkSmartPointer<vtkActor2D> actors[2];
  // In the order left, right, top, bottom, which GetOrientationLetters must keep.
  vtkSmartPointer<vtkTextActor> letters[4];
  vtkNew<vtkCallbackCommand> startCallback;
  vtkNew<vtkCallbackCommand> renderStartCallback;
};

// SetLayoutIndex comes near the end because it uses the renderer, interactor, overlay, menu and
// menu button, which must all exist by then.
QvrexRenderWindow::QvrexRenderWindow(QWidget* parent, const QString& name, LayoutIndex direction)
  : QWidget(parent)
  , m_Name(name)
  , m_RenderWindow(vtkSmartPointer<SharedContextWindow>::New())
  , m_Crosshair(std::make_unique<Crosshair>())
{
  setObjectName(name);
  // The frame covers the whole widget.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  m_RenderWindow->Owner = this;
  m_Interactor = vtkSmartPointer<QVTKInteractor>::New();
  m_Interactor->SetRenderWindow(m_RenderWindow);
  m_Interactor->Initialize();
  m_InteractorAdapter = new QVTKInteractorAdapter(this);
  // The data is drawn on layer 0 and the overlay on layer 1, which needs a window with two layers.
  m_RenderWindow->SetNumberOfLayers(2);
  m_Renderer = vrex::BaseRenderer::New(name.toStdString().c_str(), m_RenderWindow);
  m_Renderer->GetVtkRenderer()->SetBackground(0, 0, 0);

  Crosshair& c = *m_Crosshair;
  c.overlay->SetLayer(1);
  // Keeps VTK's interactor from choosing the overlay as the renderer under the mouse, so that the
  // 3D trackball moves the data's camera.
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
    text->BoldOn();
    text->SetColor(1.0, 0.85, 0.3);
    text->SetJustification(i == 0 ? VTK_TEXT_LEFT : i == 1 ? VTK_TEXT_RIGHT : VTK_TEXT_CENTERED);
    text->SetVerticalJustification(i == 2 ? VTK_TEXT_TOP : i == 3 ? VTK_TEXT_BOTTOM : VTK_TEXT_CENTERED);
    c.letters[i]->SetVisibility(false);
    c.overlay->AddActor2D(c.letters[i]);
  }
  // The callback is a plain function without captures, so the window travels as client data. Layer
  // 1 is drawn after layer 0, so the camera is already aligned when the crosshair is projected.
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
    // Connected to triggered, so the setChecked calls in SetLayoutIndex do not call it back.
    connect(action, &QAction::triggered, this, [this, index = info.index] { SetLayoutIndex(index); });
  }
  m_MenuButton = new QToolButton(this);
  m_MenuButton->setMenu(m_Menu);
  m_MenuButton->setPopupMode(QToolButton::InstantPopup);
  m_MenuButton->setAutoRaise(true);
  m_MenuButton->move(2, 2);
  m_MenuButton->hide();

  // SetLayoutIndex returns at once on an unchanged value: a window asked to be Axial therefore
  // starts as Sagittal, any other as Axial.
  m_LayoutIndex = direction == Axial ? Sagittal : Axial; // forces the set-up below
  SetLayoutIndex(direction);
  vrex::qt::RegisterRenderWindow(m_RenderWindow, m_Renderer);
}

// The owner is cleared first, so that a render during the teardown cannot call back into this
// widget. The observers hold bare pointers to it and must go too, because the renderer and
// controller are shared objects that others may still hold.
QvrexRenderWindow::~QvrexRenderWindow()
{
  m_RenderWindow->Owner = nullptr;
  vrex::qt::UnregisterRenderWindow(m_RenderWindow);
  m_Renderer->GetSliceNavigationController()->RemoveObserver(m_SliceObserverTag);
  m_Crosshair->overlay->RemoveObserver(m_Crosshair->startCallback);
  m_Renderer->GetVtkRenderer()->RemoveObserver(m_Crosshair->renderStartCallback);
}

// Turns the camera although the method is const: the camera belongs to VTK. It runs at the start
// of each render of the data and before conversions between widget and world, since other code may
// have reset the camera in between. The 3D camera is left to the user.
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

// A value outside the table gives an empty string.
QString QvrexRenderWindow::GetViewDirectionName(LayoutIndex direction)
{
  for (const DirectionInfo& info : kDirections)
    if (info.index == direction)
      return QString::fromLatin1(info.name);
  return QString();
}

// Returns an int so that -1 can stand for an unknown name. The comparison is case-sensitive: "3d"
// is found, "3D" is not.
int QvrexRenderWindow::GetLayoutIndexFromName(const QString& name)
{
  for (const DirectionInfo& info : kDirections)
    if (name == QLatin1String(info.name))
      return info.index;
  return -1;
}

// Switches the mapper, interactor style, overlay and camera to a direction, then redraws and
// announces it. An unchanged direction returns early without a signal. The value indexes
// kDirections and must be one of the enum's four.
void QvrexRenderWindow::SetLayoutIndex(LayoutIndex direction)
{
  if (direction == m_LayoutIndex)
    return;
  // Stored before the rest, because Is3D, used from here on, reads it.
  m_LayoutIndex = direction;
  const DirectionInfo& info = kDirections[direction];
  m_MenuButton->setText(QString::fromLatin1(info.title));
  for (QAction* action : m_Menu->actions())
    action->setChecked(action->data().toInt() == direction);
  m_Renderer->SetMapperID(Is3D() ? vrex::BaseRenderer::Standard3D : vrex::BaseRenderer::Standard2D);
  vtkRenderWindowInteractor* interactor = m_RenderWindow->GetInteractor();
  if (interactor)
  {
    // In 3D VTK's trackball moves the camera. A slice window gets a style without camera motion of
    // its own, as the drag handlers here do that work.
    if (Is3D())
      interactor->SetInteractorStyle(vtkSmartPointer<vtkInteractorStyleTrackballCamera>::New());
    else
      interactor->SetInteractorStyle(vtkSmartPointer<vtkInteractorStyleUser>::New());
  }
  m_Crosshair->overlay->SetDraw(!Is3D());
  // Forgetting the reference makes the next FitOrAlignCamera fit the new view instead of keeping
  // the old zoom.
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
    // Without a plane, the methods that need one return early. Slices are viewed in parallel
    // projection, the scene in perspective.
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

// With null, HandleMousePress falls back to a default handler.
void QvrexRenderWindow::SetInteractionEventHandler(vrex::InteractionEventHandler* handler)
{
  m_InteractionEventHandler = handler;
}

// With moveSlice false the slice stays and only the crosshair moves, drawn at the position's
// projection onto the shown plane.
void QvrexRenderWindow::SetSelectedPosition(const vrex::Point3D& position, bool moveSlice)
{
  m_SelectedPosition = position;
  if (moveSlice && !Is3D())
  {
    // Selecting a slice can lead to OnSliceEvent, which projects the stored position onto the
    // slice. The flag prevents that: a position at z 3.4 stays there even if the slice shown lies
    // at z 3.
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

// Axial is red, sagittal green and coronal blue; any other value gives black.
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
  // isVisible would also be false while the window itself is not on screen; isHidden tells only
  // whether the button was hidden.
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

// Tells whether a visible window still waits for a picture: none drawn so far, a render skipped,
// or one still queued. A window that is hidden or may not draw answers false, so that waiting for
// it can end.
bool QvrexRenderWindow::IsFramePending() const
{
  if (!isVisible() || !vrex::qt::SharedGLContext::MayDraw())
    return false;
  return m_FrameCount == 0 || m_RenderWindow->Stale ||
         vrex::RenderingManager::GetInstance()->IsUpdatePending(m_RenderWindow);
}

bool QvrexRenderWindow::CanDraw() const
{
  const int* size = m_RenderWindow->GetSize();
  return isVisible() && size[0] > 0 && size[1] > 0;
}

// Called by Render once VTK has drawn. A failed read keeps the last frame and its count.
void QvrexRenderWindow::TakeFrame()
{
  if (!m_RenderWindow->ReadFrame(m_Frame))
    return;
  // Lets the painter scale the image back: a frame 200 pixels wide at ratio 2 covers 100 widget
  // units.
  m_Frame.setDevicePixelRatio(DevicePixelRatio());
  ++m_FrameCount;
  update();
}

// VTK works in device pixels: a width of 301 at ratio 1.5 is 451.5 and becomes 452. The interactor
// gets the same size, so that its event positions agree with the picture.
void QvrexRenderWindow::UpdateRenderWindowSize()
{
  const double ratio = DevicePixelRatio();
  const int width = static_cast<int>(std::lround(this->width() * ratio));
  const int height = static_cast<int>(std::lround(this->height() * ratio));
  m_RenderWindow->SetSize(width, height);
  m_Interactor->UpdateSize(width, height);
  m_InteractorAdapter->SetDevicePixelRatio(ratio);
}

void QvrexRenderWindow::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  if (m_Frame.isNull())
  {
    painter.fillRect(rect(), Qt::black);
    return;
  }
  // Until the frame of a new size is drawn the old one shows at its place.
  painter.drawImage(QPointF(0, 0), m_Frame);
  // The frame's size in widget units. After growing from 400 to 500 wide, a black strip of 100 is
  // filled from x 400; the widget is marked opaque, so Qt would not clear it.
  const QSizeF shown = QSizeF(m_Frame.size()) / m_Frame.devicePixelRatio();
  if (shown.width() < width())
    painter.fillRect(QRectF(shown.width(), 0, width() - shown.width(), height()), Qt::black);
  if (shown.height() < height())
    painter.fillRect(QRectF(0, shown.height(), width(), height() - shown.height()), Qt::black);
}

void QvrexRenderWindow::showEvent(QShowEvent* event)
{
  QWidget::showEvent(event);
  // The size is set before the request, because CanDraw refuses an empty one. A frame that is
  // still current is shown again without a render.
  UpdateRenderWindowSize();
  if (m_RenderWindow->Stale || m_Frame.isNull())
    RequestUpdate();
}

double QvrexRenderWindow::DevicePixelRatio() const
{
  return devicePixelRatioF();
}

// Returns false in 3D, without a plane, or when the conversion fails; callers then ignore the
// position.
bool QvrexRenderWindow::WidgetToWorld(const QPointF& widgetPosition, vrex::Point3D& world) const
{
  const vrex::PlaneGeometry* plane = m_Renderer->GetCurrentWorldPlaneGeometry();
  if (Is3D() || !plane)
    return false;
  KeepCameraOrientation();
  const double ratio = DevicePixelRatio();
  const double x = widgetPosition.x() * ratio;
  // Widget rows count down from the top, display rows up from 0. With a height of 100 at ratio 1,
  // y 0 becomes 99 and y 99 becomes 0; WorldToWidget reverses this.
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
  // Once the user has zoomed or panned, resizeEvent no longer refits the view.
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
  // The vertical delta changes sign because widget y runs down and display y runs up.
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
  // Signed arithmetic lets the target fall below zero: position 2 with -5 steps is -3, which
  // becomes 0. Among 10 slices, 8 plus 5 is limited to 9.
  const long pos = static_cast<long>(slice->GetPos()) + steps;
  const long last = static_cast<long>(slice->GetSteps()) - 1;
  // The lower limit is applied last, so that a stepper without steps, where last is -1, still
  // yields 0.
  slice->SetPos(static_cast<unsigned int>(std::max(0L, std::min(last, pos))));
}

void QvrexRenderWindow::ApplyConstraints()
{
  if (vrex::qt::IsPanningZoomingConstrained())
    vrex::PlaneCamera::Constrain(m_Renderer->GetVtkRenderer(), m_Renderer->GetCurrentWorldPlaneGeometry());
}

// Fits the view when the plane's reference geometry is new or was modified, and otherwise only
// aligns it, so that scrolling through slices keeps the user's zoom and pan. In 3D the camera is
// reset on each call.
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
  // The time is compared as well as the address, since a geometry can change in place. The
  // remembered pointer is only compared, not followed, so it may outlive its object.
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
  // When the slice moves by other means than SetSelectedPosition, the selected position follows
  // onto the new plane, so that the crosshair marks a point in the shown slice.
  if (plane && !m_SettingPosition && !Is3D())
    m_SelectedPosition = plane->ProjectPointOntoPlane(m_SelectedPosition);
  RequestUpdate();
  Q_EMIT SliceChanged(this);
}

void QvrexRenderWindow::resizeEvent(QResizeEvent* event)
{
  QWidget::resizeEvent(event);
  // Comes before the fit, which must work with the new viewport.
  UpdateRenderWindowSize();
  if (m_CameraIsFitted && !Is3D())
  {
    // Forces a fit although the reference is unchanged. A view the user has zoomed or panned is
    // left as it is.
    m_FittedReference = nullptr;
    FitOrAlignCamera();
  }
  RequestUpdate();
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
  // The order matches the letter actors: left, right, top, bottom.
  return { DirectionLetter(left), DirectionLetter(right), DirectionLetter(up), DirectionLetter(down) };
}

// The shorter side in widget units, divided by 12, sets the font size: 120 gives 10, 600 is held
// at 16 and 60 at 7. The result is then scaled to device pixels.
void QvrexRenderWindow::UpdateOrientationLetters()
{
  const QStringList letters = GetOrientationLetters();
  // 16 pixels high, smaller in small windows (a cell of a large grid) so
  // that the letters leave the picture visible.
  const int fontSize = static_cast<int>(
    std::lround(std::clamp(std::min(width(), height()) / 12, 7, 16) * DevicePixelRatio()));
  for (int i = 0; i < 4; ++i)
  {
    vtkTextActor* actor = m_Crosshair->letters[i];
    // Without a plane or in 3D the list is empty, and the size test then hides all four letters.
    const bool shown = i < letters.size() && !letters[i].isEmpty();
    actor->SetVisibility(shown);
    if (shown)
    {
      actor->SetInput(letters[i].toLatin1().constData());
      actor->GetTextProperty()->SetFontSize(fontSize);
    }
  }
}

// Runs at the start of each overlay render and works in display coordinates, so camera moves need
// no extra bookkeeping. It must not request an update itself, or rendering would never come to
// rest.
void QvrexRenderWindow::UpdateCrosshair()
{
  UpdateOrientationLetters();
  Crosshair& c = *m_Crosshair;
  for (auto& line : c.lines)
  {
    // Emptied before the early return below, so that a crosshair switched off leaves no old lines
    // behind.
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
  // Longer than the viewport's diagonal, so the ends stay out of sight while the centre is in
  // view: 400 x 300 gives 1410 against a diagonal of 500.
  const double reach = 2.0 * (size[0] + size[1]) + 10.0;
  // The gap is given in widget units: 32 at ratio 2 leaves 32 device pixels on either side of the
  // centre.
  const double halfGap = m_CrosshairGap * DevicePixelRatio() / 2.0;
  unsigned int axes[2];
  InPlaneAxes(m_LayoutIndex, axes[0], axes[1]);
  for (int i = 0; i < 2; ++i)
  {
    // Line i runs along plane column i; it is the plane whose normal is the
    // other in-plane axis.
    const vrex::Vector3D along = UnitColumn(plane, i);
    double ex, ey;
    // A second point, far out along the axis, is projected to find the line's direction on the
    // screen.
    vrex::PlaneCamera::WorldToDisplay(renderer, centre + along * plane->GetDiagonalLength(), ex, ey);
    double dx = ex - cx, dy = ey - cy;
    const double length = std::hypot(dx, dy);
    // An axis that projects to a single point has no direction on the screen; skipping it avoids a
    // division by zero.
    if (!(length > 0))
      continue;
    dx /= length;
    dy /= length;
    double rgb[3];
    GetCrosshairColor(DirectionOfNormal(axes[1 - i]), rgb);
    c.actors[i]->GetProperty()->SetColor(rgb);
    vtkPoints* points = c.lines[i]->GetPoints();
    vtkCellArray* cells = c.lines[i]->GetLines();
    // One segment to either side: with the centre at x 200 and a half gap of 16, a horizontal line
    // starts at 184 and at 216 and runs outwards.
    for (const double sign : { -1.0, 1.0 })
    {
      const vtkIdType first = points->InsertNextPoint(cx + sign * dx * halfGap, cy + sign * dy * halfGap, 0);
      const vtkIdType last = points->InsertNextPoint(cx + sign * dx * reach, cy + sign * dy * reach, 0);
      const vtkIdType ids[2] = { first, last };
      cells->InsertNextCell(2, ids);
    }
  }
}

// True means the press is used up and VTK does not see it. Activated goes out first, so a press in
// the 3D window also makes it known.
bool QvrexRenderWindow::HandleMousePress(QMouseEvent* event)
{
  Q_EMIT Activated(this);
  if (Is3D())
    return false;
  // A second button pressed during a drag is swallowed, and the first drag goes on.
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
    // Only announces the position; m_SelectedPosition changes when a receiver calls
    // SetSelectedPosition.
    if (WidgetToWorld(event->localPos(), world))
      Q_EMIT PositionSelected(this, world);
  }
  return true;
}

bool QvrexRenderWindow::HandleMouseMove(QMouseEvent* event)
{
  if (m_DragAction == vrex::InteractionEventHandler::NoAction)
    return false;
  // Measured from the previous event, so zoom and pan apply small steps one after another instead
  // of the whole drag again.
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
      // Moves of a few pixels are added up over the drag; HandleMousePress starts the sum at 0.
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
  // Only the button that began the drag ends it. Releasing another one meanwhile is used up
  // without effect.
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
  // Three events of 50 units add up to 150: one step, and 30 stay for the next. The division
  // truncates towards zero, so -150 gives -1 step and leaves -30.
  const int steps = m_WheelRemainder / 120;
  m_WheelRemainder -= steps * 120;
  MoveSlice(steps);
  event->accept();
  return true;
}

// A handler that returns true ends the event here. Other events go to VTK's adapter and then to
// QWidget::event, which paint, show and resize events need to reach their handlers.
bool QvrexRenderWindow::event(QEvent* event)
{
  switch (event->type())
  {
    case QEvent::MouseButtonPress:
    // Qt sends the second press of a quick pair as a double click; treating it as a press lets a
    // drag start from it.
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
      return QWidget::event(event);
    default:
      break;
  }
  // The rest (the 3D window's trackball above all) goes to VTK's interactor.
  if (m_InteractorAdapter && m_Interactor)
    m_InteractorAdapter->ProcessEvent(event, m_Interactor);
  return QWidget::event(event);
}
