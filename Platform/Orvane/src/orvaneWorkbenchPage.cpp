/*
 * Carries a part from construction to destruction and reports each stage to the part listeners.
 * ShowView and OpenEditor reuse a matching open part, or else look in the extension registry and
 * go through OpenPart; closing goes through Close and Release. Listeners see OPENED, then VISIBLE
 * if the part shows, then ACTIVATED, and on the way out DEACTIVATED, HIDDEN and CLOSED where they
 * apply. Listeners and the presentation can call back into the page during these steps, so the
 * order of flag changes, events and presentation calls matters.
 */
#include "orvaneWorkbenchInternals.h"

#include "orvaneExtensionRegistry.h"
#include "orvaneExtensionType.h"
#include "orvaneIEditorPart.h"
#include "orvaneIIntroPart.h"
#include "orvaneIViewPart.h"
#include "orvaneWorkbenchPart.h"

#include <QFile>

#include <exception>

namespace orvane
{
  IWorkbenchPage::~IWorkbenchPage() = default;
  IPartListener::~IPartListener() = default;

  // Turns a part's PROP_INPUT into the part event INPUT_CHANGED and keeps
  // the presentation's title in step with PROP_TITLE.
  class WorkbenchPage::PropertyForwarder : public IPropertyChangeListener
  {
  public:
    PropertyForwarder(WorkbenchPage* page, PartEntry* entry) : m_Page(page), m_Entry(entry) {}
    void PropertyChange(const Object::Pointer&, int propertyId) override;

  private:
    WorkbenchPage* m_Page;
    PartEntry* m_Entry;
  };

  // The page's record of one part, with two flags that divide its life. While opened is false the
  // part is being created, and lookups by view id or input skip it. With opened true and closing
  // false it is in normal use. Once closing is set, CLOSED has been delivered or creation has
  // failed, and Find no longer returns it.
  struct WorkbenchPage::PartEntry
  {
    Kind kind = Kind::View;
    QString id;
    IWorkbenchPart* part = nullptr;
    // Kept beside part because ExtensionType::destroy takes the QObject that construct returned,
    // while part is the interface found by dynamic_cast.
    QObject* object = nullptr; // the same object, as constructed
    PartSite::Pointer site;
    SmartPointer<PartReference> reference;
    QWidget* container = nullptr;
    bool opened = false; // OPENED delivered
    bool visible = false;
    bool closing = false;
    std::unique_ptr<PropertyForwarder> forwarder;
  };

  // Other property ids are ignored. The plain m_Entry pointer holds because Close removes this
  // listener from the part before the entry is released.
  void WorkbenchPage::PropertyForwarder::PropertyChange(const Object::Pointer&, int propertyId)
  {
    if (propertyId == IWorkbenchPartConstants::PROP_INPUT)
      m_Page->FirePartEvent(IPartListener::Events::INPUT_CHANGED, m_Entry);
    else if (propertyId == IWorkbenchPartConstants::PROP_TITLE && m_Entry->container)
      m_Page->m_Presentation->SetPartTitle(m_Entry->container, m_Entry->part->GetPartName());
  }

  WorkbenchPage::WorkbenchPage(WorkbenchWindow* window, IWorkbenchPresentation* presentation)
    : m_Window(window), m_Presentation(presentation), m_SelectionService(this)
  {
    m_Presentation->SetListener(this);
  }

  WorkbenchPage::~WorkbenchPage()
  {
    // The presentation still reports to this page here, because removing a tab makes it announce
    // the next one. The listener is cleared only when no part is left.
    CloseAllParts();
    for (const auto& weak : m_Pending)
    {
      // Locking succeeds while the part still holds its destroy function, which in turn holds the
      // entry. Such a part is cut off from the page through its site, since it may live on after
      // the page is gone.
      if (const auto entry = weak.lock())
      {
        if (entry->part != nullptr)
        {
          Report(QString("part %1 is still referenced after the page closed; it is destroyed when its last "
                         "pointer goes, without a page")
                   .arg(entry->id));
          entry->site->Release();
        }
      }
    }
    m_Presentation->SetListener(nullptr);
  }

  void WorkbenchPage::Report(const QString& problem) const
  {
    m_Window->GetWorkbenchImpl()->ReportProblem(problem);
  }

