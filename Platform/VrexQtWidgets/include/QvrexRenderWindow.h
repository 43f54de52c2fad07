#ifndef QVREXRENDERWINDOW_H
#define QVREXRENDERWINDOW_H

#include "vrexInteractionEventHandler.h"
#include "vrexQtWidgetsExports.h"

#include <vrexBaseRenderer.h>
#include <vrexPoint.h>
#include <vrexSliceNavigationController.h>

#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <vtkSmartPointer.h>

#include <memory>

class QMenu;
class QToolButton;
class QVTKInteractorAdapter;
class vtkRenderWindowInteractor;

namespace vrex
{
class DataStorage;
} // namespace vrex

// A render window of the toolkit: a widget that owns a
// vtkGenericOpenGLRenderWindow and a vrex::BaseRenderer on it (mapper slot
// Standard2D for the axial, sagittal and coronal directions, Standard3D for
// the 3D direction), registered with the rendering manager. A 2D window
// shows the plane of its slice navigation controller through a parallel
// camera (first plane axis to the right; superior up in the sagittal and
// coronal directions) and draws a crosshair over it: the lines of the other
// two directions through its selected position, with a gap around it, and
// the orientation letters at its edges. The
// mouse acts through the interaction event handler (see
// vrex::InteractionEventHandler); the 3D window rotates with a trackball
// camera. A small menu in the corner switches the view direction.
//
// Every render window of the process draws in one shared OpenGL context
// (offscreen, into the VTK window's own frame buffers) when it is rendered
// while shown, and paints the frame read back from it: many windows cost
// no GL context each. A hidden window is drawn when it is shown again.
// Without OpenGL (a platform that has none) the window stays black.
// GUI thread only.
class VREXQTWIDGETS_EXPORT QvrexRenderWindow : public QWidget
{
  Q_OBJECT

public:
  enum LayoutIndex
  {
    Axial = 0,
    Sagittal = 1,
    Coronal = 2,
    ThreeD = 3
  };
  Q_ENUM(LayoutIndex)

  QvrexRenderWindow(QWidget* parent = nullptr, const QString& name = "renderwindow", LayoutIndex direction = Axial);
  ~QvrexRenderWindow() override;

  QString GetName() const { return m_Name; }
  vrex::BaseRenderer* GetRenderer() const { return m_Renderer; }
  vrex::SliceNavigationController* GetSliceNavigationController() const;
  vtkRenderWindow* GetVtkRenderWindow() const;

  LayoutIndex GetLayoutIndex() const { return m_LayoutIndex; }
  // Also the slice navigation controller's direction and the mapper slot.
  void SetLayoutIndex(LayoutIndex direction);
  bool Is3D() const { return m_LayoutIndex == ThreeD; }
  // "axial", "sagittal", "coronal", "3d"; empty / -1 for an unknown value.
  static QString GetViewDirectionName(LayoutIndex direction);
  static int GetLayoutIndexFromName(const QString& name);

  void SetDataStorage(vrex::DataStorage* storage);
  vrex::DataStorage* GetDataStorage() const;

  // The handler that maps mouse buttons to actions (null: the standard scheme).
  void SetInteractionEventHandler(vrex::InteractionEventHandler* handler);
  vrex::InteractionEventHandler* GetInteractionEventHandler() const { return m_InteractionEventHandler; }

  vrex::Point3D GetSelectedPosition() const { return m_SelectedPosition; }
  // With moveSlice a 2D window also selects the slice through the point.
  void SetSelectedPosition(const vrex::Point3D& position, bool moveSlice = true);

  void SetCrosshairVisibility(bool visible);
  bool GetCrosshairVisibility() const { return m_CrosshairVisible; }
  // Pixels left free around the selected position (32 by default).
  void SetCrosshairGap(unsigned int gap);
  unsigned int GetCrosshairGap() const { return m_CrosshairGap; }
  // The colour of the line that stands for a direction's plane (axial red,
  // sagittal green, coronal blue).
  static void GetCrosshairColor(LayoutIndex plane, double rgb[3]);

