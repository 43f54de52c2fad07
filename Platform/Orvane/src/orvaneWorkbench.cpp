/*
 * Runs a workbench from creation to close. Create reads the extensions, builds the single window
 * with its page, and publishes the workbench through PlatformUI. Perspectives and the intro are
 * looked up by id among the extension elements and handed to the page, while part sites report
 * changes of their selection provider to it. Failed lookups of a perspective or an intro binding
 * end in ReportProblem. Close takes everything down in a fixed order, and the destructor calls it
 * as well.
 */
#include "orvaneWorkbenchInternals.h"

#include "orvaneExtensionRegistry.h"
#include "orvanePerspectiveDescriptor.h"
#include "orvanePlatformUI.h"

#include "vrexPlatformDiagnostics.h"

#include <QHash>

namespace orvane
{
  IWorkbenchWindow::~IWorkbenchWindow() = default;
  IPerspectiveDescriptor::~IPerspectiveDescriptor() = default;
  IPerspectiveRegistry::~IPerspectiveRegistry() = default;
  IIntroManager::~IIntroManager() = default;
  const char* const IWorkbenchStateStore::ActivePerspectiveKey = "activePerspective";
  IWorkbenchStateStore::~IWorkbenchStateStore() = default;

  // --- PlatformUI

  namespace
  {
    // Returns a reference so that SetWorkbench can assign through it. The pointer owns nothing;
    // the workbench destructor clears it.
    IWorkbench*& currentWorkbench()
    {
      static IWorkbench* workbench = nullptr;
      return workbench;
    }

    // The store of a workbench without one: lasts as long as the workbench.
    class MemoryStateStore : public IWorkbenchStateStore
    {
    public:
      // A key that was never written gives an empty array.
      QByteArray Read(const QString& key) const override { return m_Values.value(key); }
      void Write(const QString& key, const QByteArray& value) override { m_Values.insert(key, value); }

    private:
      QHash<QString, QByteArray> m_Values;
    };
  }

  IWorkbench* PlatformUI::GetWorkbench()
  {
    return currentWorkbench();
  }

  bool PlatformUI::IsWorkbenchRunning()
  {
    return currentWorkbench() != nullptr;
  }

  void PlatformUI::SetWorkbench(IWorkbench* workbench)
  {
    currentWorkbench() = workbench;
  }

  // --- Perspectives

  PerspectiveDescriptor::PerspectiveDescriptor(const QString& id, const QString& label, bool editorAreaOnly,
                                               const QStringList& defaultViews)
    : m_Id(id), m_Label(label), m_EditorAreaOnly(editorAreaOnly), m_DefaultViews(defaultViews)
  {
  }

  PerspectiveDescriptor::~PerspectiveDescriptor() = default;

  QString PerspectiveDescriptor::GetId() const
  {
    return m_Id;
  }

  QString PerspectiveDescriptor::GetLabel() const
  {
    return m_Label;
  }

  bool PerspectiveDescriptor::IsEditorAreaOnly() const
  {
    return m_EditorAreaOnly;
  }

  QStringList PerspectiveDescriptor::GetDefaultViews() const
  {
    return m_DefaultViews;
  }

  IPerspectiveDescriptor::Pointer PerspectiveRegistry::FindPerspectiveWithId(const QString& id) const
  {
    for (const auto& descriptor : m_Perspectives)
    {
      if (descriptor->GetId() == id)
        return descriptor;
    }
    return {};
  }

  QList<IPerspectiveDescriptor::Pointer> PerspectiveRegistry::GetPerspectives() const
  {
    return m_Perspectives;
  }

  void PerspectiveRegistry::RegisterPerspective(IPerspectiveDescriptor::Pointer descriptor)
  {
    if (!descriptor)
      return;
    // A known id is replaced in place, so the descriptor keeps its position. That matters because
    // GetDefaultPerspective falls back to the first entry. The loop variable must be a reference
    // for the assignment to reach the list.
    for (auto& existing : m_Perspectives)
    {
      if (existing->GetId() == descriptor->GetId())
      {
        existing = descriptor;
        return;
      }
    }
    m_Perspectives.append(descriptor);
  }

  QString PerspectiveRegistry::GetDefaultPerspective() const
  {
    // An id that was set wins. Without one the perspective registered first is the default, and an
    // empty registry gives an empty string.
    if (!m_Default.isEmpty() || m_Perspectives.isEmpty())
      return m_Default;
    return m_Perspectives.first()->GetId();
  }

