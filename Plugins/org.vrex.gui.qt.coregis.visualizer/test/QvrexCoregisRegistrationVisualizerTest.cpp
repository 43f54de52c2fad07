// The registration visualizer in the headless workbench: the defaults it
// gives registration nodes, what it reads back and reports, the field of
// view it takes from reference images, and what "Update visualization"
// writes (or, for grids the display cannot draw, refuses to write).
#include "QvrexCoregisRegistrationVisualizer.h"
#include "vrexRegVisTestSupport.h"
#include "vrexResultViewFormTestSupport.h"

#include <vrexCRGRegistrationWrapper.h>
#include <vrexRegVisColorStyleProperty.h>
#include <vrexRegVisDirectionProperty.h>
#include <vrexRegVisPropertyTags.h>
#include <vrexResultNodeGenerationHelper.h>
#include <vrexUIDHelper.h>

#include <QvrexSingleNodeSelectionWidget.h>
#include <vrexWorkbenchHarness.h>

#include <vrexColorProperty.h>
#include <vrexGenericProperty.h>
#include <vrexImageCast.h>
#include <vrexRecordingStatusBarImplementation.h>
#include <vrexStringProperty.h>

#include <itkImage.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextEdit>

#include <cmath>
#include <functional>
#include <string>

using vrex::testing::TranslationRegistration;

