#ifndef VREXTIMENAVIGATIONCONTROLLER_H
#define VREXTIMENAVIGATIONCONTROLLER_H

#include "vrexCommon.h"
#include "vrexCoreExports.h"
#include "vrexStepper.h"
#include "vrexTimeGeometry.h"
#include "vrexTypes.h"

#include <itkEventObject.h>
#include <itkObject.h>

namespace vrex
{
// Sent by a TimeNavigationController once per change of the selected time.
class VREXCORE_EXPORT TimeEvent : public itk::AnyEvent
{
public:
  using Self = TimeEvent;
  using Superclass = itk::AnyEvent;
  explicit TimeEvent(TimePointType timePoint = 0.0, TimeStepType timeStep = 0);
  TimeEvent(const Self& other);
  ~TimeEvent() override;
  const char* GetEventName() const override;
  bool CheckEvent(const itk::EventObject* event) const override;
  itk::EventObject* MakeObject() const override;
  TimePointType GetTimePoint() const { return m_TimePoint; }
  TimeStepType GetTimeStep() const { return m_TimeStep; }

private:
  void operator=(const Self&) = delete;
  TimePointType m_TimePoint;
  TimeStepType m_TimeStep;
};

// The selected time of the views, as a time point (ms) and as a step of the
// input time geometry. A time point before the first step selects step 0,
// one beyond the last step the last step; the selected time point is then
// the start of that step. Without an input there is one step and the time
// point is kept as given. Sends TimeEvent on each change. GUI thread only.
class VREXCORE_EXPORT TimeNavigationController : public itk::Object
{
public:
  vrexClassMacro(TimeNavigationController, itk::Object);
  vrexNewMacro(Self);

  // Keeps the selected time point when the new geometry contains it,
  // otherwise selects the nearest step.
  void SetInputWorldTimeGeometry(const TimeGeometry* geometry);
  const TimeGeometry* GetInputWorldTimeGeometry() const { return m_InputWorldTimeGeometry; }

  TimeStepType GetSelectedTimeStep() const;
  TimePointType GetSelectedTimePoint() const { return m_TimePoint; }
  void SetSelectedTimePoint(TimePointType timePoint);
  void SetSelectedTimeStep(TimeStepType step);

  // The steps of the input (position = selected step).
  Stepper* GetTime() const { return m_Time; }

protected:
  TimeNavigationController();
  ~TimeNavigationController() override;

private:
  TimeNavigationController(const TimeNavigationController&) = delete;
  TimeNavigationController& operator=(const TimeNavigationController&) = delete;
  void Select(TimePointType timePoint);
  void OnStepperChanged();

  TimeGeometry::ConstPointer m_InputWorldTimeGeometry;
  Stepper::Pointer m_Time;
  TimePointType m_TimePoint = 0.0;
  bool m_Selecting = false;
};
} // namespace vrex

#endif
