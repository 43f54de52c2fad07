// The data mapper in the headless workbench, as a user drives it: the
// Colin27 head at 4 mm as target, a copy moved by a known rigid transform
// and the registration that holds that transform. Mapped results are
// compared with ITK's own resample filter and interpolators; refinement,
// time series, masks, point sets, identity resampling with super-sampling,
// and the failures (undefined pixels, bad sampling factors, closing the view
// while a job runs).
#include "QvrexCoregisMapper.h"
#include "vrexImageTestSupport.h"
#include "vrexLogTestBackends.h"
#include "vrexResultViewFormTestSupport.h"

#include <vrexCRGRegistrationWrapper.h>
#include <vrexResultNodeGenerationHelper.h>
#include <vrexUIDHelper.h>

#include <QvrexSingleNodeSelectionWidget.h>
#include <vrexFakeRenderWindowPart.h>
#include <vrexWorkbenchHarness.h>

#include <vrexColorProperty.h>
#include <vrexGenericProperty.h>
#include <vrexImageCast.h>
#include <vrexLogBackendRegistry.h>
#include <vrexPointSet.h>
#include <vrexRecordingStatusBarImplementation.h>
#include <vrexStringProperty.h>

#include <itkBSplineInterpolateImageFunction.h>
#include <itkBinaryThresholdImageFilter.h>
#include <itkEuler3DTransform.h>
#include <itkIdentityTransform.h>
#include <itkLinearInterpolateImageFunction.h>
#include <itkNearestNeighborInterpolateImageFunction.h>
#include <itkRegionOfInterestImageFilter.h>
#include <itkResampleImageFilter.h>
#include <itkWindowedSincInterpolateImageFunction.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using namespace vrex::testing;

