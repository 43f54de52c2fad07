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

// Steps a plane through a world geometry. For Axial, Sagittal and Coronal
// the planes are PlaneGeometry::InitializeStandardPlane of the world-aligned
// form of the input's step-0 geometry (WorldAlignedGeometry) at each index
// slice along the world axis z, x or y, so that every view shows the world
// in one convention whatever the voxel order of the data; Original steps
// along the geometry's own z axis. Every plane carries the geometry it was
// cut from as its reference (the input's own geometry when that is already
// world-aligned). The controller drives its renderer's current world plane
// and sends GeometrySliceEvent on each change. GUI thread only.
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

  // The geometry whose index axes run along the world axes x, y, z (in the
  // world's own direction) around the same content: a geometry whose axes
  // are world axes in another order or direction (RAS- and LPS-stored copies
  // of one image) keeps its voxel centres and spacings; any other gets the
  // world box around it on a lattice of its finest spacing. A geometry that
  // is world-aligned already is returned itself; null for null.
  static BaseGeometry::ConstPointer WorldAlignedGeometry(const BaseGeometry* geometry);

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
  // The last input geometry aligned to the world, and its modification time,
  // so that an unchanged input keeps its aligned geometry.
  BaseGeometry::ConstPointer m_AlignedSource;
  unsigned long m_AlignedSourceTime = 0;
  BaseGeometry::ConstPointer m_Aligned;
  ViewDirection m_ViewDirection = Axial;
  Stepper::Pointer m_Slice;
  PlaneGeometry::Pointer m_CurrentPlane;
  BaseRenderer* m_Renderer = nullptr;
  bool m_Updating = false;
};
} // namespace vrex

#endif
