/*
 * Tests the harness and the workbench behind it with two test plug-ins: loading, selections, part
 * events, failing parts, docks, perspectives, the intro and preference pages. The fixture gives
 * each of its tests a fresh workbench with the plug-ins loaded. Views and editors from the
 * plug-ins record what they receive, local listeners record order and threads, and EventLog
 * collects what parts write when they are destroyed. One further test runs this executable twice
 * as a child process to check state kept on disk. Listeners on a test's stack have to leave the
 * services before the test ends, because the harness outlives them.
 */
#include "vrexWorkbenchHarness.h"

#include "wbTestEditors.h"
#include "wbTestViews.h"

#include "orvaneExtensionRegistry.h"
#include "orvaneIIntroManager.h"
#include "orvaneIPerspectiveRegistry.h"
#include "orvanePlatformUI.h"
#include "orvaneStructuredSelection.h"

#include "crgTestSupport.h"
#include "ctkPluginFramework.h"
#include "vrexIPreferences.h"
#include "vrexPlatformDiagnostics.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QCoreApplication>
#include <QDockWidget>
#include <QLayout>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace
{
  const QString PluginDir = WB_TEST_PLUGIN_DIR;
  const QString ViewA = "org.vrex.test.views.a";
  const QString ViewB = "org.vrex.test.views.b";
  const QString EditorId = "org.vrex.test.editors.text";
  const QString DefaultPerspective = "org.vrex.test.perspectives.default";
  const QString EditorPerspective = "org.vrex.test.perspectives.editor";

  // The "wbtest ..." lines the test plug-ins write to the diagnostics sink.
  class EventLog
  {
  public:
    EventLog()
    {
      // The sink captures this object, so the destructor replaces it with an empty one before the
      // members go.
      vrex::platform::Diagnostics::SetSink(
        [this](vrex::platform::Diagnostics::Level, const std::string& text)
        {
          std::lock_guard<std::mutex> lock(m_Mutex);
          // The prefix with its blank is seven characters long, hence substr(7): "wbtest destroyed
          // intro closing=true" is kept as "destroyed intro closing=true". Lines from other
          // sources are dropped.
          if (text.rfind("wbtest ", 0) == 0)
            m_Lines.push_back(text.substr(7));
        });
    }
    ~EventLog() { vrex::platform::Diagnostics::SetSink({}); }
    // Returns a copy made under the lock, so a test can walk through it while further messages
    // arrive.
    std::vector<std::string> Lines()
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      return m_Lines;
    }

  private:
    std::mutex m_Mutex;
    std::vector<std::string> m_Lines;
  };

  // Makes a new selection with a new element on each call, so a test that wants to recognise a
  // selection later has to keep the pointer.
  orvane::ISelection::ConstPointer makeSelection()
  {
    return orvane::ISelection::ConstPointer(
      new orvane::StructuredSelection(orvane::Object::Pointer(new wbTestEditorInput("selected"))));
  }

  // Gives null for a null part as well as for one of another class, so a single ASSERT_NE covers
  // both failures. The result is a borrowed pointer and is valid only while the part stays open.
  template <class T>
  T* as(const orvane::IWorkbenchPart::Pointer& part)
  {
    return dynamic_cast<T*>(part.GetPointer());
  }

  // Records the part events it gets, as "<type> <part id>".
  struct RecordingPartListener : orvane::IPartListener
  {
    explicit RecordingPartListener(Events::Types mask) : mask(mask) {}
    Events::Types GetPartEventTypes() const override { return mask; }
    // Writes the event type, the part name and the input name, as in "opened Text editor one". The
    // cast result is used unchecked, so this listener suits tests in which only editors raise the
    // events of its mask.
    void Record(const char* type, const orvane::IWorkbenchPartReference::Pointer& reference)
    {
      events.push_back(QString(type) + " " + reference->GetPart()->GetPartName() + " " +
                       as<orvane::IEditorPart>(reference->GetPart())->GetEditorInput()->GetName());
    }
    void PartActivated(const orvane::IWorkbenchPartReference::Pointer& r) override { Record("activated", r); }
    void PartDeactivated(const orvane::IWorkbenchPartReference::Pointer& r) override { Record("deactivated", r); }
    void PartOpened(const orvane::IWorkbenchPartReference::Pointer& r) override { Record("opened", r); }
    void PartClosed(const orvane::IWorkbenchPartReference::Pointer& r) override { Record("closed", r); }
    void PartHidden(const orvane::IWorkbenchPartReference::Pointer& r) override { Record("hidden", r); }
    void PartVisible(const orvane::IWorkbenchPartReference::Pointer& r) override { Record("visible", r); }
    void PartInputChanged(const orvane::IWorkbenchPartReference::Pointer& r) override { Record("input", r); }
    // Only the events of the editor on this input.
    QStringList Of(const QString& input) const
    {
      QStringList of;
      // The blank before the input name keeps "stone" from matching "one". Section 0 is the event
      // type, so "hidden Text editor one" gives "hidden".
      for (const QString& e : events)
        if (e.endsWith(" " + input))
          of.append(e.section(' ', 0, 0));
      return of;
    }
    Events::Types mask;
    QStringList events;
  };

  // Post-selection listener that notes what view B had received by then.
  struct PostListener : orvane::ISelectionListener
  {
    void SelectionChanged(const orvane::IWorkbenchPart::Pointer& part,
                          const orvane::ISelection::ConstPointer& selection) override
    {
      deliveries.push_back({part->GetSite()->GetId(), selection});
      // Takes a snapshot during the delivery itself. Looking at B after the delivery could not
      // show which listener was called first.
      receivedByBThen = b ? b->received.size() : 0;
    }
    wbTestListeningView* b = nullptr;
    std::vector<wbTestDelivery> deliveries;
    size_t receivedByBThen = 0;
  };

  class WorkbenchHarnessTest : public ::testing::Test
  {
  protected:
    // A failed ASSERT in SetUp keeps the test body from running, so the tests may take the
    // plug-ins as loaded.
    void SetUp() override { ASSERT_TRUE(harness.LoadPlugin(PluginDir)) << harness.Problems().join("\n").toStdString(); }
    // Declared before the harness, so it is destroyed after it: the sink is already there when the
    // workbench starts and still there for views that are destroyed during teardown.
    EventLog log;
    vrex::testing::WorkbenchHarness harness;
  };
}

