// The registration manipulator on the user's path in the headless workbench:
// a manual correction on top of a translation registration, stored with its
// provenance and its mapped moving image (checked against ITK's resample
// filter), the start of a new registration, the centre choices, and the ends
// of a session.
#include "QvrexCoregisRegistrationManipulator.h"
#include "vrexRegEvaluationViewTestSupport.h"
#include <vrexLogTestBackends.h>

#include "../vrexRegVisTestSupport.h"
#include "vrexResultViewFormTestSupport.h"

#include <QvrexRegistrationManipulationWidget.h>

#include <vrexRegEvaluationObject.h>

#include <QvrexSingleNodeSelectionWidget.h>
#include <vrexFakeRenderWindowPart.h>
#include <vrexRecordingStatusBarImplementation.h>
#include <vrexWorkbenchHarness.h>

#include <vrexImageCast.h>
#include <vrexStringProperty.h>

#include <itkCompositeTransform.h>
#include <itkLinearInterpolateImageFunction.h>
#include <itkTranslationTransform.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <cmath>
#include <functional>

using vrex::testing::HeadImage;
using vrex::testing::HeadScene;
using vrex::testing::RecordingBackend;
using vrex::testing::ScopedRegistration;

namespace
{
// Id handed to the workbench harness to open and close the view under test.
const QString ViewId = "org.vrex.views.coregis.manipulator";
// Name of the node that carries the interim registration. One node of this name means that a
// session is running, and none means that it has ended, so the tests count it to follow the view's
// state.
const char* const HelperName = "RegistrationManipulationEvaluationHelper";
using Reg3 = crg::core::Registration<3, 3>;

// The result is also used as a target point below, which works because both spaces of Reg3 have
// three dimensions.
Reg3::MovingPointType P(double x, double y, double z)
{
  Reg3::MovingPointType p;
  p[0] = x;
  p[1] = y;
  p[2] = z;
  return p;
}

// Fixture with two images and one base registration in the storage. Each test gets a new instance,
// so nodes and log messages don't carry over. The view isn't opened here but by each test, after
// it has put any extra nodes of its own into the storage.
class RegistrationManipulatorTest : public vrex::testing::ResultViewFormTest
{
protected:
  void SetUp() override
  {
    // A failed ASSERT in SetUp keeps the test body from running, so the tests can rely on a loaded
    // plugin and a valid storage.
    ASSERT_TRUE(harness.LoadPlugin(MANIPULATOR_PLUGIN_FILE)) << harness.Problems().join("\n").toStdString();
    storage = harness.DataStorage();
    ASSERT_TRUE(storage);
    storage->Add(scene.target);
    storage->Add(scene.moving);
    // The base: a translation registration with the images' provenance.
    auto wrapper = vrex::CRGRegistrationWrapper::New(vrex::testing::TranslationRegistration(3.0, -4.0, 6.0));
    // The UIDs written here are the ones the images themselves carry. They are the link by which
    // selecting the base can bring up the right moving and target images.
    base = vrex::generateRegistrationResultNode("base", wrapper, "test.translation",
                                                vrex::EnsureUID(scene.moving->GetData()),
                                                vrex::EnsureUID(scene.target->GetData()));
    storage->Add(base);
  }

  // Opens the view and fetches the pointers the tests work with. They aren't owned here and belong
  // to one opening of the view, so call this again after CloseView before using them.
  void Open()
  {
    view = dynamic_cast<QvrexCoregisRegistrationManipulator*>(harness.OpenView(ViewId).GetPointer());
    ASSERT_NE(view, nullptr) << harness.Problems().join("\n").toStdString();
    controls = vrex::testing::FindForm("CoregisRegistrationManipulatorControls");
    ASSERT_NE(controls, nullptr);
    part = dynamic_cast<vrex::testing::FakeRenderWindowPart*>(harness.GetActiveRenderWindowPart());
    ASSERT_NE(part, nullptr);
  }