  // Null finds nothing, so callers can pass an empty pointer straight on. An entry still being
  // created is found, which is why Activate and Close check opened themselves.
  WorkbenchPage::PartEntry* WorkbenchPage::Find(const IWorkbenchPart* part) const
  {
    for (const auto& entry : m_Parts)
    {
      if (part != nullptr && entry->part == part && !entry->closing)
        return entry.get();
    }
    return nullptr;
  }

  WorkbenchPage::PartEntry* WorkbenchPage::FindByContainer(QWidget* container) const
  {
    for (const auto& entry : m_Parts)
    {
      if (entry->container == container)
        return entry.get();
    }
    return nullptr;
  }

  WorkbenchPage::PartEntry* WorkbenchPage::OpenPart(Kind kind, const QString& id, const QString& className,
                                                    const QString& name, const QString& icon,
                                                    const QString& contributor, IEditorInput::Pointer input)
  {
    const char* kindName = kind == Kind::View ? "view" : kind == Kind::Editor ? "editor" : "intro part";
    QObject* object = ExtensionType::construct(className);
    if (object == nullptr)
    {
      Report(QString("%1 %2: class '%3' is not registered").arg(kindName, id, className));
      return nullptr;
    }
    // The class is known only by its name, so this cast is the proof that the object is of the
    // wanted kind. If it is not, the object is destroyed directly, as it has no entry and no
    // reference has been taken yet.
    IWorkbenchPart* part = nullptr;
    if (kind == Kind::View)
      part = dynamic_cast<IViewPart*>(object);
    else if (kind == Kind::Editor)
      part = dynamic_cast<IEditorPart*>(object);
    else
      part = dynamic_cast<IIntroPart*>(object);
    if (part == nullptr)
    {
      Report(QString("%1 %2: class '%3' is no %1").arg(kindName, id, className));
      ExtensionType::destroy(object);
      return nullptr;
    }
    // The page's reference for as long as the part is shown; the part is
    // deleted through its delete function, never by the count.
    part->Register();

    auto entry = std::make_shared<PartEntry>();
    entry->kind = kind;
    entry->id = id;
    entry->part = part;
    entry->object = object;
    entry->site = PartSite::Pointer(new PartSite(id, this));
    entry->site->SetPart(part);
    entry->reference = SmartPointer<PartReference>(new PartReference(id, part));
    PartEntry* raw = entry.get();
    // Listed before Init, because a part may set its selection provider while it is being built,
    // and ProviderChanged finds the entry by searching m_Parts for the site.
    m_Parts.push_back(entry);

    QIcon qicon;
    if (!icon.isEmpty())
    {
      // Icons are Qt resources under the contributor's name: contributor "a.b" and icon
      // "icons/x.png" give ":/a.b/icons/x.png". If there is no such file, the part gets an empty
      // icon.
      const QString path = ":/" + contributor + "/" + icon;
      if (QFile::exists(path))
        qicon = QIcon(path);
    }

    QString error;
    m_SelectionService.BeginRecording();
    m_Recording = true;
    m_RecordedPartListeners.clear();
    try
    {
      if (auto* workbenchPart = dynamic_cast<WorkbenchPart*>(part))
        workbenchPart->SetPartName(name);
      if (kind == Kind::View)
        dynamic_cast<IViewPart*>(part)->Init(raw->site);
      else if (kind == Kind::Editor)
        dynamic_cast<IEditorPart*>(part)->Init(raw->site, input);
      else
        dynamic_cast<IIntroPart*>(part)->Init(raw->site);
      // The intro is placed as an editor. The title is the part's own name if it has one by now,
      // otherwise the name passed in.
      raw->container = m_Presentation->AddPart(
        kind == Kind::View ? IWorkbenchPresentation::PartKind::View : IWorkbenchPresentation::PartKind::Editor, id,
        part->GetPartName().isEmpty() ? name : part->GetPartName(), qicon);
      part->CreatePartControl(raw->container);
      // A part may name itself while it builds its control, before its title changes are
      // forwarded to the presentation.
      if (!part->GetPartName().isEmpty())
        m_Presentation->SetPartTitle(raw->container, part->GetPartName());
    }
    catch (const std::exception& e)
    {
      error = QString::fromLocal8Bit(e.what());
    }
    catch (...)
    {
      error = "an exception that is not a std::exception";
    }
    // Ended before any event goes out, so listeners added in answer to OPENED are not taken for
    // the part's own.
    m_Recording = false;
    const std::vector<ISelectionListener*> selectionListeners = m_SelectionService.EndRecording();
    if (!error.isNull())
    {
      Report(QString("%1 %2 (%3) could not be created: %4").arg(kindName, id, className, error));
      // Nothing of the part stays: no listener it added, no dock or tab.
      for (ISelectionListener* listener : selectionListeners)
        m_SelectionService.RemoveEverywhere(listener);
      for (IPartListener* listener : m_RecordedPartListeners)
        RemovePartListener(listener);
      raw->closing = true;
      // Still null if Init or AddPart threw, as the container is assigned only when AddPart
      // returns.
      if (raw->container)
        m_Presentation->RemovePart(raw->container);
      m_Parts.erase(std::find(m_Parts.begin(), m_Parts.end(), entry));
      Release(entry);
      return nullptr;
    }

    raw->forwarder.reset(new PropertyForwarder(this, raw));
    part->AddPropertyListener(raw->forwarder.get());
    // Set before the event, so a listener can already find the part with FindView or FindEditor
    // from PartOpened.
    raw->opened = true;
    FirePartEvent(IPartListener::Events::OPENED, raw);
    // Visibility reports that came in during creation were dropped because opened was false, so
    // the state is asked for once here.
    if (m_Presentation->IsPartVisible(raw->container))
      SetVisible(raw, true);
    Activate(IWorkbenchPart::Pointer(part));
    return raw;
  }