  void PerspectiveRegistry::SetDefaultPerspective(const QString& id)
  {
    // The id is not checked against the registry, so it may be set before its perspective is
    // registered, and a lookup with it can return null.
    m_Default = id;
  }

  // --- Sites

  PartSite::PartSite(const QString& id, WorkbenchPage* page) : m_Id(id), m_Page(page) {}

  PartSite::~PartSite() = default;

  QString PartSite::GetId() const
  {
    return m_Id;
  }

  IWorkbenchPart::Pointer PartSite::GetPart() const
  {
    return IWorkbenchPart::Pointer(m_Part);
  }

  SmartPointer<IWorkbenchPage> PartSite::GetPage() const
  {
    return SmartPointer<IWorkbenchPage>(m_Page);
  }

  SmartPointer<IWorkbenchWindow> PartSite::GetWorkbenchWindow() const
  {
    return m_Page ? m_Page->GetWorkbenchWindow() : SmartPointer<IWorkbenchWindow>();
  }

  void PartSite::SetSelectionProvider(ISelectionProvider::Pointer provider)
  {
    const ISelectionProvider::Pointer old = m_Provider;
    // Stored before the page is told, so code reached from ProviderChanged already reads the new
    // provider from this site.
    m_Provider = provider;
    // Setting the same provider again is not reported, and neither is a change after Release, when
    // there is no page.
    if (m_Page && old != provider)
      m_Page->ProviderChanged(this, old, provider);
  }

  ISelectionProvider::Pointer PartSite::GetSelectionProvider() const
  {
    return m_Provider;
  }

  void PartSite::Release()
  {
    // The page hears that the provider is gone while the part and page pointers are still set;
    // clearing them first would leave the provider tracked.
    if (m_Page && m_Provider)
      m_Page->ProviderChanged(this, m_Provider, ISelectionProvider::Pointer());
    m_Provider = nullptr;
    m_Part = nullptr;
    m_Page = nullptr;
  }

  // --- Window

  WorkbenchWindow::WorkbenchWindow(Workbench* workbench, IWorkbenchPresentation* presentation)
    : m_Workbench(workbench), m_Presentation(presentation)
  {
    // The page is created with the window and lives until ReleasePage, after which the getters
    // that depend on it return null.
    m_Page = SmartPointer<WorkbenchPage>(new WorkbenchPage(this, presentation));
  }

  WorkbenchWindow::~WorkbenchWindow() = default;

  IWorkbenchPage::Pointer WorkbenchWindow::GetActivePage() const
  {
    return m_Page;
  }

  ISelectionService* WorkbenchWindow::GetSelectionService() const
  {
    // The service is reached through the page, so callers should not keep the pointer beyond the
    // life of the page.
    return m_Page ? m_Page->GetSelectionServiceImpl() : nullptr;
  }

  SmartPointer<IWorkbench> WorkbenchWindow::GetWorkbench() const
  {
    return SmartPointer<IWorkbench>(m_Workbench);
  }

  QWidget* WorkbenchWindow::GetShell() const
  {
    return m_Presentation->GetShell();
  }

  WorkbenchPage* WorkbenchWindow::GetPage() const
  {
    return m_Page.GetPointer();
  }

  void WorkbenchWindow::ReleasePage()
  {
    m_Page = nullptr;
  }

  // --- Intro

  SmartPointer<ConfigurationElement> IntroManager::FindIntroElement() const
  {
    // The lookup takes two steps over one list. A binding for the product "p" with introId "x"
    // leads to the element named "intro" whose id is "x". If no such intro exists, the search goes
    // on with the next binding, and null is returned when none leads to an intro.
    const auto elements = m_Workbench->GetExtensionRegistry()->GetConfigurationElementsFor(ExtensionPoints::Intro);
    const QString product = m_Workbench->GetProductId();
    for (const auto& binding : elements)
    {
      if (binding->GetName() != "introProductBinding" || binding->GetAttribute("productId") != product)
        continue;
      for (const auto& intro : elements)
      {
        if (intro->GetName() == "intro" && intro->GetAttribute("id") == binding->GetAttribute("introId"))
          return intro;
      }
    }
    return {};
  }

  bool IntroManager::HasIntro() const
  {
    return FindIntroElement().IsNotNull();
  }