  // Sends a real mouse click, so a disabled button doesn't react, and then runs the event loop so
  // that queued reactions are done before the caller checks anything.
  void Click(QAbstractButton* button)
  {
    QTest::mouseClick(button, Qt::LeftButton);
    harness.ProcessEvents();
  }
  void Click(const char* name) { Click(Get<QAbstractButton>(name)); }

  QvrexRegistrationManipulationWidget* Widget() const
  {
    return Get<QvrexRegistrationManipulationWidget>("manipulationWidget");
  }

  // The interim registration of the running session, from the helper node.
  const Reg3* Interim() const
  {
    // Looked up anew on each call, so a caller sees the state after the latest edit. The result is
    // null without a helper node, with other data in it, without a registration, or when that
    // isn't 3D to 3D. The pointer is borrowed from the node's data and should not be kept across
    // edits.
    auto node = storage->GetNamedNode(HelperName);
    auto* evaluation = node ? dynamic_cast<vrex::RegEvaluationObject*>(node->GetData()) : nullptr;
    return evaluation != nullptr && evaluation->GetRegistration() != nullptr
             ? dynamic_cast<const Reg3*>(evaluation->GetRegistration()->GetRegistration())
             : nullptr;
  }

  // Node names need not be unique in the storage, so this counts exact matches instead of looking
  // up one node. That lets a test tell one helper from two, and 0 proves absence.
  int Count(const std::string& name) const
  {
    int count = 0;
    const auto all = storage->GetAll();
    for (const auto& node : *all)
      count += node->GetName() == name ? 1 : 0;
    return count;
  }

  vrex::Point3D MovingCenter() const
  {
    return dynamic_cast<vrex::Image*>(scene.moving->GetData())->GetTimeGeometry()->GetCenterInWorld();
  }
  vrex::Point3D TargetCenter() const
  {
    return dynamic_cast<vrex::Image*>(scene.target->GetData())->GetTimeGeometry()->GetCenterInWorld();
  }

  HeadScene scene;
  vrex::DataNode::Pointer base;
  QvrexCoregisRegistrationManipulator* view = nullptr;
  vrex::testing::FakeRenderWindowPart* part = nullptr;
  RecordingBackend log;
  // Holds the address of log and must stay declared after it: members are destroyed in reverse
  // order, so this one goes while the backend still exists.
  ScopedRegistration logRegistration{ &log };
};
} // namespace