TEST_F(WorkbenchHarnessTest, LoadingAFolderLoadsEveryTestPlugin)
{
  for (const QString name : {"org.vrex.test.workbench.views", "org.vrex.test.workbench.editors"})
  {
    const auto plugin = harness.GetFramework()->getPlugin(name);
    ASSERT_TRUE(plugin) << name.toStdString();
    // ACTIVE shows that LoadPlugin also started the plug-ins and did not just install them.
    EXPECT_EQ(plugin->getState(), ctkPlugin::ACTIVE);
  }
  EXPECT_EQ(orvane::PlatformUI::GetWorkbench(), harness.GetWorkbench().GetPointer());
  EXPECT_TRUE(harness.GetWorkbench()->GetPerspectiveRegistry()->FindPerspectiveWithId(EditorPerspective));
  EXPECT_TRUE(harness.GetWindow()->GetShell()->isVisible());
}

TEST_F(WorkbenchHarnessTest, SelectionsTravelFromAProviderToEveryListener)
{
  auto* a = as<wbTestSelectionView>(harness.OpenView(ViewA));
  ASSERT_NE(a, nullptr);
  auto* b = as<wbTestListeningView>(harness.OpenView(ViewB));
  ASSERT_NE(b, nullptr);
  orvane::ISelectionService* service = harness.GetWindow()->GetSelectionService();
  PostListener post;
  // Set before the first selection is fired; with b left null, the snapshot would be 0 and the
  // order check would fail.
  post.b = b;
  service->AddPostSelectionListener(&post);

  const orvane::ISelection::ConstPointer selection = makeSelection();
  // One call gives one delivery to B, one to A itself and one to the post listener, which must
  // find B's count already at 1.
  a->Fire(selection);
  ASSERT_EQ(b->received.size(), 1u);
  EXPECT_EQ(b->received[0].partId, ViewA);
  EXPECT_TRUE(b->received[0].selection == selection);
  ASSERT_EQ(a->received.size(), 1u) << "the firing part gets its own selection";
  ASSERT_EQ(post.deliveries.size(), 1u);
  EXPECT_EQ(post.deliveries[0].partId, ViewA);
  EXPECT_EQ(post.receivedByBThen, 1u) << "post-selection listeners come after the others";

  // The lookup by id works while another part is active. The lookup without an id follows the
  // active part, so it is null until A is activated.
  EXPECT_TRUE(service->GetSelection(ViewA) == selection);
  EXPECT_TRUE(service->GetSelection().IsNull()) << "B is active and has no provider";
  harness.GetPage()->Activate(orvane::IWorkbenchPart::Pointer(a));
  EXPECT_TRUE(service->GetSelection() == selection);

  // A replaced provider is followed; the old one is not.
  const orvane::SelectionProvider::Pointer old = a->ReplaceProvider();
  // Firing the old provider leaves B at one record. The next Fire goes through the new provider
  // and brings it to two, which shows that the site's change was noticed.
  old->SetSelection(makeSelection());
  EXPECT_EQ(b->received.size(), 1u);
  EXPECT_EQ(old->GetListenerCount(), 0u);
  a->Fire(makeSelection());
  EXPECT_EQ(b->received.size(), 2u);
  // The listener lives on the stack while the service lives on in the fixture, so it is removed as
  // soon as it has done its work.
  service->RemovePostSelectionListener(&post);

  // The harness's own source part.
  harness.PostSelection("org.vrex.test.source", selection);
  // The third record, at index 2, comes from the harness's source view, which this PostSelection
  // call contributed and opened.
  ASSERT_EQ(b->received.size(), 3u);
  EXPECT_EQ(b->received[2].partId, "org.vrex.test.source");
  EXPECT_TRUE(service->GetSelection("org.vrex.test.source") == selection);
}

TEST_F(WorkbenchHarnessTest, AViewBuildingItsControlSeesThePreviouslyActivePartsSelection)
{
  auto* a = as<wbTestSelectionView>(harness.OpenView(ViewA));
  ASSERT_NE(a, nullptr);
  const orvane::ISelection::ConstPointer selection = makeSelection();
  a->Fire(selection);
  auto* b = as<wbTestListeningView>(harness.OpenView(ViewB));
  ASSERT_NE(b, nullptr);
  // While B builds its control, A is still the active part, so the service answers with A's
  // selection. The activation of B comes only afterwards, as the next check shows.
  EXPECT_TRUE(b->selectionAtCreation == selection);
  EXPECT_TRUE(harness.GetPage()->GetActivePart() == b) << "the new view is active once its control exists";
}