  IIntroPart::Pointer IntroManager::GetIntro() const
  {
    const auto window = m_Workbench->GetActiveWorkbenchWindow().Cast<WorkbenchWindow>();
    return window && window->GetPage() ? window->GetPage()->GetIntroPart() : IIntroPart::Pointer();
  }

  IIntroPart::Pointer IntroManager::ShowIntro(SmartPointer<IWorkbenchWindow> window, bool standby)
  {
    // A null window stands for the active one. The cast to the concrete class is needed to reach
    // GetPage.
    auto impl = (window ? window : m_Workbench->GetActiveWorkbenchWindow()).Cast<WorkbenchWindow>();
    // While the workbench closes, no intro may open in a page that is being taken down.
    if (!impl || !impl->GetPage() || m_Workbench->IsClosing())
      return {};
    IIntroPart::Pointer intro = impl->GetPage()->GetIntroPart();
    // An intro that is already open is reused and just gets the new standby state below.
    if (!intro)
    {
      const auto element = FindIntroElement();
      if (!element)
      {
        m_Workbench->ReportProblem(
          QString("intro: no org.orvane.ui.intro bound to the product '%1'").arg(m_Workbench->GetProductId()));
        return {};
      }
      intro = impl->GetPage()->OpenIntro(element->GetAttribute("id"), element->GetAttribute("class"),
                                         element->GetContributor());
      if (!intro)
        return {};
    }
    intro->StandbyStateChanged(standby);
    return intro;
  }

  bool IntroManager::CloseIntro(IIntroPart::Pointer part)
  {
    const auto window = m_Workbench->GetActiveWorkbenchWindow().Cast<WorkbenchWindow>();
    // ClosePart comes last in the chain, so it runs only with a part and a page at hand, and its
    // result is the answer.
    return part && window && window->GetPage() && window->GetPage()->ClosePart(part);
  }

  // --- Workbench

  struct Workbench::Impl
  {
    IWorkbenchPresentation* presentation;
    ctkPluginFramework* framework;
    QString productId;
    std::unique_ptr<ExtensionRegistry> extensions;
    PerspectiveRegistry perspectives;
    std::unique_ptr<IntroManager> intro;
    MemoryStateStore memoryStore;
    // Not owned, so a store set from outside must outlive its use here. The constructor and
    // SetStateStore keep this pointer from being null.
    IWorkbenchStateStore* store = nullptr;
    SmartPointer<WorkbenchWindow> window;
    // Neither flag is ever reset, so IsClosing stays true after Close has finished and a closed
    // workbench cannot be closed again.
    bool closing = false;
    bool closed = false;
    QStringList problems;
  };

  Workbench::Workbench(IWorkbenchPresentation* presentation, ctkPluginFramework* framework, const QString& productId)
    : d(new Impl)
  {
    d->presentation = presentation;
    d->framework = framework;
    d->productId = productId;
    // The framework may be null; the registry is then built without one.
    d->extensions.reset(framework ? new ExtensionRegistry(framework) : new ExtensionRegistry);
    d->intro.reset(new IntroManager(this));
    d->store = &d->memoryStore;
  }

  Workbench::Pointer Workbench::Create(IWorkbenchPresentation* presentation, ctkPluginFramework* framework,
                                       const QString& productId)
  {
    // The smart pointer takes its reference before the window is built, so a temporary smart
    // pointer to the workbench cannot release the last one.
    Pointer workbench(new Workbench(presentation, framework, productId));
    // Perspectives are registered before the window exists, and the workbench is published last,
    // so PlatformUI first hands it out with both in place.
    workbench->RefreshExtensions();
    workbench->d->window = SmartPointer<WorkbenchWindow>(new WorkbenchWindow(workbench.GetPointer(), presentation));
    PlatformUI::SetWorkbench(workbench.GetPointer());
    return workbench;
  }

  Workbench::~Workbench()
  {
    // Returns at once if the workbench was closed earlier.
    Close();
    // Another workbench may have been published since; its pointer must stay.
    if (PlatformUI::GetWorkbench() == this)
      PlatformUI::SetWorkbench(nullptr);
  }