// Runs a whole session and checks the result twice against independent calculations: single points
// against a formula written out by hand, and the mapped image against a separate ITK pipeline.
TEST_F(RegistrationManipulatorTest, ConfirmStoresTheBaseFollowedByTheManualTransformAndItsMappedImage)
{
  Open();
  Click("radioSelectedReg");
  // Selecting the base alone has to fill both image selectors and to propose a name made from the
  // base's name and the suffix " manual refined".
  Select("registrationNodeSelector", base);
  EXPECT_EQ(Get<QvrexSingleNodeSelectionWidget>("movingNodeSelector")->GetSelectedNode(), scene.moving);
  EXPECT_EQ(Get<QvrexSingleNodeSelectionWidget>("targetNodeSelector")->GetSelectedNode(), scene.target);
  EXPECT_EQ(Get<QLineEdit>("lbNewRegName")->text(), "base manual refined");
  ASSERT_TRUE(Get<QPushButton>("pbStart")->isEnabled());
  // The editing tabs stay locked until a session runs. After the start it is the other way round:
  // the tabs open, while the start button and the selection group are locked.
  EXPECT_FALSE(Get<QTabWidget>("tabWidget")->isEnabled());

  Click("pbStart");
  EXPECT_EQ(Count(HelperName), 1);
  EXPECT_TRUE(Get<QTabWidget>("tabWidget")->isEnabled());
  EXPECT_FALSE(Get<QPushButton>("pbStart")->isEnabled());
  EXPECT_FALSE(Get<QWidget>("groupReg")->isEnabled());

  // Index 1 puts the pivot at the coordinate origin, so the expected rotation below needs no
  // centre terms.
  Get<QComboBox>("comboCenter")->setCurrentIndex(1);
  // Opening and starting may have asked for redraws already. Resetting the counter leaves just
  // those caused by the rotation edit.
  part->ResetRequestUpdateCount();
  Get<QDoubleSpinBox>("sbRotZ")->setValue(5.0);
  EXPECT_GE(part->GetRequestUpdateCount(), 1) << "every edit redraws";

  // The overlay follows the edit: target points go through the manual inverse, then the base's.
  const double a = 5.0 * 3.14159265358979323846 / 180.0;
  // Base first, then the manual rotation about z. For (10, 20, 30) the translation gives (13, 16,
  // 36), and turning that by 5 degrees gives about (11.556, 17.072, 36).
  auto expectedDirect = [a](const Reg3::MovingPointType& x)
  {
    const Reg3::MovingPointType y = P(x[0] + 3.0, x[1] - 4.0, x[2] + 6.0);
    return P(std::cos(a) * y[0] - std::sin(a) * y[1], std::sin(a) * y[0] + std::cos(a) * y[1], y[2]);
  };
  ASSERT_NE(Interim(), nullptr);
  Reg3::MovingPointType back;
  // Goes forward by hand and back through the registration. With rotation and translation in the
  // wrong order the point would be about 0.44 off, far beyond the tolerance.
  ASSERT_TRUE(Interim()->mapPointInverse(expectedDirect(P(10, 20, 30)), back));
  EXPECT_LT((back - P(10, 20, 30)).GetNorm(), 1e-6);

  ASSERT_TRUE(Get<QPushButton>("pbStore")->isEnabled());
  Click("pbStore");
  EXPECT_EQ(Count(HelperName), 0);

  vrex::DataNode::Pointer stored = storage->GetNamedNode("base manual refined");
  ASSERT_TRUE(stored);
  auto* wrapper = dynamic_cast<vrex::CRGRegistrationWrapper*>(stored->GetData());
  ASSERT_NE(wrapper, nullptr);
  auto property = [&](const char* key) { return wrapper->GetProperty(key)->GetValueAsString(); };
  EXPECT_EQ(property("coregis.Registration.Algorithm.UID"), "org.vrex::manual_registration");
  EXPECT_EQ(property("coregis.Registration.Algorithm.UsedData.moving"), vrex::EnsureUID(scene.moving->GetData()));
  EXPECT_EQ(property("coregis.Registration.Algorithm.UsedData.target"), vrex::EnsureUID(scene.target->GetData()));
  auto* registration = dynamic_cast<const Reg3*>(wrapper->GetRegistration());
  ASSERT_NE(registration, nullptr);
  // The UID kept as a property has to be that of the registration object in the same wrapper, or
  // the provenance would point to something else.
  EXPECT_EQ(property("coregis.Registration.UID"), registration->getRegistrationUID());
  // Twelve points spread over both sides of the origin, so that a wrong sign or a missing axis
  // shows. Here the direct mapping is tested, while the interim registration was tested through
  // its inverse.
  for (double x : { -50.0, 0.0, 40.0 })
    for (double y : { -30.0, 25.0 })
      for (double z : { -10.0, 60.0 })
      {
        Reg3::TargetPointType mapped;
        ASSERT_TRUE(registration->mapPoint(P(x, y, z), mapped));
        EXPECT_LT((mapped - expectedDirect(P(x, y, z))).GetNorm(), 1e-6) << x << " " << y << " " << z;
      }

  // The mapped moving image arrives from the thread pool.
  const std::string mappedName = "base manual refined mapped moving data";
  // Waits at most 600 times 50 ms, which is 30 seconds. qWait keeps the event loop running, and a
  // result handed over from another thread needs that to arrive; a plain sleep would block it.
  for (int wait = 0; wait < 600 && !storage->GetNamedNode(mappedName); ++wait)
    QTest::qWait(50);
  vrex::DataNode::Pointer mapped = storage->GetNamedNode(mappedName);
  ASSERT_TRUE(mapped);
  auto* mappedImage = dynamic_cast<vrex::Image*>(mapped->GetData());
  ASSERT_NE(mappedImage, nullptr);

  // ITK's resample filter with the composed transform on the target's grid, linear, default 100.
  auto translation = itk::TranslationTransform<double, 3>::New();
  itk::TranslationTransform<double, 3>::OutputVectorType offset;
  offset[0] = 3.0;
  offset[1] = -4.0;
  offset[2] = 6.0;
  translation->SetOffset(offset);
  auto rotation = itk::Euler3DTransform<double>::New();
  rotation->SetRotation(0.0, 0.0, a);
  auto direct = itk::CompositeTransform<double, 3>::New();
  // A composite transform applies the transform added last first. Adding the rotation before the
  // translation therefore gives translation, then rotation, as in expectedDirect.
  direct->AddTransform(rotation);
  direct->AddTransform(translation);
  auto resample = itk::ResampleImageFilter<HeadImage, HeadImage>::New();
  resample->SetInput(scene.moved);
  // The filter asks for each output voxel where to read in the input, so it needs the way from
  // target to moving, the inverse of the composed transform.
  resample->SetTransform(direct->GetInverseTransform());
  resample->SetInterpolator(itk::LinearInterpolateImageFunction<HeadImage, double>::New());
  resample->SetReferenceImage(scene.head);
  resample->UseReferenceImageOn();
  resample->SetDefaultPixelValue(100);
  resample->Update();
  auto expected = resample->GetOutput();
  auto result = vrex::ImageToItkImage<float, 3>(mappedImage);
  // Fatal on purpose: the loop below reads both buffers with one index, which is valid only for
  // equal sizes.
  ASSERT_EQ(result->GetLargestPossibleRegion().GetSize(), expected->GetLargestPossibleRegion().GetSize());
  // Voxels whose centre lies on the moving image's border may fall either side of it.
  std::size_t different = 0;
  const auto voxels = expected->GetLargestPossibleRegion().GetNumberOfPixels();
  for (std::size_t i = 0; i < voxels; ++i)
    different += std::abs(double(result->GetBufferPointer()[i]) - expected->GetBufferPointer()[i]) > 1e-3 ? 1 : 0;
  // Integer division: at most one voxel in a thousand may differ, so for 50000 voxels 50 are
  // accepted and 51 fail.
  EXPECT_LE(different, voxels / 1000) << "of " << voxels;
  EXPECT_TRUE(log.Count() == 0) << "confirm logs nothing";
}