  // The anatomical directions at the left, right, top and bottom edges of a
  // 2D window ("R"/"L", "A"/"P", "S"/"I"), as the window shows them at its
  // edges; empty in 3D or without a plane.
  QStringList GetOrientationLetters() const;

  // The view-direction menu in the window's corner.
  void ActivateMenuWidget(bool active);
  bool IsMenuWidgetActive() const;
  QToolButton* GetMenuButton() const { return m_MenuButton; }

  // Through the rendering manager (coalesced) or at once.
  void RequestUpdate();
  void ForceImmediateUpdate();

  // The last frame drawn, as the widget shows it, in device pixels (its
  // device pixel ratio set); null before the first.
  QImage GetLastFrame() const { return m_Frame; }
  // Frames drawn so far.
  unsigned long GetFrameCount() const { return m_FrameCount; }
  // True while the shown window has something it has not drawn yet (no
  // frame so far, an update pending or missed while hidden); false where
  // no OpenGL context can be had, as nothing will be drawn.
  bool IsFramePending() const;

  // Plane point under a widget position; false in 3D or without a plane.
  bool WidgetToWorld(const QPointF& widgetPosition, vrex::Point3D& world) const;
  QPointF WorldToWidget(const vrex::Point3D& world) const;

  // Camera of a 2D window: fitted to its plane, zoom (factor > 1 enlarges),
  // pan by widget pixels. Constrained when the rendering manager says so.
  void ResetCamera();
  void Zoom(double factor);
  void Pan(const QPointF& widgetDelta);
  // Moves the slice by steps (positive: higher slices).
  void MoveSlice(int steps);

Q_SIGNALS:
  // The user selected a position in this window (click or drag).
  void PositionSelected(QvrexRenderWindow* window, const vrex::Point3D& position);
  // The window's slice changed (by the user or by the navigation controller).
  void SliceChanged(QvrexRenderWindow* window);
  // A mouse button was pressed in this window.
  void Activated(QvrexRenderWindow* window);
  void LayoutIndexChanged(QvrexRenderWindow* window, QvrexRenderWindow::LayoutIndex direction);

protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  class SharedContextWindow;
  bool CanDraw() const;
  void TakeFrame();
  void UpdateRenderWindowSize();
  void OnSliceEvent();
  void UpdateCrosshair();
  void UpdateOrientationLetters();
  void FitOrAlignCamera();
  void KeepCameraOrientation() const;
  void ApplyConstraints();
  bool HandleMousePress(class QMouseEvent* event);
  bool HandleMouseMove(class QMouseEvent* event);
  bool HandleMouseRelease(class QMouseEvent* event);
  bool HandleWheel(class QWheelEvent* event);
  double DevicePixelRatio() const;

  struct Crosshair;

  QString m_Name;
  LayoutIndex m_LayoutIndex = Axial;
  vtkSmartPointer<SharedContextWindow> m_RenderWindow;
  vtkSmartPointer<vtkRenderWindowInteractor> m_Interactor;
  QVTKInteractorAdapter* m_InteractorAdapter = nullptr;
  QImage m_Frame;
  unsigned long m_FrameCount = 0;
  vrex::BaseRenderer::Pointer m_Renderer;
  unsigned long m_SliceObserverTag = 0;
  std::unique_ptr<Crosshair> m_Crosshair;
  QPointer<vrex::InteractionEventHandler> m_InteractionEventHandler;
  vrex::Point3D m_SelectedPosition;
  bool m_SettingPosition = false;
  bool m_CrosshairVisible = true;
  unsigned int m_CrosshairGap = 32;
  // The reference geometry the camera was last fitted to; the camera stays
  // fitted through resizes until the user zooms or pans.
  const vrex::BaseGeometry* m_FittedReference = nullptr;
  unsigned long m_FittedReferenceTime = 0;
  bool m_CameraIsFitted = false;
  int m_DragAction = 0;
  Qt::MouseButton m_DragButton = Qt::NoButton;
  QPointF m_LastMousePosition;
  int m_ScrollPixels = 0;
  int m_WheelRemainder = 0;
  QToolButton* m_MenuButton = nullptr;
  QMenu* m_Menu = nullptr;
};

#endif