  // One view per id: a second call with the same id activates the open view and returns it.
  // Otherwise the first matching element decides, and if opening it fails no later element is
  // tried.
  IViewPart::Pointer WorkbenchPage::ShowView(const QString& viewId)
  {
    if (IViewPart::Pointer open = FindView(viewId))
    {
      Activate(open);
      return open;
    }
    ExtensionRegistry* registry = m_Window->GetWorkbenchImpl()->GetExtensionRegistry();
    for (const auto& element : registry->GetConfigurationElementsFor(ExtensionPoints::Views))
    {
      if (element->GetName() == "view" && element->GetAttribute("id") == viewId)
      {
        PartEntry* entry = OpenPart(Kind::View, viewId, element->GetAttribute("class"), element->GetAttribute("name"),
                                    element->GetAttribute("icon"), element->GetContributor(), {});
        return entry ? IViewPart::Pointer(dynamic_cast<IViewPart*>(entry->part)) : IViewPart::Pointer();
      }
    }
    Report(QString("view %1: no such view in the started plug-ins").arg(viewId));
    return {};
  }

  IViewPart::Pointer WorkbenchPage::FindView(const QString& viewId) const
  {
    for (const auto& entry : m_Parts)
    {
      if (entry->kind == Kind::View && entry->id == viewId && !entry->closing && entry->opened)
        return IViewPart::Pointer(dynamic_cast<IViewPart*>(entry->part));
    }
    return {};
  }

  void WorkbenchPage::HideView(IViewPart::Pointer view)
  {
    if (PartEntry* entry = Find(view.GetPointer()))
      Close(entry);
  }

  QList<IViewPart::Pointer> WorkbenchPage::GetViews() const
  {
    QList<IViewPart::Pointer> views;
    for (const auto& entry : m_Parts)
    {
      if (entry->kind == Kind::View && entry->opened && !entry->closing)
        views.append(IViewPart::Pointer(dynamic_cast<IViewPart*>(entry->part)));
    }
    return views;
  }

  // An open editor is reused when both editor id and input match. Two null inputs match, so a
  // second call with the same id and no input returns the first editor, while the same input under
  // another id opens a further one.
  IEditorPart::Pointer WorkbenchPage::OpenEditor(IEditorInput::Pointer input, const QString& editorId)
  {
    for (const auto& entry : m_Parts)
    {
      if (entry->kind != Kind::Editor || entry->closing || !entry->opened || entry->id != editorId)
        continue;
      auto* editor = dynamic_cast<IEditorPart*>(entry->part);
      const IEditorInput::Pointer open = editor->GetEditorInput();
      if ((open.IsNull() && input.IsNull()) || (open && input && *open == input.GetPointer()))
      {
        Activate(IWorkbenchPart::Pointer(editor));
        return IEditorPart::Pointer(editor);
      }
    }
    ExtensionRegistry* registry = m_Window->GetWorkbenchImpl()->GetExtensionRegistry();
    for (const auto& element : registry->GetConfigurationElementsFor(ExtensionPoints::Editors))
    {
      if (element->GetName() == "editor" && element->GetAttribute("id") == editorId)
      {
        PartEntry* entry = OpenPart(Kind::Editor, editorId, element->GetAttribute("class"),
                                    element->GetAttribute("name"), element->GetAttribute("icon"),
                                    element->GetContributor(), input);
        return entry ? IEditorPart::Pointer(dynamic_cast<IEditorPart*>(entry->part)) : IEditorPart::Pointer();
      }
    }
    Report(QString("editor %1: no such editor in the started plug-ins").arg(editorId));
    return {};
  }

