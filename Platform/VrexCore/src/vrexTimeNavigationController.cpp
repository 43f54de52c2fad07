/*
 * Keeps a selected time point and a Stepper in agreement with an input TimeGeometry. A new time
 * point, step or geometry, or a move of the stepper, is passed on to Select, which updates both
 * and raises a TimeEvent if the selection changed. While Select drives the stepper, m_Selecting
 * stops the stepper's callback from starting another selection.
 */
#include "vrexTimeNavigationController.h"

#include <algorithm>

namespace vrex
{
TimeEvent::TimeEvent(TimePointType timePoint, TimeStepType timeStep)
  : m_TimePoint(timePoint)
  , m_TimeStep(timeStep)
{
}

TimeEvent::TimeEvent(const Self& other)
  : Superclass(other)
  , m_TimePoint(other.m_TimePoint)
  , m_TimeStep(other.m_TimeStep)
{
}

TimeEvent::~TimeEvent() = default;

const char* TimeEvent::GetEventName() const
{
  return "TimeEvent";
}

bool TimeEvent::CheckEvent(const itk::EventObject* event) const
{
  return dynamic_cast<const Self*>(event) != nullptr;
}

itk::EventObject* TimeEvent::MakeObject() const
{
  return new Self(m_TimePoint, m_TimeStep);
}

TimeNavigationController::TimeNavigationController()
  : m_Time(Stepper::New())
{
  m_Time->SetChangeCallback([this] { OnStepperChanged(); });
}

TimeNavigationController::~TimeNavigationController()
{
  // The callback captures this, so it is removed in case others still hold the stepper.
  m_Time->SetChangeCallback(nullptr);
}

void TimeNavigationController::SetInputWorldTimeGeometry(const TimeGeometry* geometry)
{
  if (m_InputWorldTimeGeometry.GetPointer() == geometry)
    return;
  m_InputWorldTimeGeometry = geometry;
  // The steps first: observers of the modification read the new ones.
  Select(m_TimePoint);
  this->Modified();
}

TimeStepType TimeNavigationController::GetSelectedTimeStep() const
{
  return m_Time->GetPos();
}

void TimeNavigationController::SetSelectedTimePoint(TimePointType timePoint)
{
  Select(timePoint);
}

void TimeNavigationController::SetSelectedTimeStep(TimeStepType step)
{
  if (m_InputWorldTimeGeometry.IsNull() || m_InputWorldTimeGeometry->CountTimeSteps() == 0)
  {
    // With no steps to choose from, this puts the stepper back to one step at position 0.
    Select(m_TimePoint);
    return;
  }
  step = std::min<TimeStepType>(step, m_InputWorldTimeGeometry->CountTimeSteps() - 1);
  Select(m_InputWorldTimeGeometry->TimeStepToTimePoint(step));
}

void TimeNavigationController::Select(TimePointType timePoint)
{
  const TimePointType oldPoint = m_TimePoint;
  const TimeStepType oldStep = m_Time->GetPos();
  unsigned int steps = 1;
  TimeStepType step = 0;
  if (m_InputWorldTimeGeometry.IsNotNull() && m_InputWorldTimeGeometry->CountTimeSteps() > 0)
  {
    const TimeGeometry* geometry = m_InputWorldTimeGeometry;
    steps = static_cast<unsigned int>(geometry->CountTimeSteps());
    step = geometry->TimePointToTimeStep(timePoint);
    // A point within the bounds is kept exactly, not moved to its step's start; one outside is
    // replaced by the time point of the step it was mapped to.
    if (!geometry->IsValidTimePoint(timePoint))
      timePoint = geometry->TimeStepToTimePoint(step);
  }
  m_Selecting = true;
  // The count goes first because SetPos clamps to it: with a count still at 1, position 4 would
  // become 0.
  m_Time->SetSteps(steps);
  m_Time->SetPos(static_cast<unsigned int>(step));
  m_Selecting = false;
  m_TimePoint = timePoint;
  if (oldPoint != m_TimePoint || oldStep != m_Time->GetPos())
  {
    this->Modified();
    this->InvokeEvent(TimeEvent(m_TimePoint, m_Time->GetPos()));
  }
}

void TimeNavigationController::OnStepperChanged()
{
  if (!m_Selecting)
    SetSelectedTimeStep(m_Time->GetPos());
}
} // namespace vrex
