/*
 * Shows a slider, a spin box and a time label for the selected time step, and adds shortcuts for
 * stepping. User input goes to the time navigation controller only; the controller's events come
 * back to OnTimeChanged, which sets all the widgets from its state. Storage events are gathered
 * into one queued update, which may hand a newly added series' time geometry to the controller and
 * decides whether the row is shown. The destructor removes the observers and listeners, which all
 * point to this widget.
 */
#include "QvrexTimeControl.h"

#include <vrexBaseData.h>
#include <vrexDataStorage.h>
#include <vrexMessage.h>
#include <vrexTimeGeometry.h>
#include <vrexTimeNavigationController.h>

#include <itkCommand.h>

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>

struct QvrexTimeControl::Impl
{
  vrex::TimeNavigationController::Pointer controller;
  vrex::DataStorage::Pointer storage;
  // Observer tags from the controller, needed to remove the observers in the destructor.
  std::vector<unsigned long> tags;
  // These clear themselves when Qt deletes the widgets, so OnTimeChanged can tell that they are
  // gone.
  QPointer<QSlider> slider;
  QPointer<QSpinBox> spinBox;
  QPointer<QLabel> timeLabel;
  bool updatePending = false;
  // A node of the storage has data of several time steps.
  bool seriesShown = false;
  // A node was added since the last update: its series may be taken over.
  bool nodeAdded = false;

  // The data of the storage with the most time steps (null: none with more
  // than one).
  const vrex::BaseData* MostSteps() const
  {
    // The result is borrowed from a node in the storage; use it at once and do not keep it.
    if (!storage)
      return nullptr;
    const vrex::BaseData* most = nullptr;
    const vrex::DataStorage::SetOfObjects::ConstPointer all = storage->GetAll();
    for (const vrex::DataNode::Pointer& node : *all)
    {
      const vrex::BaseData* data = node ? node->GetData() : nullptr;
      const vrex::TimeGeometry* geometry = data ? data->GetTimeGeometry() : nullptr;
      // Whatever passes here has a valid time geometry with at least two steps, so callers may use
      // the geometry of a non-null result without a check.
      if (!geometry || geometry->CountTimeSteps() < 2 || !geometry->IsValid())
        continue;
      // The comparison is strict, so of two series with equally many steps the first one in the
      // storage's order is kept.
      if (!most || geometry->CountTimeSteps() > most->GetTimeGeometry()->CountTimeSteps())
        most = data;
    }
    return most;
  }
};

