/*
 * Brings up a complete workbench inside a test process and takes it down again: the constructor
 * creates preferences, status bar, plug-in framework, workbench and main window, and the
 * destructor dismantles them in a fixed order. A test loads plug-ins with LoadPlugin and then
 * opens, activates and closes parts through the window's active page. Opening or closing a part
 * ends with a turn of the event loop, so queued work runs before the test looks at the result.
 * Expected failures come back as null or false, with the details collected in Problems. Selections
 * and render windows can be faked by parts contributed to the extension registry from here,
 * without a plug-in.
 */
#include "vrexWorkbenchHarness.h"

#include "vrexFakeRenderWindowPart.h"

#include "QvrexStdMultiWidgetEditor.h"

#include "orvaneExtensionRegistry.h"
#include "orvaneExtensionType.h"
#include "orvaneIIntroManager.h"
#include "orvaneQtViewPart.h"
#include "orvaneSelectionProvider.h"

#include "ctkPluginFramework.h"
#include "vrexCoreServices.h"
#include "vrexDataNodeSelection.h"
#include "vrexDataStorageEditorInput.h"
#include "vrexDataStorageService.h"
#include "vrexRenderWindowPartTracker.h"
#include "vrexIPreferences.h"
#include "vrexIPreferencesService.h"
#include "vrexRecordingStatusBarImplementation.h"
#include "vrexStatusBar.h"
#include "vrexWorkbenchSetUp.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>

#include <cstdlib>
#include <exception>

namespace vrex
{
namespace testing
{
// The part PostSelection fires from: a view with a plain provider on its site.
class SelectionSourceView : public orvane::QtViewPart
{
  Q_OBJECT

public:
  // The provider exists from construction on, but it is put on the site only in
  // CreateQtPartControl, so the view has to be shown before a Post can reach the selection
  // service.
  SelectionSourceView() : m_Provider(new orvane::SelectionProvider) {}
  void CreateQtPartControl(QWidget*) override { GetSite()->SetSelectionProvider(m_Provider); }
  void SetFocus() override {}
  void Post(orvane::ISelection::ConstPointer selection) { m_Provider->SetSelection(selection); }

private:
  orvane::SelectionProvider::Pointer m_Provider;
};

namespace
{
// The class attribute in the XML that PostSelection builds uses this same string, so it has to
// match the name given to registerType in the constructor.
const char* const SourceViewClass = "vrex::testing::SelectionSourceView";
const char* const FakePartContributor = "org.vrex.testing.harness.fakerenderwindow";

// The input of a named FakeRenderWindowPart: equal to inputs of the same name.
class NamedEditorInput : public orvane::IEditorInput
{
  orvaneObjectMacro(vrex::testing::NamedEditorInput, orvane::IEditorInput)

