// The registration evaluator on the user's path in the headless workbench:
// the Colin27 head at 4 mm, a copy moved by a known rigid transform and the
// registration that undoes the move, with provenance.
#include "QvrexCoregisRegistrationEvaluator.h"
#include "vrexRegEvaluationViewTestSupport.h"
#include <vrexLogTestBackends.h>
#include "vrexResultViewFormTestSupport.h"

#include <QvrexRegEvalSettingsWidget.h>

#include <vrexRegEvalPropertyTags.h>
#include <vrexRegEvalStyleProperty.h>
#include <vrexRegEvaluationObject.h>

#include <QvrexSingleNodeSelectionWidget.h>
#include <vrexFakeRenderWindowPart.h>
#include <vrexWorkbenchHarness.h>

#include <vrexGenericProperty.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

using vrex::testing::HeadScene;
using vrex::testing::RecordingBackend;
using vrex::testing::ScopedRegistration;

namespace
{
const QString ViewId = "org.vrex.views.coregis.evaluator";
const char* const HelperName = "RegistrationEvaluationHelper";

// Gives each test a workbench with the evaluator plugin loaded and the three scene nodes in the
// storage. The view is not opened here, so that a test can first put nodes of its own into the
// storage and see how the view meets them.
class RegistrationEvaluatorTest : public vrex::testing::ResultViewFormTest
{
protected:
  void SetUp() override
  {
    // An ASSERT in SetUp that fails also skips the test body, so the tests can use storage without
    // checking it.
    ASSERT_TRUE(harness.LoadPlugin(EVALUATOR_PLUGIN_FILE)) << harness.Problems().join("\n").toStdString();
    storage = harness.DataStorage();
    ASSERT_TRUE(storage);
    storage->Add(scene.target);
    storage->Add(scene.moving);
    storage->Add(scene.registration);
  }

  // Can be called again after CloseView; it then replaces view, controls and part, since those of
  // the closed view must not be used any more. An ASSERT in here ends Open alone and not the test
  // that called it.
  void Open()
  {
    view = dynamic_cast<QvrexCoregisRegistrationEvaluator*>(harness.OpenView(ViewId).GetPointer());
    ASSERT_NE(view, nullptr) << harness.Problems().join("\n").toStdString();
    controls = vrex::testing::FindForm("CoregisRegistrationEvaluatorControls");
    ASSERT_NE(controls, nullptr);
    part = dynamic_cast<vrex::testing::FakeRenderWindowPart*>(harness.GetActiveRenderWindowPart());
    ASSERT_NE(part, nullptr);
  }

  QvrexSingleNodeSelectionWidget* Selector(const char* name) const
  {
    return Get<QvrexSingleNodeSelectionWidget>(name);
  }

  vrex::DataNode::Pointer Helper() const { return storage->GetNamedNode(HelperName); }

  // Counts by name, so a user's node called the same is included. Helper() yields a single node
  // and could not show that a second one was left behind.
  int HelperCount() const
  {
    int count = 0;
    const auto all = storage->GetAll();
    for (const auto& node : *all)
      count += node->GetName() == HelperName ? 1 : 0;
    return count;
  }

  HeadScene scene;
  QvrexCoregisRegistrationEvaluator* view = nullptr;
  vrex::testing::FakeRenderWindowPart* part = nullptr;
  // Declared before logRegistration, which holds its address: members are destroyed in reverse
  // order, so the registration ends while the backend still exists.
  RecordingBackend log;
  ScopedRegistration logRegistration{ &log };
};
} // namespace

