/*
 * Connects a workbench view to the active data storage, its preferences node and the render window
 * parts of its page. CreatePartControl attaches the listeners, builds the controls and queues a
 * first preferences call; closing the part or destroying the view detaches them. Node events go
 * through one dispatcher, which calls the NodeAdded, NodeChanged and NodeRemoved hooks on the
 * view's thread. The other methods look up the storage, the render window part and the selection
 * afresh on each call, and return null or an empty list when the workbench has none.
 */
#include "QvrexAbstractView.h"

#include "vrexDataNodeSelection.h"
#include "vrexDataStorageEditorInput.h"
#include "vrexIDataStorageService.h"
#include "vrexIRenderWindowPart.h"
#include "vrexIRenderWindowPartListener.h"
#include "vrexRenderWindowPartTracker.h"
#include "vrexWorkbenchSetUp.h"

#include <orvaneIWorkbenchPage.h>
#include <orvaneIWorkbenchWindow.h>
#include <orvaneSelectionProvider.h>
#include <vrexCoreServices.h>
#include <vrexIPreferences.h>
#include <vrexIPreferencesService.h>
#include <vrexWeakPointer.h>

#include <QThread>


struct QvrexAbstractView::Impl : public orvane::IPartListener
{
  // Names the hook to call, so that a call queued from another thread can carry it by value.
  enum class Hook
  {
    Added,
    Changed,
    Removed
  };

  explicit Impl(QvrexAbstractView* view) : view(view) {}

  QvrexAbstractView* view;
  // Between CreatePartControl and CLOSED (or destruction).
  bool attached = false;
  // The storage that was observed at Attach, which may differ from the active one by the time of
  // Detach. The weak pointer lets the storage go while the view is open.
  vrex::WeakPointer<vrex::DataStorage> storage;
  vrex::IPreferences* preferences = nullptr;
  bool preferencesPending = false;
  // Kept from CreatePartControl because the cast cannot be repeated in the destructor: by then the
  // derived part of the object is gone and dynamic_cast no longer finds the interface.
  vrex::IRenderWindowPartListener* renderWindowPartListener = nullptr;
  orvane::SelectionProvider::Pointer provider;

  orvane::IWorkbenchPage::Pointer Page() const
  {
    const orvane::IWorkbenchPartSite::Pointer site = view->GetSite();
    return site ? site->GetPage() : orvane::IWorkbenchPage::Pointer();
  }

  void Attach()
  {
    attached = true;
    if (const orvane::IWorkbenchPage::Pointer page = Page())
      page->AddPartListener(this);
    // The listeners stay on the storage that is active now; a later change of the active storage
    // does not move them.
    if (const vrex::DataStorage::Pointer active = view->GetDataStorage())
    {
      storage = active.GetPointer();
      active->AddNodeEvent.AddListener(vrex::MessageDelegate1<Impl, const vrex::DataNode*>(this, &Impl::OnAdded));
      active->ChangedNodeEvent.AddListener(vrex::MessageDelegate1<Impl, const vrex::DataNode*>(this, &Impl::OnChanged));
      active->RemoveNodeEvent.AddListener(vrex::MessageDelegate1<Impl, const vrex::DataNode*>(this, &Impl::OnRemoved));
    }
    preferences = view->GetPreferences();
    if (preferences != nullptr)
      preferences->OnPropertyChanged.AddListener(
        vrex::MessageDelegate1<Impl, const vrex::IPreferences*>(this, &Impl::OnPreferencesChanged));
  }

  void Detach()
  {
    // Closing the part and then deleting the view both lead here, and the second call finds
    // nothing left to do.
    if (!attached)
      return;
    // Cleared before anything is removed, so that calls already queued find it false and skip the
    // hooks.
    attached = false;
    // The lock fails when the storage is already gone, and then there are no listeners left to
    // remove. The delegates are built anew; they match the registered ones by object and method.
    if (const vrex::DataStorage::Pointer active = storage.Lock())
    {
      active->AddNodeEvent.RemoveListener(vrex::MessageDelegate1<Impl, const vrex::DataNode*>(this, &Impl::OnAdded));
      active->ChangedNodeEvent.RemoveListener(
        vrex::MessageDelegate1<Impl, const vrex::DataNode*>(this, &Impl::OnChanged));
      active->RemoveNodeEvent.RemoveListener(
        vrex::MessageDelegate1<Impl, const vrex::DataNode*>(this, &Impl::OnRemoved));
    }
    storage = nullptr;
    if (preferences != nullptr)
      preferences->OnPropertyChanged.RemoveListener(
        vrex::MessageDelegate1<Impl, const vrex::IPreferences*>(this, &Impl::OnPreferencesChanged));
    preferences = nullptr;
    const orvane::IWorkbenchPage::Pointer page = Page();
    if (renderWindowPartListener != nullptr)
    {
      // Looked up again: the tracker may have gone before the view.
      if (vrex::RenderWindowPartTracker* tracker = vrex::RenderWindowPartTracker::ForPage(page.GetPointer()))
        tracker->RemoveListener(renderWindowPartListener);
      renderWindowPartListener = nullptr;
    }
    if (page)
      page->RemovePartListener(this);
  }