namespace
{
// Open() asks the harness for the view by this id, so it has to equal the id under which the
// plugin registers the view.
const QString ViewId = "org.vrex.views.coregis.visualizer";

// An image of n voxels per axis at the spacing, origin (-10, 20, 5).
vrex::Image::Pointer MakeImage(unsigned int n, double spacing)
{
  using ImageType = itk::Image<short, 3>;
  auto image = ImageType::New();
  ImageType::SizeType size;
  size.Fill(n);
  // The region has to be set before Allocate(), which takes the size of the pixel buffer from it.
  image->SetRegions(size);
  // The one number applies to all three axes, so an image of 16 voxels at 2.0 spans 32 along each.
  image->SetSpacing(spacing);
  const double origin[3] = { -10.0, 20.0, 5.0 };
  image->SetOrigin(origin);
  image->Allocate();
  // Allocate() leaves the pixels undefined; filling them gives each test image the same contents.
  image->FillBuffer(1);
  return vrex::ImportItkImage(image.GetPointer());
}

// Callers may pass a temporary smart pointer as data: it lives until the call is over, and by then
// the node holds the data. The node is not added to a storage here, so a test can still set
// properties on it before the view sees it.
vrex::DataNode::Pointer MakeNode(vrex::BaseData* data, const std::string& name)
{
  auto node = vrex::DataNode::New();
  node->SetData(data);
  node->SetName(name);
  return node;
}

// The node carries no "coregis.RegVis." property of its own, so whatever a test finds under that
// prefix was put there by the test or by the view.
vrex::DataNode::Pointer MakeRegistrationNode(const std::string& name = "registration")
{
  return MakeNode(vrex::CRGRegistrationWrapper::New(TranslationRegistration(3.0, 4.0, 0.0)), name);
}

// One of the 23 properties: its key, and a test of its class and default value.
struct DefaultRow
{
  const char* key;
  // Takes a null property too: the dynamic_cast in each matcher then yields null and the row
  // fails, so a missing key and a wrong class both count as a mismatch.
  std::function<bool(const vrex::BaseProperty*)> matches;
};

// TProperty is named by the caller and TValue follows from the argument. The value is captured by
// copy, so the matcher can be kept in a table after the call. Values are compared exactly, which
// suits the whole numbers and halves used in the rows.
template <class TProperty, class TValue>
std::function<bool(const vrex::BaseProperty*)> Is(TValue value)
{
  return [value](const vrex::BaseProperty* property)
  {
    auto* typed = dynamic_cast<const TProperty*>(property);
    return typed != nullptr && typed->GetValue() == value;
  };
}

std::function<bool(const vrex::BaseProperty*)> IsColor(float r, float g, float b)
{
  return [=](const vrex::BaseProperty* property)
  {
    // Colours that went through a colour button keep 16 bits per channel.
    auto* color = dynamic_cast<const vrex::ColorProperty*>(property);
    // A 16-bit channel has steps of 1/65535, about 0.000015, so 0.7 returns from a colour button
    // well within 1e-4. With 8 bits the nearest values to 0.7 are 178/255 and 179/255, both off by
    // about 0.002, and the match would fail.
    const auto near = [](float a, float b) { return std::abs(a - b) < 1e-4f; };
    return color != nullptr && near(color->GetColor()[0], r) && near(color->GetColor()[1], g) &&
           near(color->GetColor()[2], b);
  };
}

// Compares the id and the class together: an IntProperty holding 1 does not pass for an
// enumeration property with id 1.
template <class TEnum>
std::function<bool(const vrex::BaseProperty*)> IsEnum(unsigned int id)
{
  return [id](const vrex::BaseProperty* property)
  {
    auto* typed = dynamic_cast<const TEnum*>(property);
    return typed != nullptr && typed->GetValueAsId() == id;
  };
}

const std::vector<DefaultRow>& Defaults()
{
  using vrex::Point3D;
  using vrex::Vector3D;
  // Built on the first call and shared by later ones. The first colour has no magnitude row, while
  // colours 2 to 4 have 1, 5 and 15. The default size of 100 at spacing 5 makes 20 grid cells per
  // axis. A new default needs a row here and a higher count in the tests that expect 23 keys.
  static const std::vector<DefaultRow> rows = {
    { "coregis.RegVis.Grid", Is<vrex::BoolProperty>(true) },
    { "coregis.RegVis.Glyph", Is<vrex::BoolProperty>(false) },
    { "coregis.RegVis.Points", Is<vrex::BoolProperty>(false) },
    { "coregis.RegVis.Direction", IsEnum<vrex::RegVisDirectionProperty>(1) },
    { "coregis.RegVis.ColorStyle", IsEnum<vrex::RegVisColorStyleProperty>(1) },
    { "coregis.RegVis.Color.uni", IsColor(0.0f, 0.5f, 0.0f) },
    { "coregis.RegVis.Grid.Frequence", Is<vrex::IntProperty>(3) },
    { "coregis.RegVis.Grid.ShowStart", Is<vrex::BoolProperty>(false) },
    { "coregis.RegVis.Grid.StartColor", IsColor(0.5f, 0.0f, 0.0f) },
    { "coregis.RegVis.FOV.size", Is<vrex::Vector3DProperty>(Vector3D(100.0, 100.0, 100.0)) },
    { "coregis.RegVis.FOV.spacing", Is<vrex::Vector3DProperty>(Vector3D(5.0, 5.0, 5.0)) },
    { "coregis.RegVis.Color.1.value", IsColor(0.0f, 0.0f, 0.5f) },
    { "coregis.RegVis.Color.2.value", IsColor(0.0f, 0.7f, 0.0f) },
    { "coregis.RegVis.Color.2.magnitude", Is<vrex::DoubleProperty>(1.0) },
    { "coregis.RegVis.Color.3.value", IsColor(1.0f, 1.0f, 0.0f) },
    { "coregis.RegVis.Color.3.magnitude", Is<vrex::DoubleProperty>(5.0) },
    { "coregis.RegVis.Color.4.value", IsColor(1.0f, 0.0f, 0.0f) },
    { "coregis.RegVis.Color.4.magnitude", Is<vrex::DoubleProperty>(15.0) },
    { "coregis.RegVis.ColorInterpolate", Is<vrex::BoolProperty>(true) },
    { "coregis.RegVis.FOV.origin", Is<vrex::Point3dProperty>(Point3D(0.0, 0.0, 0.0)) },
    { "coregis.RegVis.FOV.orientation.row.1", Is<vrex::Vector3DProperty>(Vector3D(1.0, 0.0, 0.0)) },
    { "coregis.RegVis.FOV.orientation.row.2", Is<vrex::Vector3DProperty>(Vector3D(0.0, 1.0, 0.0)) },
    { "coregis.RegVis.FOV.orientation.row.3", Is<vrex::Vector3DProperty>(Vector3D(0.0, 0.0, 1.0)) },
  };
  return rows;
}

int CountRegVisKeys(const vrex::DataNode* node)
{
  int count = 0;
  // rfind(prefix, 0) can match only at position 0, so a key that merely contains the prefix
  // further on is not counted.
  for (const std::string& key : node->GetPropertyKeys())
    count += key.rfind("coregis.RegVis.", 0) == 0 ? 1 : 0;
  return count;
}

// The harness, the storage, the controls and Get() come from the base class. The tests call Open()
// first, because the widgets exist only once the view does; those that need a node then create it,
// add it to the storage and select it.
class RegistrationVisualizerTest : public vrex::testing::ResultViewFormTest
{
protected:
  void SetUp() override
  {
    // A failed ASSERT in SetUp() makes GoogleTest skip the test body, so no test runs without the
    // plugin or the storage.
    ASSERT_TRUE(harness.LoadPlugin(VISUALIZER_PLUGIN_FILE)) << harness.Problems().join("\n").toStdString();
    storage = harness.DataStorage();
    ASSERT_TRUE(storage);
  }