TEST_F(WorkbenchHarnessTest, PartListenersGetTheEventsOfTheirMask)
{
  orvane::IWorkbenchPage::Pointer page = harness.GetPage();
  RecordingPartListener shown(orvane::IPartListener::Events::CLOSED | orvane::IPartListener::Events::OPENED |
                              orvane::IPartListener::Events::HIDDEN | orvane::IPartListener::Events::VISIBLE);
  // 116 is 64 + 32 + 16 + 4, four separate bits for the four flags combined above. The check fails
  // if one of these flags changes its value.
  ASSERT_EQ(static_cast<int>(shown.mask), 116);
  RecordingPartListener activation(orvane::IPartListener::Events::ACTIVATED |
                                   orvane::IPartListener::Events::DEACTIVATED);
  RecordingPartListener input(orvane::IPartListener::Events::INPUT_CHANGED);
  // Three listeners with separate masks, so an event delivered outside its mask turns up in a list
  // where it does not belong.
  page->AddPartListener(&shown);
  page->AddPartListener(&activation);
  page->AddPartListener(&input);

  // The editor opens, becomes visible and is activated. Opening "two" then hides and deactivates
  // it, as both share one tab area.
  auto* one = as<wbTestEditor>(harness.OpenEditor(EditorId, orvane::IEditorInput::Pointer(new wbTestEditorInput("one"))));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->events.front(), "opened Text editor") << "its own listener, added while building, gets its OPENED";
  auto* two = as<wbTestEditor>(harness.OpenEditor(EditorId, orvane::IEditorInput::Pointer(new wbTestEditorInput("two"))));
  ASSERT_NE(two, nullptr);
  QTabWidget* tabs = harness.GetPresentation()->GetEditorArea();
  EXPECT_EQ(tabs->count(), 2);
  EXPECT_FALSE(page->IsPartVisible(orvane::IWorkbenchPart::Pointer(one)));

  // The same input again activates the open editor (a tab switch).
  EXPECT_EQ(as<wbTestEditor>(harness.OpenEditor(EditorId, orvane::IEditorInput::Pointer(new wbTestEditorInput("one")))), one);
  EXPECT_EQ(tabs->count(), 2);
  EXPECT_TRUE(harness.GetPage()->FindEditor(orvane::IEditorInput::Pointer(new wbTestEditorInput("two"))) == two);
  EXPECT_EQ(page->GetEditorReferences().size(), 2);

  // The name stays "one", yet exactly one input event is expected, because a new input object was
  // set.
  one->ChangeInput("one");
  // Closing: hidden (it is visible), then closed; the other tab becomes current.
  ASSERT_TRUE(harness.Close(orvane::IWorkbenchPart::Pointer(one)));
  // The editor is destroyed by the close, so the pointer is cleared to rule out later use.
  one = nullptr;
  EXPECT_EQ(tabs->count(), 1);

  // Editor "one" goes through open (opened, visible), switch to "two" (hidden), switch back
  // (visible) and close (hidden, closed). The lists below follow from the same four steps; "two"
  // ends visible and activated because it takes over when "one" closes.
  EXPECT_EQ(shown.Of("one"), QStringList({"opened", "visible", "hidden", "visible", "hidden", "closed"}));
  EXPECT_EQ(shown.Of("two"), QStringList({"opened", "visible", "hidden", "visible"}));
  EXPECT_EQ(activation.Of("one"), QStringList({"activated", "deactivated", "activated", "deactivated"}));
  EXPECT_EQ(activation.Of("two"), QStringList({"activated", "deactivated", "activated"}));
  // Looks at the raw entries, since Of() would leave out events of an editor with another input
  // name.
  for (const QString& e : activation.events)
    EXPECT_TRUE(e.startsWith("activated") || e.startsWith("deactivated")) << e.toStdString();
  EXPECT_EQ(input.events, QStringList({"input Text editor one"}));
  EXPECT_EQ(two->events.back(), "closed Text editor") << "the other editor heard the close";

  page->RemovePartListener(&shown);
  page->RemovePartListener(&activation);
  page->RemovePartListener(&input);
}