namespace
{
// Both opening and closing go through this id, so it has to equal the id under which the plugin
// registers the view.
const QString ViewId = "org.vrex.views.coregis.mapper";
using FloatImage = itk::Image<float, 3>;
using MaskImage = itk::Image<unsigned char, 3>;
using Rigid = itk::Euler3DTransform<double>;
// Upper limit of two minutes for one wait. The waits end as soon as their condition holds, so a
// large value costs time only when a test fails.
constexpr int JobTimeoutMs = 120000;

// ITK's interpolators, in the order of the interpolator choice (windowed sinc of radius 4).
template <class TImage>
typename itk::InterpolateImageFunction<TImage, double>::Pointer ItkInterpolator(int index)
{
  // The radius is a template argument of both the interpolator and its window function, so it must
  // be a compile-time constant. With radius 4 the kernel reads 8 samples along each axis, 8 x 8 x
  // 8 = 512 voxels for one output voxel.
  constexpr unsigned int radius = 4;
  using Boundary = itk::ZeroFluxNeumannBoundaryCondition<TImage, TImage>;
  // Index 1, linear, has no case of its own and is served by the default branch, as is an index
  // outside 0 to 4. The numbers must stay in step with the entries of the view's interpolator
  // combo box, because the tests pass the combo index straight in.
  switch (index)
  {
    case 0:
      // The temporary smart pointer lives until the end of the return statement. By then the
      // returned base-class pointer holds its own reference, so the object survives.
      return itk::NearestNeighborInterpolateImageFunction<TImage, double>::New().GetPointer();
    case 2:
    {
      // The order is set before the resample filter hands over the image, because the spline
      // coefficients are computed from the image for the order in force at that time.
      auto bSpline = itk::BSplineInterpolateImageFunction<TImage, double, double>::New();
      bSpline->SetSplineOrder(3);
      return bSpline.GetPointer();
    }
    case 3:
      // Where the window reaches past the image edge, the zero-flux boundary condition repeats the
      // nearest edge voxel.
      return itk::WindowedSincInterpolateImageFunction<
               TImage, radius, itk::Function::HammingWindowFunction<radius, double, double>, Boundary, double>::New()
        .GetPointer();
    case 4:
      return itk::WindowedSincInterpolateImageFunction<
               TImage, radius, itk::Function::WelchWindowFunction<radius, double, double>, Boundary, double>::New()
        .GetPointer();
    default:
      return itk::LinearInterpolateImageFunction<TImage, double>::New().GetPointer();
  }
}

// output(x) = input(transform(x)) on the grid of reference (or of the explicit grid).
template <class TImage>
typename TImage::Pointer Resample(const TImage* input, const itk::Transform<double, 3, 3>* transform,
                                  const TImage* reference, int interpolator, double padding = 0.0)
{
  // ITK pulls values: for each output voxel the transform gives the point at which the input is
  // read. To move an image from the moving to the target frame, callers therefore pass the
  // transform from target to moving.
  auto filter = itk::ResampleImageFilter<TImage, TImage, double, double>::New();
  filter->SetInput(input);
  filter->SetTransform(transform);
  filter->SetInterpolator(ItkInterpolator<TImage>(interpolator));
  // Output voxels whose transformed point lies outside the input get this value. It must be
  // representable in the pixel type, since it is cast to it.
  filter->SetDefaultPixelValue(static_cast<typename TImage::PixelType>(padding));
  // With this switch the size, spacing, origin and direction come from the reference image.
  // Without it the filter would use its own output settings and ignore the reference.
  filter->UseReferenceImageOn();
  filter->SetReferenceImage(reference);
  filter->Update();
  // The conversion to a smart pointer happens before the local filter is destroyed, so the output
  // image outlives it.
  return filter->GetOutput();
}

// Largest difference relative to 1 + |expected|, over the voxels of one volume.
double LargestDifference(const float* mapped, const FloatImage* expected)
{
  // The mapped buffer comes without a size, so it must hold at least as many voxels as the
  // expected image, in the same order. Callers compare the grids first where the sizes could
  // differ.
  const std::size_t count = expected->GetLargestPossibleRegion().GetNumberOfPixels();
  double largest = 0.0;
  for (std::size_t i = 0; i < count; ++i)
  {
    const double e = expected->GetBufferPointer()[i];
    // The 1 in the divisor keeps the measure defined where the expected value is 0 and makes it
    // nearly absolute for small values. An expected 99 against a mapped 99.001 gives 0.001 / 100 =
    // 1e-5, which is the tolerance used by the tests.
    largest = std::max(largest, std::abs(mapped[i] - e) / (1.0 + std::abs(e)));
  }
  return largest;
}

// Returns null if the data is null, is no image or has a pixel type other than float, so a caller
// can assert on the pointer before reading. The pointer owns nothing: the image has to be kept
// alive while the voxels are read.
const float* FloatVoxels(const vrex::BaseData* data, int t = 0)
{
  const auto* image = dynamic_cast<const vrex::Image*>(data);
  if (image == nullptr || image->GetPixelType() != vrex::MakePixelTypeOfPixel<float>())
    return nullptr;
  return static_cast<const float*>(image->GetVolumeData(t, 0)->GetData());
}

std::string StringOf(const vrex::BaseData* data, const char* key)
{
  // Null data and an absent property both end in the marker text, so a failed comparison prints a
  // readable reason and an absent property stays distinct from one with an empty value.
  const vrex::BaseProperty::Pointer property = data != nullptr ? data->GetProperty(key) : nullptr;
  return property ? property->GetValueAsString() : std::string("<missing>");
}

// The node is not added to the data storage. A test does that itself, so that it controls when the
// view's selectors can offer the node.
vrex::DataNode::Pointer MakeNode(vrex::BaseData* data, const std::string& name)
{
  auto node = vrex::DataNode::New();
  node->SetData(data);
  node->SetName(name);
  return node;
}

// The head, the rigid transform and the moved copy are made once for all tests.
struct HeadData
{
  // The grid of this image is also the grid of the moved copy and of most expected results.
  FloatImage::Pointer head;
  Rigid::Pointer direct;  // moving -> target
  Rigid::Pointer inverse; // target -> moving
  FloatImage::Pointer moved;
};

// The data is built on the first call and then shared by the tests of the process, so its images
// and transforms must not be changed. The first call has to come after the check that the head
// file exists, which SetUp sees to.
const HeadData& Head()
{
  static const HeadData data = []
  {
    HeadData d;
    d.head = readDownsampled<FloatImage>(HeadPath, 4.0);
    // The centre is taken halfway between the first and last voxel centres. An axis of 46 voxels
    // gives (46 - 1) / 2 = 22.5, a point between two voxels, hence the continuous index.
    itk::ContinuousIndex<double, 3> centreIndex;
    for (unsigned int i = 0; i < 3; ++i)
      centreIndex[i] = (d.head->GetLargestPossibleRegion().GetSize(i) - 1) / 2.0;
    itk::Point<double, 3> centre;
    d.head->TransformContinuousIndexToPhysicalPoint(centreIndex, centre);
    d.direct = Rigid::New();
    // Rotating about the middle of the head keeps it largely inside the grid. Rotation about the
    // world origin would add a shift that depends on where that origin lies.
    d.direct->SetCenter(centre);
    // The angles are in radians, about 5.7, -4.0 and 11.5 degrees. Together with a shift of about
    // 11.5 mm, nearly three voxels, the moved copy differs clearly from the head, so a result that
    // skipped the registration would not pass.
    d.direct->SetRotation(0.1, -0.07, 0.2);
    d.direct->SetTranslation(makeVector(9.0, -6.0, 4.0));
    d.inverse = Rigid::New();
    // GetInverse writes into the transform it is given, so that object has to exist beforehand.
    d.direct->GetInverse(d.inverse);
    // moved(y) = head(direct(y)): mapping moved through the registration gives the head back.
    d.moved = Resample<FloatImage>(d.head, d.direct, d.head, 1);
    return d;
  }();
  return data;
}

// Each test gets a fresh harness state with three nodes in the storage: the head as target, the
// moved copy, and a registration that links them through their UIDs. Tests select nodes and press
// buttons in the form, then read back the storage, the status bar and the log.
class CoregisMapperTest : public vrex::testing::ResultViewFormTest
{
protected:
  void SetUp() override
  {
    // The skip returns from SetUp at once, so neither the shared head data nor the view is touched
    // and the test body does not run.
    if (!std::ifstream(HeadPath).good())
      GTEST_SKIP() << "mricron-data is not installed";
    ASSERT_TRUE(harness.LoadPlugin(MAPPER_PLUGIN_FILE)) << harness.Problems().join("\n").toStdString();
    storage = harness.DataStorage();
    ASSERT_TRUE(storage);
    // The backend is registered before the view opens, so messages logged while it opens are
    // recorded too.
    vrex::RegisterBackend(&log);

    const HeadData& data = Head();
    // The images are imported anew for each test, because tests and mappings attach properties
    // such as UIDs to them, and those must not reach the next test.
    targetImage = vrex::ImportItkImage(data.head.GetPointer());
    movingImage = vrex::ImportItkImage(data.moved.GetPointer());
    target = MakeNode(targetImage, "head");
    moving = MakeNode(movingImage, "moved head");
    // The UIDs have to exist before the registration node is made, since that node records them.
    // They are also what the tests later compare with the provenance of the results.
    targetUID = vrex::EnsureUID(targetImage.GetPointer());
    movingUID = vrex::EnsureUID(movingImage.GetPointer());
    // Both directions are supplied. Points are mapped with the direct transform from moving to
    // target, while images are resampled with the inverse one.
    registration = makeRegistration<3>(data.direct.GetPointer(), data.inverse.GetPointer());
    regNode = vrex::generateRegistrationResultNode("rigid", vrex::CRGRegistrationWrapper::New(registration),
                                                   "test.rigid", movingUID, targetUID);
    storage->Add(target);
    storage->Add(moving);
    storage->Add(regNode);
    fakePart = harness.OpenFakeRenderWindowPart();
    ASSERT_NE(fakePart, nullptr) << harness.Problems().join("\n").toStdString();
    // An assertion that fails inside Open only leaves Open. As this is the last step of SetUp,
    // nothing else runs after it, and GoogleTest skips the test body after a fatal failure.
    Open();
  }