  explicit NamedEditorInput(const QString& name) : m_Name(name) {}
  QString GetName() const override { return m_Name; }
  // The dynamic_cast yields null for a null pointer and for an input of another type, so both
  // compare as unequal.
  bool operator==(const orvane::Object* other) const override
  {
    const auto* input = dynamic_cast<const NamedEditorInput*>(other);
    return input != nullptr && input->m_Name == m_Name;
  }

private:
  const QString m_Name;
};
} // namespace

// The harness's whole state. The destructor releases most of it by hand, because the parts depend
// on each other in ways the member order alone does not express.
struct WorkbenchHarness::Impl
{
  QString preferencesFile;
  // The status bar singleton gets a raw pointer to this object, so it must be taken out there
  // before this struct is destroyed.
  std::unique_ptr<RecordingStatusBarImplementation> statusBar;
  std::unique_ptr<ctkPluginFramework> framework;
  std::unique_ptr<WorkbenchSetUp> setUp;
  // Set by UseRealRenderWindows and not reset for the life of the harness; it decides which editor
  // SetActiveRenderWindowPart opens when it is given null.
  bool realRenderWindows = false;
  std::unique_ptr<orvane::MainWindowPresentation> presentation;
  orvane::Workbench::Pointer workbench;
  // Pages made by ExtensionType::construct; they are released through ExtensionType::destroy, not
  // with a plain delete.
  QList<QObject*> preferencePages;
  // The parent widgets of the page controls. ClosePreferencePage leaves its host here, so hosts
  // stay until the harness is destroyed.
  std::vector<std::unique_ptr<QWidget>> pageHosts;
};

WorkbenchHarness::WorkbenchHarness() : WorkbenchHarness(Options()) {}

// The order matters: preferences and status bar are in place before the framework and workbench
// exist, so code started later finds both. The set-up object needs the framework when it is built
// and the workbench when it is attached, hence its two steps around Workbench::Create.
WorkbenchHarness::WorkbenchHarness(const Options& options) : d(new Impl)
{
  d->preferencesFile = options.preferencesFile;
  // A path in the options wins, then the environment variable, then a default. With neither given
  // and the tests running in /tmp/run, the file is /tmp/run/preferences.xml.
  if (d->preferencesFile.isEmpty())
  {
    const char* file = std::getenv("VREX_PREFERENCES_FILE");
    d->preferencesFile = file != nullptr ? QString::fromLocal8Bit(file) : QDir::current().filePath("preferences.xml");
  }
  CoreServices::GetPreferencesService()->InitializeStorage(d->preferencesFile.toStdString());

  d->statusBar.reset(new RecordingStatusBarImplementation);
  vrex::StatusBar::GetInstance()->SetImplementation(d->statusBar.get());

  orvane::ExtensionType::registerType(SourceViewClass, &orvane::extensionTypeConstructHelper<SelectionSourceView>,
                                      &orvane::extensionTypeDeleteHelper<SelectionSourceView>);

  d->framework.reset(new ctkPluginFramework);
  d->setUp.reset(new WorkbenchSetUp(d->framework.get()));
  // Built-in plug-ins are only added here. The call in this file that starts plug-ins is startAll
  // in LoadPlugin.
  for (const QString& name : options.builtInPlugins)
    d->framework->addBuiltInPlugin(name);
  d->presentation.reset(new orvane::MainWindowPresentation);
  d->workbench = orvane::Workbench::Create(d->presentation.get(), d->framework.get(), options.productId);
  d->setUp->Attach(orvane::IWorkbench::Pointer(d->workbench.GetPointer()));
  orvane::ExtensionType::registerType(FakeRenderWindowPart::staticMetaObject.className(),
                                      &orvane::extensionTypeConstructHelper<FakeRenderWindowPart>,
                                      &orvane::extensionTypeDeleteHelper<FakeRenderWindowPart>);
  // Contributes the fake editor as if a plug-in's XML had declared it, so that OpenEditor finds it
  // by id like another editor. The class attribute is the meta-object's class name, the same one
  // the type was registered under just before.
  const QString xml = QString("<plugin><extension point=\"%1\"><editor id=\"%2\" name=\"Fake render windows\" "
                              "class=\"%3\"/></extension></plugin>")
                        .arg(orvane::ExtensionPoints::Editors, FakeRenderWindowPart::EditorId,
                             FakeRenderWindowPart::staticMetaObject.className());
  // The contribution is added under a fixed contributor name, and the check avoids adding it a
  // second time to a registry that already holds it.
  if (!d->workbench->GetExtensionRegistry()->HasContribution(FakePartContributor))
    d->workbench->GetExtensionRegistry()->AddContribution(FakePartContributor, xml.toUtf8());
  // The fake part is the display editor until UseRealRenderWindows names the real one.
  d->setUp->SetDisplayEditorId(FakeRenderWindowPart::EditorId);
  QMainWindow* window = d->presentation->GetMainWindow();
  // A fixed size gives dock layouts the same starting point in each test. The window is shown and
  // its events are run here, so visibility checks work from the first line of a test.
  window->resize(1024, 768);
  window->show();
  ProcessEvents();
}

// Goes from the users of the workbench down to its foundations: preference pages, open parts,
// set-up, workbench, presentation, plug-ins, framework. Parts run code from plug-ins in their
// destructors, so they are closed while the plug-ins are still started.
WorkbenchHarness::~WorkbenchHarness()
{
  // Pages go before their hosts, because a page may keep pointers to widgets that are children of
  // its host; destroying the host first would leave these dangling while the page's destructor
  // runs.
  for (QObject* page : d->preferencePages)
    orvane::ExtensionType::destroy(page);
  d->preferencePages.clear();
  d->pageHosts.clear();
  CloseWorkbench();
  d->setUp->Detach();
  d->workbench = nullptr;
  d->presentation.reset();
  d->framework->stopAll();
  // The set-up object was built on the framework pointer, so it is released before the framework.
  d->setUp.reset();
  d->framework.reset();
  // The singleton outlives the harness and must not keep a pointer to the recorder, which goes
  // with the Impl.
  vrex::StatusBar::GetInstance()->SetImplementation(nullptr);
  // An exception leaving a destructor would end the test process, so a failed write of the
  // preferences file is swallowed.
  try
  {
    CoreServices::GetPreferencesService()->Flush();
  }
  catch (const std::exception&)
  {
  }
}

// Success means that no problem was added: with two problems before and three after, the result is
// false even if the plug-in itself is running. Since startAll covers the whole framework, a
// problem from a plug-in added earlier counts too.
bool WorkbenchHarness::LoadPlugin(const QString& path)
{
  const int before = Problems().size();
  // A folder becomes a search path and its plug-ins are discovered; another path is installed as
  // one plug-in.
  if (QFileInfo(path).isDir())
  {
    d->framework->addSearchPath(path);
    d->framework->discover();
  }
  else
  {
    d->framework->installPlugin(path);
  }
  d->framework->startAll();
  // Comes after startAll so that the workbench can take in the extensions of the plug-ins just
  // started.
  d->workbench->RefreshExtensions();
  return Problems().size() == before;
}

// Null when there is no window or page, or when the page could not show the view; in the latter
// case the reason is to be found in Problems.
orvane::IViewPart::Pointer WorkbenchHarness::OpenView(const QString& viewId)
{
  orvane::IViewPart::Pointer view = GetPage() ? GetPage()->ShowView(viewId) : orvane::IViewPart::Pointer();
  ProcessEvents();
  return view;
}

// False stands for three cases: no page, no open view with this id, or a page that did not close
// the part.
bool WorkbenchHarness::CloseView(const QString& viewId)
{
  const orvane::IWorkbenchPage::Pointer page = GetPage();
  if (!page)
    return false;
  orvane::IViewPart::Pointer view = page->FindView(viewId);
  if (!view)
    return false;
  const bool closed = page->ClosePart(view);
  view = nullptr; // the part is gone; the pointer must not release it
  ProcessEvents();
  return closed;
}

orvane::IEditorPart::Pointer WorkbenchHarness::OpenEditor(const QString& editorId, orvane::IEditorInput::Pointer input)
{
  orvane::IEditorPart::Pointer editor =
    GetPage() ? GetPage()->OpenEditor(input, editorId) : orvane::IEditorPart::Pointer();
  ProcessEvents();
  return editor;
}

// Builds a new page on each call, so opening the same id twice gives two independent instances.
// The first element with a matching id decides; if its class is unusable, the search stops there
// instead of trying later elements.
orvane::IQtPreferencePage* WorkbenchHarness::OpenPreferencePage(const QString& pageId)
{
  for (const auto& element : d->workbench->GetExtensionRegistry()->GetConfigurationElementsFor(
         orvane::ExtensionPoints::PreferencePages))
  {
    if (element->GetAttribute("id") != pageId)
      continue;
    QObject* object = orvane::ExtensionType::construct(element->GetAttribute("class"));
    auto* page = qobject_cast<orvane::IQtPreferencePage*>(object);
    // Null here means either that nothing was constructed or that the object does not implement
    // the page interface; the message covers both.
    if (page == nullptr)
    {
      d->workbench->ReportProblem(QString("preference page %1: class '%2' is not registered or no preference page")
                                    .arg(pageId, element->GetAttribute("class")));
      orvane::ExtensionType::destroy(object);
      return nullptr;
    }
    page->Register(); // owned by the harness; deleted through its delete function
    // Listed before Init and CreateQtControl run, so the destructor can release the page even if
    // one of them throws.
    d->preferencePages.append(object);
    // The page's control needs a parent, and it is visible only when that parent is shown. Moving
    // the host into the vector does not move the widget itself, so the pointers the page got stay
    // valid.
    auto host = std::make_unique<QWidget>();
    host->setObjectName(pageId + ".host");
    page->Init(orvane::IWorkbench::Pointer(d->workbench.GetPointer()));
    page->CreateQtControl(host.get());
    host->show();
    d->pageHosts.push_back(std::move(host));
    ProcessEvents();
    return page;
  }
  d->workbench->ReportProblem(QString("preference page %1: no such page in the started plug-ins").arg(pageId));
  return nullptr;
}

// Compares interface pointers, since the list holds QObject pointers. Taking the entry out of the
// list keeps the destructor from destroying the page again; a page that is not listed is ignored.
void WorkbenchHarness::ClosePreferencePage(orvane::IQtPreferencePage* page)
{
  for (int i = 0; i < d->preferencePages.size(); ++i)
  {
    if (qobject_cast<orvane::IQtPreferencePage*>(d->preferencePages[i]) == page)
    {
      orvane::ExtensionType::destroy(d->preferencePages.takeAt(i));
      return;
    }
  }
}

orvane::IIntroPart::Pointer WorkbenchHarness::ShowIntro(bool standby)
{
  orvane::IIntroPart::Pointer intro = d->workbench->GetIntroManager()->ShowIntro(GetWindow(), standby);
  ProcessEvents();
  return intro;
}

// Works for views, editors and the intro alike, as the page takes the common base type. A null
// part or a missing page gives false.
bool WorkbenchHarness::Close(orvane::IWorkbenchPart::Pointer part)
{
  const orvane::IWorkbenchPage::Pointer page = GetPage();
  if (!page || !part)
    return false;
  orvane::IWorkbenchPart* raw = part.GetPointer();
  part = nullptr;
  const bool closed = page->ClosePart(orvane::IWorkbenchPart::Pointer(raw));
  ProcessEvents();
  return closed;
}

// Fires a selection that seems to come from partId. If no such view is open, one is contributed
// and shown first, so the first call for an id also changes the active part and the listener list.
void WorkbenchHarness::PostSelection(const QString& partId, orvane::ISelection::ConstPointer selection)
{
  const orvane::IWorkbenchPage::Pointer page = GetPage();
  if (!page)
    return;
  orvane::IViewPart::Pointer view = page->FindView(partId);
  if (!view)
  {
    // A view of the harness's own contribution, under the part id asked for.
    const QString contributor = "org.vrex.testing.harness." + partId;
    // The id is escaped because it lands in XML attributes. The three-argument arg() replaces its
    // markers in one pass, so a percent sign followed by a digit inside the id is not taken for
    // another marker.
    const QString xml = QString("<plugin><extension point=\"%1\"><view id=\"%2\" name=\"%2\" class=\"%3\"/>"
                                "</extension></plugin>")
                          .arg(orvane::ExtensionPoints::Views, partId.toHtmlEscaped(), SourceViewClass);
    d->workbench->GetExtensionRegistry()->AddContribution(contributor, xml.toUtf8());
    view = page->ShowView(partId);
  }
  // If a real view already has this id, nothing is fired: only the harness's own source view has a
  // Post method, and the mismatch is reported as a problem.
  if (auto* source = dynamic_cast<SelectionSourceView*>(view.GetPointer()))
    source->Post(selection);
  else
    d->workbench->ReportProblem(QString("PostSelection: the part %1 is not a harness source part").arg(partId));
}

// Posts under the data manager's id, as if the user had selected the nodes there. With a real data
// manager view open, PostSelection reports a problem instead.
void WorkbenchHarness::PostDataNodeSelection(const QList<vrex::DataNode::Pointer>& nodes)
{
  PostSelection(WorkbenchSetUp::DataManagerViewId,
                orvane::ISelection::ConstPointer(new vrex::DataNodeSelection(nodes)));
}

// Without a name, the editor's input is the active data storage; with a name, it is a
// NamedEditorInput, so different names stand for different inputs and the same name for an equal
// one. The result is null if the editor that opens is of another type.
FakeRenderWindowPart* WorkbenchHarness::OpenFakeRenderWindowPart(const QString& name)
{
  orvane::IEditorInput::Pointer input;
  if (name.isEmpty())
    input = orvane::IEditorInput::Pointer(
      new DataStorageEditorInput(d->setUp->GetDataStorageService()->GetActiveDataStorage()));
  else
    input = orvane::IEditorInput::Pointer(new NamedEditorInput(name));
  const orvane::IEditorPart::Pointer editor = OpenEditor(FakeRenderWindowPart::EditorId, input);
  return dynamic_cast<FakeRenderWindowPart*>(editor.GetPointer());
}

// Null opens a display editor on the active data storage, real or fake depending on
// UseRealRenderWindows. A given part is looked up by the tracker and activated. The return value
// is read from the tracker afterwards, so it may differ from the argument when activation did not
// happen.
vrex::IRenderWindowPart* WorkbenchHarness::SetActiveRenderWindowPart(vrex::IRenderWindowPart* part)
{
  if (part == nullptr && d->realRenderWindows)
  {
    OpenEditor(QvrexStdMultiWidgetEditor::EDITOR_ID,
               orvane::IEditorInput::Pointer(
                 new DataStorageEditorInput(d->setUp->GetDataStorageService()->GetActiveDataStorage())));
    ProcessEvents();
    return GetActiveRenderWindowPart();
  }
  if (part == nullptr)
  {
    OpenFakeRenderWindowPart();
    return GetActiveRenderWindowPart();
  }
  RenderWindowPartTracker* tracker = d->setUp->GetRenderWindowPartTracker();
  const orvane::IWorkbenchPart::Pointer workbenchPart = tracker ? tracker->FindPart(part) : nullptr;
  if (workbenchPart)
    GetPage()->Activate(workbenchPart);
  else
    d->workbench->ReportProblem("SetActiveRenderWindowPart: the part is no open editor of the page");
  ProcessEvents();
  return GetActiveRenderWindowPart();
}

// Affects later opening only: parts that are already open stay, and no editor is opened here. On
// another platform plug-in, such as offscreen, it reports a problem and leaves the fake part in
// use.
bool WorkbenchHarness::UseRealRenderWindows()
{
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
  {
    d->workbench->ReportProblem("UseRealRenderWindows: real render windows need a display (run the test under Xvfb)");
    return false;
  }
  d->realRenderWindows = true;
  d->setUp->SetDisplayEditorId(QvrexStdMultiWidgetEditor::EDITOR_ID);
  return true;
}

bool WorkbenchHarness::IsUsingRealRenderWindows() const
{
  return d->realRenderWindows;
}

vrex::IRenderWindowPart* WorkbenchHarness::GetActiveRenderWindowPart() const
{
  RenderWindowPartTracker* tracker = d->setUp->GetRenderWindowPartTracker();
  return tracker ? tracker->GetActiveRenderWindowPart() : nullptr;
}

vrex::DataStorage::Pointer WorkbenchHarness::DataStorage() const
{
  const IDataStorageReference::Pointer reference = d->setUp->GetDataStorageService()->GetActiveDataStorage();
  return reference ? reference->GetDataStorage() : vrex::DataStorage::Pointer();
}

void WorkbenchHarness::ProcessEvents()
{
  QApplication::processEvents();
}

// The destructor calls this as well, so after a test has closed the workbench itself, Close runs a
// second time on the same object.
bool WorkbenchHarness::CloseWorkbench()
{
  return d->workbench && d->workbench->Close();
}

vrex::IPreferences* WorkbenchHarness::Preferences() const
{
  return CoreServices::GetPreferencesService()->GetSystemPreferences();
}

QString WorkbenchHarness::PreferencesFile() const
{
  return d->preferencesFile;
}

std::vector<std::string> WorkbenchHarness::StatusTexts() const
{
  return d->statusBar->GetTexts(RecordingStatusBarImplementation::Kind::Text);
}

vrex::RecordingStatusBarImplementation* WorkbenchHarness::StatusBar() const
{
  return d->statusBar.get();
}

// Joins the problems of the framework, the extension registry and the workbench in that order. The
// list is not cleared between calls, so a test looking for a new problem should compare sizes or
// search the text.
QStringList WorkbenchHarness::Problems() const
{
  return d->framework->problems() + d->workbench->GetExtensionRegistry()->GetProblems() +
         d->workbench->GetProblems();
}

ctkPluginFramework* WorkbenchHarness::GetFramework() const
{
  return d->framework.get();
}

WorkbenchSetUp* WorkbenchHarness::GetSetUp() const
{
  return d->setUp.get();
}

orvane::Workbench::Pointer WorkbenchHarness::GetWorkbench() const
{
  return d->workbench;
}

orvane::IWorkbenchWindow::Pointer WorkbenchHarness::GetWindow() const
{
  return d->workbench ? d->workbench->GetActiveWorkbenchWindow() : orvane::IWorkbenchWindow::Pointer();
}

// Passes a missing window on as a null page, so callers need to test only the page.
orvane::IWorkbenchPage::Pointer WorkbenchHarness::GetPage() const
{
  const orvane::IWorkbenchWindow::Pointer window = GetWindow();
  return window ? window->GetActivePage() : orvane::IWorkbenchPage::Pointer();
}

orvane::MainWindowPresentation* WorkbenchHarness::GetPresentation() const
{
  return d->presentation.get();
}
} // namespace testing
} // namespace vrex

#include "vrexWorkbenchHarness.moc"