TEST_F(WorkbenchHarnessTest, ViewsThatRemoveTheirListenersCloseCleanlyAgainAndAgain)
{
  orvane::ISelectionService* service = harness.GetWindow()->GetSelectionService();
  harness.PostSelection("org.vrex.test.source", makeSelection()); // the source part exists from here on
  // The baseline is taken after the source view exists. Taken earlier, it could miss what that
  // view adds, and the comparisons in the loop would be off.
  const int listeners = service->GetListenerCount();
  const int partListeners = harness.GetPage()->GetPartListenerCount();
  for (int i = 0; i < 50; ++i)
  {
    {
      auto* view = as<wbTestListeningView>(harness.OpenView("org.vrex.test.views.cleanup"));
      ASSERT_NE(view, nullptr);
      harness.PostSelection("org.vrex.test.source", makeSelection());
      // The view is new in each round, so it must hold exactly this one selection and none from an
      // earlier round.
      ASSERT_EQ(view->received.size(), 1u);
      EXPECT_EQ(service->GetListenerCount(), listeners + 1);
    }
    // Even rounds close through the harness and odd rounds through the dock, 25 each; both ways
    // must destroy the view and remove its listeners.
    if (i % 2 == 0)
    {
      ASSERT_TRUE(harness.CloseView("org.vrex.test.views.cleanup"));
    }
    else
    {
      // The dock's own close button, as in the program.
      QDockWidget* dock = harness.GetPresentation()->FindDock("org.vrex.test.views.cleanup");
      ASSERT_NE(dock, nullptr);
      dock->close();
      harness.ProcessEvents();
    }
    EXPECT_FALSE(harness.GetPage()->FindView("org.vrex.test.views.cleanup"));
    EXPECT_EQ(harness.GetPresentation()->FindDock("org.vrex.test.views.cleanup"), nullptr);
    EXPECT_EQ(service->GetListenerCount(), listeners);
    EXPECT_EQ(harness.GetPage()->GetPartListenerCount(), partListeners);
    // A delivery right after the close would call a dangling listener if one had been left behind.
    harness.PostSelection("org.vrex.test.source", makeSelection());
  }
  size_t destroyed = 0;
  for (const auto& line : log.Lines())
    destroyed += line == "destroyed org.vrex.test.views.cleanup" ? 1 : 0;
  // Fifty rounds must give fifty lines from the view's destructor. Fewer would mean leaked views
  // even though the page no longer lists them.
  EXPECT_EQ(destroyed, 50u) << "each view was destroyed through its delete function";
}

TEST_F(WorkbenchHarnessTest, FailingPartsLeaveNothingBehind)
{
  orvane::ISelectionService* service = harness.GetWindow()->GetSelectionService();
  const int listeners = service->GetListenerCount();
  const int partListeners = harness.GetPage()->GetPartListenerCount();
  struct Case
  {
    QString id;
    QString reason;
  };
  // Three stages of failure: the control throws while being built, the class is not known to the
  // type registry, and no plug-in declares the id.
  const Case cases[] = {{"org.vrex.test.views.throwing", "refuses to build its control"},
                        {"org.vrex.test.views.unregistered", "'wbTestUnregisteredView' is not registered"},
                        {"org.vrex.test.views.nonexistent", "no such view"}};
  for (const Case& c : cases)
  {
    EXPECT_FALSE(harness.OpenView(c.id)) << c.id.toStdString();
    bool reported = false;
    // Problems from earlier cases stay in the list, so both the id and the reason must appear in
    // the same entry.
    for (const QString& problem : harness.GetWorkbench()->GetProblems())
      reported = reported || (problem.contains(c.id) && problem.contains(c.reason));
    EXPECT_TRUE(reported) << c.id.toStdString() << ": " << harness.Problems().join("\n").toStdString();
    EXPECT_EQ(harness.GetPresentation()->FindDock(c.id), nullptr);
    EXPECT_FALSE(harness.GetPage()->FindView(c.id));
    // For the throwing view this proves that the page removed the listeners which the view itself
    // does not remove.
    EXPECT_EQ(service->GetListenerCount(), listeners);
    EXPECT_EQ(harness.GetPage()->GetPartListenerCount(), partListeners);
  }
  // The workbench goes on.
  EXPECT_TRUE(harness.OpenView(ViewA));
  harness.PostSelection("org.vrex.test.source", makeSelection());
}

namespace
{
  // A dock that does not exist counts as not visible, so a check for false proves hiding only when
  // the view was opened before.
  bool dockVisible(vrex::testing::WorkbenchHarness& harness, const QString& id)
  {
    QDockWidget* dock = harness.GetPresentation()->FindDock(id);
    return dock != nullptr && dock->isVisible();
  }
}

TEST_F(WorkbenchHarnessTest, PerspectivesStoreAndRestoreTheDocks)
{
  orvane::IWorkbench::Pointer workbench = harness.GetWorkbench();
  // Shown explicitly, so that both views are opened in a known perspective and their docks belong
  // to its stored layout.
  ASSERT_TRUE(workbench->ShowPerspective(DefaultPerspective, harness.GetWindow()));
  ASSERT_TRUE(harness.OpenView(ViewA));
  ASSERT_TRUE(harness.OpenView(ViewB));
  EXPECT_TRUE(dockVisible(harness, ViewA) && dockVisible(harness, ViewB));

  ASSERT_TRUE(workbench->ShowPerspective(EditorPerspective, harness.GetWindow()));
  EXPECT_EQ(harness.GetPage()->GetPerspective()->GetId(), EditorPerspective);
  EXPECT_FALSE(dockVisible(harness, ViewA));
  EXPECT_FALSE(dockVisible(harness, ViewB));
  // The view is still found although its dock is hidden: the switch hides parts and does not close
  // them.
  EXPECT_FALSE(harness.GetPage()->IsPartVisible(harness.GetPage()->FindView(ViewA)));

  // An id that names no perspective changes nothing.
  EXPECT_FALSE(workbench->ShowPerspective("org.vrex.test.perspectives.nonexistent", harness.GetWindow()));
  EXPECT_EQ(harness.GetPage()->GetPerspective()->GetId(), EditorPerspective);
  EXPECT_TRUE(harness.Problems().join("\n").contains("org.vrex.test.perspectives.nonexistent"));

  // Nothing is opened again here, so both docks can only be visible because the layout was stored
  // on leaving the perspective.
  ASSERT_TRUE(workbench->ShowPerspective(DefaultPerspective, harness.GetWindow()));
  EXPECT_TRUE(dockVisible(harness, ViewA));
  EXPECT_TRUE(dockVisible(harness, ViewB));
  EXPECT_TRUE(harness.GetPage()->IsPartVisible(harness.GetPage()->FindView(ViewB)));
}