  // GoogleTest calls this after a skipped or failed SetUp as well. The backend is a member of the
  // fixture, so it has to leave the registry before the fixture is destroyed.
  void TearDown() override { vrex::UnregisterBackend(&log); }

  // Besides SetUp, the closing test calls this to get a second view. It replaces both the view
  // pointer and the form that the widget lookups work on, as those of a closed view can no longer
  // be used.
  void Open()
  {
    view = dynamic_cast<QvrexCoregisMapper*>(harness.OpenView(ViewId).GetPointer());
    ASSERT_NE(view, nullptr) << harness.Problems().join("\n").toStdString();
    controls = vrex::testing::FindForm("CoregisMapperControls");
    ASSERT_NE(controls, nullptr);
    // Entries from loading and opening are dropped, so the counts of errors in the tests start at
    // zero.
    harness.StatusBar()->ClearEntries();
  }

  QvrexSingleNodeSelectionWidget* Selector(const char* name) const
  {
    return Get<QvrexSingleNodeSelectionWidget>(name);
  }

  QString Log() const { return Get<QTextEdit>("m_teLog")->toHtml(); }
  QString LogText() const { return Get<QTextEdit>("m_teLog")->toPlainText(); }

  // The list grows from the time the view was opened and is not emptied between mappings. Tests
  // that run several mappings therefore compare counts rather than ask for an empty list.
  std::vector<std::string> Errors() const
  {
    return harness.StatusBar()->GetTexts(vrex::RecordingStatusBarImplementation::Kind::Error);
  }

  // This counts the whole storage, not just the nodes a test added, so it is meaningful only as a
  // difference from an earlier count.
  std::size_t NodeCount() const { return storage->GetAll()->size(); }

  // Pushes a button and waits for one more node (or an error); the new node or null.
  vrex::DataNode::Pointer PushAndWait(const char* button)
  {
    // The snapshot must be taken before the click, because the new node is identified as the one
    // that is not in it.
    const auto before = storage->GetAll();
    const std::size_t errorsBefore = Errors().size();
    // click() does nothing on a disabled button, in which case the wait below runs into its
    // timeout. A test should first make the selections that enable the button.
    Get<QPushButton>(button)->click();
    // qWaitFor keeps processing events while it waits. The job runs on a pool thread and its
    // outcome is handled in the GUI thread, so a blocking wait here would never see a result.
    const bool done = QTest::qWaitFor(
      [&] { return NodeCount() > before->size() || Errors().size() > errorsBefore; }, JobTimeoutMs);
    EXPECT_TRUE(done) << "no result and no error from " << button;
    const auto after = storage->GetAll();
    // After an error no node is new, the loop finds nothing and null is returned. That is how
    // callers tell failure from success.
    for (const vrex::DataNode::Pointer& node : *after)
      if (std::find(before->begin(), before->end(), node) == before->end())
        return node;
    return nullptr;
  }

  // The log paragraph holding the text is red and bold.
  bool LogHasRedBoldLine(const QString& text) const
  {
    const QTextCursor found = Get<QTextEdit>("m_teLog")->document()->find(text);
    if (found.isNull())
      return false;
    // The cursor stands at the end of the match, and charFormat() describes the character just
    // before it. The format checked is thus that of the last matched character.
    const QTextCharFormat format = found.charFormat();
    return format.foreground().color() == QColor(Qt::red) && format.fontWeight() >= QFont::Bold;
  }

