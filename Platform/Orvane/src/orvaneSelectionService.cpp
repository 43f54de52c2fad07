/*
 * Passes the selections of many parts on to listeners registered for one part or for all of them.
 * TrackProvider hooks one Tracker per part id to the part's provider, and the tracker hands each
 * change to Fire, which walks a copy of the listener entries. One mutex guards the entry list, the
 * tracker map and the recording state. It is released before listeners or providers are called,
 * because they may call back into the service.
 */
#include "orvaneWorkbenchInternals.h"

#include <QMutexLocker>

namespace orvane
{
  ISelectionListener::~ISelectionListener() = default;
  ISelectionService::~ISelectionService() = default;

  // Follows one part's provider and hands its selections to the service.
  class SelectionService::Tracker : public ISelectionChangedListener
  {
  public:
    Tracker(SelectionService* service, const QString& partId, IWorkbenchPart* part)
      : m_Service(service), m_PartId(partId), m_Part(part)
    {
    }
    void SelectionChanged(const SelectionChangedEvent::Pointer& event) override
    {
      m_Service->Fire(m_Part, m_PartId, event->GetSelection());
    }
    ISelectionProvider::Pointer provider;

  private:
    // The tracker holds no reference to the service or the part, so tracking has to end before
    // either of them is gone.
    SelectionService* m_Service;
    QString m_PartId;
    IWorkbenchPart* m_Part;
  };

  SelectionService::~SelectionService()
  {
    // Providers may outlive the service and know the trackers by raw pointer, so they are unhooked
    // before the map frees the trackers.
    for (const auto& tracker : m_Trackers)
    {
      if (tracker->provider)
        tracker->provider->RemoveSelectionChangedListener(tracker.get());
    }
  }

  void SelectionService::Add(ISelectionListener* listener, const QString& partId, bool post)
  {
    if (listener == nullptr)
      return;
    QMutexLocker lock(&m_Mutex);
    for (const auto& entry : m_Entries)
    {
      // Listener, part id and post flag together identify an entry. One listener may therefore be
      // registered for all parts and also for part "x", and is then called twice for a selection
      // in "x".
      if (entry->listener == listener && entry->partId == partId && entry->post == post)
        return;
    }
    // Entries are shared, so the copy that Fire walks sees the same active flag as the list.
    auto entry = std::make_shared<Entry>();
    entry->listener = listener;
    entry->partId = partId;
    entry->post = post;
    m_Entries.push_back(entry);
    // A repeated registration has returned above and is not recorded. A listener added with two
    // different part ids is recorded twice.
    if (m_Recording)
      m_Recorded.push_back(listener);
  }