// Makes no edit between start and check, so the interim registration shows the start transform
// alone, a shift by target centre minus moving centre.
TEST_F(RegistrationManipulatorTest, NewRegistrationStartsAtTheCentreDifference)
{
  Open();
  ASSERT_TRUE(Get<QRadioButton>("radioNewReg")->isChecked());
  EXPECT_FALSE(Get<QvrexSingleNodeSelectionWidget>("registrationNodeSelector")->isEnabled());
  Select("movingNodeSelector", scene.moving);
  Select("targetNodeSelector", scene.target);
  EXPECT_EQ(Get<QLineEdit>("lbNewRegName")->text(), "ManualRegistration");
  Click("pbStart");
  ASSERT_NE(Interim(), nullptr);
  // The moving centre maps onto the target centre.
  Reg3::MovingPointType back;
  ASSERT_TRUE(Interim()->mapPointInverse(TargetCenter(), back));
  EXPECT_LT((back - MovingCenter()).GetNorm(), 1e-6);

  Click("pbCancel");
  // Cancelling removes the helper and leaves no node under the proposed name.
  EXPECT_EQ(Count(HelperName), 0);
  EXPECT_EQ(Count("ManualRegistration"), 0);
  EXPECT_TRUE(log.Count() == 0) << "cancel logs nothing";
}