  // Opens the view; its controls are the form's widgets.
  void Open()
  {
    // ASSERT macros need a function that returns void, which is why the view and the form are left
    // in members instead of being returned.
    view = dynamic_cast<QvrexCoregisRegistrationVisualizer*>(harness.OpenView(ViewId).GetPointer());
    ASSERT_NE(view, nullptr) << harness.Problems().join("\n").toStdString();
    // The form can be found only after OpenView() has created the view's widgets.
    controls = vrex::testing::FindForm("CoregisRegVisControls");
    ASSERT_NE(controls, nullptr);
    // Drops whatever was reported while the view opened, so Errors() holds only what the test
    // itself causes.
    harness.StatusBar()->ClearEntries();
  }

  // Goes through the selector widget, as a user's choice would, so the view reacts through its own
  // selection handling.
  void SelectRegistration(vrex::DataNode* node)
  {
    Get<QvrexSingleNodeSelectionWidget>("registrationNodeSelector")->SetCurrentSelection({ node });
  }

  std::vector<std::string> Errors() const
  {
    // Only entries of the error kind are returned; status texts of other kinds do not disturb the
    // tests that expect an empty list.
    return harness.StatusBar()->GetTexts(vrex::RecordingStatusBarImplementation::Kind::Error);
  }

  double Value(const char* spinBox) const { return Get<QDoubleSpinBox>(spinBox)->value(); }

  // Not owned. It is null until Open() has succeeded.
  QvrexCoregisRegistrationVisualizer* view = nullptr;
};
} // namespace

TEST_F(RegistrationVisualizerTest, WithoutRegistrationTheSettingsAreHidden)
{
  Open();
  EXPECT_TRUE(Get<QTextEdit>("m_teRegInfo")->toPlainText().contains("no registration selected!"));
  // isVisible() is also false while a parent is hidden. The next test expects the same group to be
  // visible after a selection, which ties the false here to the missing registration.
  EXPECT_FALSE(Get<QGroupBox>("groupViz")->isVisible());
  EXPECT_FALSE(Get<QPushButton>("m_pbUpdateViz")->isEnabled());
  EXPECT_FALSE(Get<QPushButton>("m_pbStylePoints")->isVisible());
  EXPECT_EQ(Get<QTabWidget>("m_boxSettings")->currentIndex(), 2) << "the FOV tab";
  EXPECT_GE(Get<QSpinBox>("m_sbGridFrequency")->minimum(), 1) << "frequency 0 cannot be chosen";
  EXPECT_TRUE(Errors().empty());
}

TEST_F(RegistrationVisualizerTest, FreshNodeGetsEveryDefaultWithoutMessage)
{
  Open();
  auto node = MakeRegistrationNode();
  storage->Add(node);
  SelectRegistration(node);
  // The count and the rows complement each other: the rows prove that each expected key is there
  // with its value, the count that there is no further key under the prefix.
  EXPECT_EQ(CountRegVisKeys(node), 23);
  for (const DefaultRow& row : Defaults())
    EXPECT_TRUE(row.matches(node->GetProperty(row.key, nullptr, false))) << row.key;
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(Errors().empty()) << Errors().front();

  // The controls show the node.
  EXPECT_TRUE(Get<QGroupBox>("groupViz")->isVisible());
  // From here on the checks follow single defaults into their controls: direction 1 reads
  // "Inverse", colour style 1 selects the vector magnitude button, and the medium magnitude is
  // that of colour 3.
  EXPECT_TRUE(Get<QPushButton>("m_pbStyleGrid")->isChecked());
  EXPECT_EQ(Get<QComboBox>("m_comboDirection")->currentText(), "Inverse");
  EXPECT_TRUE(Get<QRadioButton>("radioColorVecMag")->isChecked());
  EXPECT_EQ(Value("sbVecMagMedium"), 5.0);
  EXPECT_EQ(Get<QSpinBox>("m_sbGridFrequency")->value(), 3);
  EXPECT_EQ(Value("m_sbFOVSizeY"), 100.0);
  EXPECT_EQ(Value("m_sbGridSpZ"), 5.0);
  const QString info = Get<QTextEdit>("m_teRegInfo")->toPlainText();
  EXPECT_TRUE(info.contains("Moving dimension: 3")) << info.toStdString();
  EXPECT_TRUE(info.contains("Limited target representation: 0")) << info.toStdString();
  // Only the label is compared, since the test has no expected value for the UID itself.
  EXPECT_TRUE(info.contains("RegistrationUID : ")) << info.toStdString();
}