TEST_F(RegistrationEvaluatorTest, RegistrationFillsTheImagesAndStartBuildsTheHelperNode)
{
  Open();
  // Nothing is selected yet, and Start needs both a moving and a target node.
  EXPECT_FALSE(Get<QPushButton>("pbEval")->isEnabled());
  // The next step relies on this box: with it checked, choosing the registration alone fills both
  // image selectors.
  ASSERT_TRUE(Get<QCheckBox>("checkAutoSelect")->isChecked());
  Select("registrationNodeSelector", scene.registration);
  EXPECT_EQ(Selector("movingNodeSelector")->GetSelectedNode(), scene.moving);
  EXPECT_EQ(Selector("targetNodeSelector")->GetSelectedNode(), scene.target);

  // The crosshair is moved before Start, so that the position check below can tell a helper placed
  // by OnEvalBtnPushed from one that waits for the next slice change.
  part->SetSelectedPosition(vrex::Point3D(10.0, 20.0, 30.0));
  harness.ProcessEvents();
  Click("pbEval");

  vrex::DataNode::Pointer helper = Helper();
  ASSERT_TRUE(helper);
  EXPECT_EQ(HelperCount(), 1);
  bool isHelper = false;
  EXPECT_TRUE(helper->GetBoolProperty("helper object", isHelper) && isHelper);
  auto* evaluation = dynamic_cast<vrex::RegEvaluationObject*>(helper->GetData());
  ASSERT_NE(evaluation, nullptr);
  // Compares the addresses: the helper refers to the selected registration and the scene's own
  // nodes, not to copies of them.
  EXPECT_EQ(evaluation->GetRegistration(), scene.registration->GetData());
  EXPECT_EQ(evaluation->GetMovingNode(), scene.moving.GetPointer());
  EXPECT_EQ(evaluation->GetTargetNode(), scene.target.GetPointer());
  int blend = 0, checker = 0;
  bool contour = false;
  // The getter returns false when the property is missing, so each line checks both that the
  // property exists and that it holds the starting value, here 50.
  EXPECT_TRUE(helper->GetIntProperty(vrex::nodeProp_RegEvalBlendFactor, blend) && blend == 50);
  EXPECT_TRUE(helper->GetIntProperty(vrex::nodeProp_RegEvalCheckerCount, checker) && checker == 3);
  EXPECT_TRUE(helper->GetBoolProperty(vrex::nodeProp_RegEvalTargetContour, contour) && contour);
  auto* style = dynamic_cast<vrex::RegEvalStyleProperty*>(helper->GetProperty(vrex::nodeProp_RegEvalStyle));
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->GetValueAsId(), 0u);
  auto* position = dynamic_cast<vrex::Point3dProperty*>(helper->GetProperty(vrex::nodeProp_RegEvalCurrentPosition));
  ASSERT_NE(position, nullptr);
  EXPECT_EQ(position->GetValue(), part->GetSelectedPosition()) << "the session starts at the crosshair";

  for (const char* selector : { "registrationNodeSelector", "movingNodeSelector", "targetNodeSelector" })
    EXPECT_FALSE(Selector(selector)->isEnabled()) << selector;
  // The check box stays usable during a session, since CheckInputs returns early then and it
  // cannot change the images.
  EXPECT_TRUE(Get<QCheckBox>("checkAutoSelect")->isEnabled());
  EXPECT_FALSE(Get<QPushButton>("pbEval")->isVisible());
  EXPECT_TRUE(Get<QPushButton>("pbStop")->isVisible());
  EXPECT_TRUE(Get<QvrexRegEvalSettingsWidget>("evalSettings")->isVisible());

  // The settings widget is bound to the helper node: a style change reaches it and redraws.
  part->ResetRequestUpdateCount();
  // Moves the style from index 0 to 2, so the combo box really signals a change; setting the
  // current index again would signal nothing.
  Get<QComboBox>("comboStyle")->setCurrentIndex(2);
  style = dynamic_cast<vrex::RegEvalStyleProperty*>(helper->GetProperty(vrex::nodeProp_RegEvalStyle));
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->GetValueAsId(), 2u);
  // The count was reset after Start, whose own requests would blur it. One change has to lead to
  // one request, through SettingsChanged and OnSettingsChanged.
  EXPECT_EQ(part->GetRequestUpdateCount(), 1);

  // The crosshair moves the wipe position.
  part->SetSelectedPosition(vrex::Point3D(40.0, 8.0, 12.0));
  harness.ProcessEvents();
  position = dynamic_cast<vrex::Point3dProperty*>(helper->GetProperty(vrex::nodeProp_RegEvalCurrentPosition));
  ASSERT_NE(position, nullptr);
  EXPECT_EQ(position->GetValue(), part->GetSelectedPosition());

  Click("pbStop");
  EXPECT_EQ(HelperCount(), 0);
  // Ending a session with the button is not worth a message; NodeRemoved logs the end when a
  // node's removal caused it.
  EXPECT_TRUE(log.Count() == 0);
  EXPECT_TRUE(Get<QPushButton>("pbEval")->isVisible());
  EXPECT_FALSE(Get<QPushButton>("pbStop")->isVisible());
  EXPECT_TRUE(Selector("movingNodeSelector")->isEnabled());
}

TEST_F(RegistrationEvaluatorTest, WithoutRegistrationTheIdentityIsEvaluated)
{
  Open();
  Select("movingNodeSelector", scene.moving);
  Select("targetNodeSelector", scene.target);
  // Choosing the images must not fill in a registration, or the test would no longer reach the
  // identity branch.
  EXPECT_EQ(Selector("registrationNodeSelector")->GetSelectedNode(), nullptr);
  ASSERT_TRUE(Get<QPushButton>("pbEval")->isEnabled());
  Click("pbEval");
  auto* evaluation = dynamic_cast<vrex::RegEvaluationObject*>(Helper()->GetData());
  ASSERT_NE(evaluation, nullptr);
  ASSERT_NE(evaluation->GetRegistration(), nullptr);
  auto* registration =
    dynamic_cast<const crg::core::Registration<3, 3>*>(evaluation->GetRegistration()->GetRegistration());
  ASSERT_NE(registration, nullptr);
  crg::core::Registration<3, 3>::TargetPointType mapped;
  crg::core::Registration<3, 3>::MovingPointType point;
  // Three different values with mixed signs, so that a swapped axis, a flipped sign or an offset
  // would show in the mapped point.
  point[0] = 12.5;
  point[1] = -3.0;
  point[2] = 40.0;
  ASSERT_TRUE(registration->mapPointInverse(point, mapped));
  // Identity has to hand back the same numbers, so the comparison is exact and has no tolerance.
  EXPECT_EQ(mapped, point);
}