QvrexTimeControl::QvrexTimeControl(vrex::TimeNavigationController* controller, vrex::DataStorage* storage,
                                   QWidget* keyScope, QWidget* parent)
  : QWidget(parent), d(new Impl)
{
  setObjectName("timeControl");
  d->controller = controller;
  d->storage = storage;

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 0, 4, 2);
  row->addWidget(new QLabel(tr("Time"), this));
  d->slider = new QSlider(Qt::Horizontal, this);
  d->slider->setObjectName("timeSlider");
  // One step per page key or click in the groove, since the default page step would jump over time
  // steps.
  d->slider->setPageStep(1);
  row->addWidget(d->slider, 1);
  d->spinBox = new QSpinBox(this);
  d->spinBox->setObjectName("timeSpinBox");
  d->spinBox->setToolTip(tr("Time step"));
  row->addWidget(d->spinBox);
  d->timeLabel = new QLabel(this);
  d->timeLabel->setObjectName("timePoint");
  d->timeLabel->setMinimumWidth(90);
  row->addWidget(d->timeLabel);

  // Negative values are raised to 0 before the cast, as the time step type is unsigned and -1
  // would become a huge step.
  const auto select = [this](int value) {
    d->controller->SetSelectedTimeStep(static_cast<vrex::TimeStepType>(std::max(0, value)));
  };
  // Moving one widget updates the other by way of the controller: the new step raises a time
  // event, and OnTimeChanged sets both.
  connect(d->slider, &QSlider::valueChanged, this, select);
  connect(d->spinBox, QOverload<int>::of(&QSpinBox::valueChanged), this, select);

  QWidget* scope = keyScope ? keyScope : this;
  // With toEnd set, only the sign of delta counts: -1 goes to the first step and 1 to the last.
  // Otherwise delta is the number of steps to move.
  const struct
  {
    const char* name;
    QKeySequence keys;
    int delta;
    bool toEnd;
  } keys[] = { { "nextTimeStep", QKeySequence(Qt::ALT | Qt::Key_Right), 1, false },
               { "previousTimeStep", QKeySequence(Qt::ALT | Qt::Key_Left), -1, false },
               { "firstTimeStep", QKeySequence(Qt::ALT | Qt::Key_Home), -1, true },
               { "lastTimeStep", QKeySequence(Qt::ALT | Qt::Key_End), 1, true } };
  for (const auto& key : keys)
  {
    auto* action = new QAction(this);
    action->setObjectName(key.name);
    action->setShortcut(key.keys);
    // The shortcut works while the focus is in the widget that holds the action or in one of its
    // children, so two editors do not compete for the same keys.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    const int delta = key.delta;
    const bool toEnd = key.toEnd;
    // The action belongs to this control though the scope widget holds it, so it disappears from
    // the scope when the control is deleted.
    connect(action, &QAction::triggered, this, [this, delta, toEnd] { Step(delta, toEnd); });
    scope->addAction(action);
  }

  // The command keeps a plain pointer to this widget. Both events share one handler, which reads
  // everything anew from the controller and so need not know what changed.
  auto command = itk::SimpleMemberCommand<QvrexTimeControl>::New();
  command->SetCallbackFunction(this, &QvrexTimeControl::OnTimeChanged);
  d->tags.push_back(d->controller->AddObserver(vrex::TimeEvent(), command));
  d->tags.push_back(d->controller->AddObserver(itk::ModifiedEvent(), command));
  if (d->storage)
  {
    const vrex::MessageDelegate1<QvrexTimeControl, const vrex::DataNode*> delegate(this, &QvrexTimeControl::OnStorageChanged);
    d->storage->AddNodeEvent.AddListener(
      vrex::MessageDelegate1<QvrexTimeControl, const vrex::DataNode*>(this, &QvrexTimeControl::OnNodeAdded));
    d->storage->RemoveNodeEvent.AddListener(delegate);
    d->storage->ChangedNodeEvent.AddListener(delegate);
  }
  // Treats the nodes already in the storage as just added, so that a series loaded before this
  // control was built can give the controller its geometry.
  d->nodeAdded = true;
  UpdateFromStorage();
}

QvrexTimeControl::~QvrexTimeControl()
{
  // The smart pointers in the private struct keep the controller and the storage alive up to here,
  // so the removal reaches the same objects that were observed.
  for (unsigned long tag : d->tags)
    d->controller->RemoveObserver(tag);
  if (d->storage)
  {
    const vrex::MessageDelegate1<QvrexTimeControl, const vrex::DataNode*> delegate(this, &QvrexTimeControl::OnStorageChanged);
    d->storage->AddNodeEvent.RemoveListener(
      vrex::MessageDelegate1<QvrexTimeControl, const vrex::DataNode*>(this, &QvrexTimeControl::OnNodeAdded));
    d->storage->RemoveNodeEvent.RemoveListener(delegate);
    d->storage->ChangedNodeEvent.RemoveListener(delegate);
  }
}

QSlider* QvrexTimeControl::GetSlider() const
{
  return d->slider;
}

QSpinBox* QvrexTimeControl::GetSpinBox() const
{
  return d->spinBox;
}

QLabel* QvrexTimeControl::GetTimeLabel() const
{
  return d->timeLabel;
}

unsigned int QvrexTimeControl::CountStorageTimeSteps() const
{
  const vrex::BaseData* most = d->MostSteps();
  // A storage without a series counts as one time step, so the result is at least 1.
  return most ? most->GetTimeGeometry()->CountTimeSteps() : 1u;
}

