/*
 * Models a workbench window whose page opens, shows, activates and closes parts and tells
 * listeners about it. The window holds the page by a counted pointer while the page points back
 * with a plain one, so the two form no cycle. The page keeps one entry for each part, with a site
 * the part talks to and a reference handed to listeners. Calls go from the page down to the
 * presentation, which reports tab changes and close requests back through its listener interface.
 * Sites and references can outlive their part, so their plain pointers are cut when it is
 * destroyed.
 */
#ifndef ORVANEWORKBENCHINTERNALS_H
#define ORVANEWORKBENCHINTERNALS_H

// The workbench model's own classes: window, page, sites, part references,
// selection service, perspective registry, intro manager.

#include "orvaneIIntroManager.h"
#include "orvaneIPerspectiveRegistry.h"
#include "orvaneISelectionChangedListener.h"
#include "orvaneIPropertyChangeListener.h"
#include "orvaneIWorkbenchPresentation.h"
#include "orvaneIWorkbenchWindow.h"
#include "orvaneWorkbench.h"

#include <QHash>
#include <QMutex>

#include <atomic>
#include <memory>
#include <vector>

namespace orvane
{
  class SelectionService;
  class WorkbenchPage;

  // The handle passed to part listeners in place of the part. It holds the part by a plain
  // pointer, so a listener that keeps the reference does not keep the part alive. The page calls
  // Release once it has destroyed the part; from then on GetPart gives a null pointer and
  // GetPartName an empty string, while GetId still answers.
  class PartReference : public IWorkbenchPartReference
  {
    orvaneObjectMacro(orvane::PartReference, IWorkbenchPartReference)

    PartReference(const QString& id, IWorkbenchPart* part) : m_Id(id), m_Part(part) {}
    QString GetId() const override { return m_Id; }
    IWorkbenchPart::Pointer GetPart() const override { return IWorkbenchPart::Pointer(m_Part); }
    QString GetPartName() const override { return m_Part ? m_Part->GetPartName() : QString(); }
    void Release() { m_Part = nullptr; }

  private:
    QString m_Id;
    IWorkbenchPart* m_Part;
  };

  // One site class serves views, editors and the intro.
  class PartSite : public IViewSite, public IEditorSite, public IIntroSite
  {
    orvaneObjectMacro(orvane::PartSite, IViewSite, IEditorSite, IIntroSite)

    PartSite(const QString& id, WorkbenchPage* page);
    ~PartSite() override;

    QString GetId() const override;
    IWorkbenchPart::Pointer GetPart() const override;
    SmartPointer<IWorkbenchPage> GetPage() const override;
    SmartPointer<IWorkbenchWindow> GetWorkbenchWindow() const override;
    void SetSelectionProvider(ISelectionProvider::Pointer provider) override;
    ISelectionProvider::Pointer GetSelectionProvider() const override;

    // Called by the page before the part's Init receives the site, so the site already knows its
    // part when Init runs.
    void SetPart(IWorkbenchPart* part) { m_Part = part; }
    // Stops following the provider and forgets page and part (after close).
    void Release();

  private:
    QString m_Id;
    // A plain pointer without ownership. If a closed part is still held when the page is
    // destroyed, the page calls Release on its site, so that this pointer does not outlast the
    // page.
    WorkbenchPage* m_Page;
    IWorkbenchPart* m_Part = nullptr;
    ISelectionProvider::Pointer m_Provider;
  };

  // Held by value inside the page, so it lives exactly as long as the page. The page drives it:
  // provider changes go to TrackProvider, and the creation of a part is bracketed by
  // BeginRecording and EndRecording. If creation fails, the page gives each recorded listener to
  // RemoveEverywhere.
  class SelectionService : public ISelectionService
  {
  public:
    explicit SelectionService(WorkbenchPage* page) : m_Page(page) {}
    ~SelectionService() override;

    void AddSelectionListener(ISelectionListener* listener) override;
    void AddSelectionListener(const QString& partId, ISelectionListener* listener) override;
    void RemoveSelectionListener(ISelectionListener* listener) override;
    void RemoveSelectionListener(const QString& partId, ISelectionListener* listener) override;
    void AddPostSelectionListener(ISelectionListener* listener) override;
    void AddPostSelectionListener(const QString& partId, ISelectionListener* listener) override;
    void RemovePostSelectionListener(ISelectionListener* listener) override;
    void RemovePostSelectionListener(const QString& partId, ISelectionListener* listener) override;
    ISelection::ConstPointer GetSelection() const override;
    ISelection::ConstPointer GetSelection(const QString& partId) const override;
    int GetListenerCount() const override;