  void Workbench::RefreshExtensions()
  {
    d->extensions->Refresh();
    for (const auto& element : d->extensions->GetConfigurationElementsFor(ExtensionPoints::Perspectives))
    {
      // An element without an id could not be looked up later, so it is passed over.
      if (element->GetName() != "perspective" || element->GetAttribute("id").isEmpty())
        continue;
      // A known id keeps its descriptor, although RegisterPerspective would replace it. Repeated
      // refreshes therefore add new perspectives, but neither update nor remove existing ones.
      if (d->perspectives.FindPerspectiveWithId(element->GetAttribute("id")))
        continue;
      QStringList views;
      for (const auto& view : element->GetChildren("view"))
        views.append(view->GetAttribute("id"));
      // The comparison is exact: "true" sets the flag, while "True", "1" or a missing attribute
      // leave it false.
      d->perspectives.RegisterPerspective(IPerspectiveDescriptor::Pointer(new PerspectiveDescriptor(
        element->GetAttribute("id"), element->GetAttribute("name"),
        element->GetAttribute("editorAreaOnly") == "true", views)));
    }
  }

  IWorkbenchPage::Pointer Workbench::ShowPerspective(const QString& perspectiveId, IWorkbenchWindow::Pointer window)
  {
    const IPerspectiveDescriptor::Pointer descriptor = d->perspectives.FindPerspectiveWithId(perspectiveId);
    // An unknown id is reported as a problem, whereas a missing window or page, as after Close,
    // just gives null.
    if (!descriptor)
    {
      ReportProblem(QString("no perspective with the id '%1'").arg(perspectiveId));
      return {};
    }
    auto impl = (window ? window : GetActiveWorkbenchWindow()).Cast<WorkbenchWindow>();
    if (!impl || !impl->GetPage())
      return {};
    impl->GetPage()->SetPerspective(descriptor);
    return IWorkbenchPage::Pointer(impl->GetPage());
  }

  bool Workbench::IsClosing() const
  {
    return d->closing;
  }

  IPerspectiveRegistry* Workbench::GetPerspectiveRegistry() const
  {
    return &d->perspectives;
  }

  IIntroManager* Workbench::GetIntroManager() const
  {
    return d->intro.get();
  }

  IWorkbenchWindow::Pointer Workbench::GetActiveWorkbenchWindow() const
  {
    return d->window;
  }

  ExtensionRegistry* Workbench::GetExtensionRegistry() const
  {
    return d->extensions.get();
  }

  bool Workbench::Close()
  {
    // The closing flag also stops nested calls: a part that calls Close from its own teardown gets
    // false.
    if (d->closed || d->closing)
      return false;
    // Set before the first part closes, so that code run during the teardown can see it through
    // IsClosing.
    d->closing = true;
    if (d->window && d->window->GetPage())
    {
      WorkbenchPage* page = d->window->GetPage();
      // The state has to be saved while the parts are still open.
      page->SaveCurrentPerspectiveState();
      // The intro first: its destructor may read IsClosing() and set a perspective.
      if (IIntroPart::Pointer intro = page->GetIntroPart())
        page->ClosePart(intro);
      page->CloseAllParts();
      // Someone may still hold the window, so the page is dropped explicitly and does not depend
      // on the window's destruction. The local page pointer must not be used after this.
      d->window->ReleasePage();
    }
    d->window = nullptr;
    d->closed = true;
    return true;
  }

  QString Workbench::GetProductId() const
  {
    return d->productId;
  }

  IWorkbenchPresentation* Workbench::GetPresentation() const
  {
    return d->presentation;
  }

  void Workbench::SetStateStore(IWorkbenchStateStore* store)
  {
    // Null switches back to the memory store. Values are not copied from one store to the other.
    d->store = store ? store : &d->memoryStore;
  }

  IWorkbenchStateStore* Workbench::GetStateStore() const
  {
    return d->store;
  }

  QString Workbench::GetLastActivePerspective() const
  {
    const QString id = QString::fromUtf8(d->store->Read(IWorkbenchStateStore::ActivePerspectiveKey));
    // The stored id may name a perspective that is no longer registered. It is then answered with
    // an empty string, just like a missing entry, so a non-empty result can be found in the
    // registry.
    return !id.isEmpty() && d->perspectives.FindPerspectiveWithId(id) ? id : QString();
  }

  QStringList Workbench::GetProblems() const
  {
    return d->problems;
  }

  void Workbench::ReportProblem(const QString& problem)
  {
    // Recorded before it is sent, so a receiver of ProblemReported that calls GetProblems finds
    // the new entry last in the list.
    d->problems.append(problem);
    vrex::platform::Diagnostics::Error("workbench: " + problem.toStdString());
    ProblemReported.Send(problem);
  }
}