// Scrolling the panel with the wheel over an unfocused slider or spin box
// scrolls it and leaves the registration; focused, they take the wheel.
TEST_F(RegistrationManipulatorTest, TheWheelOverAnUnfocusedSliderOrSpinBoxScrollsThePanel)
{
  Open();
  Select("movingNodeSelector", scene.moving);
  Select("targetNodeSelector", scene.target);
  Click("pbStart");
  ASSERT_NE(Interim(), nullptr);
  const auto mappedCentre = [this]
  {
    Reg3::MovingPointType back;
    EXPECT_TRUE(Interim() != nullptr && Interim()->mapPointInverse(TargetCenter(), back));
    return back;
  };
  // Sliders hold int and spin boxes double values, with no common getter. Each case therefore
  // brings its own function, and the loop can treat them alike.
  const struct
  {
    const char* name;
    std::function<double()> value;
  } cases[] = {
    { "slideRotX", [this] { return Get<QSlider>("slideRotX")->value(); } },
    { "sbRotX", [this] { return Get<QDoubleSpinBox>("sbRotX")->value(); } },
    { "slideTransZ", [this] { return Get<QSlider>("slideTransZ")->value(); } },
  };
  // Each control is tried without focus first and with focus second. The focus left on one control
  // by its case does not disturb the next, which is a different widget.
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    auto* widget = Get<QWidget>(c.name);
    ASSERT_TRUE(widget->isEnabled());
    const double before = c.value();
    const auto centre = mappedCentre();
    EXPECT_TRUE(WheelScrollsTheForm(widget));
    // Exact comparison is right here, because an ignored wheel event must not write the value at
    // all.
    EXPECT_EQ(c.value(), before);
    EXPECT_EQ((mappedCentre() - centre).GetNorm(), 0.0) << "the registration is left as it was";

    widget->setFocus(Qt::MouseFocusReason);
    harness.ProcessEvents();
    vrex::testing::TurnWheel(widget);
    harness.ProcessEvents();
    EXPECT_NE(c.value(), before) << "focused, it takes the wheel";
  }
  Click("pbCancel");
}

TEST_F(RegistrationManipulatorTest, CentreChoicesSetThePivot)
{
  Open();
  Select("movingNodeSelector", scene.moving);
  Select("targetNodeSelector", scene.target);
  // Set before the session starts, because centre choice 2 below takes the selected position as
  // its pivot.
  part->SetSelectedPosition(vrex::Point3D(12.0, 8.0, 20.0));
  harness.ProcessEvents();
  Click("pbStart");

  // Each choice: the point that a rotation leaves fixed, in target space.
  const itk::Vector<double, 3> shift = TargetCenter() - MovingCenter();
  // The index differs from row to row. That matters because setCurrentIndex emits no change signal
  // when the index stays the same.
  const struct
  {
    int index;
    vrex::Point3D fixedTarget;
  } rows[] = { { 1, vrex::Point3D(0.0, 0.0, 0.0) + shift }, { 2, part->GetSelectedPosition() },
               { 0, TargetCenter() } };
  double angle = 0.0;
  for (const auto& row : rows)
  {
    Get<QComboBox>("comboCenter")->setCurrentIndex(row.index);
    Reg3::MovingPointType before;
    // The point's moving position needn't be known: if it is the pivot, it maps back to the same
    // place before and after the rotation. Turning by 10 degrees about an axis 10 units away would
    // move it by about 1.74, well above the tolerance of 0.01.
    ASSERT_TRUE(Interim()->mapPointInverse(row.fixedTarget, before));
    angle += 10.0;
    Get<QDoubleSpinBox>("sbRotY")->setValue(angle);
    Reg3::MovingPointType after;
    ASSERT_TRUE(Interim()->mapPointInverse(row.fixedTarget, after));
    EXPECT_LT((after - before).GetNorm(), 1e-2) << "centre choice " << row.index; // two-decimal spin boxes
    // Rows after the first start from a rotated transform; reset to keep the expectations simple.
    Get<QDoubleSpinBox>("sbRotY")->setValue(0.0);
    angle = 0.0;
  }
}