    // Follows provider for the part (replacing what it followed before; null stops).
    void TrackProvider(const QString& partId, IWorkbenchPart* part, const ISelectionProvider::Pointer& old,
                       const ISelectionProvider::Pointer& provider);
    void Fire(IWorkbenchPart* part, const QString& partId, const ISelection::ConstPointer& selection);

    // Listeners added while a part was being created, so that a part whose
    // creation fails leaves none behind.
    void BeginRecording();
    std::vector<ISelectionListener*> EndRecording();
    void RemoveEverywhere(ISelectionListener* listener);

  private:
    struct Entry
    {
      ISelectionListener* listener;
      QString partId; // empty: every part
      bool post;
      std::atomic<bool> active{true};
    };
    class Tracker;

    void Add(ISelectionListener* listener, const QString& partId, bool post);
    void Remove(ISelectionListener* listener, const QString& partId, bool post);

    WorkbenchPage* m_Page;
    mutable QMutex m_Mutex;
    std::vector<std::shared_ptr<Entry>> m_Entries;
    QHash<QString, std::shared_ptr<Tracker>> m_Trackers;
    bool m_Recording = false;
    std::vector<ISelectionListener*> m_Recorded;
  };

  class PerspectiveRegistry : public IPerspectiveRegistry
  {
  public:
    IPerspectiveDescriptor::Pointer FindPerspectiveWithId(const QString& id) const override;
    QList<IPerspectiveDescriptor::Pointer> GetPerspectives() const override;
    void RegisterPerspective(IPerspectiveDescriptor::Pointer descriptor) override;
    QString GetDefaultPerspective() const override;
    void SetDefaultPerspective(const QString& id) override;

  private:
    QList<IPerspectiveDescriptor::Pointer> m_Perspectives;
    QString m_Default;
  };

  class IntroManager : public IIntroManager
  {
  public:
    explicit IntroManager(Workbench* workbench) : m_Workbench(workbench) {}
    IIntroPart::Pointer GetIntro() const override;
    IIntroPart::Pointer ShowIntro(SmartPointer<IWorkbenchWindow> window, bool standby) override;
    bool CloseIntro(IIntroPart::Pointer part) override;
    bool HasIntro() const override;

  private:
    // The intro element bound to the product, or null.
    SmartPointer<class ConfigurationElement> FindIntroElement() const;
    Workbench* m_Workbench;
  };

  class WorkbenchWindow : public IWorkbenchWindow
  {
    orvaneObjectMacro(orvane::WorkbenchWindow, IWorkbenchWindow)

    WorkbenchWindow(Workbench* workbench, IWorkbenchPresentation* presentation);
    ~WorkbenchWindow() override;

    IWorkbenchPage::Pointer GetActivePage() const override;
    ISelectionService* GetSelectionService() const override;
    SmartPointer<IWorkbench> GetWorkbench() const override;
    QWidget* GetShell() const override;

    WorkbenchPage* GetPage() const;
    Workbench* GetWorkbenchImpl() const { return m_Workbench; }
    void ReleasePage();

  private:
    Workbench* m_Workbench;
    IWorkbenchPresentation* m_Presentation;
    SmartPointer<WorkbenchPage> m_Page;
  };

  // Owns the list of open parts. The presentation's listener interface is inherited privately, so
  // the callbacks are reached through the pointer the page registers with the presentation and not
  // through the page's public interface. Methods pass plain PartEntry pointers around; these are
  // valid only while the entry sits in m_Parts or somebody holds a shared pointer to it.
  class WorkbenchPage : public IWorkbenchPage, private IWorkbenchPresentation::Listener
  {
    orvaneObjectMacro(orvane::WorkbenchPage, IWorkbenchPage)

    WorkbenchPage(WorkbenchWindow* window, IWorkbenchPresentation* presentation);
    ~WorkbenchPage() override;

