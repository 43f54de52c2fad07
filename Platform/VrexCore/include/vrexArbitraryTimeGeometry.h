#ifndef VREXARBITRARYTIMEGEOMETRY_H
#define VREXARBITRARYTIMEGEOMETRY_H

#include "vrexTimeGeometry.h"

#include <vector>

namespace vrex
{
// Time steps with their own bounds: each step [min, max) with min < max,
// starting at or after the previous step's max.
class VREXCORE_EXPORT ArbitraryTimeGeometry : public TimeGeometry
{
public:
  vrexClassMacro(ArbitraryTimeGeometry, TimeGeometry);
  vrexNewMacro(Self);
  vrexCloneMacro(Self);

  // Appends a step that owns the given geometry object. Throws
  // vrex::Exception for a null geometry or bounds that are not increasing.
  void AppendNewTimeStep(BaseGeometry* geometry, TimePointType minimumTimePoint, TimePointType maximumTimePoint);
  // Appends a step with a clone of geometry.
  void AppendNewTimeStepClone(const BaseGeometry* geometry,
                              TimePointType minimumTimePoint,
                              TimePointType maximumTimePoint);
  void ClearAllGeometries();

  TimeStepType CountTimeSteps() const override { return m_Geometries.size(); }
  TimePointType GetMinimumTimePoint() const override;
  TimePointType GetMaximumTimePoint() const override;
  TimePointType GetMinimumTimePoint(TimeStepType step) const override;
  TimePointType GetMaximumTimePoint(TimeStepType step) const override;
  TimeStepType TimePointToTimeStep(TimePointType timePoint) const override;
  BaseGeometry::Pointer GetGeometryForTimeStep(TimeStepType step) const override;
  void SetTimeStepGeometry(BaseGeometry* geometry, TimeStepType step) override;
  void ReplaceTimeStepGeometries(const BaseGeometry* geometry) override;
  // New steps last as long as the last step (1 ms when there is none).
  void Expand(TimeStepType size) override;

protected:
  ArbitraryTimeGeometry();
  ArbitraryTimeGeometry(const ArbitraryTimeGeometry& other);
  ~ArbitraryTimeGeometry() override;

private:
  std::vector<BaseGeometry::Pointer> m_Geometries;
  std::vector<TimePointType> m_MinimumTimePoints;
  std::vector<TimePointType> m_MaximumTimePoints;
};
} // namespace vrex

#endif