  // Runs the hook at once when the event comes from the view's own thread, and queues it
  // otherwise, since widgets may be touched only from their thread. Direct calls happen inside the
  // storage's event, queued ones after it.
  void Dispatch(Hook hook, const vrex::DataNode* node)
  {
    if (!attached)
      return;
    if (QThread::currentThread() == view->thread())
    {
      Call(hook, node);
      return;
    }
    // The smart pointer keeps the node alive until the queued call has run, even if the storage
    // drops it in between.
    const vrex::DataNode::ConstPointer keep(node);
    // The view as context: nothing runs once it is deleted.
    QMetaObject::invokeMethod(
      view,
      [this, hook, keep]()
      {
        // Tested again because the view may have been closed between queueing and running.
        if (attached)
          Call(hook, keep);
      },
      Qt::QueuedConnection);
  }

  void Call(Hook hook, const vrex::DataNode* node)
  {
    switch (hook)
    {
      case Hook::Added: view->NodeAdded(node); break;
      case Hook::Changed: view->NodeChanged(node); break;
      case Hook::Removed: view->NodeRemoved(node); break;
    }
  }

  void OnAdded(const vrex::DataNode* node) { Dispatch(Hook::Added, node); }
  void OnChanged(const vrex::DataNode* node) { Dispatch(Hook::Changed, node); }
  void OnRemoved(const vrex::DataNode* node) { Dispatch(Hook::Removed, node); }

  void OnPreferencesChanged(const vrex::IPreferences*) { SchedulePreferencesCall(); }

  // One call per event-loop turn, however many keys changed.
  void SchedulePreferencesCall()
  {
    // Changes that arrive while a call is waiting are covered by it, as the hook gets the
    // preferences node itself and reads the values current at that time.
    if (preferencesPending || !attached)
      return;
    preferencesPending = true;
    QMetaObject::invokeMethod(
      view,
      [this]()
      {
        // Cleared before the hook, so a preference that the hook changes leads to another call.
        preferencesPending = false;
        if (attached)
          view->OnPreferencesChanged(view->GetPreferences());
      },
      Qt::QueuedConnection);
  }

  Events::Types GetPartEventTypes() const override { return Events::CLOSED; }
  void PartClosed(const orvane::IWorkbenchPartReference::Pointer& reference) override
  {
    // The page reports the closing of other parts too; only this view's own closing detaches it.
    if (reference->GetPart() == view)
      Detach();
  }
};

QvrexAbstractView::QvrexAbstractView(QObject*) : d(new Impl(this)) {}

QvrexAbstractView::~QvrexAbstractView()
{
  d->Detach();
}

void QvrexAbstractView::CreatePartControl(void* parent)
{
  // Attached before the controls are built, so a node event raised during the base call already
  // reaches the hooks.
  d->Attach();
  try
  {
    orvane::QtViewPart::CreatePartControl(parent);
    SetSelectionProvider();
  }
  catch (...)
  {
    // A failed creation must leave no listeners behind; the exception then goes on to the caller.
    d->Detach();
    throw;
  }
  // A subclass opts in by also deriving from the listener interface. This happens after the
  // controls are built, so the tracker does not call a listener whose widgets are missing.
  if (auto* listener = dynamic_cast<vrex::IRenderWindowPartListener*>(this))
  {
    if (vrex::RenderWindowPartTracker* tracker = vrex::RenderWindowPartTracker::ForPage(d->Page().GetPointer()))
    {
      tracker->AddListener(listener);
      d->renderWindowPartListener = listener;
    }
  }
  // Queued rather than called directly, so the first OnPreferencesChanged runs after the whole
  // creation, including what a subclass does after calling this method.
  d->SchedulePreferencesCall();
}

vrex::IDataStorageReference::Pointer QvrexAbstractView::GetDataStorageReference() const
{
  vrex::IDataStorageService* service = vrex::WorkbenchSetUp::LookUpDataStorageService();
  return service ? service->GetActiveDataStorage() : vrex::IDataStorageReference::Pointer();
}

vrex::DataStorage::Pointer QvrexAbstractView::GetDataStorage() const
{
  const vrex::IDataStorageReference::Pointer reference = GetDataStorageReference();
  return reference ? reference->GetDataStorage() : vrex::DataStorage::Pointer();
}

