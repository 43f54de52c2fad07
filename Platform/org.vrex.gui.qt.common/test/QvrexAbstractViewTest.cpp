/*
 * Tests how views built on the abstract view class meet the workbench: preferences, data storage
 * events, selections, and the render window part they work with. The views come from a test plugin
 * and write what happens to them into a shared log, which Take returns and empties, so each
 * comparison covers just the lines since the previous Take. Whether ProcessEvents is called before
 * a comparison matters: a line seen without it was delivered synchronously, a line seen only after
 * it was posted. The fixture builds a new harness for each test and clears the log before and
 * after.
 */
#include "qtcTestViews.h"

#include "QvrexSliceNavigationListener.h"
#include "vrexDataNodeSelection.h"
#include "vrexDataStorageEditorInput.h"
#include "vrexFakeRenderWindowPart.h"
#include "vrexIDataStorageService.h"
#include "vrexRenderWindowPartTracker.h"
#include "vrexRenderingManager.h"
#include "vrexWorkbenchHarness.h"
#include "vrexWorkbenchSetUp.h"

#include <ctkPluginContext.h>
#include <orvaneIWorkbenchPartConstants.h>
#include <orvaneStructuredSelection.h>
#include <vrexIPreferences.h>

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
#include <thread>

namespace
{
const QString PluginDir = QTC_TEST_PLUGIN_DIR;
const QString RecordingId = "org.vrex.test.qtcommon.views.recording";
const QString ListeningId = "org.vrex.test.qtcommon.views.listening";
const QString OpeningId = "org.vrex.test.qtcommon.views.opening";
const std::string Recording = RecordingId.toStdString();
const std::string Listening = ListeningId.toStdString();

using Lines = std::vector<std::string>;

vrex::DataNode::Pointer Node(const char* name)
{
  auto node = vrex::DataNode::New();
  node->SetName(name);
  return node;
}

// Gives null both for a null part and for a part of another type.
template <class T>
T* As(const orvane::IWorkbenchPart::Pointer& part)
{
  return dynamic_cast<T*>(part.GetPointer());
}

// The lines logged since the last call.
Lines Take()
{
  Lines lines = qtcLogTexts();
  qtcLog().clear();
  return lines;
}

int Count(const Lines& lines, const std::string& line)
{
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

class QvrexAbstractViewTest : public ::testing::Test
{
protected:
  // The log outlives a single test, so it is emptied before the plugin is loaded. A failed
  // assertion here keeps the test body from running.
  void SetUp() override
  {
    qtcLog().clear();
    ASSERT_TRUE(harness.LoadPlugin(PluginDir)) << harness.Problems().join("\n").toStdString();
  }
  void TearDown() override { qtcLog().clear(); }

  // Uses a non-fatal check because a function that returns a value cannot use ASSERT; it can
  // return null, so callers assert the result before they use it.
  template <class T>
  T* Open(const QString& id)
  {
    T* view = As<T>(harness.OpenView(id));
    EXPECT_NE(nullptr, view) << harness.Problems().join("\n").toStdString();
    return view;
  }

  vrex::testing::WorkbenchHarness harness;
};
} // namespace

// A new view gets one preference call after its creation, and later writes are gathered into one
// call per run of the event loop.
TEST_F(QvrexAbstractViewTest, PreferencesComeOnceAfterCreationAndOncePerBurst)
{
  ASSERT_TRUE(Open<qtcRecordingView>(RecordingId));
  const std::string changed = Recording + " preferences /" + Recording;
  EXPECT_EQ((Lines{ Recording + " created", changed }), Take());

  vrex::IPreferences* node = harness.Preferences()->Node(Recording);
  // Seven writes to seven different keys, with the values 10 to 16, must end in one log line.
  for (int i = 0; i < 7; ++i)
    node->PutInt("key " + std::to_string(i), 10 + i);
  EXPECT_TRUE(Take().empty()) << "delivered from the event loop, not per key";
  harness.ProcessEvents();
  EXPECT_EQ((Lines{ changed }), Take());

  // Writes elsewhere, and a write that changes nothing, give none.
  harness.Preferences()->Node("org.vrex.test.qtcommon.views.other")->Put("a", "1");
  // A child node and the root are also foreign to the view: just changes of its own node count,
  // not those above or below it in the tree.
  harness.Preferences()->Node(Recording + "/child")->Put("a", "1");
  harness.Preferences()->Put("root key", "1");
  // The key already holds 10 from the loop, so this write changes nothing.
  node->PutInt("key 0", 10);
  harness.ProcessEvents();
  EXPECT_TRUE(Take().empty());

  // Removing a key counts as a change just as writing one does.
  node->Remove("key 1");
  harness.ProcessEvents();
  EXPECT_EQ((Lines{ changed }), Take());
}

// Storage events raised in the GUI thread reach the hooks before the call that caused them
// returns; those raised in another thread wait for the event loop.
TEST_F(QvrexAbstractViewTest, NodeHooksAreSynchronousInTheGuiThreadAndRepostedFromOthers)
{
  auto* view = Open<qtcRecordingView>(RecordingId);
  ASSERT_TRUE(view);
  const vrex::DataStorage::Pointer storage = harness.DataStorage();
  ASSERT_TRUE(storage);
  EXPECT_EQ(storage, view->GetDataStorage());
  // Drops the lines from opening the view, so that the next comparison holds nothing but the
  // storage events.
  Take();

  auto own = Node("own");
  storage->Add(own);
  // No ProcessEvents in between: the line has to be there as soon as Add returns.
  EXPECT_EQ((Lines{ Recording + " added own" }), Take());
  view->RemoveOwnNode(own);
  EXPECT_TRUE(view->removedDuringOwnRemoval);
  EXPECT_EQ((Lines{ Recording + " removed own" }), Take());

  // Messages of a pool thread: posted, and the removed node lives until its hook ran.
  auto changing = Node("changing");
  storage->Add(changing);
  // The test keeps no pointer to this node. Once it is out of the storage, the hook can still read
  // its name only if the pending call holds a reference.
  storage->Add(Node("leaving"));
  Take();
  std::thread worker(
    [&storage, &changing]()
    {
      changing->Modified();
      storage->Remove(storage->GetNamedNode("leaving"));
    });
  // After the join both events have been raised, so an empty log shows that they are waiting and
  // not merely late.
  worker.join();
  EXPECT_TRUE(Take().empty());
  // The removal itself has already taken effect; it is just the view's hook that is still pending.
  EXPECT_FALSE(storage->GetNamedNode("leaving"));
  harness.ProcessEvents();
  const std::vector<qtcLogEntry> entries = qtcLog();
  // Both calls arrive, in the order in which the worker raised them, and both run in the GUI
  // thread.
  ASSERT_EQ(2u, entries.size());
  EXPECT_EQ(Recording + " changed changing", entries[0].text);
  EXPECT_EQ(Recording + " removed leaving", entries[1].text);
  EXPECT_TRUE(entries[0].guiThread);
  EXPECT_TRUE(entries[1].guiThread);
}

// Closing a view ends all its subscriptions and discards calls that were posted but not yet
// delivered.
TEST_F(QvrexAbstractViewTest, NothingArrivesOnceTheViewIsClosed)
{
  const vrex::DataStorage::Pointer storage = harness.DataStorage();
  // Taken before the view is opened, as the baseline that the listener count must return to after
  // the view is closed.
  const auto listenersBefore = storage->RemoveNodeEvent.GetNumberOfListeners();
  auto* view = Open<qtcRecordingView>(RecordingId);
  ASSERT_TRUE(view);
  auto own = Node("own");
  auto other = Node("other");
  storage->Add(own);
  storage->Add(other);
  view->SetNodeToRemoveOnDestruction(own);
  Take();

  // Calls pending when the view closes are dropped.
  harness.Preferences()->Node(Recording)->Put("pending", "1");
  std::thread([&other]() { other->Modified(); }).join();
  ASSERT_TRUE(harness.CloseView(RecordingId));
  // The exact match also shows that the view is no longer told of the node which its own
  // destructor removes: there is no line for a removed node.
  EXPECT_EQ((Lines{ Recording + " destroyed" }), Take());
  EXPECT_FALSE(storage->Exists(own)) << "the destructor removed its node";
  EXPECT_EQ(listenersBefore, storage->RemoveNodeEvent.GetNumberOfListeners());

  // New events of both kinds follow the closing, and the event loop runs once more, so neither the
  // dropped calls nor new ones can turn up late.
  storage->Remove(other);
  harness.Preferences()->Node(Recording)->Put("later", "1");
  harness.ProcessEvents();
  EXPECT_TRUE(Take().empty());
}

// A plugin reaches the same storage as the harness through the registered service name, and an
// editor on that storage is found again instead of being opened twice.
TEST_F(QvrexAbstractViewTest, TheServiceIsFoundThroughAPluginContext)
{
  ctkPluginContext* context = qtcPluginContext();
  ASSERT_NE(nullptr, context);
  const ctkServiceReference reference = context->getServiceReference("org.vrex.service.IDataStorageService");
  ASSERT_TRUE(reference);
  auto* service = context->getService<vrex::IDataStorageService>(reference);
  ASSERT_NE(nullptr, service);
  ASSERT_TRUE(service->GetActiveDataStorage());
  EXPECT_EQ(harness.DataStorage(), service->GetActiveDataStorage()->GetDataStorage());

  // The editor of a storage is found by a new input on the same reference.
  auto* fake = harness.OpenFakeRenderWindowPart();
  ASSERT_NE(nullptr, fake);
  // A newly built input, not the one the editor was opened with, so the match has to come from
  // DataStorageEditorInput's equality, which compares the storages.
  const orvane::IEditorInput::Pointer input(new vrex::DataStorageEditorInput(service->GetDefaultDataStorage()));
  EXPECT_EQ(harness.GetPage()->FindEditor(input), fake);
  EXPECT_EQ(fake, harness.OpenFakeRenderWindowPart()) << "opened once";
  EXPECT_EQ(1, harness.GetPage()->GetEditorReferences().size());
  // Its time is the rendering manager's, which the workbench's windows follow.
  EXPECT_EQ(vrex::RenderingManager::GetInstance()->GetTimeNavigationController(),
            fake->GetTimeNavigationController());
  // The part interface has its own constant for updating everything; it has to keep the value of
  // the rendering manager's request type.
  EXPECT_EQ(int(vrex::RenderingManager::REQUEST_UPDATE_ALL), vrex::IRenderWindowPart::REQUEST_UPDATE_ALL);
}

// Selections of data nodes reach a listening view as a node list in the order of the selection.
// Selections of other objects are ignored, and an empty one is delivered.
TEST_F(QvrexAbstractViewTest, DataNodeSelectionsReachTheConnector)
{
  auto* listening = Open<qtcListeningView>(ListeningId);
  auto* recording = Open<qtcRecordingView>(RecordingId);
  ASSERT_TRUE(listening && recording);
  const auto a = Node("a"), b = Node("b");

  // Posted in the order b, a, so that a list sorted by name or creation would be noticed.
  harness.PostDataNodeSelection({ b, a });
  ASSERT_EQ(1, listening->selections.size());
  EXPECT_EQ((QList<vrex::DataNode::Pointer>{ b, a }), listening->selections.last());
  EXPECT_EQ((QList<vrex::DataNode::Pointer>{ b, a }), recording->GetDataManagerSelection());

  // Another kind of selection is ignored; nodes a view fires arrive.
  harness.PostSelection("org.vrex.test.qtcommon.source",
                        orvane::ISelection::ConstPointer(new orvane::StructuredSelection(
                          orvane::Object::Pointer(new vrex::DataStorageEditorInput()))));
  EXPECT_EQ(1, listening->selections.size());
  recording->FireNodesSelected({ a });
  ASSERT_EQ(2, listening->selections.size());
  EXPECT_EQ((QList<vrex::DataNode::Pointer>{ a }), listening->selections.last());
  // An empty node selection is news, unlike a foreign one: the count rises from 2 to 3 and the
  // list is empty.
  harness.PostDataNodeSelection({});
  ASSERT_EQ(3, listening->selections.size());
  EXPECT_TRUE(listening->selections.last().isEmpty());

  // After this the connector is deaf: the next post leaves the count at 3.
  listening->connector.RemovePostSelectionListener();
  harness.PostDataNodeSelection({ a });
  EXPECT_EQ(3, listening->selections.size());
}

// Only the OPEN flag may create the display editor. The other requests return what is there, or
// null, and a second OPEN returns the editor that exists.
TEST_F(QvrexAbstractViewTest, OpenOpensTheDisplayEditorOnce)
{
  auto* view = Open<qtcRecordingView>(RecordingId);
  ASSERT_TRUE(view);
  EXPECT_EQ(nullptr, view->GetRenderWindowPart());
  EXPECT_EQ(nullptr, view->GetRenderWindowPart(vrex::WorkbenchUtil::ACTIVATE));
  EXPECT_EQ(0, harness.GetPage()->GetEditorReferences().size()) << "NONE and ACTIVATE open nothing";

  vrex::IRenderWindowPart* part = view->GetRenderWindowPart(vrex::WorkbenchUtil::OPEN);
  auto* fake = dynamic_cast<vrex::testing::FakeRenderWindowPart*>(part);
  ASSERT_NE(nullptr, fake);
  // The name is the label which the storage service gives its default reference, passed on by the
  // editor input.
  EXPECT_EQ("Default DataStorage", qtcPartName(part));
  EXPECT_EQ(part, harness.GetActiveRenderWindowPart());
  EXPECT_EQ(part, view->GetRenderWindowPart(0));
  EXPECT_EQ(part, view->GetRenderWindowPart(vrex::WorkbenchUtil::OPEN));
  EXPECT_EQ(1, harness.GetPage()->GetEditorReferences().size());

  // A call without an argument counts as type 0, so the three calls give two of type 0, one of
  // type 2 and none of type 1.
  part->RequestUpdate(0);
  part->RequestUpdate();
  part->RequestUpdate(2);
  EXPECT_EQ(2, fake->GetRequestUpdateCount(0));
  EXPECT_EQ(1, fake->GetRequestUpdateCount(2));
  EXPECT_EQ(0, fake->GetRequestUpdateCount(1));
  EXPECT_EQ(3, fake->GetRequestUpdateCount());

  // ACTIVATE brings the part back from a view.
  harness.GetPage()->Activate(orvane::IWorkbenchPart::Pointer(view));
  EXPECT_EQ(part, view->GetRenderWindowPart(vrex::WorkbenchUtil::ACTIVATE));
  EXPECT_EQ(harness.GetPage()->GetActivePart(), fake);
}

// A view that asks for the display editor while it is itself being created must be created just
// once, get the editor, and still end up as the active part.
TEST_F(QvrexAbstractViewTest, OpenDuringCreationOpensTheEditorWithoutRecreatingTheView)
{
  auto* view = Open<qtcOpeningView>(OpeningId);
  ASSERT_TRUE(view);
  const Lines lines = Take();
  EXPECT_EQ(1, Count(lines, OpeningId.toStdString() + " created"));
  EXPECT_EQ(1, Count(lines, OpeningId.toStdString() + " opened Default DataStorage"));
  ASSERT_NE(nullptr, view->partAtCreation);
  EXPECT_EQ(view->partAtCreation, harness.GetActiveRenderWindowPart());
  EXPECT_EQ(harness.GetPage()->GetActivePart(), view);
  EXPECT_EQ(1, harness.GetPage()->GetViews().size());
  EXPECT_EQ(1, harness.GetPage()->GetEditorReferences().size());
}

// Walks a listening view through switching, input changes and closing, with the exact log lines as
// the check of order: the old part is always deactivated before the new one is activated.
TEST_F(QvrexAbstractViewTest, ListenersFollowTheActiveRenderWindowPart)
{
  auto* a = harness.OpenFakeRenderWindowPart("A");
  ASSERT_TRUE(a);
  auto* view = Open<qtcListeningView>(ListeningId);
  ASSERT_TRUE(view);
  EXPECT_EQ(a, view->partAtCreation) << "the current part is asked for, not announced";
  // Drops the lines from opening the view; from here on the log shows changes of the part only.
  Take();

  auto* b = harness.OpenFakeRenderWindowPart("B");
  ASSERT_TRUE(b);
  EXPECT_EQ((Lines{ Listening + " deactivated A", Listening + " activated B" }), Take());
  EXPECT_EQ(a, harness.SetActiveRenderWindowPart(a));
  EXPECT_EQ((Lines{ Listening + " deactivated B", Listening + " activated A" }), Take());

  // Activating a view keeps the current editor; the input of another part is no concern.
  harness.GetPage()->Activate(orvane::IWorkbenchPart::Pointer(view));
  // B is open but not current, so the tracker filters its input change out. The same event from A
  // further down gets through.
  b->FirePropertyChange(orvane::IWorkbenchPartConstants::PROP_INPUT);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(a, harness.GetActiveRenderWindowPart());
  a->FirePropertyChange(orvane::IWorkbenchPartConstants::PROP_INPUT);
  EXPECT_EQ((Lines{ Listening + " inputchanged A" }), Take());

  // Closing the active part deactivates it first; the next tab becomes active.
  ASSERT_TRUE(harness.Close(orvane::IWorkbenchPart::Pointer(a)));
  // The two lines come out the same whether the page first reports A as closed or B as activated,
  // since the tracker's current part passes from A to B in either case.
  EXPECT_EQ((Lines{ Listening + " deactivated A", Listening + " activated B" }), Take());
  EXPECT_EQ(b, harness.GetActiveRenderWindowPart());

  ASSERT_TRUE(harness.CloseView(ListeningId));
  Take();
  harness.OpenFakeRenderWindowPart("C");
  EXPECT_TRUE(Take().empty());
  // The closed view has taken itself out of the tracker, which would otherwise keep calling a
  // destroyed listener.
  EXPECT_EQ(0, harness.GetSetUp()->GetRenderWindowPartTracker()->GetListenerCount());
}

// The listener compares the part's position and time with the last values it saw and signals from
// the event loop, so several navigation events from one move end in one signal of each kind.
TEST_F(QvrexAbstractViewTest, TheSliceListenerReportsEachRealChangeOnce)
{
  auto* fake = harness.OpenFakeRenderWindowPart();
  ASSERT_TRUE(fake);
  QvrexSliceNavigationListener listener;
  // The listener is driven by hand here, without the tracker. The spies are attached after this
  // call and count from there on.
  listener.RenderWindowPartActivated(fake);
  QSignalSpy slices(&listener, &QvrexSliceNavigationListener::SliceChanged);
  QSignalSpy positions(&listener, &QvrexSliceNavigationListener::SelectedPositionChanged);
  QSignalSpy times(&listener, &QvrexSliceNavigationListener::SelectedTimePointChanged);

  // One crosshair move shifts all three planes: one signal of each kind.
  const vrex::Point3D p(10.0, 20.0, 30.0);
  fake->SetSelectedPosition(p);
  // The fake maps coordinates to slice numbers one to one: x = 10 is the sagittal slice, y = 20
  // the coronal and z = 30 the axial one.
  EXPECT_EQ(30u, fake->GetSliceNavigationController("axial")->GetSlice()->GetPos());
  EXPECT_EQ(10u, fake->GetSliceNavigationController("sagittal")->GetSlice()->GetPos());
  EXPECT_EQ(20u, fake->GetSliceNavigationController("coronal")->GetSlice()->GetPos());
  harness.ProcessEvents();
  EXPECT_EQ(1, slices.count());
  ASSERT_EQ(1, positions.count());
  EXPECT_EQ(p, positions.first().first().value<vrex::Point3D>());
  EXPECT_EQ(0, times.count());
  EXPECT_EQ(p, listener.GetCurrentSelectedPosition());
  EXPECT_EQ(p, fake->GetSelectedPosition());

  fake->SetSelectedPosition(p);
  harness.ProcessEvents();
  EXPECT_EQ(1, slices.count()) << "an unchanged position gives none";

  vrex::TimeNavigationController* time = fake->GetTimeNavigationController();
  ASSERT_NE(nullptr, time);
  // Relative to the current time point, so that it is a real change whatever the controller, which
  // the rendering manager shares, was left at.
  const double t = time->GetSelectedTimePoint() + 250.0;
  time->SetSelectedTimePoint(t);
  harness.ProcessEvents();
  // A new time point also raises the general slice signal, from 1 to 2, while the position signal
  // stays at 1.
  EXPECT_EQ(2, slices.count());
  ASSERT_EQ(1, times.count());
  EXPECT_DOUBLE_EQ(t, times.first().first().toDouble());
  EXPECT_DOUBLE_EQ(t, listener.GetCurrentSelectedTimePoint());
  EXPECT_DOUBLE_EQ(t, fake->GetSelectedTimePoint());
  EXPECT_EQ(1, positions.count());

  // Another part is compared with the last values; a deactivated or closed part is not followed.
  auto* other = harness.OpenFakeRenderWindowPart("other");
  ASSERT_TRUE(other);
  // Set before the listener knows this part, so the signals that follow can only come from the
  // comparison on activation: slices go from 2 to 3, positions from 1 to 2.
  other->SetSelectedPosition(vrex::Point3D(1.0, 2.0, 3.0));
  listener.RenderWindowPartActivated(other);
  harness.ProcessEvents();
  EXPECT_EQ(3, slices.count());
  EXPECT_EQ(2, positions.count());
  listener.RenderWindowPartDeactivated(other);
  other->SetSelectedPosition(vrex::Point3D(4.0, 5.0, 6.0));
  harness.ProcessEvents();
  EXPECT_EQ(3, slices.count());
  // The first part still stands at (10, 20, 30) while the listener last saw (1, 2, 3), so the
  // switch itself counts as a move.
  listener.RenderWindowPartActivated(fake);
  harness.ProcessEvents();
  EXPECT_EQ(4, slices.count()) << "the switch back moved the crosshair";
  ASSERT_TRUE(harness.Close(orvane::IWorkbenchPart::Pointer(fake)));
  // The controller belongs to the rendering manager and outlives the closed editor, so it still
  // announces this change; the listener must have let go of it.
  time->SetSelectedTimePoint(t + 100.0);
  harness.ProcessEvents();
  EXPECT_EQ(4, slices.count()) << "a closed part is not followed";
}

// Detach destroys the tracker but leaves the editor open. From then on even OPEN returns null, and
// it must not open a second editor either.
TEST_F(QvrexAbstractViewTest, RenderWindowPartsAreNullOnceTheTrackingIsGone)
{
  auto* view = Open<qtcRecordingView>(RecordingId);
  ASSERT_TRUE(view);
  ASSERT_TRUE(harness.OpenFakeRenderWindowPart());
  ASSERT_NE(nullptr, view->GetRenderWindowPart());
  harness.GetSetUp()->Detach();
  EXPECT_EQ(nullptr, view->GetRenderWindowPart(vrex::WorkbenchUtil::OPEN));
  EXPECT_EQ(1, harness.GetPage()->GetEditorReferences().size());
}

// The inner block ends the harness and its set-up, so the last two checks run with no set-up alive
// and have to get null instead of a stale pointer.
TEST(QvrexAbstractViewShutdown, NoServiceWithoutASetUp)
{
  {
    vrex::testing::WorkbenchHarness harness;
    EXPECT_EQ(harness.GetSetUp(), vrex::WorkbenchSetUp::GetCurrent());
    ASSERT_NE(nullptr, vrex::WorkbenchSetUp::LookUpDataStorageService());
  }
  EXPECT_EQ(nullptr, vrex::WorkbenchSetUp::GetCurrent());
  EXPECT_EQ(nullptr, vrex::WorkbenchSetUp::LookUpDataStorageService());
}