TEST_F(WorkbenchHarnessTest, DocksWithTallContentScrollAndTheWindowDoesNotOutgrowTheScreen)
{
  orvane::IWorkbench::Pointer workbench = harness.GetWorkbench();
  ASSERT_TRUE(workbench->ShowPerspective(DefaultPerspective, harness.GetWindow()));
  QMainWindow* window = harness.GetPresentation()->GetMainWindow();
  ASSERT_TRUE(window->isVisible());
  const QRect available = window->screen()->availableGeometry();
  // The harness's window may start larger than a small screen; it must not
  // grow past both.
  const QSize limit = window->frameGeometry().size().expandedTo(available.size());

  // Two views docked on one side, each with content taller than the screen:
  // a tab widget whose first page holds wrapped text (a height for its
  // width) and whose second page holds a button, as a run view has them,
  // and a tall label at the bottom.
  for (const QString& id : { ViewA, ViewB })
  {
    ASSERT_TRUE(harness.OpenView(id));
    QDockWidget* dock = harness.GetPresentation()->FindDock(id);
    ASSERT_NE(dock, nullptr);
    // The view's own parent widget, found by its object name; content added to its layout stands
    // in for what a larger view would build.
    auto* container = dock->findChild<QWidget*>(id + ".container");
    ASSERT_NE(container, nullptr);
    auto* tabs = new QTabWidget(container);
    auto* text = new QLabel(QString("Some words that wrap. ").repeated(40));
    text->setWordWrap(true);
    tabs->addTab(text, "Text");
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    for (int row = 0; row < 12; ++row)
      pageLayout->addWidget(new QLabel(QString("row %1").arg(row)));
    auto* button = new QPushButton("Start", page);
    // Named so that checkInside can find the widget again in each dock without keeping pointers.
    button->setObjectName("start");
    pageLayout->addWidget(button);
    tabs->addTab(page, "Run");
    container->layout()->addWidget(tabs);
    auto* tall = new QLabel("bottom of " + id, container);
    tall->setObjectName("tall");
    // A minimum height 200 pixels above the available screen height cannot fit in the dock, so the
    // vertical scroll bar has to appear.
    tall->setMinimumSize(150, available.height() + 200);
    // Puts the text on the lower edge of the label, where the view must be scrolled to its end to
    // show it.
    tall->setAlignment(Qt::AlignBottom);
    container->layout()->addWidget(tall);
  }
  const auto checkInside = [&](const char* when)
  {
    // Layouts settle over a few event-loop turns.
    for (int turn = 0; turn < 10; ++turn)
    {
      // Ten turns with pauses of at least 10 ms give timers and posted layout requests about a
      // tenth of a second to finish.
      harness.ProcessEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_LE(window->frameGeometry().width(), limit.width()) << when;
    EXPECT_LE(window->frameGeometry().height(), limit.height()) << when;
    for (const QString& id : { ViewA, ViewB })
    {
      // The inner parentheses make a std::string first, because two plain character pointers
      // cannot be added.
      SCOPED_TRACE(when + (" " + id.toStdString()));
      QDockWidget* dock = harness.GetPresentation()->FindDock(id);
      auto* scroll = dock->findChild<QScrollArea*>();
      // An ASSERT inside a lambda leaves only the lambda, so the test continues after this call
      // and may report more.
      ASSERT_NE(scroll, nullptr);
      EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
      // The view keeps at least its minimum size.
      QWidget* container = scroll->widget();
      EXPECT_GE(container->height(), container->minimumSizeHint().height());
      EXPECT_GE(container->width(), container->minimumSizeHint().width());
      // The content's end is reachable by scrolling.
      auto* tall = dock->findChild<QLabel*>("tall");
      // With the bar at its maximum, the label's last pixel row, height - 1, is mapped into the
      // viewport and must lie between 0 and the viewport height minus 1.
      scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
      const QPoint bottom = tall->mapTo(scroll->viewport(), QPoint(0, tall->height() - 1));
      EXPECT_LT(bottom.y(), scroll->viewport()->height());
      EXPECT_GE(bottom.y(), 0);
      // The button on the tab shown later has its proper height.
      auto* tabs = dock->findChild<QTabWidget*>();
      // The second page was hidden during the first layout, so its height is checked only once it
      // is shown. The first tab is selected again afterwards, so the next run of this check starts
      // from the same state.
      tabs->setCurrentIndex(1);
      harness.ProcessEvents();
      auto* button = dock->findChild<QPushButton*>("start");
      EXPECT_GE(button->height(), button->minimumSizeHint().height());
      tabs->setCurrentIndex(0);
    }
  };
  checkInside("after opening the views");
  // Going to the other perspective and back restores a stored dock layout, which must not push the
  // window past the limit either.
  ASSERT_TRUE(workbench->ShowPerspective(EditorPerspective, harness.GetWindow()));
  ASSERT_TRUE(workbench->ShowPerspective(DefaultPerspective, harness.GetWindow()));
  checkInside("after a perspective switch");

  // A view closed and opened again scrolls too.
  harness.GetPage()->HideView(harness.GetPage()->FindView(ViewB));
  // The reopened view has a new dock, so the scroll area must come from the general way views are
  // shown, not from the first opening only.
  ASSERT_TRUE(harness.OpenView(ViewB));
  QDockWidget* dock = harness.GetPresentation()->FindDock(ViewB);
  ASSERT_NE(dock, nullptr);
  EXPECT_NE(dock->findChild<QScrollArea*>(), nullptr);
}

namespace
{
  // A view's content that prefers a given height but can live with little.
  class PreferredHeight : public QWidget
  {
  public:
    explicit PreferredHeight(int height) : m_Height(height) {}
    QSize sizeHint() const override { return QSize(150, m_Height); }
    QSize minimumSizeHint() const override { return QSize(150, 20); }

  private:
    int m_Height;
  };
}

TEST_F(WorkbenchHarnessTest, AViewOpenedBesideOthersGetsItsPreferredHeightFromItsNeighbours)
{
  orvane::IWorkbench::Pointer workbench = harness.GetWorkbench();
  const auto settle = [&]()
  {
    for (int turn = 0; turn < 10; ++turn)
    {
      harness.ProcessEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  // Two views fill their column.
  ASSERT_TRUE(workbench->ShowPerspective(DefaultPerspective, harness.GetWindow()));
  ASSERT_TRUE(harness.OpenView(ViewA));
  ASSERT_TRUE(harness.OpenView(ViewB));
  settle();
  QMainWindow* window = harness.GetPresentation()->GetMainWindow();
  ASSERT_TRUE(window->isVisible());

  // A third view opened in the same column builds content that prefers
  // more than a title and a line (it used to get no more). The content is
  // added before the event loop runs again, as a view builds it.
  const QString third = "org.vrex.test.views.cleanup";
  // Calls the page directly because OpenView would run the event loop before the content below is
  // added, and the dock would be laid out while still empty.
  ASSERT_TRUE(harness.GetPage()->ShowView(third));
  QDockWidget* dock = harness.GetPresentation()->FindDock(third);
  ASSERT_NE(dock, nullptr);
  auto* container = dock->findChild<QWidget*>(third + ".container");
  ASSERT_NE(container, nullptr);
  // A third of the window at most, so that three views fit in one column: a 768 pixel window gives
  // 200, as 256 is cut down, while a 480 pixel window gives 160.
  container->layout()->addWidget(new PreferredHeight(std::min(200, window->height() / 3)));
  settle();

  for (const QString& id : { ViewA, ViewB, third })
  {
    SCOPED_TRACE(id.toStdString());
    QDockWidget* shown = harness.GetPresentation()->FindDock(id);
    // All three docks must share one area, otherwise they would not compete for the same height
    // and the check would prove nothing.
    ASSERT_EQ(window->dockWidgetArea(shown), window->dockWidgetArea(dock));
    auto* scroll = shown->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // Each view has its preferred height, without a scroll bar.
    EXPECT_GE(scroll->viewport()->height(), scroll->widget()->sizeHint().height());
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
  }

  // Its dock keeps that height when the perspective is shown again.
  const int height = dock->height();
  // The round trip stores and restores the layout; the exact height is compared afterwards, not
  // just the visibility.
  ASSERT_TRUE(workbench->ShowPerspective(EditorPerspective, harness.GetWindow()));
  ASSERT_TRUE(workbench->ShowPerspective(DefaultPerspective, harness.GetWindow()));
  settle();
  EXPECT_EQ(dock->height(), height);
}

// Run as a child by PerspectiveStateSurvivesANewProcess, on the file named by
// $WB_TEST_SHARED_PREFERENCES; the role says which half it plays.
TEST(WorkbenchHarnessProcess, Role)
{
  const char* file = std::getenv("WB_TEST_SHARED_PREFERENCES");
  const char* role = std::getenv("WB_TEST_ROLE");
  // In a normal run of the whole test program the variables are not set, so this half is skipped.
  if (file == nullptr || role == nullptr)
    GTEST_SKIP() << "only run as a child";
  vrex::testing::WorkbenchHarness::Options options;
  // A path in the options takes precedence over the harness's own environment variable, so both
  // child processes really use the shared file.
  options.preferencesFile = file;
  vrex::testing::WorkbenchHarness harness(options);
  ASSERT_TRUE(harness.LoadPlugin(PluginDir));
  orvane::IWorkbench::Pointer workbench = harness.GetWorkbench();
  ASSERT_TRUE(workbench->ShowPerspective(DefaultPerspective, harness.GetWindow()));
  // Both roles open both views first, so in the second role a hidden B means that the layout hid
  // it, and not that its dock is missing.
  ASSERT_TRUE(harness.OpenView(ViewA));
  ASSERT_TRUE(harness.OpenView(ViewB));
  if (std::string(role) == "first")
  {
    // In the editor perspective the user opens view A again.
    ASSERT_TRUE(workbench->ShowPerspective(EditorPerspective, harness.GetWindow()));
    ASSERT_TRUE(harness.OpenView(ViewA));
    ASSERT_TRUE(dockVisible(harness, ViewA));
    // Leaves the editor perspective with A shown, so that this layout is stored for the next
    // process.
    ASSERT_TRUE(workbench->ShowPerspective(DefaultPerspective, harness.GetWindow()));
  }
  else
  {
    // The stored editor layout (A shown, B hidden), not the descriptor's
    // default (every dock hidden).
    ASSERT_TRUE(workbench->ShowPerspective(EditorPerspective, harness.GetWindow()));
    EXPECT_TRUE(dockVisible(harness, ViewA));
    EXPECT_FALSE(dockVisible(harness, ViewB));
  }
}

TEST(WorkbenchHarnessProcesses, PerspectiveStateSurvivesANewProcess)
{
  const QString file = QString::fromStdString(crg::testing::testWorkingDirectory()) + "/shared-preferences.xml";
  // The order counts: the first child writes the state and must have ended, with its harness
  // destroyed and the preferences flushed, before the second one reads it.
  for (const char* role : {"first", "second"})
  {
    QProcess child;
    // Starts from the parent's environment, so the child keeps settings such as the Qt platform
    // and library paths.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("WB_TEST_SHARED_PREFERENCES", file);
    environment.insert("WB_TEST_ROLE", role);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=WorkbenchHarnessProcess.Role"});
    // Waits up to 120,000 ms, or two minutes, for a child that has to start a whole workbench.
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << role << "\n" << output.toStdString();
    // The exit code is also 0 when the test was skipped or the filter matched nothing; only this
    // line proves that the role really ran and passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << role << "\n" << output.toStdString();
  }
}

TEST_F(WorkbenchHarnessTest, IntroIsClosedFirstAndSeesWhetherTheWorkbenchCloses)
{
  orvane::IIntroManager* manager = harness.GetWorkbench()->GetIntroManager();
  EXPECT_TRUE(manager->HasIntro());
  // The product declares an intro, but none is open yet: HasIntro and GetIntro answer different
  // questions.
  EXPECT_TRUE(manager->GetIntro().IsNull());
  {
    orvane::IIntroPart::Pointer intro = harness.ShowIntro();
    ASSERT_TRUE(intro);
    EXPECT_TRUE(manager->GetIntro() == intro);
    // The part was told its standby state exactly once, with the default of ShowIntro.
    EXPECT_EQ(as<wbTestIntroPart>(intro)->standbyStates, std::vector<bool>{false});
    EXPECT_EQ(harness.GetPresentation()->GetEditorArea()->count(), 1) << "in the editor area";
    EXPECT_TRUE(harness.ShowIntro() == intro) << "one intro at a time";
    ASSERT_TRUE(harness.Close(intro));
  }
  EXPECT_TRUE(manager->GetIntro().IsNull());
  // This intro was closed on its own, so its destructor must see a workbench that is not closing.
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"destroyed intro closing=false"});

  // View B is opened before the intro, so the order of the destroy lines below is not simply the
  // order of opening.
  ASSERT_TRUE(harness.OpenView(ViewB));
  ASSERT_TRUE(harness.ShowIntro());
  ASSERT_TRUE(harness.CloseWorkbench());
  EXPECT_TRUE(harness.GetWorkbench()->IsClosing());
  const std::vector<std::string> lines = log.Lines();
  // One line from the first intro, then the second intro and view B, both destroyed while the
  // workbench closes. View B must come last, so parts can still rely on the intro being gone.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "destroyed intro closing=true") << "the intro closes first";
  EXPECT_EQ(lines[2], "destroyed org.vrex.test.views.b");
}

TEST_F(WorkbenchHarnessTest, PreferencePagesOpenForReal)
{
  orvane::IQtPreferencePage* page = harness.OpenPreferencePage("org.vrex.test.pages.editors");
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->GetQtControl(), nullptr);
  EXPECT_TRUE(page->GetQtControl()->isVisible());
  auto* box = page->GetQtControl()->findChild<QCheckBox*>("checkedBox");
  ASSERT_NE(box, nullptr);
  // Nothing has been stored yet, so the page shows its default of false.
  EXPECT_FALSE(box->isChecked());
  box->setChecked(true);
  EXPECT_TRUE(page->PerformOk());
  EXPECT_TRUE(harness.Preferences()->Node("org.vrex.test.editors")->GetBool("checked", false));
  // The only status text so far comes from PerformOk, which shows that the recorder is in place of
  // a real status bar.
  EXPECT_EQ(harness.StatusTexts(), std::vector<std::string>{"editor preferences stored"});
  // The box is changed without storing, so the store still holds true and PerformCancel has to
  // bring that back.
  box->setChecked(false);
  page->PerformCancel();
  EXPECT_TRUE(box->isChecked()) << "cancel shows the stored value again";
  // An unknown id gives null instead of an empty page.
  EXPECT_EQ(harness.OpenPreferencePage("org.vrex.test.pages.nonexistent"), nullptr);
}