  // Returns the first open editor with an equal input, whatever its id. A null input finds nothing
  // here, although OpenEditor treats two null inputs as a match.
  IEditorPart::Pointer WorkbenchPage::FindEditor(IEditorInput::Pointer input) const
  {
    if (!input)
      return {};
    for (const auto& entry : m_Parts)
    {
      if (entry->kind != Kind::Editor || entry->closing || !entry->opened)
        continue;
      auto* editor = dynamic_cast<IEditorPart*>(entry->part);
      const IEditorInput::Pointer open = editor->GetEditorInput();
      if (open && *open == input.GetPointer())
        return IEditorPart::Pointer(editor);
    }
    return {};
  }

  QList<SmartPointer<IWorkbenchPartReference>> WorkbenchPage::GetEditorReferences() const
  {
    QList<SmartPointer<IWorkbenchPartReference>> references;
    for (const auto& entry : m_Parts)
    {
      if (entry->kind == Kind::Editor && entry->opened && !entry->closing)
        references.append(entry->reference);
    }
    return references;
  }

  bool WorkbenchPage::CloseEditor(IEditorPart::Pointer editor)
  {
    PartEntry* entry = Find(editor.GetPointer());
    return entry != nullptr && entry->kind == Kind::Editor && Close(entry);
  }

  bool WorkbenchPage::ClosePart(IWorkbenchPart::Pointer part)
  {
    PartEntry* entry = Find(part.GetPointer());
    return entry != nullptr && Close(entry);
  }

  // Sends the closing events while the part can still be found, then takes it out of the page and
  // hands it to Release. An active, visible part gives DEACTIVATED, HIDDEN and CLOSED in that
  // order; a hidden, inactive one gives just CLOSED.
  bool WorkbenchPage::Close(PartEntry* entry)
  {
    if (entry == nullptr || entry->closing || !entry->opened)
      return false;
    if (m_ActivePart == entry)
    {
      m_ActivePart = nullptr;
      FirePartEvent(IPartListener::Events::DEACTIVATED, entry);
    }
    if (entry->visible)
      SetVisible(entry, false);
    FirePartEvent(IPartListener::Events::CLOSED, entry);
    // Set after CLOSED, so listeners can still look the part up while they handle that event.
    entry->closing = true;
    entry->part->RemovePropertyListener(entry->forwarder.get());
    // The provider is followed no more; the site still answers (the
    // destructor may use its page, window and selection service).
    const ISelectionProvider::Pointer provider = entry->site->GetSelectionProvider();
    m_SelectionService.TrackProvider(entry->id, entry->part, provider, ISelectionProvider::Pointer());
    const auto it = std::find_if(m_Parts.begin(), m_Parts.end(), [entry](const auto& e) { return e.get() == entry; });
    const std::shared_ptr<PartEntry> shared = *it;
    // Erased before RemovePart, so a callback for this container finds no entry and a callback
    // that changes m_Parts cannot upset the iterator. The shared pointer keeps the entry alive
    // until Release takes it over.
    m_Parts.erase(it);
    // Removing a tab makes the next one current (visible, activated).
    m_Presentation->RemovePart(entry->container);
    Release(shared);
    return true;
  }

  void WorkbenchPage::Release(const std::shared_ptr<PartEntry>& entry)
  {
    IWorkbenchPart* part = entry->part;
    // Captures the entry by value, so a part that outlives its closing keeps its own record alive
    // through this function. The part goes first, as its destructor may still use the site; then
    // the reference and the site forget it, and the container is deleted last.
    auto destroy = [entry]()
    {
      ExtensionType::destroy(entry->object);
      entry->part = nullptr;
      entry->object = nullptr;
      entry->reference->Release();
      entry->site->Release();
      delete entry->container;
      entry->container = nullptr;
    };
    if (auto* workbenchPart = dynamic_cast<WorkbenchPart*>(part))
    {
      workbenchPart->SetDestroyFunction(destroy);
      // A count above one means that somebody besides the page holds the part. HideView, for
      // example, holds it in its own argument, so the part outlives this call. The entry is noted
      // so that the page's destructor can still reach it.
      if (part->GetReferenceCount() > 1)
        m_Pending.push_back(entry);
      part->UnRegister();
    }
    else
    {
      // A part of its own making: no destroy hook, so it goes now.
      part->UnRegister(false);
      destroy();
    }
  }

