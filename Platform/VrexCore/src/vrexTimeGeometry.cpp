/*
 * Maps time points to time steps and each step to a BaseGeometry. TimeGeometry builds its queries,
 * bounding box, validity and modification time on the step lookups its two subclasses supply.
 * ProportionalTimeGeometry computes step bounds from a first time point and one duration, while
 * ArbitraryTimeGeometry stores a minimum and a maximum per step. The bounding box is cached: of
 * the methods here only Initialize calls Update, so after other changes to the step geometries,
 * call Update before reading the box, centre or diagonal.
 */
#include "vrexTimeGeometry.h"

#include "vrexArbitraryTimeGeometry.h"
#include "vrexException.h"
#include "vrexGeometry3D.h"
#include "vrexProportionalTimeGeometry.h"

#include <algorithm>
#include <cmath>

namespace vrex
{
// TimeGeometry

TimeGeometry::TimeGeometry()
{
  m_BoundingBox.Fill(0);
}

TimeGeometry::TimeGeometry(const TimeGeometry& other)
  : itk::Object()
  , m_BoundingBox(other.m_BoundingBox)
{
}

TimeGeometry::~TimeGeometry() = default;

TimeGeometry::Pointer TimeGeometry::Clone() const
{
  // InternalClone hands back a base pointer; the cast restores the type, and the returned Pointer
  // takes its own reference before copy gives up its one.
  itk::LightObject::Pointer copy = this->InternalClone();
  return Pointer(dynamic_cast<TimeGeometry*>(copy.GetPointer()));
}

TimeBounds TimeGeometry::GetTimeBounds() const
{
  TimeBounds bounds;
  bounds[0] = GetMinimumTimePoint();
  bounds[1] = GetMaximumTimePoint();
  return bounds;
}

TimeBounds TimeGeometry::GetTimeBounds(TimeStepType step) const
{
  TimeBounds bounds;
  bounds[0] = GetMinimumTimePoint(step);
  bounds[1] = GetMaximumTimePoint(step);
  return bounds;
}

bool TimeGeometry::IsValidTimePoint(TimePointType timePoint) const
{
  // Both ends count as valid, the maximum included. Gaps between the steps of an
  // ArbitraryTimeGeometry are not looked at: with steps [0, 1] and [5, 6], time point 3 is valid.
  return CountTimeSteps() > 0 && timePoint >= GetMinimumTimePoint() && timePoint <= GetMaximumTimePoint();
}

BaseGeometry::Pointer TimeGeometry::GetGeometryForTimePoint(TimePointType timePoint) const
{
  if (CountTimeSteps() == 0)
    return nullptr;
  // There is no range check: both subclasses map earlier points to step 0 and later ones to the
  // last step, so a point outside the bounds gets the geometry at that end.
  return GetGeometryForTimeStep(TimePointToTimeStep(timePoint));
}

BaseGeometry::Pointer TimeGeometry::GetGeometryCloneForTimeStep(TimeStepType step) const
{
  auto geometry = GetGeometryForTimeStep(step);
  // An independent copy for callers that want to change the geometry; GetGeometryForTimeStep hands
  // out the stored one.
  return geometry ? geometry->Clone() : nullptr;
}

TimeGeometry::BoundsArrayType TimeGeometry::GetBoundingBoxInWorld() const
{
  return m_BoundingBox;
}

Point3D TimeGeometry::GetCenterInWorld() const
{
  // The box holds minimum and maximum per axis: x at 0 and 1, y at 2 and 3, z at 4 and 5.
  return Point3D((m_BoundingBox[0] + m_BoundingBox[1]) / 2,
                 (m_BoundingBox[2] + m_BoundingBox[3]) / 2,
                 (m_BoundingBox[4] + m_BoundingBox[5]) / 2);
}

double TimeGeometry::GetDiagonalLengthInWorld() const
{
  const double dx = m_BoundingBox[1] - m_BoundingBox[0];
  const double dy = m_BoundingBox[3] - m_BoundingBox[2];
  const double dz = m_BoundingBox[5] - m_BoundingBox[4];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void TimeGeometry::Update()
{
  BoundsArrayType box;
  box.Fill(0);
  for (TimeStepType step = 0; step < CountTimeSteps(); ++step)
  {
    const auto geometry = GetGeometryForTimeStep(step);
    if (!geometry)
      continue;
    const auto stepBox = geometry->GetWorldBoundingBox();
    for (unsigned int axis = 0; axis < 3; ++axis)
    {
      // Step 0 seeds the box; comparing its values against the initial zeros would pull the origin
      // in. Boxes from 10 to 20 and from 15 to 30 on an axis give 10 to 30.
      if (step == 0 || stepBox[2 * axis] < box[2 * axis])
        box[2 * axis] = stepBox[2 * axis];
      if (step == 0 || stepBox[2 * axis + 1] > box[2 * axis + 1])
        box[2 * axis + 1] = stepBox[2 * axis + 1];
    }
  }
  // Left alone when equal, so that repeated calls do not raise the modification time.
  if (!(box == m_BoundingBox))
  {
    m_BoundingBox = box;
    this->Modified();
  }
}

bool TimeGeometry::IsValid() const
{
  if (CountTimeSteps() == 0)
    return false;
  for (TimeStepType step = 0; step < CountTimeSteps(); ++step)
  {
    const auto geometry = GetGeometryForTimeStep(step);
    if (!geometry || !geometry->IsValid())
      return false;
  }
  return true;
}

itk::ModifiedTimeType TimeGeometry::GetMTime() const
{
  auto time = Superclass::GetMTime();
  // A step's geometry can be changed in place through the pointer handed out, which does not touch
  // this object's own time, so the newest time among them is reported.
  for (TimeStepType step = 0; step < CountTimeSteps(); ++step)
    if (const auto geometry = GetGeometryForTimeStep(step))
      time = std::max(time, geometry->GetMTime());
  return time;
}

void TimeGeometry::PrintSelf(std::ostream& os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "Time steps: " << CountTimeSteps() << "\n";
  for (TimeStepType step = 0; step < CountTimeSteps(); ++step)
    os << indent << "Step " << step << ": [" << GetMinimumTimePoint(step) << ", " << GetMaximumTimePoint(step)
       << ")\n";
}

namespace
{
// Turns an invalid step into an exception before it is used in a calculation or as an index;
// GetGeometryForTimeStep returns null instead.
void CheckStep(const TimeGeometry& geometry, TimeStepType step)
{
  if (!geometry.IsValidTimeStep(step))
    vrexThrow() << "Time step " << step << " does not exist; the time geometry has " << geometry.CountTimeSteps()
                << " steps.";
}
} // namespace

// ProportionalTimeGeometry

namespace
{
// A step duration that the first time point absorbs gives every step zero
// length: no time point would select any step but the last.
void CheckStepsHaveLength(TimePointType firstTimePoint, TimePointType duration)
{
  // Adding 1 to 1e20 in floating point gives 1e20 again, so that pair is refused.
  if (!(firstTimePoint + duration > firstTimePoint))
    vrexThrow() << "The step duration " << duration << " is lost against the first time point " << firstTimePoint
                << ": every time step would have zero length.";
}
} // namespace

ProportionalTimeGeometry::ProportionalTimeGeometry() = default;

ProportionalTimeGeometry::ProportionalTimeGeometry(const ProportionalTimeGeometry& other)
  : TimeGeometry(other)
  , m_FirstTimePoint(other.m_FirstTimePoint)
  , m_StepDuration(other.m_StepDuration)
{
  // Cloned, so that changing a step of the copy leaves the original alone; a null entry is kept to
  // preserve the step numbers.
  for (const auto& geometry : other.m_Geometries)
    m_Geometries.push_back(geometry ? geometry->Clone() : nullptr);
}

ProportionalTimeGeometry::~ProportionalTimeGeometry() = default;

void ProportionalTimeGeometry::Initialize(const BaseGeometry* geometry, TimeStepType steps)
{
  if (!geometry)
    vrexThrow() << "Cannot initialise a time geometry with a null geometry.";
  if (steps == 0)
    vrexThrow() << "A time geometry needs at least one time step.";
  m_Geometries.clear();
  // Each step gets its own clone, so that one can be changed without the others. The first time
  // point and the duration are kept.
  for (TimeStepType step = 0; step < steps; ++step)
    m_Geometries.push_back(geometry->Clone());
  this->Modified();
  Update();
}

void ProportionalTimeGeometry::Initialize(TimeStepType steps)
{
  auto geometry = Geometry3D::New();
  Initialize(geometry, steps);
}

void ProportionalTimeGeometry::SetFirstTimePoint(TimePointType timePoint)
{
  SetFirstTimePointAndStepDuration(timePoint, m_StepDuration);
}

void ProportionalTimeGeometry::SetStepDuration(TimePointType duration)
{
  SetFirstTimePointAndStepDuration(m_FirstTimePoint, duration);
}

void ProportionalTimeGeometry::SetFirstTimePointAndStepDuration(TimePointType firstTimePoint, TimePointType duration)
{
  if (!std::isfinite(firstTimePoint))
    vrexThrow() << "The first time point must be a finite number.";
  // Written as a negation so that NaN is refused as well.
  if (!(duration > 0) || !std::isfinite(duration))
    vrexThrow() << "The step duration must be positive, not " << duration << ".";
  // The two values are checked as a pair. Going from 0 and 1 to 1e20 and 1e18 works here, while
  // SetFirstTimePoint(1e20) on its own would throw because the old duration of 1 is lost.
  CheckStepsHaveLength(firstTimePoint, duration);
  if (firstTimePoint != m_FirstTimePoint || duration != m_StepDuration)
  {
    m_FirstTimePoint = firstTimePoint;
    m_StepDuration = duration;
    this->Modified();
  }
}

TimePointType ProportionalTimeGeometry::GetMinimumTimePoint() const
{
  return m_FirstTimePoint;
}

TimePointType ProportionalTimeGeometry::GetMaximumTimePoint() const
{
  // The end of the last step; without steps it equals the first time point.
  return m_FirstTimePoint + m_StepDuration * m_Geometries.size();
}

TimePointType ProportionalTimeGeometry::GetMinimumTimePoint(TimeStepType step) const
{
  CheckStep(*this, step);
  return m_FirstTimePoint + m_StepDuration * step;
}

TimePointType ProportionalTimeGeometry::GetMaximumTimePoint(TimeStepType step) const
{
  CheckStep(*this, step);
  return m_FirstTimePoint + m_StepDuration * (step + 1);
}

TimeStepType ProportionalTimeGeometry::TimePointToTimeStep(TimePointType timePoint) const
{
  // The negated comparison also sends NaN to step 0.
  if (m_Geometries.empty() || !(timePoint > m_FirstTimePoint))
    return 0;
  // With five steps of length 2 starting at 10, time point 15 gives 5 / 2 = 2.5, hence step 2,
  // which covers 14 to 16.
  const double steps = std::floor((timePoint - m_FirstTimePoint) / m_StepDuration);
  const TimeStepType last = m_Geometries.size() - 1;
  // Compared as double before the cast, because converting a quotient too large for TimeStepType
  // is undefined.
  if (steps >= static_cast<double>(last))
    return last;
  // The quotient rounds; the step is the one whose start, computed as
  // GetMinimumTimePoint computes it, is the last at or before the time point.
  auto step = static_cast<TimeStepType>(steps);
  while (step > 0 && m_FirstTimePoint + m_StepDuration * step > timePoint)
    --step;
  while (step < last && m_FirstTimePoint + m_StepDuration * (step + 1) <= timePoint)
    ++step;
  return step;
}

BaseGeometry::Pointer ProportionalTimeGeometry::GetGeometryForTimeStep(TimeStepType step) const
{
  return IsValidTimeStep(step) ? m_Geometries[step] : nullptr;
}

void ProportionalTimeGeometry::SetTimeStepGeometry(BaseGeometry* geometry, TimeStepType step)
{
  if (!geometry)
    vrexThrow() << "Cannot set a null geometry for time step " << step << ".";
  CheckStep(*this, step);
  // Stores the caller's object, not a clone, so later changes to it show up in this step. The
  // bounding box stays as it was until Update.
  m_Geometries[step] = geometry;
  this->Modified();
}

void ProportionalTimeGeometry::ReplaceTimeStepGeometries(const BaseGeometry* geometry)
{
  if (!geometry)
    vrexThrow() << "Cannot replace the time steps' geometries by a null geometry.";
  for (auto& stepGeometry : m_Geometries)
    stepGeometry = geometry->Clone();
  this->Modified();
}

void ProportionalTimeGeometry::Expand(TimeStepType size)
{
  if (size <= m_Geometries.size())
    return;
  // Three steps expanded to five get two clones of the third. An empty time geometry starts from a
  // default Geometry3D; the explicit Pointer gives both branches one type.
  BaseGeometry::Pointer last = m_Geometries.empty() ? BaseGeometry::Pointer(Geometry3D::New().GetPointer())
                                                    : m_Geometries.back();
  while (m_Geometries.size() < size)
    m_Geometries.push_back(last->Clone());
  this->Modified();
}

// ArbitraryTimeGeometry

ArbitraryTimeGeometry::ArbitraryTimeGeometry() = default;

ArbitraryTimeGeometry::ArbitraryTimeGeometry(const ArbitraryTimeGeometry& other)
  : TimeGeometry(other)
  , m_MinimumTimePoints(other.m_MinimumTimePoints)
  , m_MaximumTimePoints(other.m_MaximumTimePoints)
{
  for (const auto& geometry : other.m_Geometries)
    m_Geometries.push_back(geometry ? geometry->Clone() : nullptr);
}

ArbitraryTimeGeometry::~ArbitraryTimeGeometry() = default;

void ArbitraryTimeGeometry::AppendNewTimeStep(BaseGeometry* geometry,
                                              TimePointType minimumTimePoint,
                                              TimePointType maximumTimePoint)
{
  if (!geometry)
    vrexThrow() << "Cannot append a time step with a null geometry.";
  if (!std::isfinite(minimumTimePoint) || !std::isfinite(maximumTimePoint) || !(minimumTimePoint < maximumTimePoint))
    vrexThrow() << "Cannot append the time step [" << minimumTimePoint << ", " << maximumTimePoint
                << "]: its minimum must be below its maximum.";
  // Touching steps and gaps are allowed, overlaps are not. This keeps m_MinimumTimePoints
  // ascending, as the binary search in TimePointToTimeStep requires.
  if (!m_MaximumTimePoints.empty() && minimumTimePoint < m_MaximumTimePoints.back())
    vrexThrow() << "Cannot append the time step [" << minimumTimePoint << ", " << maximumTimePoint
                << "]: it starts before the previous step ends at " << m_MaximumTimePoints.back() << ".";
  // The three vectors run in parallel, one entry per step, and must grow together.
  m_Geometries.push_back(geometry);
  m_MinimumTimePoints.push_back(minimumTimePoint);
  m_MaximumTimePoints.push_back(maximumTimePoint);
  this->Modified();
}

void ArbitraryTimeGeometry::AppendNewTimeStepClone(const BaseGeometry* geometry,
                                                   TimePointType minimumTimePoint,
                                                   TimePointType maximumTimePoint)
{
  if (!geometry)
    vrexThrow() << "Cannot append a time step with a null geometry.";
  AppendNewTimeStep(geometry->Clone(), minimumTimePoint, maximumTimePoint);
}

void ArbitraryTimeGeometry::ClearAllGeometries()
{
  m_Geometries.clear();
  m_MinimumTimePoints.clear();
  m_MaximumTimePoints.clear();
  this->Modified();
}

TimePointType ArbitraryTimeGeometry::GetMinimumTimePoint() const
{
  return m_MinimumTimePoints.empty() ? 0.0 : m_MinimumTimePoints.front();
}

TimePointType ArbitraryTimeGeometry::GetMaximumTimePoint() const
{
  return m_MaximumTimePoints.empty() ? 0.0 : m_MaximumTimePoints.back();
}

TimePointType ArbitraryTimeGeometry::GetMinimumTimePoint(TimeStepType step) const
{
  CheckStep(*this, step);
  return m_MinimumTimePoints[step];
}

TimePointType ArbitraryTimeGeometry::GetMaximumTimePoint(TimeStepType step) const
{
  CheckStep(*this, step);
  return m_MaximumTimePoints[step];
}

TimeStepType ArbitraryTimeGeometry::TimePointToTimeStep(TimePointType timePoint) const
{
  if (m_Geometries.empty())
    return 0;
  // The last step whose minimum is at or before the time point.
  const auto it = std::upper_bound(m_MinimumTimePoints.begin(), m_MinimumTimePoints.end(), timePoint);
  // With minimums 0, 5 and 8, time point 6 finds the entry 8 at index 2 and so gives step 1; a
  // point before the first minimum gives 0. A point in a gap belongs to the step before it.
  if (it == m_MinimumTimePoints.begin())
    return 0;
  return static_cast<TimeStepType>(std::distance(m_MinimumTimePoints.begin(), it) - 1);
}

BaseGeometry::Pointer ArbitraryTimeGeometry::GetGeometryForTimeStep(TimeStepType step) const
{
  return IsValidTimeStep(step) ? m_Geometries[step] : nullptr;
}

void ArbitraryTimeGeometry::SetTimeStepGeometry(BaseGeometry* geometry, TimeStepType step)
{
  if (!geometry)
    vrexThrow() << "Cannot set a null geometry for time step " << step << ".";
  CheckStep(*this, step);
  m_Geometries[step] = geometry;
  this->Modified();
}

void ArbitraryTimeGeometry::ReplaceTimeStepGeometries(const BaseGeometry* geometry)
{
  if (!geometry)
    vrexThrow() << "Cannot replace the time steps' geometries by a null geometry.";
  for (auto& stepGeometry : m_Geometries)
    stepGeometry = geometry->Clone();
  this->Modified();
}

void ArbitraryTimeGeometry::Expand(TimeStepType size)
{
  while (m_Geometries.size() < size)
  {
    const bool empty = m_Geometries.empty();
    // A new step begins where the last one ends and repeats its length: after [2, 5] comes [5, 8].
    // The first step of an empty time geometry is [0, 1].
    const TimePointType start = empty ? 0.0 : m_MaximumTimePoints.back();
    const TimePointType duration = empty ? 1.0 : m_MaximumTimePoints.back() - m_MinimumTimePoints.back();
    BaseGeometry::Pointer geometry =
      empty ? BaseGeometry::Pointer(Geometry3D::New().GetPointer()) : m_Geometries.back()->Clone();
    AppendNewTimeStep(geometry, start, start + duration);
  }
}
} // namespace vrex