TEST_F(WorkbenchHarnessTest, DocksShowTheViewsNameAndIconAndFocusActivatesTheirPart)
{
  auto* a = as<wbTestSelectionView>(harness.OpenView(ViewA));
  auto* b = as<wbTestListeningView>(harness.OpenView(ViewB));
  ASSERT_TRUE(a && b);
  QDockWidget* dockA = harness.GetPresentation()->FindDock(ViewA);
  ASSERT_NE(dockA, nullptr);
  EXPECT_EQ(dockA->windowTitle(), "View A");
  EXPECT_FALSE(dockA->windowIcon().isNull()) << "the icon from the plug-in's resources";
  EXPECT_EQ(a->GetPartName(), "View A");
  // B was opened last and is active, so the focus step below has a real change to cause.
  EXPECT_TRUE(harness.GetPage()->GetActivePart() == b);

  QWidget* window = harness.GetWindow()->GetShell();
  // A widget gets the keyboard focus only once its window is active, so the window is made active
  // before setFocus.
  QApplication::setActiveWindow(window);
  auto* label = dockA->widget()->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  // A QLabel has no focus policy by default; with this one it can stand for an input field inside
  // the view.
  label->setFocusPolicy(Qt::StrongFocus);
  label->setFocus();
  harness.ProcessEvents();
  EXPECT_TRUE(harness.GetPage()->GetActivePart() == a) << "focus inside a dock activates its view";
}

