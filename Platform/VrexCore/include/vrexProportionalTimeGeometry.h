#ifndef VREXPROPORTIONALTIMEGEOMETRY_H
#define VREXPROPORTIONALTIMEGEOMETRY_H

#include "vrexTimeGeometry.h"

#include <vector>

namespace vrex
{
// Time steps of equal duration: step k spans
// [first + k * duration, first + (k + 1) * duration). Defaults: first time
// point 0 ms, duration 1 ms.
class VREXCORE_EXPORT ProportionalTimeGeometry : public TimeGeometry
{
public:
  vrexClassMacro(ProportionalTimeGeometry, TimeGeometry);
  vrexNewMacro(Self);
  vrexCloneMacro(Self);

  // steps clones of geometry (steps >= 1).
  void Initialize(const BaseGeometry* geometry, TimeStepType steps);
  // steps plain Geometry3D objects.
  void Initialize(TimeStepType steps);

  TimePointType GetFirstTimePoint() const { return m_FirstTimePoint; }
  void SetFirstTimePoint(TimePointType timePoint);
  TimePointType GetStepDuration() const { return m_StepDuration; }
  // Throws vrex::Exception for a duration that is not positive.
  void SetStepDuration(TimePointType duration);
  // Both at once. Each setter refuses (vrex::Exception) values whose steps
  // would have no length: a first time point that absorbs the duration. The
  // single setters check against the other value as it is, so a first time
  // point far from 0 (beyond about 2^53 times the current duration) needs
  // this setter.
  void SetFirstTimePointAndStepDuration(TimePointType firstTimePoint, TimePointType duration);

  TimeStepType CountTimeSteps() const override { return m_Geometries.size(); }
  TimePointType GetMinimumTimePoint() const override;
  TimePointType GetMaximumTimePoint() const override;
  TimePointType GetMinimumTimePoint(TimeStepType step) const override;
  TimePointType GetMaximumTimePoint(TimeStepType step) const override;
  TimeStepType TimePointToTimeStep(TimePointType timePoint) const override;
  BaseGeometry::Pointer GetGeometryForTimeStep(TimeStepType step) const override;
  void SetTimeStepGeometry(BaseGeometry* geometry, TimeStepType step) override;
  void ReplaceTimeStepGeometries(const BaseGeometry* geometry) override;
  void Expand(TimeStepType size) override;

protected:
  ProportionalTimeGeometry();
  ProportionalTimeGeometry(const ProportionalTimeGeometry& other);
  ~ProportionalTimeGeometry() override;

private:
  std::vector<BaseGeometry::Pointer> m_Geometries;
  TimePointType m_FirstTimePoint = 0.0;
  TimePointType m_StepDuration = 1.0;
};
} // namespace vrex

#endif
