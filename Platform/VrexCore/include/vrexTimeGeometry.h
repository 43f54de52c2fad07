#ifndef VREXTIMEGEOMETRY_H
#define VREXTIMEGEOMETRY_H

#include "vrexBaseGeometry.h"

#include <itkFixedArray.h>

namespace vrex
{
using TimeBounds = itk::FixedArray<TimePointType, 2>;

// A geometry per time step plus each step's time bounds [min, max) in ms.
// Each step owns its geometry object. Time points before the first step map
// to step 0, those at or beyond the end to the last step.
class VREXCORE_EXPORT TimeGeometry : public itk::Object
{
public:
  vrexClassMacro(TimeGeometry, itk::Object);

  using BoundsArrayType = BaseGeometry::BoundsArrayType;

  Pointer Clone() const;
  itk::LightObject::Pointer InternalClone() const override = 0;

  virtual TimeStepType CountTimeSteps() const = 0;
  virtual TimePointType GetMinimumTimePoint() const = 0;
  virtual TimePointType GetMaximumTimePoint() const = 0;
  virtual TimePointType GetMinimumTimePoint(TimeStepType step) const = 0;
  virtual TimePointType GetMaximumTimePoint(TimeStepType step) const = 0;
  TimeBounds GetTimeBounds() const;
  TimeBounds GetTimeBounds(TimeStepType step) const;

  // Inside [first minimum, last maximum].
  virtual bool IsValidTimePoint(TimePointType timePoint) const;
  bool IsValidTimeStep(TimeStepType step) const { return step < CountTimeSteps(); }
  virtual TimeStepType TimePointToTimeStep(TimePointType timePoint) const = 0;
  // The step's minimum time point.
  TimePointType TimeStepToTimePoint(TimeStepType step) const { return GetMinimumTimePoint(step); }

  // The stored geometry of the step (not a copy); null for an invalid step.
  virtual BaseGeometry::Pointer GetGeometryForTimeStep(TimeStepType step) const = 0;
  BaseGeometry::Pointer GetGeometryForTimePoint(TimePointType timePoint) const;
  BaseGeometry::Pointer GetGeometryCloneForTimeStep(TimeStepType step) const;
  // Throws vrex::Exception for a null geometry or an invalid step.
  virtual void SetTimeStepGeometry(BaseGeometry* geometry, TimeStepType step) = 0;
  // Every step gets its own clone of geometry.
  virtual void ReplaceTimeStepGeometries(const BaseGeometry* geometry) = 0;
  // Grows to size steps (never shrinks); new steps get clones of the last
  // geometry and continue the time bounds.
  virtual void Expand(TimeStepType size) = 0;

  // World box around all steps' geometries (as of the last Update()).
  BoundsArrayType GetBoundingBoxInWorld() const;
  Point3D GetCenterInWorld() const;
  double GetDiagonalLengthInWorld() const;
  // Recomputes the world bounding box.
  void Update();
  // Every step has a valid geometry.
  virtual bool IsValid() const;

  itk::ModifiedTimeType GetMTime() const override;

protected:
  TimeGeometry();
  TimeGeometry(const TimeGeometry& other);
  ~TimeGeometry() override;
  void PrintSelf(std::ostream& os, itk::Indent indent) const override;

private:
  TimeGeometry& operator=(const TimeGeometry&) = delete;
  BoundsArrayType m_BoundingBox;
};
} // namespace vrex

#endif