void QvrexTimeControl::OnNodeAdded(const vrex::DataNode* node)
{
  // Set even when an update is already queued, so that this update still learns of the addition.
  d->nodeAdded = true;
  OnStorageChanged(node);
}

void QvrexTimeControl::OnStorageChanged(const vrex::DataNode*)
{
  // Later in the event loop, once per turn: the node is complete then and
  // the storage's lock is free.
  if (d->updatePending)
    return;
  // Cleared before the update runs, so a storage event raised during the update queues another
  // one.
  d->updatePending = true;
  QMetaObject::invokeMethod(
    this,
    [this] {
      d->updatePending = false;
      UpdateFromStorage();
    },
    Qt::QueuedConnection);
}

void QvrexTimeControl::UpdateFromStorage()
{
  // A series added after the views were set up, with more steps than the
  // views know, gives the controller its time geometry. Only an addition
  // does: after a reinit the views' geometry holds until the next one.
  const vrex::BaseData* most = d->MostSteps();
  const vrex::TimeGeometry* input = d->controller->GetInputWorldTimeGeometry();
  // With views that know 1 step, an added series of 10 steps sets the geometry. A series of 5
  // added later does not, since 10 is not less than 5. A controller without any geometry takes the
  // series in either case.
  if (d->nodeAdded && most && (!input || input->CountTimeSteps() < most->GetTimeGeometry()->CountTimeSteps()))
    d->controller->SetInputWorldTimeGeometry(most->GetTimeGeometry());
  d->nodeAdded = false;
  d->seriesShown = most != nullptr;
  // Called directly because the controller raises no event when its geometry stays the same, yet
  // the row may have to be shown or hidden.
  OnTimeChanged();
}

void QvrexTimeControl::OnTimeChanged()
{
  // Controller events can still arrive while Qt is deleting the child widgets.
  if (!d->slider || !d->spinBox || !d->timeLabel)
    return;
  // Steps count from 0, so 10 steps give 9 as the last. The cast comes before the subtraction: 0
  // steps give -1, which is raised to 0 for the ranges and hides the row.
  const int last = static_cast<int>(d->controller->GetTime()->GetSteps()) - 1;
  const int step = static_cast<int>(d->controller->GetSelectedTimeStep());
  {
    // Without the blockers, setRange could clamp the old value and send it to the controller as a
    // user's choice before setValue has set the right one. The ranges are set first, so that the
    // new step is not cut off by an old maximum.
    const QSignalBlocker sliderBlocker(d->slider);
    const QSignalBlocker spinBlocker(d->spinBox);
    d->slider->setRange(0, std::max(0, last));
    d->spinBox->setRange(0, std::max(0, last));
    d->slider->setValue(step);
    d->spinBox->setValue(step);
  }
  d->timeLabel->setText(tr("%1 ms").arg(d->controller->GetSelectedTimePoint(), 0, 'g', 6));
  // The row follows the views' time geometry (every reinit sets it): it is
  // shown while there are steps to choose and data that has steps.
  setVisible(d->seriesShown && last > 0);
}

void QvrexTimeControl::Step(int delta, bool toEnd)
{
  // The actions sit on the scope widget and stay active while the row is hidden, so the shortcuts
  // are switched off here.
  if (!isVisible())
    return;
  const int last = static_cast<int>(d->controller->GetTime()->GetSteps()) - 1;
  const int current = static_cast<int>(d->controller->GetSelectedTimeStep());
  // With 10 steps and step 9 selected, a delta of 1 is clamped back to 9; with toEnd and a delta
  // of -1 the target is 0.
  const int target = toEnd ? (delta > 0 ? last : 0) : std::clamp(current + delta, 0, std::max(0, last));
  // At either end the target equals the current step, and the controller is left alone.
  if (target != current)
    d->controller->SetSelectedTimeStep(static_cast<vrex::TimeStepType>(target));
}