namespace
{
  // Closes a part and removes itself when the first selection arrives.
  struct ClosingListener : orvane::ISelectionListener
  {
    void SelectionChanged(const orvane::IWorkbenchPart::Pointer&, const orvane::ISelection::ConstPointer&) override
    {
      ++calls;
      // Changes the listener list while the service is going through it, and the next line
      // destroys a second listener of the same delivery.
      service->RemoveSelectionListener(this);
      page->ClosePart(page->FindView(toClose));
    }
    orvane::ISelectionService* service = nullptr;
    orvane::IWorkbenchPage* page = nullptr;
    QString toClose;
    int calls = 0;
  };

  struct ThreadListener : orvane::ISelectionListener
  {
    void SelectionChanged(const orvane::IWorkbenchPart::Pointer& part, const orvane::ISelection::ConstPointer&) override
    {
      threads.push_back(std::this_thread::get_id());
      parts.push_back(part->GetSite()->GetId());
    }
    std::vector<std::thread::id> threads;
    QStringList parts;
  };
}

TEST_F(WorkbenchHarnessTest, ListenersMayRemoveThemselvesAndCloseListeningPartsDuringADelivery)
{
  auto* a = as<wbTestSelectionView>(harness.OpenView(ViewA));
  ASSERT_NE(a, nullptr);
  orvane::ISelectionService* service = harness.GetWindow()->GetSelectionService();
  // Counts A's listener but neither the closing one nor B's, so the count must return to this
  // value when both are gone.
  const int listeners = service->GetListenerCount();
  ClosingListener closing;
  closing.service = service;
  closing.page = harness.GetPage().GetPointer();
  closing.toClose = ViewB;
  // Added before B's: B's listener comes later in the delivery's copied list,
  // after B has been closed and destroyed by this one.
  service->AddSelectionListener(&closing);
  // The pointer is only checked here and not used after Fire, because the view is destroyed during
  // that call.
  auto* b = as<wbTestListeningView>(harness.OpenView(ViewB));
  ASSERT_NE(b, nullptr);
  a->Fire(makeSelection());
  EXPECT_EQ(closing.calls, 1);
  EXPECT_FALSE(harness.GetPage()->FindView(ViewB));
  EXPECT_EQ(service->GetListenerCount(), listeners) << "B's and the closing listener are gone";
  a->Fire(makeSelection());
  EXPECT_EQ(closing.calls, 1);
  // A hears both selections: the changes made during the first delivery do not cost the remaining
  // listeners their call.
  EXPECT_EQ(a->received.size(), 2u);
}