// Takes the active part first. With OPEN and no active part it falls back to the first open one,
// and only when there is none does it open the display editor on the active storage. The result is
// null when there is no tracker, when nothing is active and OPEN is not set, or when the opened
// editor is not a render window part.
vrex::IRenderWindowPart* QvrexAbstractView::GetRenderWindowPart(
  vrex::WorkbenchUtil::IRenderWindowPartStrategies strategies) const
{
  const orvane::IWorkbenchPage::Pointer page = d->Page();
  vrex::RenderWindowPartTracker* tracker = vrex::RenderWindowPartTracker::ForPage(page.GetPointer());
  if (tracker == nullptr)
    return nullptr;
  vrex::IRenderWindowPart* part = tracker->GetActiveRenderWindowPart();
  bool activate = strategies.testFlag(vrex::WorkbenchUtil::ACTIVATE) ||
                  strategies.testFlag(vrex::WorkbenchUtil::BRING_TO_FRONT);
  if (part == nullptr && strategies.testFlag(vrex::WorkbenchUtil::OPEN))
  {
    const std::vector<vrex::IRenderWindowPart*> open = tracker->GetRenderWindowParts();
    if (!open.empty())
    {
      part = open.front();
      // A part that was open but not active is activated even without the flag. With OPEN alone,
      // such a part is brought up here, while a newly opened editor gets no extra Activate call.
      activate = true;
    }
    else if (vrex::WorkbenchSetUp* setUp = vrex::WorkbenchSetUp::GetCurrent())
    {
      const orvane::IEditorInput::Pointer input(new vrex::DataStorageEditorInput(GetDataStorageReference()));
      const orvane::IEditorPart::Pointer editor = page->OpenEditor(input, setUp->GetDisplayEditorId());
      part = dynamic_cast<vrex::IRenderWindowPart*>(editor.GetPointer());
    }
  }
  if (part != nullptr && activate)
  {
    // The tracker maps the render window interface back to the workbench part that the page can
    // activate.
    if (const orvane::IWorkbenchPart::Pointer workbenchPart = tracker->FindPart(part))
      page->Activate(workbenchPart);
  }
  return part;
}

vrex::IPreferences* QvrexAbstractView::GetPreferences() const
{
  const orvane::IWorkbenchPartSite::Pointer site = GetSite();
  // The node is named after the site's id, so a view that has no site yet has no preferences, and
  // null is returned.
  if (!site || site->GetId().isEmpty())
    return nullptr;
  return vrex::CoreServices::GetPreferencesService()->GetSystemPreferences()->Node("/" + site->GetId().toStdString());
}

QList<vrex::DataNode::Pointer> QvrexAbstractView::GetDataManagerSelection() const
{
  QList<vrex::DataNode::Pointer> nodes;
  const orvane::IWorkbenchPartSite::Pointer site = GetSite();
  const orvane::IWorkbenchWindow::Pointer window = site ? site->GetWorkbenchWindow() : nullptr;
  if (!window || window->GetSelectionService() == nullptr)
    return nodes;
  // Asks for the selection of the data manager view by its id, whichever part is active. A
  // selection of another kind, or none, leaves the list empty.
  const orvane::ISelection::ConstPointer selection =
    window->GetSelectionService()->GetSelection(vrex::WorkbenchSetUp::DataManagerViewId);
  if (const auto* nodeSelection = dynamic_cast<const vrex::DataNodeSelection*>(selection.GetPointer()))
  {
    for (const vrex::DataNode::Pointer& node : nodeSelection->GetSelectedDataNodes())
      nodes.append(node);
  }
  return nodes;
}

// Publishes the nodes as this view's selection. An empty list is published too and so clears the
// selection for listeners; without a site nothing happens.
void QvrexAbstractView::FireNodesSelected(const QList<vrex::DataNode::Pointer>& nodes)
{
  const orvane::IWorkbenchPartSite::Pointer site = GetSite();
  if (!site)
    return;
  orvane::ISelectionProvider::Pointer provider = site->GetSelectionProvider();
  if (!provider)
  {
    // Created only when the site has no provider, so one that a subclass set in
    // SetSelectionProvider stays in use. Later calls find this one at the site.
    d->provider = orvane::SelectionProvider::Pointer(new orvane::SelectionProvider);
    site->SetSelectionProvider(d->provider);
    provider = d->provider;
  }
  provider->SetSelection(orvane::ISelection::ConstPointer(new vrex::DataNodeSelection(nodes)));
}

void QvrexAbstractView::SetSelectionProvider() {}
void QvrexAbstractView::OnPreferencesChanged(const vrex::IPreferences*) {}
void QvrexAbstractView::NodeAdded(const vrex::DataNode*) {}
void QvrexAbstractView::NodeChanged(const vrex::DataNode*) {}
void QvrexAbstractView::NodeRemoved(const vrex::DataNode*) {}