  void WorkbenchPage::CloseAllParts()
  {
    if (PartEntry* intro = [this]() -> PartEntry* {
          for (const auto& entry : m_Parts)
            if (entry->kind == Kind::Intro)
              return entry.get();
          return nullptr;
        }())
      Close(intro);
    // Works from the back and reads it again on each turn, because listeners called by Close may
    // change the list. With view A, view B and the intro opened in that order, the intro closes
    // first, then B, then A.
    while (!m_Parts.empty())
    {
      PartEntry* entry = m_Parts.back().get();
      if (!Close(entry))
        m_Parts.pop_back(); // a part never opened; nothing to tell anybody
    }
  }

  void WorkbenchPage::Activate(IWorkbenchPart::Pointer part)
  {
    PartEntry* entry = Find(part.GetPointer());
    if (entry == nullptr || !entry->opened || entry == m_ActivePart)
      return;
    // With A active and B asked for, m_ActivePart becomes B, A gets DEACTIVATED, the presentation
    // switches, and B gets ACTIVATED. Setting the pointer first is what makes a nested call for B
    // return at the check above.
    PartEntry* previous = m_ActivePart;
    m_ActivePart = entry;
    if (previous)
      FirePartEvent(IPartListener::Events::DEACTIVATED, previous);
    // May switch tabs, which comes back here for the same part (a no-op).
    m_Presentation->ActivatePart(entry->container);
    // A listener or the presentation may have activated another part meanwhile; ACTIVATED would
    // then be untrue and is left out.
    if (m_ActivePart != entry)
      return;
    FirePartEvent(IPartListener::Events::ACTIVATED, entry);
  }

  IWorkbenchPart::Pointer WorkbenchPage::GetActivePart() const
  {
    return m_ActivePart ? IWorkbenchPart::Pointer(m_ActivePart->part) : IWorkbenchPart::Pointer();
  }

  bool WorkbenchPage::IsPartVisible(IWorkbenchPart::Pointer part) const
  {
    const PartEntry* entry = Find(part.GetPointer());
    return entry != nullptr && entry->visible;
  }

  IPerspectiveDescriptor::Pointer WorkbenchPage::GetPerspective() const
  {
    return m_Perspective;
  }

  // The layout of a perspective with id "p1" is stored under "perspective.p1". Nothing is written
  // without a perspective or without a state store.
  void WorkbenchPage::SaveCurrentPerspectiveState()
  {
    if (m_Perspective)
    {
      if (IWorkbenchStateStore* store = m_Window->GetWorkbenchImpl()->GetStateStore())
        store->Write("perspective." + m_Perspective->GetId(), m_Presentation->SaveLayout());
    }
  }

  void WorkbenchPage::SetPerspective(IPerspectiveDescriptor::Pointer perspective)
  {
    if (!perspective)
      return;
    // Must run before m_Perspective changes, since the key comes from the current perspective;
    // otherwise the old layout would be saved under the new id.
    SaveCurrentPerspectiveState();
    m_Perspective = perspective;
    IWorkbenchStateStore* store = m_Window->GetWorkbenchImpl()->GetStateStore();
    const QByteArray state = store ? store->Read("perspective." + perspective->GetId()) : QByteArray();
    // The default layout serves when nothing was saved, when there is no store and when the
    // presentation turns the saved state down.
    if (state.isEmpty() || !m_Presentation->RestoreLayout(state))
      m_Presentation->ApplyDefaultLayout(perspective->IsEditorAreaOnly(), perspective->GetDefaultViews());
    // So that the next run can start in the perspective the user left.
    if (store)
      store->Write(IWorkbenchStateStore::ActivePerspectiveKey, perspective->GetId().toUtf8());
  }

  // A listener is held once however often it is added, so one removal is enough. A repeated add
  // during creation returns before it is recorded, so a failed part does not take away a listener
  // that was there before.
  void WorkbenchPage::AddPartListener(IPartListener* listener)
  {
    if (listener == nullptr)
      return;
    for (const auto& entry : m_PartListeners)
    {
      if (entry->listener == listener)
        return;
    }
    auto entry = std::make_shared<PartListenerEntry>();
    entry->listener = listener;
    m_PartListeners.push_back(entry);
    if (m_Recording)
      m_RecordedPartListeners.push_back(listener);
  }