TEST_F(RegistrationVisualizerTest, ExistingValuesAreKeptAndWrongClassesReported)
{
  Open();
  auto node = MakeRegistrationNode();
  // The three keys are set before the selection, because that is when the view fills in what is
  // missing. The frequency has the right class and a value other than the default 3; the other two
  // have classes the view cannot read.
  node->SetIntProperty("coregis.RegVis.Grid.Frequence", 7);
  node->SetIntProperty("coregis.RegVis.Direction", 0);
  node->SetProperty("coregis.RegVis.FOV.size", vrex::StringProperty::New("large"));
  storage->Add(node);
  SelectRegistration(node);

  EXPECT_EQ(Get<QSpinBox>("m_sbGridFrequency")->value(), 7);
  // Starts at 0 so that a read that fails cannot pass for the expected 7.
  int frequency = 0;
  EXPECT_TRUE(node->GetIntProperty("coregis.RegVis.Grid.Frequence", frequency));
  EXPECT_EQ(frequency, 7);
  EXPECT_NE(dynamic_cast<vrex::IntProperty*>(node->GetProperty("coregis.RegVis.Direction")), nullptr)
    << "defaults never replace a key";
  EXPECT_NE(dynamic_cast<vrex::StringProperty*>(node->GetProperty("coregis.RegVis.FOV.size")), nullptr);
  // The whole list is compared, so the order of the messages counts and a third message would fail
  // the test. An enumeration of the wrong class and a vector of the wrong class are worded
  // differently.
  const std::vector<std::string> expected = {
    "Cannot configure plugin controls correctly. Node property coregis.RegVis.Direction has not the assumed type.",
    "Cannot configure plugin controls correctly. Node property coregis.RegVis.FOV.size is not correctly defined."
  };
  EXPECT_EQ(Errors(), expected);
}

// Which image of the registration's provenance becomes the FOV reference.
struct ReferenceCase
{
  // The id of the direction property: 1 is the inverse mapping, which takes the target image as
  // reference, and 0 the direct one, which takes the moving image.
  unsigned int direction;
  bool expectTarget;
};

class RegistrationVisualizerReferenceTest : public RegistrationVisualizerTest,
                                            public ::testing::WithParamInterface<ReferenceCase>
{
};