  // Waits until the pool runs no job (without blocking the GUI thread).
  static bool WaitForIdlePool()
  {
    // An idle pool does not mean that the results have been handled: signals queued by a finished
    // job still wait in the GUI event queue. Callers process events once more before they count
    // nodes.
    return QTest::qWaitFor([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, JobTimeoutMs);
  }

  vrex::testing::RecordingBackend log;
  // The workbench owns the view. This pointer is only borrowed and is set to null once the view
  // has been closed.
  QvrexCoregisMapper* view = nullptr;
  vrex::testing::FakeRenderWindowPart* fakePart = nullptr;

  vrex::Image::Pointer targetImage;
  vrex::Image::Pointer movingImage;
  vrex::DataNode::Pointer target;
  vrex::DataNode::Pointer moving;
  std::string targetUID;
  std::string movingUID;
  RegistrationType<3>::Pointer registration;
  vrex::DataNode::Pointer regNode;
};
} // namespace

// Checks the form before anything is selected, and that linked sampling factors cannot leave their
// range.
TEST_F(CoregisMapperTest, FreshViewOffersNothingToMapAndStartsWithSoundDefaults)
{
  EXPECT_FALSE(Get<QPushButton>("m_pbMap")->isEnabled());
  EXPECT_FALSE(Get<QPushButton>("m_pbRefine")->isEnabled());
  EXPECT_EQ(Get<QLineEdit>("m_leMappedName")->text(), "mappedData");
  // The index and the label are both checked, because the index picks the matching ITK
  // interpolator in these tests and the label is what a result stores as provenance.
  EXPECT_EQ(Get<QComboBox>("m_comboInterpolator")->currentIndex(), 1);
  EXPECT_EQ(Get<QComboBox>("m_comboInterpolator")->currentText(), "Linear");
  EXPECT_FALSE(Selector("referenceNodeSelector")->isEnabled());
  EXPECT_TRUE(Get<QGroupBox>("m_groupAllowUndefPixels")->isChecked());
  EXPECT_TRUE(Get<QGroupBox>("m_groupAllowUnregPixels")->isChecked());
  EXPECT_FALSE(Get<QGroupBox>("m_groupActivateSampling")->isChecked());
  // The sampling factors start at 1 and stay above 0.
  for (const char* name : { "m_sbXFactor", "m_sbYFactor", "m_sbZFactor" })
  {
    auto* box = Get<QDoubleSpinBox>(name);
    EXPECT_EQ(box->value(), 1.0) << name;
    EXPECT_EQ(box->minimum(), 0.01) << name;
  }
  // Linked, y and z are locked to x; x stops at 0.01.
  EXPECT_TRUE(Get<QCheckBox>("m_cbLinkFactors")->isChecked());
  EXPECT_FALSE(Get<QDoubleSpinBox>("m_sbYFactor")->isEnabled());
  EXPECT_FALSE(Get<QDoubleSpinBox>("m_sbZFactor")->isEnabled());
  // The spin box limits 0.0 to its minimum of 0.01 before it reports the change, and the linked y
  // and z boxes take over that limited value.
  Get<QDoubleSpinBox>("m_sbXFactor")->setValue(0.0);
  for (const char* name : { "m_sbXFactor", "m_sbYFactor", "m_sbZFactor" })
    EXPECT_EQ(Get<QDoubleSpinBox>(name)->value(), 0.01) << name;
  EXPECT_TRUE(Errors().empty());
}

// Follows the automatic reference, the suggested name and the button states as the selection
// changes, including which nodes the input selector offers.
TEST_F(CoregisMapperTest, RegistrationChoosesItsTargetAsReferenceAndNamesTheResult)
{
  Select("registrationNodeSelector", regNode);
  // The reference is already set with no input chosen, so it follows from the registration alone.
  EXPECT_EQ(Selector("referenceNodeSelector")->GetSelectedNode(), target);
  Select("inputNodeSelector", moving);
  EXPECT_EQ(Selector("referenceNodeSelector")->GetSelectedNode(), target);
  EXPECT_EQ(Get<QLineEdit>("m_leMappedName")->text(), "mapped_moved head_by_rigid");
  EXPECT_TRUE(Get<QPushButton>("m_pbMap")->isEnabled());
  EXPECT_TRUE(Get<QPushButton>("m_pbRefine")->isEnabled());
  EXPECT_FALSE(LogText().contains("Cannot determine reference automatically"));

  // A registration of moving dimension 3 offers no 2D image as input, but 3D images and point sets.
  using SliceImage = itk::Image<float, 2>;
  auto slice = SliceImage::New();
  SliceImage::SizeType size;
  size.Fill(8);
  slice->SetRegions(size);
  slice->Allocate();
  slice->FillBuffer(1.0f);
  auto sliceNode = MakeNode(vrex::ImportItkImage(slice.GetPointer()), "slice");
  auto points = MakeNode(vrex::PointSet::New(), "points");
  storage->Add(sliceNode);
  storage->Add(points);
  // The list is asked for after the two nodes were added, so it shows how the predicate set by the
  // registration treats new nodes.
  const auto offered = Selector("inputNodeSelector")->GetSelectableNodes();
  EXPECT_FALSE(offered.contains(sliceNode));
  EXPECT_TRUE(offered.contains(points));
  EXPECT_TRUE(offered.contains(moving));
  EXPECT_FALSE(offered.contains(regNode));

  // Without provenance to go by, the input is its own reference.
  Select("registrationNodeSelector", nullptr);
  EXPECT_EQ(Selector("referenceNodeSelector")->GetSelectedNode(), moving);
  EXPECT_TRUE(LogText().contains("Cannot determine reference automatically. Use input image as reference."));
  // Without a registration the name changes from the pattern mapped_input_by_registration to
  // resampled_input.
  EXPECT_EQ(Get<QLineEdit>("m_leMappedName")->text(), "resampled_moved head");
  EXPECT_FALSE(Get<QPushButton>("m_pbRefine")->isEnabled());
}

// Runs one mapping for each entry of the combo box and compares voxels, geometry size and
// provenance with a direct ITK resampling.
TEST_F(CoregisMapperTest, EveryInterpolatorMapsAsITKResamplesOnTheTargetGrid)
{
  Select("registrationNodeSelector", regNode);
  Select("inputNodeSelector", moving);
  const HeadData& data = Head();
  // The value is a whole number because the padding box takes integers. As it differs from 0, the
  // default padding of Resample, a mapping that ignored the box would fail the comparison.
  const float padding = -7.0f;
  Get<QSpinBox>("m_sbPaddingValue")->setValue(static_cast<int>(padding));
  auto* combo = Get<QComboBox>("m_comboInterpolator");
  ASSERT_EQ(combo->count(), 5);
  for (int index = 0; index < combo->count(); ++index)
  {
    combo->setCurrentIndex(index);
    const QString label = combo->currentText();
    // The counter is reset in every round, so the redraw request checked below belongs to this
    // mapping and not to an earlier one.
    fakePart->ResetRequestUpdateCount();
    const std::size_t before = NodeCount();
    const vrex::DataNode::Pointer result = PushAndWait("m_pbMap");
    ASSERT_TRUE(result) << label.toStdString() << ": " << (Errors().empty() ? "" : Errors().back());
    EXPECT_EQ(NodeCount(), before + 1) << label.toStdString();
    EXPECT_EQ(result->GetName(), "mapped_moved head_by_rigid");
    EXPECT_EQ(storage->GetSources(result)->size(), 0u) << "added at top level";
    const vrex::BaseData* mapped = result->GetData();
    EXPECT_EQ(StringOf(mapped, vrex::Provenance::RegistrationUID), registration->getRegistrationUID());
    EXPECT_EQ(StringOf(mapped, vrex::Provenance::MappingInputData), movingUID);
    EXPECT_EQ(StringOf(mapped, vrex::Provenance::MappingInterpolator), label.toStdString());
    // The property is absent from a resampled result. Only a geometry refinement sets it, as the
    // refinement test checks.
    EXPECT_EQ(mapped->GetProperty(vrex::Provenance::MappingRefinedGeometry), nullptr);
    EXPECT_GE(fakePart->GetRequestUpdateCount(0), 1) << "the open part is asked to redraw";

    // The inverse transform is used because Resample needs, for each point of the target grid, the
    // matching point in the moved image.
    const auto expected = Resample<FloatImage>(data.moved, data.inverse, data.head, index, padding);
    const float* voxels = FloatVoxels(mapped);
    ASSERT_NE(voxels, nullptr) << label.toStdString();
    ASSERT_EQ(dynamic_cast<const vrex::Image*>(mapped)->GetDimension(0), data.head->GetLargestPossibleRegion().GetSize(0));
    EXPECT_LT(LargestDifference(voxels, expected), 1e-5) << label.toStdString();
    // The moved copy was itself made with linear interpolation, and this round trip is checked for
    // that interpolator only.
    if (index == 1)
    {
      // Mapped back through the registration, the moved copy is the head again (inside the head).
      std::size_t close = 0;
      const std::size_t count = data.head->GetLargestPossibleRegion().GetNumberOfPixels();
      for (std::size_t i = 0; i < count; ++i)
        close += std::abs(voxels[i] - data.head->GetBufferPointer()[i]) < 20.0f ? 1 : 0;
      // Two interpolations blur edges, and voxels near the border may hold padding, so 80 percent
      // of the voxels within 20 grey values is enough.
      EXPECT_GT(close, count * 8 / 10);
    }
  }
  EXPECT_TRUE(Errors().empty());
  // The log is not cleared between the rounds, so five mappings leave exactly five lines of each
  // kind.
  EXPECT_EQ(LogText().count("Started mapping job. Name: mapped_moved head_by_rigid"), 5);
  EXPECT_EQ(LogText().count("Mapped entity stored. Name: mapped_moved head_by_rigid"), 5);
}

// Refinement resamples nothing. The voxels stay as they are and only the image's index-to-world
// transform changes.
TEST_F(CoregisMapperTest, RefineKeepsTheVoxelsAndComposesTheGeometryWithTheRegistration)
{
  Select("registrationNodeSelector", regNode);
  Select("inputNodeSelector", moving);
  ASSERT_TRUE(Get<QPushButton>("m_pbRefine")->isEnabled());
  const vrex::DataNode::Pointer result = PushAndWait("m_pbRefine");
  ASSERT_TRUE(result) << (Errors().empty() ? "" : Errors().back());
  const auto* refined = dynamic_cast<const vrex::Image*>(result->GetData());
  ASSERT_NE(refined, nullptr);
  // The result must be a new image object rather than the input with an altered geometry.
  EXPECT_NE(refined, movingImage.GetPointer());
  const HeadData& data = Head();
  const std::size_t count = data.moved->GetLargestPossibleRegion().GetNumberOfPixels();
  // The comparison is byte by byte, without tolerance, since any interpolation would change at
  // least some values.
  EXPECT_EQ(std::memcmp(FloatVoxels(refined), data.moved->GetBufferPointer(), count * sizeof(float)), 0);

  // x -> R (M i + o) + t.
  const auto* before = movingImage->GetGeometry()->GetIndexToWorldTransform();
  const auto* after = refined->GetGeometry()->GetIndexToWorldTransform();
  // Inserting the old geometry M i + o into the registration R x + t gives (R M) i + (R o + t).
  // The new matrix is therefore R M and the new offset R o + t.
  const auto expectedMatrix = data.direct->GetMatrix() * before->GetMatrix();
  // GetOffset() already contains the effect of the rotation centre, t = translation + centre - R
  // centre. GetTranslation() would leave that part out and give a wrong expectation here.
  const auto expectedOffset = data.direct->GetMatrix() * before->GetOffset() + data.direct->GetOffset();
  for (unsigned int r = 0; r < 3; ++r)
  {
    for (unsigned int c = 0; c < 3; ++c)
      EXPECT_NEAR(after->GetMatrix()[r][c], expectedMatrix[r][c], 1e-9) << r << "," << c;
    EXPECT_NEAR(after->GetOffset()[r], expectedOffset[r], 1e-9) << r;
  }
  auto* flag = dynamic_cast<vrex::BoolProperty*>(refined->GetProperty(vrex::Provenance::MappingRefinedGeometry).GetPointer());
  ASSERT_NE(flag, nullptr);
  EXPECT_TRUE(flag->GetValue());
  EXPECT_EQ(StringOf(refined, vrex::Provenance::MappingInterpolator), "None");
  EXPECT_EQ(StringOf(refined, vrex::Provenance::RegistrationUID), registration->getRegistrationUID());
}

TEST_F(CoregisMapperTest, TimeSeriesIsMappedFrameByFrame)
{
  // makeSeries fills this vector with the ITK image of each frame, which serves below as the input
  // for the expected result of that frame.
  std::vector<FloatImage::Pointer> steps;
  auto series = makeSeries<float>(Head().moved.GetPointer(), 2, steps);
  auto seriesNode = MakeNode(series, "moved series");
  storage->Add(seriesNode);
  Select("registrationNodeSelector", regNode);
  Select("inputNodeSelector", seriesNode);
  ASSERT_EQ(Selector("inputNodeSelector")->GetSelectedNode(), seriesNode);
  EXPECT_EQ(Selector("referenceNodeSelector")->GetSelectedNode(), target);
  const vrex::DataNode::Pointer result = PushAndWait("m_pbMap");
  ASSERT_TRUE(result) << (Errors().empty() ? "" : Errors().back());
  const auto* mapped = dynamic_cast<const vrex::Image*>(result->GetData());
  ASSERT_NE(mapped, nullptr);
  // This has to be a fatal check, because the loop reads the voxels of frame 1.
  ASSERT_EQ(mapped->GetTimeSteps(), 2u);
  for (int t = 0; t < 2; ++t)
  {
    const auto expected = Resample<FloatImage>(steps[t], Head().inverse, Head().head, 1);
    const float* voxels = FloatVoxels(mapped, t);
    ASSERT_NE(voxels, nullptr) << t;
    EXPECT_LT(LargestDifference(voxels, expected), 1e-5) << "frame " << t;
  }
}

// Covers the settings that a mask forces on the form, the mapped labels, and what stays behind
// when the input changes to a grey-value image and back.
TEST_F(CoregisMapperTest, MaskInputIsMappedByNearestNeighbourWithZeroPadding)
{
  auto threshold = itk::BinaryThresholdImageFilter<FloatImage, MaskImage>::New();
  threshold->SetInput(Head().moved);
  threshold->SetLowerThreshold(60.0f);
  threshold->SetInsideValue(1);
  threshold->SetOutsideValue(0);
  threshold->Update();
  auto maskNode = MakeNode(vrex::ImportItkImage(threshold->GetOutput()), "mask");
  // The flag is set on the node, not on the image. A second node made from the same data needs it
  // set again, as happens further down.
  maskNode->SetBoolProperty("binary", true);
  storage->Add(maskNode);

  // Both boxes get non-zero values before the mask is selected, so the zeros found afterwards must
  // come from the selection.
  Get<QSpinBox>("m_sbPaddingValue")->setValue(7);
  Get<QSpinBox>("m_sbErrorValue")->setValue(9);
  Select("registrationNodeSelector", regNode);
  Select("inputNodeSelector", maskNode);
  EXPECT_EQ(Get<QComboBox>("m_comboInterpolator")->currentIndex(), 0);
  EXPECT_EQ(Get<QSpinBox>("m_sbPaddingValue")->value(), 0);
  EXPECT_EQ(Get<QSpinBox>("m_sbErrorValue")->value(), 0);
  EXPECT_EQ(LogText().count("Binary input (mask) detected."), 1);

  const vrex::DataNode::Pointer result = PushAndWait("m_pbMap");
  ASSERT_TRUE(result) << (Errors().empty() ? "" : Errors().back());
  const auto* mapped = dynamic_cast<const vrex::Image*>(result->GetData());
  ASSERT_NE(mapped, nullptr);
  ASSERT_EQ(mapped->GetPixelType(), vrex::MakePixelTypeOfPixel<unsigned char>());
  // The cast to unsigned char is valid only because the pixel type was asserted just before.
  const auto* voxels = static_cast<const unsigned char*>(mapped->GetVolumeData(0, 0)->GetData());
  const std::size_t count = Head().head->GetLargestPossibleRegion().GetNumberOfPixels();
  std::set<int> values(voxels, voxels + count);
  // The exact set catches two kinds of failure: other values such as the earlier padding of 7, and
  // a mapping that lost the mask and returned only zeros.
  EXPECT_EQ(values, (std::set<int>{ 0, 1 }));
  EXPECT_EQ(StringOf(mapped, vrex::Provenance::MappingInterpolator), "Nearest Neighbor");

  // A grey-value input goes back to linear and keeps the values; a second mask logs no more.
  Select("inputNodeSelector", moving);
  EXPECT_EQ(Get<QComboBox>("m_comboInterpolator")->currentIndex(), 1);
  // Leaving the mask does not bring back the earlier padding of 7.
  EXPECT_EQ(Get<QSpinBox>("m_sbPaddingValue")->value(), 0);
  Select("inputNodeSelector", maskNode);
  auto secondMask = MakeNode(maskNode->GetData(), "second mask");
  secondMask->SetBoolProperty("binary", true);
  storage->Add(secondMask);
  Select("inputNodeSelector", secondMask);
  EXPECT_EQ(Get<QComboBox>("m_comboInterpolator")->currentIndex(), 0);
  // The first mask logs one line and its selection again after the grey image logs a second. Going
  // directly from one mask to another adds none, so the count stays at 2.
  EXPECT_EQ(LogText().count("Binary input (mask) detected."), 2);
}

TEST_F(CoregisMapperTest, PointSetIsMappedPointByPointAndShownBlue)
{
  auto points = vrex::PointSet::New();
  const vrex::Point3D input[] = { makePoint(0.0, 0.0, 0.0), makePoint(12.5, -30.0, 7.0), makePoint(-40.0, 22.0, 18.0) };
  // The ids 0 to 2 have to survive the mapping, since the results are looked up by id below.
  for (unsigned int id = 0; id < 3; ++id)
    points->InsertPoint(id, input[id]);
  auto pointNode = MakeNode(points, "landmarks");
  storage->Add(pointNode);
  Select("registrationNodeSelector", regNode);
  Select("inputNodeSelector", pointNode);
  EXPECT_FALSE(Get<QPushButton>("m_pbRefine")->isEnabled());
  EXPECT_EQ(Get<QLineEdit>("m_leMappedName")->text(), "mapped_landmarks_by_rigid");
  const vrex::DataNode::Pointer result = PushAndWait("m_pbMap");
  ASSERT_TRUE(result) << (Errors().empty() ? "" : Errors().back());
  const auto* mapped = dynamic_cast<const vrex::PointSet*>(result->GetData());
  ASSERT_NE(mapped, nullptr);
  ASSERT_EQ(mapped->GetSize(), 3);
  for (unsigned int id = 0; id < 3; ++id)
  {
    // Points are pushed forward with the direct transform, the opposite direction to the one used
    // for resampling images.
    const auto expected = Head().direct->TransformPoint(input[id]);
    for (unsigned int d = 0; d < 3; ++d)
      EXPECT_NEAR(mapped->GetPoint(id)[d], expected[d], 1e-9) << id << "," << d;
  }
  EXPECT_EQ(StringOf(mapped, vrex::Provenance::MappingInterpolator), "None");
  // Values outside the colour range show whether GetColor really wrote all three components.
  float color[3] = { -1.0f, -1.0f, -1.0f };
  ASSERT_TRUE(result->GetColor(color));
  EXPECT_EQ(color[0], 0.0f);
  EXPECT_EQ(color[1], 0.0f);
  EXPECT_EQ(color[2], 1.0f);
}

TEST_F(CoregisMapperTest, WithoutRegistrationSuperSamplingResamplesOntoTheFinerGrid)
{
  const HeadData& data = Head();
  // The head is imported again because the target image already received a UID in SetUp, while
  // this test needs an image without one.
  auto plainImage = vrex::ImportItkImage(data.head.GetPointer());
  auto plain = MakeNode(plainImage, "plain head");
  storage->Add(plain);
  ASSERT_EQ(plainImage->GetProperty(vrex::DataUIDPropertyKey), nullptr);

  Select("inputNodeSelector", plain);
  EXPECT_EQ(Selector("referenceNodeSelector")->GetSelectedNode(), plain);
  EXPECT_EQ(Get<QLineEdit>("m_leMappedName")->text(), "resampled_plain head");
  Get<QGroupBox>("m_groupActivateSampling")->setChecked(true);
  // The factors are linked by default, so setting x alone is enough for all three axes.
  Get<QDoubleSpinBox>("m_sbXFactor")->setValue(2.0);
  EXPECT_EQ(Get<QDoubleSpinBox>("m_sbYFactor")->value(), 2.0);
  EXPECT_EQ(Get<QDoubleSpinBox>("m_sbZFactor")->value(), 2.0);

  const vrex::DataNode::Pointer result = PushAndWait("m_pbMap");
  ASSERT_TRUE(result) << (Errors().empty() ? "" : Errors().back());
  EXPECT_EQ(result->GetName(), "resampled_plain head");
  EXPECT_TRUE(LogText().contains("No registration selected. Preforming mapping with identity transform"));
  // The input got its data UID on this first mapping; the identity registration has a UID too.
  const std::string uid = StringOf(plainImage, vrex::DataUIDPropertyKey);
  EXPECT_NE(uid, "<missing>");
  EXPECT_EQ(StringOf(result->GetData(), vrex::Provenance::MappingInputData), uid);
  EXPECT_FALSE(StringOf(result->GetData(), vrex::Provenance::RegistrationUID).empty());
  // Both checks are needed: StringOf gives a non-empty marker for an absent property, so a test
  // for emptiness alone would accept it.
  EXPECT_NE(StringOf(result->GetData(), vrex::Provenance::RegistrationUID), "<missing>");
  // The identity registration is used for the mapping but must not show up as a node of its own in
  // the storage.
  EXPECT_EQ(storage->GetNamedNode("Auto_Generated_Identity_Transform"), nullptr);

  // ITK: the same box at half the spacing, the first voxel centre kept.
  auto grid = FloatImage::New();
  // Twice the voxels at half the spacing cover the same length. With 4 mm voxels the centres along
  // an axis move from 0, 4, 8 to 0, 2, 4, 6, 8 mm, so every second output voxel falls on an input
  // voxel.
  FloatImage::SizeType size = data.head->GetLargestPossibleRegion().GetSize();
  for (unsigned int d = 0; d < 3; ++d)
    size[d] *= 2;
  grid->SetRegions(size);
  grid->SetSpacing(data.head->GetSpacing() / 2.0);
  grid->SetOrigin(data.head->GetOrigin());
  grid->SetDirection(data.head->GetDirection());
  const auto expected = Resample<FloatImage>(data.head, itk::IdentityTransform<double, 3>::New(), grid, 1);
  const auto* mapped = dynamic_cast<const vrex::Image*>(result->GetData());
  ASSERT_NE(mapped, nullptr);
  // The sizes are asserted before the voxels are compared, as LargestDifference reads as many
  // mapped voxels as the expected image has.
  for (unsigned int d = 0; d < 3; ++d)
    ASSERT_EQ(mapped->GetDimension(d), size[d]) << d;
  EXPECT_LT(LargestDifference(FloatVoxels(mapped), expected), 1e-5);
}

TEST_F(CoregisMapperTest, ForbiddenUndefinedPixelsReportOneErrorAndAddNothing)
{
  // A small piece of the head, mapped onto the whole head's grid.
  auto crop = itk::RegionOfInterestImageFilter<FloatImage, FloatImage>::New();
  // The filter keeps the piece at its place in space by moving the origin. Its 10 x 10 x 10 voxels
  // therefore cover only a small part of the target grid, and the rest has no input value.
  crop->SetInput(Head().head);
  FloatImage::RegionType region;
  region.SetIndex({ { 15, 18, 15 } });
  region.SetSize({ { 10, 10, 10 } });
  crop->SetRegionOfInterest(region);
  crop->Update();
  auto small = MakeNode(vrex::ImportItkImage(crop->GetOutput()), "small");
  storage->Add(small);
  Select("inputNodeSelector", small);
  // click() behaves like the user and also emits clicked(), which setChecked() would not do.
  Get<QCheckBox>("m_cbManualRef")->click();
  EXPECT_TRUE(Selector("referenceNodeSelector")->isEnabled());
  Select("referenceNodeSelector", target);
  EXPECT_EQ(Selector("referenceNodeSelector")->GetSelectedNode(), target);
  Get<QGroupBox>("m_groupAllowUndefPixels")->setChecked(false);

  const std::size_t before = NodeCount();
  // Null means that the wait ended with an error, or timed out, without a new node. The checks
  // below then confirm that exactly one error was reported.
  EXPECT_FALSE(PushAndWait("m_pbMap"));
  EXPECT_EQ(NodeCount(), before);
  ASSERT_EQ(Errors().size(), 1u);
  const std::string prefix = "Error when mapping data. Error description: ";
  // rfind with start position 0 can match only at the beginning, so a result of 0 means that the
  // text starts with the prefix. The size check after it demands a description behind the prefix.
  EXPECT_EQ(Errors().front().rfind(prefix, 0), 0u) << Errors().front();
  EXPECT_GT(Errors().front().size(), prefix.size());
  EXPECT_TRUE(LogHasRedBoldLine("Error when mapping data. Error description: ")) << Log().toStdString();
  std::size_t errorRecords = 0;
  // The same failure has to reach three places: the status bar, the log field of the form and the
  // application log. Here the application log is counted, where it must appear once under the
  // plugin's module name.
  for (const vrex::LogMessage& message : log.Messages())
    if (message.level == vrex::LogLevel::Error && message.message.rfind(prefix, 0) == 0)
    {
      ++errorRecords;
      EXPECT_EQ(message.moduleName, "org_vrex_gui_qt_coregis_mapper");
    }
  EXPECT_EQ(errorRecords, 1u);

  // Allowed again, the next run maps (with padding where the input ends).
  Get<QGroupBox>("m_groupAllowUndefPixels")->setChecked(true);
  const vrex::DataNode::Pointer result = PushAndWait("m_pbMap");
  ASSERT_TRUE(result);
  EXPECT_EQ(NodeCount(), before + 1);
  // The count is still the one from the first run, so the second run reported nothing.
  EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(CoregisMapperTest, NonPositiveSamplingFactorIsRefusedBeforeAnyJobStarts)
{
  Select("registrationNodeSelector", regNode);
  Select("inputNodeSelector", moving);
  Get<QGroupBox>("m_groupActivateSampling")->setChecked(true);
  Get<QCheckBox>("m_cbLinkFactors")->click();
  EXPECT_FALSE(Get<QCheckBox>("m_cbLinkFactors")->isChecked());
  EXPECT_TRUE(Get<QDoubleSpinBox>("m_sbZFactor")->isEnabled());
  // A form whose factor box allows 0 (the spin box's own minimum).
  auto* z = Get<QDoubleSpinBox>("m_sbZFactor");
  // With its usual minimum of 0.01 the box would turn 0 into 0.01, and the view's own check of the
  // factor would not be reached.
  z->setMinimum(0.0);
  z->setValue(0.0);
  const std::size_t before = NodeCount();
  Get<QPushButton>("m_pbMap")->click();
  harness.ProcessEvents();
  // Waiting for the pool and then processing events again gives a job started by mistake the time
  // to deliver its node, so the unchanged count proves something.
  ASSERT_TRUE(WaitForIdlePool());
  harness.ProcessEvents();
  EXPECT_EQ(NodeCount(), before);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors().front().find("z sampling factor must be greater than 0"), std::string::npos) << Errors().front();
  EXPECT_FALSE(LogText().contains("Started mapping job"));

  // Linked again, y and z follow x.
  Get<QCheckBox>("m_cbLinkFactors")->click();
  EXPECT_FALSE(z->isEnabled());
  // Linking takes effect at once: z goes from 0 to the current x value of 1 without x being
  // changed.
  EXPECT_EQ(z->value(), 1.0);
  Get<QDoubleSpinBox>("m_sbXFactor")->setValue(0.5);
  EXPECT_EQ(z->value(), 0.5);
  EXPECT_EQ(Get<QDoubleSpinBox>("m_sbYFactor")->value(), 0.5);
}

TEST_F(CoregisMapperTest, ClosingTheViewWhileAJobRunsAddsNothing)
{
  Select("registrationNodeSelector", regNode);
  Select("inputNodeSelector", moving);
  // A slow mapping: windowed sinc onto a grid of eight times the voxels.
  Get<QComboBox>("m_comboInterpolator")->setCurrentIndex(3);
  Get<QGroupBox>("m_groupActivateSampling")->setChecked(true);
  // The linked factor of 2 doubles each axis, which gives 2 x 2 x 2 = 8 times the voxels and keeps
  // the job busy while the view is closed.
  Get<QDoubleSpinBox>("m_sbXFactor")->setValue(2.0);
  const std::size_t before = NodeCount();
  Get<QPushButton>("m_pbMap")->click();
  // Confirms that a job is really running at this moment. Otherwise the closing below would not
  // test anything.
  EXPECT_GT(QThreadPool::globalInstance()->activeThreadCount(), 0);
  ASSERT_TRUE(harness.CloseView(ViewId));
  view = nullptr;
  // The job may finish after its view is gone. Only when the pool is idle and its queued signals
  // have been processed is it certain that no node or error follows.
  ASSERT_TRUE(WaitForIdlePool());
  harness.ProcessEvents();
  EXPECT_EQ(NodeCount(), before);
  EXPECT_TRUE(Errors().empty());

  // The storage and the workbench stay usable: a new view maps.
  Open();
  // The selections are made again because the form belongs to a new view.
  Select("registrationNodeSelector", regNode);
  Select("inputNodeSelector", moving);
  EXPECT_TRUE(PushAndWait("m_pbMap"));
}

TEST_F(CoregisMapperTest, ManualReferenceIsKeptAndTheAutomaticRuleReturnsWhenItIsOff)
{
  Select("registrationNodeSelector", regNode);
  Select("inputNodeSelector", moving);
  ASSERT_EQ(Selector("referenceNodeSelector")->GetSelectedNode(), target);

  // Manual: the user's choice stays through later selection changes.
  Get<QCheckBox>("m_cbManualRef")->click();
  EXPECT_TRUE(Selector("referenceNodeSelector")->isEnabled());
  // The choice differs from what the automatic rule would give, which is the registration's
  // target. So the check after the next input change shows that the rule stays off.
  Select("referenceNodeSelector", moving);
  Select("inputNodeSelector", target);
  EXPECT_EQ(Selector("referenceNodeSelector")->GetSelectedNode(), moving);
  // Off again: the registration's target is the reference at once.
  Get<QCheckBox>("m_cbManualRef")->click();
  EXPECT_FALSE(Selector("referenceNodeSelector")->isEnabled());
  EXPECT_EQ(Selector("referenceNodeSelector")->GetSelectedNode(), target);

  // With the target gone from the storage, the next check falls back to the input.
  Select("inputNodeSelector", moving);
  storage->Remove(target);
  harness.ProcessEvents();
  // The registration is deselected and selected again to cause a real selection change, which
  // makes the view look for the reference once more.
  Select("registrationNodeSelector", nullptr);
  Select("registrationNodeSelector", regNode);
  EXPECT_EQ(Selector("referenceNodeSelector")->GetSelectedNode(), moving);
  EXPECT_TRUE(LogText().contains("Cannot determine reference automatically. Use input image as reference."));

  // "Clear log on mapping start" empties the log before the job-started line.
  Get<QCheckBox>("m_checkClearLog")->setChecked(true);
  ASSERT_TRUE(PushAndWait("m_pbMap"));
  EXPECT_FALSE(LogText().contains("Cannot determine reference automatically"));
  // The log starts with the job line, so the older lines were removed before that line was written
  // and not after it.
  EXPECT_TRUE(LogText().startsWith("Started mapping job. Name: mapped_moved head_by_rigid")) << LogText().toStdString();
}