  void WorkbenchPage::RemovePartListener(IPartListener* listener)
  {
    for (auto it = m_PartListeners.begin(); it != m_PartListeners.end(); ++it)
    {
      if ((*it)->listener == listener)
      {
        (*it)->active = false;
        m_PartListeners.erase(it);
        return;
      }
    }
  }

  int WorkbenchPage::GetPartListenerCount() const
  {
    return static_cast<int>(m_PartListeners.size());
  }

  SmartPointer<IWorkbenchWindow> WorkbenchPage::GetWorkbenchWindow() const
  {
    return SmartPointer<IWorkbenchWindow>(m_Window);
  }

  // Works on a copy of the list, so a listener added during the event is first called for a later
  // one. An active listener is called only if its event types contain the bit for this event.
  void WorkbenchPage::FirePartEvent(IPartListener::Events::Types type, PartEntry* entry)
  {
    const IWorkbenchPartReference::Pointer reference = entry->reference;
    const auto listeners = m_PartListeners; // listeners may come and go meanwhile
    for (const auto& listenerEntry : listeners)
    {
      if (!listenerEntry->active || (listenerEntry->listener->GetPartEventTypes() & type) == 0)
        continue;
      IPartListener* l = listenerEntry->listener;
      switch (type)
      {
        case IPartListener::Events::ACTIVATED: l->PartActivated(reference); break;
        case IPartListener::Events::BROUGHT_TO_TOP: l->PartBroughtToTop(reference); break;
        case IPartListener::Events::CLOSED: l->PartClosed(reference); break;
        case IPartListener::Events::DEACTIVATED: l->PartDeactivated(reference); break;
        case IPartListener::Events::OPENED: l->PartOpened(reference); break;
        case IPartListener::Events::HIDDEN: l->PartHidden(reference); break;
        case IPartListener::Events::VISIBLE: l->PartVisible(reference); break;
        case IPartListener::Events::INPUT_CHANGED: l->PartInputChanged(reference); break;
        default: break;
      }
    }
  }

  void WorkbenchPage::SetVisible(PartEntry* entry, bool visible)
  {
    if (entry->visible == visible)
      return;
    entry->visible = visible;
    FirePartEvent(visible ? IPartListener::Events::VISIBLE : IPartListener::Events::HIDDEN, entry);
  }

  void WorkbenchPage::PartVisibilityChanged(QWidget* container, bool visible)
  {
    PartEntry* entry = FindByContainer(container);
    if (entry != nullptr && entry->opened && !entry->closing)
      SetVisible(entry, visible);
  }

  void WorkbenchPage::PartActivatedByUser(QWidget* container)
  {
    PartEntry* entry = FindByContainer(container);
    if (entry != nullptr && entry->opened && !entry->closing)
      Activate(IWorkbenchPart::Pointer(entry->part));
  }

  void WorkbenchPage::PartCloseRequested(QWidget* container)
  {
    Close(FindByContainer(container));
  }

  IIntroPart::Pointer WorkbenchPage::OpenIntro(const QString& introId, const QString& className,
                                               const QString& contributor)
  {
    PartEntry* entry = OpenPart(Kind::Intro, introId, className, QString(), QString(), contributor, {});
    return entry ? IIntroPart::Pointer(dynamic_cast<IIntroPart*>(entry->part)) : IIntroPart::Pointer();
  }

  IIntroPart::Pointer WorkbenchPage::GetIntroPart() const
  {
    for (const auto& entry : m_Parts)
    {
      if (entry->kind == Kind::Intro && entry->opened && !entry->closing)
        return IIntroPart::Pointer(dynamic_cast<IIntroPart*>(entry->part));
    }
    return {};
  }

  // Matches by site, so a part still being created is handled too, while a closed part, whose
  // entry has left m_Parts, is not followed again.
  void WorkbenchPage::ProviderChanged(PartSite* site, const ISelectionProvider::Pointer& old,
                                      const ISelectionProvider::Pointer& provider)
  {
    for (const auto& entry : m_Parts)
    {
      if (entry->site.GetPointer() == site)
        m_SelectionService.TrackProvider(entry->id, entry->part, old, provider);
    }
  }
}