TEST_P(RegistrationVisualizerReferenceTest, DefaultReferenceComesFromTheProvenance)
{
  Open();
  // The two images differ in voxel count and spacing, so the sizes and spacings read below tell
  // which one was used.
  auto target = MakeNode(MakeImage(200, 1.0), "target");
  auto moving = MakeNode(MakeImage(16, 2.0), "moving");
  storage->Add(target);
  storage->Add(moving);
  // The node gets only the UIDs of the images, the moving one first, so both images have to be in
  // the storage for the view to find them.
  auto node = vrex::generateRegistrationResultNode(
    "registration", vrex::CRGRegistrationWrapper::New(TranslationRegistration(1.0, 0.0, 0.0)), "algorithm",
    vrex::EnsureUID(moving->GetData()), vrex::EnsureUID(target->GetData()));
  // Set before the selection; otherwise the default direction 1 would be filled in and the direct
  // case would never be tested.
  node->SetProperty("coregis.RegVis.Direction", vrex::RegVisDirectionProperty::New(GetParam().direction));
  storage->Add(node);
  // Cleared first, so that finding it checked below shows that the selection turned it on.
  Get<QCheckBox>("m_checkUseRefSize")->setChecked(false);
  SelectRegistration(node);

  const vrex::DataNode::Pointer expected = GetParam().expectTarget ? target : moving;
  EXPECT_EQ(Get<QvrexSingleNodeSelectionWidget>("fovReferenceNodeSelector")->GetSelectedNode(), expected);
  for (const char* box : { "m_checkUseRefSize", "m_checkUseRefOrigin", "m_checkUseRefSpacing", "m_checkUseRefOrientation" })
    EXPECT_TRUE(Get<QCheckBox>(box)->isChecked()) << box;
  // 200 voxels at 1 mm: size 200 mm, spacing for 20 cells 10 mm; 16 at 2 mm keeps its spacing.
  const double size = GetParam().expectTarget ? 200.0 : 32.0;
  // Either way the grid stays within 20 cells per axis: 200 / 10 = 20 for the target and 32 / 2 =
  // 16 for the moving image.
  const double spacing = GetParam().expectTarget ? 10.0 : 2.0;
  for (const char* box : { "m_sbFOVSizeX", "m_sbFOVSizeY", "m_sbFOVSizeZ" })
    EXPECT_DOUBLE_EQ(Value(box), size) << box;
  for (const char* box : { "m_sbGridSpX", "m_sbGridSpY", "m_sbGridSpZ" })
    EXPECT_DOUBLE_EQ(Value(box), spacing) << box;
  EXPECT_DOUBLE_EQ(Value("m_sbFOVOriginX"), -10.0);
  EXPECT_DOUBLE_EQ(Value("m_sbFOVOriginY"), 20.0);
  auto* table = Get<QTableWidget>("m_tableOrientation");
  // The matrix keeps the image's own spacing: for the target the cell reads "1" although the grid
  // spacing boxes show 10. The expected text is formatted with six significant digits because the
  // table is compared as text.
  EXPECT_EQ(table->item(0, 0)->text(), QString::number(GetParam().expectTarget ? 1.0 : 2.0, 'g', 6))
    << "the index-to-world matrix, spacing included";
  EXPECT_EQ(table->item(0, 1)->text(), "0");
  EXPECT_TRUE(Errors().empty());

  // Another direction keeps the chosen reference.
  Get<QComboBox>("m_comboDirection")->setCurrentIndex(GetParam().direction == 1 ? 0 : 1);
  // The new direction would by itself lead to the other image, so an unchanged node shows that the
  // default applies only when the registration is selected.
  EXPECT_EQ(Get<QvrexSingleNodeSelectionWidget>("fovReferenceNodeSelector")->GetSelectedNode(), expected);
}

// The lambda replaces the numeric test suffixes, which would be easy to confuse with the direction
// ids: the first case is direction 1. GoogleTest needs these names to be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Directions, RegistrationVisualizerReferenceTest,
                         ::testing::Values(ReferenceCase{ 1, true }, ReferenceCase{ 0, false }),
                         [](const ::testing::TestParamInfo<ReferenceCase>& info)
                         { return info.param.direction == 1 ? std::string("Inverse") : std::string("Direct"); });

TEST_F(RegistrationVisualizerTest, SaveSpacingKeepsAboutTwentyCells)
{
  Open();
  // Over the limit of 20 the spacing grows: 200 / 20 = 10 replaces the given 1.
  EXPECT_DOUBLE_EQ(view->GetSaveSpacing(200.0, 1.0, 20), 10.0);
  EXPECT_DOUBLE_EQ(view->GetSaveSpacing(16.0, 2.0, 20), 2.0);
  // Exactly at the limit the given spacing is still returned, as it is for 16 in the line before.
  EXPECT_DOUBLE_EQ(view->GetSaveSpacing(20.0, 3.0, 20), 3.0);
}