TEST_F(RegistrationEvaluatorTest, RemovingTheMovingImageEndsTheSessionOnce)
{
  Open();
  Select("registrationNodeSelector", scene.registration);
  Click("pbEval");
  ASSERT_EQ(HelperCount(), 1);
  storage->Remove(scene.moving);
  harness.ProcessEvents();
  EXPECT_EQ(HelperCount(), 0);
  // Compares the whole list, so a second message fails too. The helper's own removal re-enters
  // NodeRemoved, which must stay silent because the session flag is already cleared.
  EXPECT_EQ(log.Texts(vrex::LogLevel::Info),
            std::vector<std::string>{ "Stopped current Coregis evaluation session, because at least one relevant node "
                                      "was removed from storage." });
  EXPECT_TRUE(Get<QPushButton>("pbEval")->isVisible());

  // Without a session, a removal ends nothing and logs nothing.
  log.Clear();
  storage->Remove(scene.target);
  harness.ProcessEvents();
  EXPECT_TRUE(log.Count() == 0);
}

TEST_F(RegistrationEvaluatorTest, ClosingTheViewRemovesTheHelperNode)
{
  Open();
  Select("registrationNodeSelector", scene.registration);
  Click("pbEval");
  ASSERT_EQ(HelperCount(), 1);
  // The session is still running when the view closes, so the destructor has to take the helper
  // out of the storage; the user's registration must stay.
  ASSERT_TRUE(harness.CloseView(ViewId));
  harness.ProcessEvents();
  EXPECT_EQ(HelperCount(), 0);
  EXPECT_TRUE(storage->Exists(scene.registration));
}

TEST_F(RegistrationEvaluatorTest, LeftHelperIsTakenOverButAUsersNodeOfThatNameIsNot)
{
  // A user's node that only shares the name stays, also over a session.
  auto users = vrex::DataNode::New();
  users->SetName(HelperName);
  storage->Add(users);
  Open();
  Select("registrationNodeSelector", scene.registration);
  Click("pbEval");
  Click("pbStop");
  EXPECT_TRUE(storage->Exists(users));
  // Removed so that HelperCount at the end counts evaluation helpers and not this node.
  storage->Remove(users);

  // A helper left by an earlier view is taken over and replaced at the next start.
  ASSERT_TRUE(harness.CloseView(ViewId));
  auto left = vrex::DataNode::New();
  left->SetName(HelperName);
  // The evaluation data and the helper flag set this node apart from the user's node above, which
  // had nothing but the name.
  left->SetData(vrex::RegEvaluationObject::New());
  left->SetBoolProperty("helper object", true);
  storage->Add(left);
  Open();
  // Opening the view adopts the old helper without removing it; the removal comes with the next
  // Start.
  EXPECT_TRUE(storage->Exists(left));
  Select("registrationNodeSelector", scene.registration);
  Click("pbEval");
  EXPECT_FALSE(storage->Exists(left));
  EXPECT_EQ(HelperCount(), 1);
}

// Arrow keys on Start or Stop keep the focus there, where Qt would move it
// on to the style box below them (which the next arrow key would change);
// Tab still moves it on.
TEST_F(RegistrationEvaluatorTest, ArrowKeysKeepTheFocusOnStartAndStop)
{
  Open();
  Select("registrationNodeSelector", scene.registration);
  auto* evaluate = Get<QPushButton>("pbEval");
  auto* stop = Get<QPushButton>("pbStop");
  auto* style = Get<QComboBox>("comboStyle");
  // Asks the window for its focus widget, which works even when the window is not the active one,
  // as can happen without a display.
  QWidget* window = evaluate->window();
  // Start is tested first, then a click on it begins the session and puts Stop in its place for
  // the second round.
  for (const bool running : { false, true })
  {
    SCOPED_TRACE(running ? "Stop" : "Start");
    if (running)
      Click("pbEval");
    QPushButton* button = running ? stop : evaluate;
    ASSERT_TRUE(button->isVisible());
    button->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(button, window->focusWidget());
    const int before = style->currentIndex();
    for (const Qt::Key key : { Qt::Key_Down, Qt::Key_Right, Qt::Key_Down, Qt::Key_Up, Qt::Key_Left })
    {
      // The key goes to whichever widget has the focus now, not to the button. If the first Down
      // slipped through to the style box, the following keys would change the style, as they would
      // for a user.
      QTest::keyClick(window->focusWidget(), key);
      harness.ProcessEvents();
    }
    EXPECT_EQ(button, window->focusWidget()) << "an arrow key moved the focus";
    EXPECT_EQ(before, style->currentIndex()) << "an arrow key changed the style";
  }
  QTest::keyClick(stop, Qt::Key_Tab);
  harness.ProcessEvents();
  EXPECT_NE(stop, window->focusWidget()) << "Tab moves the focus on";
  Click("pbStop");
}