  void SelectionService::Remove(ISelectionListener* listener, const QString& partId, bool post)
  {
    QMutexLocker lock(&m_Mutex);
    for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it)
    {
      // Erasing does not reach a copy that Fire is already walking; clearing the active flag does.
      if ((*it)->listener == listener && (*it)->partId == partId && (*it)->post == post)
      {
        (*it)->active = false;
        m_Entries.erase(it);
        // Add refuses duplicates, so there is no second match to look for, and the erased iterator
        // must not be advanced.
        return;
      }
    }
  }

  // Drops the listener whatever part id or post flag it was registered with.
  void SelectionService::RemoveEverywhere(ISelectionListener* listener)
  {
    QMutexLocker lock(&m_Mutex);
    for (auto it = m_Entries.begin(); it != m_Entries.end();)
    {
      if ((*it)->listener == listener)
      {
        (*it)->active = false;
        // erase invalidates the iterator and returns the next position, so the loop advances by
        // hand in the other branch.
        it = m_Entries.erase(it);
      }
      else
      {
        ++it;
      }
    }
  }

  void SelectionService::AddSelectionListener(ISelectionListener* listener)
  {
    // An empty part id means every part; Fire tests for it.
    Add(listener, QString(), false);
  }
  void SelectionService::AddSelectionListener(const QString& partId, ISelectionListener* listener)
  {
    Add(listener, partId, false);
  }
  void SelectionService::RemoveSelectionListener(ISelectionListener* listener)
  {
    Remove(listener, QString(), false);
  }
  void SelectionService::RemoveSelectionListener(const QString& partId, ISelectionListener* listener)
  {
    Remove(listener, partId, false);
  }
  void SelectionService::AddPostSelectionListener(ISelectionListener* listener)
  {
    Add(listener, QString(), true);
  }
  void SelectionService::AddPostSelectionListener(const QString& partId, ISelectionListener* listener)
  {
    Add(listener, partId, true);
  }
  void SelectionService::RemovePostSelectionListener(ISelectionListener* listener)
  {
    Remove(listener, QString(), true);
  }
  void SelectionService::RemovePostSelectionListener(const QString& partId, ISelectionListener* listener)
  {
    Remove(listener, partId, true);
  }

  int SelectionService::GetListenerCount() const
  {
    QMutexLocker lock(&m_Mutex);
    return static_cast<int>(m_Entries.size());
  }

  ISelection::ConstPointer SelectionService::GetSelection() const
  {
    const IWorkbenchPart::Pointer active = m_Page->GetActivePart();
    if (!active || !active->GetSite())
      return {};
    return GetSelection(active->GetSite()->GetId());
  }

  ISelection::ConstPointer SelectionService::GetSelection(const QString& partId) const
  {
    ISelectionProvider::Pointer provider;
    {
      // The lock covers the lookup only. The local smart pointer keeps the provider alive while it
      // is asked for its selection afterwards.
      QMutexLocker lock(&m_Mutex);
      const auto tracker = m_Trackers.value(partId);
      if (tracker)
        provider = tracker->provider;
    }
    return provider ? provider->GetSelection() : ISelection::ConstPointer();
  }

  // With a provider and no tracker, one is created and attached. With both old and new provider,
  // the existing tracker moves across. With a null provider the tracker is detached and dropped,
  // and if there was none nothing happens.
  void SelectionService::TrackProvider(const QString& partId, IWorkbenchPart* part,
                                       const ISelectionProvider::Pointer& old,
                                       const ISelectionProvider::Pointer& provider)
  {
    std::shared_ptr<Tracker> tracker;
    {
      QMutexLocker lock(&m_Mutex);
      tracker = m_Trackers.value(partId);
      if (!tracker && provider)
      {
        tracker = std::make_shared<Tracker>(this, partId, part);
        m_Trackers.insert(partId, tracker);
      }
      // The local shared pointer keeps the tracker alive until it has been removed from the old
      // provider below.
      if (!provider)
        m_Trackers.remove(partId);
    }
    if (!tracker)
      return;
    if (old)
      old->RemoveSelectionChangedListener(tracker.get());
    tracker->provider = provider;
    if (provider)
      provider->AddSelectionChangedListener(tracker.get());
  }

  void SelectionService::Fire(IWorkbenchPart* part, const QString& partId, const ISelection::ConstPointer& selection)
  {
    std::vector<std::shared_ptr<Entry>> entries;
    {
      QMutexLocker lock(&m_Mutex);
      // Working on a copy lets a listener add or remove entries during the call. One added now is
      // first called for the next selection.
      entries = m_Entries;
    }
    // Holds a reference to the part until the last listener has returned.
    const IWorkbenchPart::Pointer source(part);
    // Plain listeners all run before post listeners, whatever the order of registration: with post
    // A added before plain B, B is called first.
    for (bool post : {false, true})
    {
      for (const auto& entry : entries)
      {
        // The active flag is read just before each call, so a listener removed by an earlier one
        // in this round is skipped.
        if (entry->post == post && entry->active && (entry->partId.isEmpty() || entry->partId == partId))
          entry->listener->SelectionChanged(source, selection);
      }
    }
  }

  void SelectionService::BeginRecording()
  {
    QMutexLocker lock(&m_Mutex);
    m_Recording = true;
    m_Recorded.clear();
  }

  std::vector<ISelectionListener*> SelectionService::EndRecording()
  {
    QMutexLocker lock(&m_Mutex);
    m_Recording = false;
    // The result is built while the lock is still held, as the locker is destroyed after it.
    return std::move(m_Recorded);
  }
}