TEST_F(RegistrationVisualizerTest, UpdateWritesTheControlsAndGivesTheGridGeometry)
{
  Open();
  auto node = MakeRegistrationNode();
  storage->Add(node);
  SelectRegistration(node);
  Get<QComboBox>("m_comboDirection")->setCurrentIndex(0);
  // Grid is on by default, and the table below expects it to be off: checking one style button has
  // to release the other.
  Get<QPushButton>("m_pbStyleGlyph")->setChecked(true);
  Get<QRadioButton>("radioColorUni")->setChecked(true);
  Get<ctkColorPickerButton>("btnUniColor")->setColor(QColor(255, 0, 0));
  Get<QDoubleSpinBox>("sbVecMagLarge")->setValue(12.5);
  Get<QCheckBox>("cbVevMagInterlolate")->setChecked(false);
  Get<QSpinBox>("m_sbGridFrequency")->setValue(4);
  Get<QGroupBox>("m_groupShowStartGrid")->setChecked(true);
  // Size and spacing differ between the axes, so values written to the wrong axis would show: 30 /
  // 3 = 10, 40 / 4 = 10 and 50 / 2.5 = 20 cells.
  Get<QDoubleSpinBox>("m_sbFOVSizeX")->setValue(30.0);
  Get<QDoubleSpinBox>("m_sbFOVSizeY")->setValue(40.0);
  Get<QDoubleSpinBox>("m_sbFOVSizeZ")->setValue(50.0);
  Get<QDoubleSpinBox>("m_sbGridSpX")->setValue(3.0);
  Get<QDoubleSpinBox>("m_sbGridSpY")->setValue(4.0);
  Get<QDoubleSpinBox>("m_sbGridSpZ")->setValue(2.5);
  Get<QDoubleSpinBox>("m_sbFOVOriginZ")->setValue(-7.0);
  // Nothing is expected on the node before this click. click() does nothing on a disabled button,
  // so it also depends on the button having been enabled by the selection.
  Get<QPushButton>("m_pbUpdateViz")->click();

  // Most rows hold changed values. Colour 2, the start colour and the second orientation row were
  // not touched: they went from the node to the controls and back and must come out the same.
  const std::vector<DefaultRow> written = {
    { "coregis.RegVis.Direction", IsEnum<vrex::RegVisDirectionProperty>(0) },
    { "coregis.RegVis.Grid", Is<vrex::BoolProperty>(false) },
    { "coregis.RegVis.Glyph", Is<vrex::BoolProperty>(true) },
    { "coregis.RegVis.Points", Is<vrex::BoolProperty>(false) },
    { "coregis.RegVis.ColorStyle", IsEnum<vrex::RegVisColorStyleProperty>(0) },
    { "coregis.RegVis.Color.uni", IsColor(1.0f, 0.0f, 0.0f) },
    { "coregis.RegVis.Color.2.value", IsColor(0.0f, 0.7f, 0.0f) },
    { "coregis.RegVis.Color.4.magnitude", Is<vrex::DoubleProperty>(12.5) },
    { "coregis.RegVis.ColorInterpolate", Is<vrex::BoolProperty>(false) },
    { "coregis.RegVis.Grid.Frequence", Is<vrex::IntProperty>(4) },
    { "coregis.RegVis.Grid.ShowStart", Is<vrex::BoolProperty>(true) },
    { "coregis.RegVis.Grid.StartColor", IsColor(0.5f, 0.0f, 0.0f) },
    { "coregis.RegVis.FOV.size", Is<vrex::Vector3DProperty>(vrex::Vector3D(30.0, 40.0, 50.0)) },
    { "coregis.RegVis.FOV.spacing", Is<vrex::Vector3DProperty>(vrex::Vector3D(3.0, 4.0, 2.5)) },
    { "coregis.RegVis.FOV.origin", Is<vrex::Point3dProperty>(vrex::Point3D(0.0, 0.0, -7.0)) },
    { "coregis.RegVis.FOV.orientation.row.2", Is<vrex::Vector3DProperty>(vrex::Vector3D(0.0, 1.0, 0.0)) },
  };
  for (const DefaultRow& row : written)
    EXPECT_TRUE(row.matches(node->GetProperty(row.key, nullptr, false))) << row.key;
  // Still 23: the update overwrites the keys filled in on selection and adds none.
  EXPECT_EQ(CountRegVisKeys(node), 23);

  const vrex::BaseGeometry* geometry = node->GetData()->GetGeometry();
  ASSERT_NE(geometry, nullptr);
  const auto bounds = geometry->GetBounds();
  // The bounds are in grid cells, not millimetres, and start at 0, so the upper ones equal size
  // divided by spacing.
  const double upper[3] = { 10.0, 10.0, 20.0 };
  for (int i = 0; i < 3; ++i)
  {
    EXPECT_DOUBLE_EQ(bounds[2 * i], 0.0);
    EXPECT_DOUBLE_EQ(bounds[2 * i + 1], upper[i]) << "size / spacing along " << i;
  }
  EXPECT_DOUBLE_EQ(geometry->GetSpacing()[2], 2.5);
  EXPECT_DOUBLE_EQ(geometry->GetOrigin()[2], -7.0);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(RegistrationVisualizerTest, OversizedGridIsRefusedAndNothingIsWritten)
{
  Open();
  auto node = MakeRegistrationNode();
  storage->Add(node);
  SelectRegistration(node);
  // A smart pointer keeps the old geometry alive. If it were freed, a new one could land at the
  // same address and the comparison below would miss the change.
  const vrex::BaseGeometry::Pointer before = node->GetData()->GetGeometry();
  // Taken after the selection, which writes the defaults itself. A property written later would
  // raise this time, even under a key that the test does not look at.
  const unsigned long propertyTime = node->GetPropertyList()->GetMTime();
  Get<QSpinBox>("m_sbGridFrequency")->setValue(0);
  EXPECT_EQ(Get<QSpinBox>("m_sbGridFrequency")->value(), 1) << "the spin box stops at 1";
  // 9999 / 0.01 gives 999900 cells per axis, about 1e18 in all, far more than a 32-bit count can
  // hold.
  for (const char* box : { "m_sbFOVSizeX", "m_sbFOVSizeY", "m_sbFOVSizeZ" })
    Get<QDoubleSpinBox>(box)->setValue(9999.0);
  for (const char* box : { "m_sbGridSpX", "m_sbGridSpY", "m_sbGridSpZ" })
    Get<QDoubleSpinBox>(box)->setValue(0.01);
  Get<QPushButton>("m_pbUpdateViz")->click();

  // ASSERT rather than EXPECT, because the next line reads the first entry.
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors().front().find("Cannot update visualization."), std::string::npos) << Errors().front();
  EXPECT_EQ(node->GetPropertyList()->GetMTime(), propertyTime) << "no property written";
  EXPECT_TRUE(Is<vrex::Vector3DProperty>(vrex::Vector3D(100.0, 100.0, 100.0))(node->GetProperty("coregis.RegVis.FOV.size")));
  EXPECT_EQ(node->GetData()->GetGeometry(), before.GetPointer()) << "no geometry set";
  EXPECT_EQ(Value("m_sbFOVSizeX"), 9999.0) << "the controls keep their values";

  // A grid of the cap's size still goes through.
  for (const char* box : { "m_sbFOVSizeX", "m_sbFOVSizeY", "m_sbFOVSizeZ" })
    Get<QDoubleSpinBox>(box)->setValue(100.0);
  for (const char* box : { "m_sbGridSpX", "m_sbGridSpY", "m_sbGridSpZ" })
    Get<QDoubleSpinBox>(box)->setValue(1.0);
  Get<QPushButton>("m_pbUpdateViz")->click();
  // The record is not cleared in between, so the one entry is still that of the refused update and
  // the second click added none.
  EXPECT_EQ(Errors().size(), 1u);
  // The frequency of 1 was already set for the refused update but is on the node only now; before
  // this click the node still held the default 3.
  EXPECT_TRUE(Is<vrex::IntProperty>(1)(node->GetProperty("coregis.RegVis.Grid.Frequence")));
}

TEST_F(RegistrationVisualizerTest, InterpolationLabelsFollowTheCheckBox)
{
  Open();
  auto node = MakeRegistrationNode();
  storage->Add(node);
  SelectRegistration(node);
  auto* interpolate = Get<QCheckBox>("cbVevMagInterlolate");
  const char* labels[] = { "labelVecMagSmall", "labelVecMagMedium", "labelVecMagLarge" };
  // The default is checked, so the box has to be cleared first: setChecked(true) on a checked box
  // emits no signal, and the labels would prove nothing.
  interpolate->setChecked(false);
  for (const char* label : labels)
    EXPECT_EQ(Get<QLabel>(label)->text(), ">") << label;
  interpolate->setChecked(true);
  for (const char* label : labels)
    EXPECT_EQ(Get<QLabel>(label)->text(), "=") << label;
}