TEST_F(RegistrationManipulatorTest, RemovingTheTargetEndsTheSessionAndStoresNothing)
{
  Open();
  Select("movingNodeSelector", scene.moving);
  Select("targetNodeSelector", scene.target);
  Click("pbStart");
  ASSERT_EQ(Count(HelperName), 1);
  // Taken while the session runs, so the helper is included. The count must then drop by two, for
  // the target and the helper, which also proves that nothing was stored.
  const auto nodesBefore = storage->GetAll()->size();
  storage->Remove(scene.target);
  harness.ProcessEvents();
  EXPECT_EQ(Count(HelperName), 0);
  EXPECT_EQ(storage->GetAll()->size(), nodesBefore - 2);
  // The whole list is compared, so a second info message from the same removal would fail the
  // test.
  EXPECT_EQ(log.Texts(vrex::LogLevel::Info),
            std::vector<std::string>{ "Stopped current Coregis manual registration session, because at least one "
                                      "relevant node was removed from storage." });
  EXPECT_FALSE(Get<QPushButton>("pbStore")->isEnabled());
}

TEST_F(RegistrationManipulatorTest, BaseWithoutInverseModelIsRefused)
{
  // Both directions get a null kernel, so the registration is a valid node to select but has no
  // model to map points with. The start button is therefore enabled, and the refusal comes only
  // when the session is to start.
  auto registration = Reg3::New();
  registration->setDirectMapping(crg::core::NullRegistrationKernel<3, 3>::New());
  registration->setInverseMapping(crg::core::NullRegistrationKernel<3, 3>::New());
  auto node = vrex::generateRegistrationResultNode("modelless", vrex::CRGRegistrationWrapper::New(registration.GetPointer()),
                                                   "test", vrex::EnsureUID(scene.moving->GetData()),
                                                   vrex::EnsureUID(scene.target->GetData()));
  storage->Add(node);
  Open();
  Click("radioSelectedReg");
  Select("registrationNodeSelector", node);
  ASSERT_TRUE(Get<QPushButton>("pbStart")->isEnabled());
  // Leaves only the entries from the click. The log isn't cleared, so its count of one also shows
  // that opening and selecting logged no error.
  harness.StatusBar()->ClearEntries();
  Click("pbStart");
  EXPECT_EQ(Count(HelperName), 0);
  EXPECT_TRUE(Get<QPushButton>("pbStart")->isEnabled()) << "the view stays idle";
  EXPECT_EQ(harness.StatusBar()->GetTexts(vrex::RecordingStatusBarImplementation::Kind::Error).size(), 1u);
  EXPECT_EQ(log.Texts(vrex::LogLevel::Error).size(), 1u);
}

TEST_F(RegistrationManipulatorTest, UsersNodeNamedLikeTheHelperSurvivesAndLeftHelpersGo)
{
  // Shares only the name with a real helper: it has no evaluation data and no helper flag. It has
  // to survive both the opening and the closing of the view.
  auto users = vrex::DataNode::New();
  users->SetName(HelperName);
  storage->Add(users);
  Open();
  EXPECT_TRUE(storage->Exists(users));
  ASSERT_TRUE(harness.CloseView(ViewId));
  EXPECT_TRUE(storage->Exists(users));
  storage->Remove(users);

  // A leftover as an earlier session could leave it, with name, evaluation data and helper flag.
  // Opening the view has to remove it.
  auto left = vrex::DataNode::New();
  left->SetName(HelperName);
  left->SetData(vrex::RegEvaluationObject::New());
  left->SetBoolProperty("helper object", true);
  storage->Add(left);
  Open();
  EXPECT_FALSE(storage->Exists(left));
}

TEST_F(RegistrationManipulatorTest, EmptySelectionClearsTheBaseRegistration)
{
  Open();
  Click("radioSelectedReg");
  Select("registrationNodeSelector", base);
  ASSERT_TRUE(Get<QPushButton>("pbStart")->isEnabled());
  // Clearing the base takes away the start and the derived name, but the images it brought in stay
  // selected. The switch to a new registration below depends on them.
  Select("registrationNodeSelector", nullptr);
  EXPECT_FALSE(Get<QPushButton>("pbStart")->isEnabled());
  EXPECT_EQ(Get<QLineEdit>("lbNewRegName")->text(), "ManualRegistration");
  // With a new registration the images alone are enough.
  Click("radioNewReg");
  EXPECT_TRUE(Get<QPushButton>("pbStart")->isEnabled());
}