TEST_F(WorkbenchHarnessTest, PartListenersGetOnlyTheirPartAndDeliveriesStayInTheFiringThread)
{
  auto* a = as<wbTestSelectionView>(harness.OpenView(ViewA));
  ASSERT_NE(a, nullptr);
  orvane::ISelectionService* service = harness.GetWindow()->GetSelectionService();
  ThreadListener onlyA, all;
  // One listener is bound to A's id, the other to no part, so the source view's selection must
  // reach only the second.
  service->AddSelectionListener(ViewA, &onlyA);
  service->AddSelectionListener(&all);
  harness.PostSelection("org.vrex.test.source", makeSelection());
  std::thread worker([a] { a->Fire(makeSelection()); });
  // Read before the join, since a joined std::thread only reports the empty id.
  const std::thread::id workerId = worker.get_id();
  // The join also makes it valid to read the listeners' lists here, as the worker has finished
  // writing to them.
  worker.join();
  EXPECT_EQ(onlyA.parts, QStringList({ViewA}));
  EXPECT_EQ(all.parts, QStringList({"org.vrex.test.source", ViewA}));
  ASSERT_EQ(all.threads.size(), 2u);
  EXPECT_EQ(all.threads[0], std::this_thread::get_id());
  // The delivery ran in the worker itself and was not queued for the main thread, so listeners
  // must expect calls from whichever thread fires.
  EXPECT_EQ(all.threads[1], workerId);
  // Removal needs the same part id as the registration, and it has to happen before the stack
  // objects go.
  service->RemoveSelectionListener(ViewA, &onlyA);
  service->RemoveSelectionListener(&all);
}
