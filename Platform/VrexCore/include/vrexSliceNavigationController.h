#ifndef VREXSLICENAVIGATIONCONTROLLER_H
#define VREXSLICENAVIGATIONCONTROLLER_H

#include "vrexCommon.h"
#include "vrexCoreExports.h"
#include "vrexPlaneGeometry.h"
#include "vrexPoint.h"
#include "vrexStepper.h"
#include "vrexTimeGeometry.h"

#include <itkEventObject.h>
#include <itkObject.h>

namespace vrex
{
class BaseRenderer;

// Sent by a SliceNavigationController once per change of its slice (or of
// its planes after Update); GetPos() is the new slice.
class VREXCORE_EXPORT GeometrySliceEvent : public itk::AnyEvent
{
public:
  using Self = GeometrySliceEvent;
  using Superclass = itk::AnyEvent;
  explicit GeometrySliceEvent(unsigned int pos = 0);
  GeometrySliceEvent(const Self& other);
  ~GeometrySliceEvent() override;
  const char* GetEventName() const override;
  bool CheckEvent(const itk::EventObject* event) const override;
  itk::EventObject* MakeObject() const override;
  unsigned int GetPos() const { return m_Pos; }

private:
  void operator=(const Self&) = delete;
  unsigned int m_Pos;
};

// Steps a plane through a world geometry: for Axial, Sagittal and Coronal
// the planes are PlaneGeometry::InitializeStandardPlane of the input's
// step-0 geometry at each index slice along the orientation's normal axis
// (z, x, y of the geometry's own index axes; Original is Axial). Every plane
// carries the geometry as its reference. The controller drives its
// renderer's current world plane and sends GeometrySliceEvent on each
// change. GUI thread only.
class VREXCORE_EXPORT SliceNavigationController : public itk::Object
{
public:
  vrexClassMacro(SliceNavigationController, itk::Object);
  vrexNewMacro(Self);

  enum ViewDirection
  {
    Axial,
    Sagittal,
    Coronal,
    Original
  };

  void SetInputWorldTimeGeometry(const TimeGeometry* geometry);
  const TimeGeometry* GetInputWorldTimeGeometry() const { return m_InputWorldTimeGeometry; }
  void SetViewDirection(ViewDirection direction);
  ViewDirection GetViewDirection() const { return m_ViewDirection; }

  // Rebuilds the steps from the input and direction and selects the centre
  // slice (steps / 2). Without a valid input there is one step and no plane.
  void Update();

  Stepper* GetSlice() const { return m_Slice; }
  // The plane of the current slice (null before a successful Update).
  const PlaneGeometry* GetCurrentPlaneGeometry() const { return m_CurrentPlane; }
  // The plane of slice pos (null when there is none).
  PlaneGeometry::Pointer CreatePlaneGeometry(unsigned int pos) const;

  // Selects the slice whose plane is nearest to the point; false (nothing
  // changes) without planes or when the point lies outside the slices.
  bool SelectSliceByPoint(const Point3D& world);

  // The renderer whose current plane follows this controller (set by the
  // renderer that owns the controller).
  void SetRenderer(BaseRenderer* renderer);
  BaseRenderer* GetRenderer() const { return m_Renderer; }

protected:
  SliceNavigationController();
  ~SliceNavigationController() override;

private:
  SliceNavigationController(const SliceNavigationController&) = delete;
  SliceNavigationController& operator=(const SliceNavigationController&) = delete;

  unsigned int NormalAxis() const;
  PlaneGeometry::PlaneOrientation Orientation() const;
  void OnSliceChanged();
  void ApplySlice();

  TimeGeometry::ConstPointer m_InputWorldTimeGeometry;
  BaseGeometry::ConstPointer m_Reference;
  ViewDirection m_ViewDirection = Axial;
  Stepper::Pointer m_Slice;
  PlaneGeometry::Pointer m_CurrentPlane;
  BaseRenderer* m_Renderer = nullptr;
  bool m_Updating = false;
};
} // namespace vrex

#endif
