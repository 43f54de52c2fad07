/*
 * Reports changes of the selected position and time point in the render window part that is
 * active. Activation puts observers on the part's slice and time controllers; their events only
 * queue a check, which compares the part's values with the stored ones and emits signals for real
 * differences. The stored values outlive the part, so switching to another part signals just what
 * differs. Deactivation, closing and destruction all remove the observers.
 */
#include "QvrexSliceNavigationListener.h"

#include "vrexIRenderWindowPart.h"
#include "vrexRenderWindowPartTracker.h"

#include <itkCommand.h>

#include <utility>
#include <vector>

struct QvrexSliceNavigationListener::Impl
{
  explicit Impl(QvrexSliceNavigationListener* listener) : listener(listener) {}

  QvrexSliceNavigationListener* listener;
  vrex::IRenderWindowPart* part = nullptr;
  // The observed controllers are held, so that removing the observers is
  // safe whatever happened to the part.
  std::vector<std::pair<itk::Object::Pointer, unsigned long>> observers;
  // False until the first part has been activated; from then on the stored values are a basis for
  // comparison.
  bool hasValues = false;
  vrex::Point3D position;
  vrex::TimePointType timePoint = 0.0;
  bool checkPending = false;

  void Observe()
  {
    // The command keeps a plain pointer to this struct, so the observers must be removed before
    // the struct goes. One command serves all controllers, since the check reads the values from
    // the part and not from the event.
    auto command = itk::SimpleMemberCommand<Impl>::New();
    command->SetCallbackFunction(this, &Impl::ScheduleCheck);
    for (vrex::SliceNavigationController* controller : part->GetSliceNavigationControllers())
    {
      if (controller != nullptr)
        observers.emplace_back(controller, controller->AddObserver(vrex::GeometrySliceEvent(), command));
    }
    if (vrex::TimeNavigationController* controller = part->GetTimeNavigationController())
      observers.emplace_back(controller, controller->AddObserver(vrex::TimeEvent(), command));
  }

  void StopObserving()
  {
    // The tag is valid only for the controller that gave it, which is why the two are stored as a
    // pair.
    for (const auto& observer : observers)
      observer.first->RemoveObserver(observer.second);
    observers.clear();
  }

  void ScheduleCheck()
  {
    // Moving the crosshair can fire several controllers in a row; together they lead to one check
    // per event-loop turn.
    if (checkPending)
      return;
    checkPending = true;
    QMetaObject::invokeMethod(
      listener,
      [this]()
      {
        checkPending = false;
        Check();
      },
      Qt::QueuedConnection);
  }

  void Check()
  {
    // The part may have been closed or deactivated after the check was queued.
    if (part == nullptr)
      return;
    const vrex::Point3D newPosition = part->GetSelectedPosition();
    const vrex::TimePointType newTimePoint = part->GetSelectedTimePoint();
    const bool positionChanged = newPosition != position;
    const bool timeChanged = newTimePoint != timePoint;
    // Stored before the signals go out, so a slot that asks for the current position or time point
    // gets the new values. If just the time moves from 0 to 20, SelectedTimePointChanged and
    // SliceChanged are emitted, and SelectedPositionChanged is not.
    position = newPosition;
    timePoint = newTimePoint;
    if (positionChanged)
      emit listener->SelectedPositionChanged(position);
    if (timeChanged)
      emit listener->SelectedTimePointChanged(timePoint);
    if (positionChanged || timeChanged)
      emit listener->SliceChanged();
  }

  void OnPartClosing(vrex::IRenderWindowPart* closing)
  {
    // The notice covers all parts, so others are ignored. Dropping the pointer here keeps a queued
    // check from using a part that is gone.
    if (closing == part)
    {
      StopObserving();
      part = nullptr;
    }
  }
};

QvrexSliceNavigationListener::QvrexSliceNavigationListener(QObject* parent) : QObject(parent), d(new Impl(this))
{
  // Listens to the tracker's shared closing message in addition to the deactivation call, so the
  // part pointer is also dropped when a part closes without one.
  vrex::RenderWindowPartTracker::RenderWindowPartClosing().AddListener(
    vrex::MessageDelegate1<Impl, vrex::IRenderWindowPart*>(d.get(), &Impl::OnPartClosing));
}

QvrexSliceNavigationListener::~QvrexSliceNavigationListener()
{
  vrex::RenderWindowPartTracker::RenderWindowPartClosing().RemoveListener(
    vrex::MessageDelegate1<Impl, vrex::IRenderWindowPart*>(d.get(), &Impl::OnPartClosing));
  d->StopObserving();
}

void QvrexSliceNavigationListener::RenderWindowPartActivated(vrex::IRenderWindowPart* part)
{
  // A repeated activation must not add a second set of observers.
  if (part == d->part)
    return;
  d->StopObserving();
  d->part = part;
  if (part == nullptr)
    return;
  d->Observe();
  // A later part is compared with the values of the one before, and differences are signalled. The
  // first part has nothing to compare with: its values are taken over without a signal.
  if (d->hasValues)
  {
    d->ScheduleCheck();
    return;
  }
  d->hasValues = true;
  d->position = part->GetSelectedPosition();
  d->timePoint = part->GetSelectedTimePoint();
}

void QvrexSliceNavigationListener::RenderWindowPartDeactivated(vrex::IRenderWindowPart* part)
{
  // A late notice for a part that has already been replaced must not stop the observation of the
  // current one.
  if (part != nullptr && part == d->part)
  {
    d->StopObserving();
    d->part = nullptr;
  }
}

void QvrexSliceNavigationListener::RenderWindowPartInputChanged(vrex::IRenderWindowPart* part)
{
  if (part == nullptr || part != d->part)
    return;
  // New input may bring other controllers, so the observers are set up afresh. The check then
  // signals if the input has moved the position or the time.
  d->StopObserving();
  d->Observe();
  d->ScheduleCheck();
}

vrex::Point3D QvrexSliceNavigationListener::GetCurrentSelectedPosition() const
{
  // Holds the value of the last check or first activation, and remains after the part is gone.
  return d->position;
}

vrex::TimePointType QvrexSliceNavigationListener::GetCurrentSelectedTimePoint() const
{
  return d->timePoint;
}