    IViewPart::Pointer ShowView(const QString& viewId) override;
    IViewPart::Pointer FindView(const QString& viewId) const override;
    void HideView(IViewPart::Pointer view) override;
    QList<IViewPart::Pointer> GetViews() const override;
    IEditorPart::Pointer OpenEditor(IEditorInput::Pointer input, const QString& editorId) override;
    IEditorPart::Pointer FindEditor(IEditorInput::Pointer input) const override;
    QList<SmartPointer<IWorkbenchPartReference>> GetEditorReferences() const override;
    bool CloseEditor(IEditorPart::Pointer editor) override;
    bool ClosePart(IWorkbenchPart::Pointer part) override;
    void Activate(IWorkbenchPart::Pointer part) override;
    IWorkbenchPart::Pointer GetActivePart() const override;
    bool IsPartVisible(IWorkbenchPart::Pointer part) const override;
    IPerspectiveDescriptor::Pointer GetPerspective() const override;
    void SetPerspective(IPerspectiveDescriptor::Pointer perspective) override;
    void AddPartListener(IPartListener* listener) override;
    void RemovePartListener(IPartListener* listener) override;
    int GetPartListenerCount() const override;
    SmartPointer<IWorkbenchWindow> GetWorkbenchWindow() const override;

    SelectionService* GetSelectionServiceImpl() { return &m_SelectionService; }
    WorkbenchWindow* GetWindowImpl() const { return m_Window; }
    // The intro part is created by the intro manager through this.
    IIntroPart::Pointer OpenIntro(const QString& introId, const QString& className, const QString& contributor);
    IIntroPart::Pointer GetIntroPart() const;
    // Closes every part: the intro first, then views and editors.
    void CloseAllParts();
    // Keeps the current perspective's dock state in the store.
    void SaveCurrentPerspectiveState();
    // A provider was set on a site.
    void ProviderChanged(PartSite* site, const ISelectionProvider::Pointer& old,
                         const ISelectionProvider::Pointer& provider);
    WorkbenchWindow* Window() const { return m_Window; }

  private:
    enum class Kind
    {
      View,
      Editor,
      Intro
    };
    struct PartEntry;
    class PropertyForwarder;

    // Returns null after reporting the problem, so callers just pass an empty pointer on. The
    // input is used for editors only.
    PartEntry* OpenPart(Kind kind, const QString& id, const QString& className, const QString& name,
                        const QString& icon, const QString& contributor, IEditorInput::Pointer input);
    PartEntry* Find(const IWorkbenchPart* part) const;
    PartEntry* FindByContainer(QWidget* container) const;
    // Returns false and does nothing for null, for a part still being created and for one already
    // closing.
    bool Close(PartEntry* entry);
    // Drops the page's reference; the part is destroyed through its delete
    // function when no other reference remains.
    void Release(const std::shared_ptr<PartEntry>& entry);
    void FirePartEvent(IPartListener::Events::Types type, PartEntry* entry);
    void SetVisible(PartEntry* entry, bool visible);
    void Report(const QString& problem) const;

    // The presentation knows a part by its container widget. These callbacks can arrive in the
    // middle of the page's own calls to ActivatePart and RemovePart, so they must cope with a page
    // that is halfway through a change.
    void PartVisibilityChanged(QWidget* container, bool visible) override;
    void PartActivatedByUser(QWidget* container) override;
    void PartCloseRequested(QWidget* container) override;

    WorkbenchWindow* m_Window;
    IWorkbenchPresentation* m_Presentation;
    SelectionService m_SelectionService;
    // In order of creation. Shared pointers keep the address of an entry fixed when the vector
    // grows, and let an entry live on in Release after it has been erased here.
    std::vector<std::shared_ptr<PartEntry>> m_Parts;
    // Closed parts a caller still holds: destroyed when the last pointer goes.
    std::vector<std::weak_ptr<PartEntry>> m_Pending;
    // Points to an entry of m_Parts, or is null when no part is active. Close clears it before the
    // entry is erased.
    PartEntry* m_ActivePart = nullptr;
    // Null until the first SetPerspective; saving the layout does nothing before that.
    IPerspectiveDescriptor::Pointer m_Perspective;
    // Shared between m_PartListeners and the copy that FirePartEvent walks through. Removing a
    // listener clears active, which the copy sees too, so a listener removed by an earlier one is
    // skipped within the same event.
    struct PartListenerEntry
    {
      IPartListener* listener;
      std::atomic<bool> active{true};
    };
    std::vector<std::shared_ptr<PartListenerEntry>> m_PartListeners;
    // True while OpenPart builds a part. AddPartListener then also notes the listener in
    // m_RecordedPartListeners, so that a failed creation can take it back.
    bool m_Recording = false;
    std::vector<IPartListener*> m_RecordedPartListeners;
    int m_EditorCounter = 0;
  };
}

#endif
