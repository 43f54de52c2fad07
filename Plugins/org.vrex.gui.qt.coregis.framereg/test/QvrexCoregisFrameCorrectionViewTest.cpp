// The frame correction view in the offscreen workbench, driven through its
// widgets: the browser's choice, loading, the image and mask selectors, the
// frame list, motion correction runs of Colin27 head series whose frames are
// moved by known translations, a failing run, the run log and closing the
// view during a run.
#include "CoregisViewTestSupport.h"

#include "crgMultiModalTestSupport.h"
#include "vrexDynamicImageTestSupport.h"

#include <crgAlgorithmIdentificationInterface.h>
#include <crgDeploymentDLLAccess.h>
#include <crgMaskedRegistrationAlgorithmInterface.h>
#include <crgMultiResRegistrationAlgorithmInterface.h>
#include <crgUID.h>
#include <vrexCRGAlgorithmInfoSelection.h>
#include <vrexImage.h>
#include <vrexImageCast.h>
#include <vrexImageToItk.h>
#include <vrexPointSet.h>

#include <QvrexSingleNodeSelectionWidget.h>

#include <itkImageRegionConstIteratorWithIndex.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <cstdio>
#include <cstring>

using namespace coregistest;
using namespace vrex::testing;
using ImageType = crg::testing::ImageType;
using MaskType = itk::Image<unsigned char, 3>;
using Vector3 = itk::Vector<double, 3>;
using Shift = vrex::testing::Shift;
using Masked3D = crg::algorithm::facet::MaskedRegistrationAlgorithmInterface<3, 3>;

namespace
{
const QString AlgorithmFolder = CRG_LIBRARY_DIR;
const QString FrameViewId = "org.vrex.views.coregis.framereg";

// The controls of the open frame correction view.
struct FrameView
{
  // Finds a widget by its object name inside the form. FrameView stores no pointers, so a test can
  // hold it before the view opens and after it closes. The type and the name must match the form.
  template <class T>
  static T* W(const char* name)
  {
    return vrex::testing::FormChild<T>(QStringLiteral("CoregisFrameCorrectionControls"), name);
  }
  QLabel* LoadedName() const { return W<QLabel>("m_lbLoadedAlgorithmName"); }
  QLabel* SelectedName() const { return W<QLabel>("m_lbSelectedAlgorithm"); }
  QPushButton* Load() const { return W<QPushButton>("m_pbLoadSelected"); }
  QPushButton* Start() const { return W<QPushButton>("m_pbStartReg"); }
  QPushButton* SaveLog() const { return W<QPushButton>("m_pbSaveLog"); }
  QTextEdit* Log() const { return W<QTextEdit>("m_teLog"); }
  QTabWidget* Tabs() const { return W<QTabWidget>("m_tabs"); }
  QWidget* Tab(const char* name) const { return W<QWidget>(name); }
  QLineEdit* JobName() const { return W<QLineEdit>("m_leRegJobName"); }
  QCheckBox* ClearLog() const { return W<QCheckBox>("m_checkClearLog"); }
  QProgressBar* FrameBar() const { return W<QProgressBar>("m_progBarFrame"); }
  QProgressBar* LevelBar() const { return W<QProgressBar>("m_progBarLevel"); }
  QProgressBar* IterationBar() const { return W<QProgressBar>("m_progBarIteration"); }
  QLabel* MaskLabel() const { return W<QLabel>("label_TargetMask"); }
  QvrexSingleNodeSelectionWidget* Image() const { return W<QvrexSingleNodeSelectionWidget>("imageNodeSelector"); }
  QvrexSingleNodeSelectionWidget* Mask() const { return W<QvrexSingleNodeSelectionWidget>("maskNodeSelector"); }
  QListWidget* Frames() const { return W<QListWidget>("m_listFrames"); }
  QPushButton* SelectAll() const { return W<QPushButton>("m_btnFrameSelAll"); }
  QPushButton* DeselectAll() const { return W<QPushButton>("m_btnFrameDeSelAll"); }
  QPushButton* Invert() const { return W<QPushButton>("m_btnFrameInvert"); }
  QWidget* MapperSettings() const { return W<QWidget>("m_mapperSettings"); }
  // The mapper settings are a form of their own nested in the view's form, so their controls are
  // searched from that widget and not through W().
  QComboBox* Interpolator() const { return MapperSettings()->findChild<QComboBox*>("m_comboInterpolator"); }
  QGroupBox* AllowUndefinedPixels() const { return MapperSettings()->findChild<QGroupBox*>("m_groupAllowUndefPixels"); }

  // Idle: the view left its working state (the selection tab is usable again).
  bool Idle() const { return Tab("m_tabSelection")->isEnabled(); }

  // Row r of the list stands for frame r + 1, because frame 0 is the registration target and has
  // no item. The second state returned therefore belongs to frame 2.
  std::vector<Qt::CheckState> CheckStates() const
  {
    std::vector<Qt::CheckState> states;
    for (int row = 0; row < Frames()->count(); ++row)
      states.push_back(Frames()->item(row)->checkState());
    return states;
  }
};

// Builds a translation in mm. The tests pass V(0, 0, 0) for frame 0, which serves as the reference
// the other frames are registered onto.
Shift V(double x, double y, double z)
{
  return Shift{ { x, y, z } };
}

// Converts a shift to an ITK vector, so that it can be subtracted from a difference of centres of
// mass and measured with GetNorm().
Vector3 AsVector(const Shift& shift)
{
  Vector3 v;
  for (unsigned int d = 0; d < 3; ++d)
    v[d] = shift[d];
  return v;
}

using vrex::testing::centreOfMass;
using vrex::testing::frameOf;
using vrex::testing::meanSquaredDifference;

// Compares frame t of both images at the same position. The tests use it both ways: true for
// frames a run must leave alone, false for frames it must have resampled.
bool SameFrame(const vrex::Image* a, const vrex::Image* b, unsigned int t)
{
  return vrex::testing::sameFrame(a, t, b, t);
}

// A dynamic image of the frames with time steps of 1.5 ms from 0.
vrex::Image::Pointer MakeSeries(const std::vector<ImageType::Pointer>& frames)
{
  return vrex::testing::makeDynamicImage(frames, 0.0, 1.5);
}

// A mask on the grid of the image, its origin moved by the offset (mm).
MaskType::Pointer MaskLike(const ImageType* image, double originOffset = 0.0)
{
  auto mask = MaskType::New();
  // CopyInformation brings over spacing, origin and direction but does not set the buffered
  // region, from which Allocate sizes the memory. SetRegions is therefore needed before Allocate.
  mask->CopyInformation(image);
  mask->SetRegions(image->GetLargestPossibleRegion());
  // The argument fills the buffer with zeros. The mask stays empty, which is enough here, since
  // the selector tests depend on the grid and the "binary" property and not on the pixels.
  mask->Allocate(true);
  auto origin = image->GetOrigin();
  origin[0] += originOffset;
  mask->SetOrigin(origin);
  return mask;
}

// A copy of the image with its origin moved by the offset (mm).
ImageType::Pointer Displaced(const ImageType* image, double originOffset)
{
  auto copy = ImageType::New();
  copy->CopyInformation(image);
  copy->SetRegions(image->GetLargestPossibleRegion());
  copy->Allocate();
  // Copies the pixel values unchanged, so only the position in space differs from the source. The
  // byte count relies on ImageType holding float pixels, and on both buffers covering the same
  // largest possible region.
  std::memcpy(copy->GetBufferPointer(), image->GetBufferPointer(),
              image->GetLargestPossibleRegion().GetNumberOfPixels() * sizeof(float));
  // This is a copy of the origin, so the source image keeps its own when the first component is
  // changed.
  auto origin = image->GetOrigin();
  origin[0] += originOffset;
  copy->SetOrigin(origin);
  return copy;
}

// Counts the log paragraphs whose whole trimmed text equals the given text. Comparing whole lines
// keeps a name ending in "#1" from also matching one ending in "#10", and lets a test demand an
// exact number of entries.
int CountLines(const QTextEdit* log, const QString& text)
{
  int count = 0;
  for (QTextBlock block = log->document()->begin(); block.isValid(); block = block.next())
    count += block.text().trimmed() == text ? 1 : 0;
  return count;
}

// Clicks the check box of the row, where the list's style draws it.
void ClickCheckIndicator(QListWidget* list, int row)
{
  // The click has to hit the box itself, so the style is asked for its rectangle with an option
  // that describes the item as drawn. HasCheckIndicator makes the style reserve the box and
  // HasDisplay accounts for the text beside it. The list should be on the current tab first, so
  // that its layout is valid.
  QListWidgetItem* item = list->item(row);
  QStyleOptionViewItem option;
  option.initFrom(list->viewport());
  option.rect = list->visualItemRect(item);
  option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
  option.text = item->text();
  option.checkState = item->checkState();
  const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
}

// Shared ground for the tests: a workbench with the plug-in, its data storage, a coarse head image
// and a backend that records log entries. Members are destroyed in reverse order, so the log
// registration goes before the backend it points to, and the view part and storage references go
// before the workbench.
class QvrexCoregisFrameCorrectionViewTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Without the head image the test is skipped before a workbench exists. The test body is then
    // not run, but TearDown is, which is why it checks the pointer.
    if (!crg::testing::headImageAvailable())
      GTEST_SKIP() << "mricron-data is not installed";
    workbench.reset(new RunViewWorkbench(AlgorithmFolder, { FRAMEREG_LIBRARY }));
    storage = workbench->harness->DataStorage();
    ASSERT_TRUE(storage);
    head = crg::testing::loadHeadImage(4.0);
  }

  void TearDown() override
  {
    // Waits for jobs on the thread pool to end before the fixture's members are destroyed, so that
    // a run still in progress cannot overlap with the shutdown of the workbench.
    if (workbench)
      EXPECT_TRUE(SpinUntilPoolIdle());
  }

  // Keeps the opened part in the fixture, so that OpenAndLoad can tell whether a view already
  // exists and ViewObject can reach it.
  bool OpenFrameView()
  {
    part = workbench->harness->OpenView(FrameViewId);
    return part.IsNotNull();
  }

  // The browser's choice, the frame correction view and the loaded algorithm.
  void OpenAndLoad(const QString& libraryName)
  {
    // The choice is made before the view is opened, so a new view has to pick up a selection that
    // already exists. In a second call within one test the view stays open and has to follow the
    // change instead.
    ASSERT_FALSE(workbench->ChooseInBrowser(libraryName).isEmpty());
    // Only the first call opens a view. Later calls load another algorithm into the same one,
    // which lets a test check what survives the exchange, such as the chosen image.
    if (part.IsNull())
      ASSERT_TRUE(OpenFrameView()) << workbench->harness->Problems().join("\n").toStdString();
    ASSERT_TRUE(view.Load()->isEnabled());
    QTest::mouseClick(view.Load(), Qt::LeftButton);
    // The jump to the execution tab is taken as the sign that loading succeeded. A failed fatal
    // assertion returns from this helper only, and the calling test body goes on.
    ASSERT_EQ(view.Tab("m_tabExecution"), view.Tabs()->currentWidget()) << "loaded";
  }

  // A node of the head series moved by the shifts, frame 0 unmoved.
  vrex::DataNode::Pointer AddHeadSeries(const std::string& name, const std::vector<Shift>& shifts)
  {
    return AddNode(storage, name, MakeSeries(vrex::testing::shiftedHeadFrames(head, shifts)));
  }

  // Presses Start and spins until the view is idle and no job runs.
  void StartAndWait()
  {
    // The qualified name is required, because this member hides the free function of the same
    // name. The predicate asks for the tab's state on each call, so it follows the view through
    // the run. It becomes true after a failed run as well, so callers must check the outcome
    // themselves.
    ASSERT_TRUE(coregistest::StartAndWait(view.Start(), [this] { return view.Idle(); }, *workbench->harness));
  }

  // Returns null when no node has the name and also when the node holds something other than an
  // image. The pointer is not owning and is valid as long as the node keeps its data.
  const vrex::Image* ResultImage(const std::string& name) const
  {
    const vrex::DataNode::Pointer node = storage->GetNamedNode(name);
    return node.IsNotNull() ? dynamic_cast<const vrex::Image*>(node->GetData()) : nullptr;
  }

  // The part is known here by its workbench interface, which is not a QObject type, so a dynamic
  // cast crosses over to the QObject side of the same view. Slots can then be invoked by name.
  QObject* ViewObject() const { return dynamic_cast<QObject*>(part.GetPointer()); }

  std::unique_ptr<RunViewWorkbench> workbench;
  vrex::DataStorage::Pointer storage;
  orvane::IViewPart::Pointer part;
  FrameView view;
  ImageType::Pointer head;
  RecordingBackend errorLog;
  ScopedRegistration errorLogRegistration{ &errorLog };
};

// Takes one series through the whole workflow: choose, load, pick the image, exclude a frame, set
// the interpolator, run and inspect the result. Frames 1 and 3 must come back onto frame 0 while
// the excluded frame 2 stays untouched. The steps build on each other, so their order matters.
TEST_F(QvrexCoregisFrameCorrectionViewTest, CorrectsTheMotionOfAHeadSeriesFrameByFrame)
{
  // 1. The browser's choice, shown at once when the view opens, then loaded.
  const QString algorithmName = workbench->ChooseInBrowser("MultiModal_translation_default");
  ASSERT_FALSE(algorithmName.isEmpty());
  ASSERT_TRUE(OpenFrameView()) << workbench->harness->Problems().join("\n").toStdString();
  EXPECT_EQ(algorithmName, view.SelectedName()->text());
  EXPECT_EQ(view.Tab("m_tabSelection"), view.Tabs()->currentWidget());
  EXPECT_EQ("<font color='red'>no algorithm loaded!</font>", view.LoadedName()->text());
  for (const char* tab : { "m_tabExecution", "m_tabSettings", "m_tabExclusion" })
    EXPECT_FALSE(view.Tab(tab)->isEnabled()) << tab;
  EXPECT_FALSE(view.Start()->isEnabled());
  // isHidden() is used because it reports whether a widget itself was hidden. isVisible() would
  // also be false for a shown widget that lies on a tab which is not current.
  EXPECT_TRUE(view.MapperSettings()->findChild<QGroupBox*>("m_groupActivateSampling")->isHidden());

  // A second instance of the same algorithm, loaded independently of the view, supplies the
  // expected UID, mask support and level count. The expectations thus follow the library and need
  // no literals.
  auto reference = crg::testing::loadAlgorithm("MultiModal_translation_default");
  ASSERT_TRUE(view.Load()->isEnabled());
  QTest::mouseClick(view.Load(), Qt::LeftButton);
  const auto* identification = reference.facet<crg::algorithm::facet::AlgorithmIdentificationInterface>();
  EXPECT_EQ(QString::fromStdString(identification->getUID()->toStr()), view.LoadedName()->text());
  EXPECT_EQ(view.Tab("m_tabExecution"), view.Tabs()->currentWidget());
  // Makes sure the algorithm does take 3D masks. Otherwise the next two checks would expect a
  // selector that the view is right to hide.
  ASSERT_TRUE(reference.facet<Masked3D>());
  EXPECT_FALSE(view.Mask()->isHidden());
  EXPECT_FALSE(view.MaskLabel()->isHidden());
  const unsigned int levels =
    reference.facet<crg::algorithm::facet::MultiResRegistrationAlgorithmInterface>()->getResolutionLevels();
  EXPECT_EQ(static_cast<int>(levels), view.LevelBar()->maximum());
  EXPECT_FALSE(view.LevelBar()->isHidden());
  // No image is chosen yet, so the node name in front of "corrected #" is empty, and number 1 is
  // free.
  EXPECT_EQ("corrected #1", view.JobName()->text());

  // 2. A series of four frames: frames 1 to 3 moved by known translations.
  const std::vector<Shift> shifts = { V(0, 0, 0), V(6, -4, 3), V(-5, 3, 4), V(4, 7, -5) };
  const vrex::DataNode::Pointer seriesNode = AddHeadSeries("series", shifts);
  const auto* input = dynamic_cast<const vrex::Image*>(seriesNode->GetData());
  // The input has no UID before the run. The run has to give it one, because the result refers to
  // its input by that UID; the check after the run compares the two.
  EXPECT_EQ("<missing>", DataProperty(seriesNode, "data.UID"));
  view.Image()->SetCurrentSelection({ seriesNode });
  ASSERT_EQ(seriesNode, view.Image()->GetSelectedNode());
  EXPECT_TRUE(view.Start()->isEnabled());
  EXPECT_EQ("seriescorrected #1", view.JobName()->text());

  // 3. The frame list: frames 1 to 3 with the bounds of their time steps, checked.
  ASSERT_EQ(3, view.Frames()->count());
  // With steps of 1.5 ms from 0, frame t lasts from t * 1.5 to (t + 1) * 1.5. Frame 2 therefore
  // reads 3 ms to 4.5 ms. Frame 0 has no item.
  const QStringList texts = { "Timepoint #1 (1.5 ms - 3 ms)", "Timepoint #2 (3 ms - 4.5 ms)",
                              "Timepoint #3 (4.5 ms - 6 ms)" };
  for (int row = 0; row < 3; ++row)
  {
    EXPECT_EQ(texts[row], view.Frames()->item(row)->text());
    // The flags are compared exactly, so an item that could also be selected or edited would fail.
    EXPECT_EQ(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled, view.Frames()->item(row)->flags());
    EXPECT_EQ(Qt::Checked, view.Frames()->item(row)->checkState());
  }

  // 4. Frame 2 left out; B-spline interpolation.
  view.Tabs()->setCurrentWidget(view.Tab("m_tabExclusion"));
  // Row 1 is frame 2. The exclusion tab was made current just before, so that the list is laid out
  // when the click position is computed.
  ClickCheckIndicator(view.Frames(), 1);
  ASSERT_EQ((std::vector<Qt::CheckState>{ Qt::Checked, Qt::Unchecked, Qt::Checked }), view.CheckStates());
  view.Tabs()->setCurrentWidget(view.Tab("m_tabSettings"));
  const int bspline = view.Interpolator()->findText("BSpline (3rd order)");
  ASSERT_GE(bspline, 0);
  view.Interpolator()->setCurrentIndex(bspline);

  // The frame bar's values, and whether the result is stored while the view still works.
  std::vector<int> frameBarValues;
  // valueChanged is emitted only when the value differs from the last one, so the recorded list
  // holds changes and no repeats. It is compared with the expected sequence after the run.
  QObject::connect(view.FrameBar(), &QProgressBar::valueChanged, [&](int value) { frameBarValues.push_back(value); });
  bool addedWhileWorking = false;
  const vrex::MessageFunctionDelegate1<const vrex::DataNode*> onAdd([&](const vrex::DataNode* node) {
    if (node->GetName() == "seriescorrected #1")
      addedWhileWorking = !view.Idle();
  });
  // The listener holds references to local variables, so it is removed with the same delegate
  // object right after the run. It records the view's state at the very moment the result node is
  // added.
  storage->AddNodeEvent += onAdd;

  // 5. Start and wait.
  view.Tabs()->setCurrentWidget(view.Tab("m_tabExecution"));
  StartAndWait();
  storage->AddNodeEvent -= onAdd;
  // The streamed message is evaluated only if the expectation fails. That makes front() valid
  // here: on success the list is empty and front() is not called.
  EXPECT_TRUE(errorLog.Texts(vrex::LogLevel::Error).empty()) << errorLog.Texts(vrex::LogLevel::Error).front();
  EXPECT_TRUE(workbench->StatusErrors().empty());
  EXPECT_TRUE(addedWhileWorking);

  // The result node: a child of the input node with the mapping provenance.
  const vrex::DataNode::Pointer resultNode = storage->GetNamedNode("seriescorrected #1");
  ASSERT_TRUE(resultNode);
  const auto sources = storage->GetSources(resultNode);
  ASSERT_EQ(1u, sources->size());
  EXPECT_EQ(seriesNode, sources->ElementAt(0));
  const std::string inputUID = DataProperty(seriesNode, "data.UID");
  EXPECT_NE("<missing>", inputUID);
  EXPECT_EQ(inputUID, DataProperty(resultNode, "coregis.Mapping.Input.Data"));
  EXPECT_EQ("BSpline (3rd order)", DataProperty(resultNode, "coregis.Mapping.Interpolator"));
  // The result is built from one registration per corrected frame, so the node is expected to
  // carry no single registration UID.
  EXPECT_EQ("<missing>", DataProperty(resultNode, "coregis.Registration.UID"));

  // The frames: 0 and the left-out 2 as they were, 1 and 3 moved back onto frame 0.
  const vrex::Image* corrected = ResultImage("seriescorrected #1");
  ASSERT_TRUE(corrected);
  ASSERT_EQ(4u, corrected->GetTimeGeometry()->CountTimeSteps());
  for (unsigned int t = 0; t < 4; ++t)
  {
    // The bounds are compared for exact equality, so the result has to take over the input's time
    // steps unchanged. Values recomputed with a rounding difference would fail.
    EXPECT_EQ(input->GetTimeGeometry()->GetMinimumTimePoint(t), corrected->GetTimeGeometry()->GetMinimumTimePoint(t));
    EXPECT_EQ(input->GetTimeGeometry()->GetMaximumTimePoint(t), corrected->GetTimeGeometry()->GetMaximumTimePoint(t));
  }
  EXPECT_TRUE(SameFrame(corrected, input, 0));
  EXPECT_TRUE(SameFrame(corrected, input, 2));
  const auto frame0 = frameOf(input, 0);
  for (unsigned int t : { 1u, 3u })
  {
    SCOPED_TRACE(t);
    EXPECT_FALSE(SameFrame(corrected, input, t));
    const auto before = frameOf(input, t);
    const auto after = frameOf(corrected, t);
    // The content of frame t lies moved by -shift; the correction moves it back by the recovered shift.
    const Vector3 recovered = centreOfMass(after) - centreOfMass(before);
    // The limit is one voxel of the 4 mm head image. It separates success from no correction at
    // all: if frame 1 were left in place, the recovered shift would be zero and the error would be
    // the length of (6, -4, 3), about 7.8 mm. For frame 3 it would be about 9.5 mm.
    EXPECT_LT((recovered - AsVector(shifts[t])).GetNorm(), 4.0)
      << "within one voxel: " << recovered << " vs " << AsVector(shifts[t]);
    EXPECT_LT((centreOfMass(after) - centreOfMass(frame0)).GetNorm(), 4.0);
    const double msdBefore = meanSquaredDifference(before, frame0);
    const double msdAfter = meanSquaredDifference(after, frame0);
    // The centre of mass alone would not notice damaged content, so the pixels are compared too.
    // The squared difference to frame 0 must drop below a quarter of its value before the run.
    EXPECT_LT(msdAfter, 0.25 * msdBefore) << msdAfter << " vs " << msdBefore;
  }

  // The log and the progress.
  EXPECT_EQ(2, CountLines(view.Log(), "Frame registered...")) << view.Log()->toPlainText().toStdString();
  EXPECT_EQ(2, CountLines(view.Log(), "Frame mapped..."));
  EXPECT_EQ(3, CountLines(view.Log(), "Frame processed..."));
  EXPECT_EQ(1, CountLines(view.Log(), "Corrected image stored. Name: seriescorrected #1"));
  std::vector<int> progressValues;
  for (int value : frameBarValues)
  {
    // Drops the zero or negative values that come from setting up the bar, and keeps the progress
    // of the run itself.
    if (value > 0)
      progressValues.push_back(value);
  }
  std::vector<int> expected;
  // Three frames with three steps each make nine units. Frame 1 reports 1, 2 and 3; frame 2 is
  // left out and reports only its end, 6; frame 3 reports 7, 8 and 9. Truncated to percent this is
  // 11, 22, 33, 66, 77, 88, 100.
  for (int k : { 1, 2, 3, 6, 7, 8, 9 })
    expected.push_back(static_cast<int>(100 * (k / 9.0)));
  EXPECT_EQ(expected, progressValues);
  // Reset after the run (QProgressBar::reset does not signal the change).
  EXPECT_EQ(view.FrameBar()->minimum() - 1, view.FrameBar()->value());

  // The stored result now occupies number 1, so the view has to propose the next free name by
  // itself after the run.
  EXPECT_EQ("seriescorrected #2", view.JobName()->text());
  EXPECT_TRUE(view.Start()->isEnabled());
  EXPECT_EQ(seriesNode, view.Image()->GetSelectedNode());
}

// Checks the predicates of both selectors and how they depend on each other: the masks on offer
// are judged against the image chosen at that moment. Two series on grids 8 mm apart make each
// fitting mask fit exactly one of them.
TEST_F(QvrexCoregisFrameCorrectionViewTest, SelectorsOfferDynamicImagesAndMasksOfTheirFirstFrame)
{
  OpenAndLoad("MultiModal_translation_default");
  const vrex::DataNode::Pointer seriesA = AddHeadSeries("series A", { V(0, 0, 0), V(4, 0, 0) });
  const ImageType::Pointer displacedHead = Displaced(head, 8.0);
  const vrex::DataNode::Pointer seriesB =
    AddNode(storage, "series B", MakeSeries({ displacedHead, displacedHead, displacedHead }));

  // Only 4D images.
  const auto plain = AddNode(storage, "head 3D", vrex::ImportItkImage(head.GetPointer()));
  const auto points = AddNode(storage, "points", vrex::PointSet::New());
  EXPECT_TRUE(view.Image()->IsSelectable(seriesA));
  EXPECT_TRUE(view.Image()->IsSelectable(seriesB));
  EXPECT_FALSE(view.Image()->IsSelectable(plain));
  EXPECT_FALSE(view.Image()->IsSelectable(points));

  // Masks: binary or label images of 3 or 4 dimensions, on the grid of frame 0.
  auto addMask = [&](const std::string& name, vrex::BaseData* data, bool binary) {
    auto node = AddNode(storage, name, data);
    node->SetBoolProperty("binary", binary);
    return node;
  };
  // One candidate mask with the expected answer for each series. The table is checked again after
  // every exchange of the image, so a predicate still using the previous geometry shows up.
  struct MaskCase
  {
    vrex::DataNode::Pointer node;
    bool fitsA;
    bool fitsB;
  };
  // The cases bracket the tolerance of the grid comparison: an origin off by 1e-12 mm still fits,
  // one off by 1e-7 mm does not. The mask that is not binary lies on the right grid, so its
  // rejection can come only from the property. Later lines address the cases by index: 0 and 1 fit
  // series A, 5 fits series B.
  const std::vector<MaskCase> masks = {
    { addMask("mask A", vrex::ImportItkImage(MaskLike(head).GetPointer()), true), true, false },
    { addMask("mask A 4D", MakeSeries({ Displaced(head, 0.0), Displaced(head, 0.0) }), true), true, false },
    { addMask("mask A + 1e-12 mm", vrex::ImportItkImage(MaskLike(head, 1e-12).GetPointer()), true), true, false },
    { addMask("mask A + 1e-7 mm", vrex::ImportItkImage(MaskLike(head, 1e-7).GetPointer()), true), false, false },
    { addMask("A, not binary", vrex::ImportItkImage(MaskLike(head).GetPointer()), false), false, false },
    { addMask("mask B", vrex::ImportItkImage(MaskLike(displacedHead).GetPointer()), true), false, true },
  };
  auto expectOffered = [&](bool forA) {
    // Every case is checked for either series, including those expected to be refused, and the
    // node's name identifies a failing case.
    for (const MaskCase& mask : masks)
      EXPECT_EQ(forA ? mask.fitsA : mask.fitsB, view.Mask()->IsSelectable(mask.node)) << mask.node->GetName();
  };

  view.Image()->SetCurrentSelection({ seriesA });
  expectOffered(true);
  view.Mask()->SetCurrentSelection({ masks[0].node });
  ASSERT_EQ(masks[0].node, view.Mask()->GetSelectedNode());

  // Right after the image is exchanged the masks fit the new image; the mask of the old one is dropped.
  view.Image()->SetCurrentSelection({ seriesB });
  expectOffered(false);
  EXPECT_TRUE(view.Mask()->GetSelectedNode().IsNull());
  view.Mask()->SetCurrentSelection({ masks[0].node });
  EXPECT_TRUE(view.Mask()->GetSelectedNode().IsNull()) << "a mask of another geometry cannot be chosen";
  view.Mask()->SetCurrentSelection({ masks[5].node });
  EXPECT_EQ(masks[5].node, view.Mask()->GetSelectedNode());
  view.Image()->SetCurrentSelection({ seriesA });
  expectOffered(true);
  view.Mask()->SetCurrentSelection({ masks[1].node });
  ASSERT_EQ(masks[1].node, view.Mask()->GetSelectedNode());

  // An algorithm without masks for 3D data hides the mask selector and empties its selection.
  auto demons = crg::testing::loadAlgorithm("FastSymmetricForcesDemons_MultiRes_default");
  // Confirms the precondition that this algorithm offers no 3D mask interface. The hidden selector
  // below is then the expected reaction.
  ASSERT_FALSE(demons.facet<Masked3D>());
  OpenAndLoad("FastSymmetricForcesDemons_MultiRes_default");
  EXPECT_TRUE(view.Mask()->isHidden());
  EXPECT_TRUE(view.MaskLabel()->isHidden());
  // A mask of a fitting grid was selected just before the load. It must be gone from the selection
  // and not merely out of sight, as the user could no longer remove it in a hidden selector.
  EXPECT_TRUE(view.Mask()->GetSelectedNodes().isEmpty());
  EXPECT_EQ(seriesA, view.Image()->GetSelectedNode());
  EXPECT_FALSE(view.LevelBar()->isHidden()) << "the level bar is always shown";
}

// Covers the exclusion list from the buttons to the run. The marks must survive everything that
// keeps the image, must decide which frames are changed, and must start afresh when the image is
// exchanged.
TEST_F(QvrexCoregisFrameCorrectionViewTest, FrameListButtonsAndTheFramesLeftOut)
{
  OpenAndLoad("MultiModal_translation_default");
  const std::vector<Shift> shifts = { V(0, 0, 0), V(5, 0, 0), V(0, -5, 0), V(0, 0, 5), V(-4, 4, 0) };
  const vrex::DataNode::Pointer series = AddHeadSeries("five", shifts);
  const vrex::DataNode::Pointer other = AddHeadSeries("three", { V(0, 0, 0), V(4, 0, 0), V(0, 4, 0) });
  view.Image()->SetCurrentSelection({ series });
  using States = std::vector<Qt::CheckState>;
  // Short names keep the state tables readable. The partial state cannot be reached by a click on
  // these two-state items, so the tests set it in code.
  const Qt::CheckState C = Qt::Checked, U = Qt::Unchecked, P = Qt::PartiallyChecked;
  ASSERT_EQ((States{ C, C, C, C }), view.CheckStates());

  // The buttons act on every item; "Invert" unchecks a partially checked one.
  struct Step
  {
    const char* name;
    std::function<void()> action;
    States expected;
  };
  auto set = [this](const States& states) {
    for (int row = 0; row < static_cast<int>(states.size()); ++row)
      view.Frames()->item(row)->setCheckState(states[row]);
  };
  // The steps run in order on the same list, and a step without set() starts from what the
  // previous one left. "invert all" works on the four unchecked items of "deselect all". In the
  // first step {P, U, C, C} becomes {U, C, U, U}: whatever is not unchecked gets unchecked.
  const std::vector<Step> steps = {
    { "invert", [&] { set({ P, U, C, C }); QTest::mouseClick(view.Invert(), Qt::LeftButton); }, { U, C, U, U } },
    { "select all", [&] { QTest::mouseClick(view.SelectAll(), Qt::LeftButton); }, { C, C, C, C } },
    { "deselect all", [&] { set({ P, U, C, P }); QTest::mouseClick(view.DeselectAll(), Qt::LeftButton); }, { U, U, U, U } },
    { "invert all", [&] { QTest::mouseClick(view.Invert(), Qt::LeftButton); }, { C, C, C, C } },
    { "select all over partial", [&] { set({ P, U, P, U }); QTest::mouseClick(view.SelectAll(), Qt::LeftButton); }, { C, C, C, C } },
  };
  for (const Step& step : steps)
  {
    step.action();
    EXPECT_EQ(step.expected, view.CheckStates()) << step.name;
  }

  // The marks stay while the image stays: another load, a mask choice.
  set({ U, P, U, C });
  QTest::mouseClick(view.Load(), Qt::LeftButton);
  EXPECT_EQ((States{ U, P, U, C }), view.CheckStates()) << "load";
  auto mask = AddNode(storage, "mask", vrex::ImportItkImage(MaskLike(head).GetPointer()));
  mask->SetBoolProperty("binary", true);
  view.Mask()->SetCurrentSelection({ mask });
  ASSERT_EQ(mask, view.Mask()->GetSelectedNode());
  EXPECT_EQ((States{ U, P, U, C }), view.CheckStates()) << "mask";
  // Takes the mask away again before the run. Its pixels are all zero, and the later check on its
  // missing UID shows that the job did not receive it.
  view.Mask()->SetCurrentSelection({});
  ASSERT_TRUE(view.Mask()->GetSelectedNode().IsNull());

  // The run leaves out the unchecked frames 1 and 3; the partially checked frame 2 is corrected.
  const std::string name = view.JobName()->text().toStdString();
  EXPECT_EQ("fivecorrected #1", name);
  StartAndWait();
  const auto* input = dynamic_cast<const vrex::Image*>(series->GetData());
  const vrex::Image* corrected = ResultImage(name);
  ASSERT_TRUE(corrected);
  // The index is the frame number, one more than the row. Frame 0 is the reference; rows {U, P, U,
  // C} are frames 1 to 4, so frames 1 and 3 stay as they were, and frames 2 and 4 are corrected.
  const std::vector<bool> unchanged = { true, true, false, true, false };
  for (unsigned int t = 0; t < 5; ++t)
    EXPECT_EQ(unchanged[t], SameFrame(corrected, input, t)) << "frame " << t;
  EXPECT_EQ(2, CountLines(view.Log(), "Frame registered..."));
  EXPECT_EQ((States{ U, P, U, C }), view.CheckStates()) << "the run re-reads the same image";
  EXPECT_EQ("<missing>", DataProperty(mask, "data.UID")) << "a mask no longer chosen does not reach the job";

  // Another image rebuilds the list, all checked; so does the first one again.
  view.Image()->SetCurrentSelection({ other });
  // Three frames give two items. The marks are not remembered per image: on returning to the first
  // series, all four items are checked again and the earlier pattern is gone.
  EXPECT_EQ((States{ C, C }), view.CheckStates());
  view.Image()->SetCurrentSelection({ series });
  EXPECT_EQ((States{ C, C, C, C }), view.CheckStates());

  // No frame checked: the stored result equals the input, frame by frame; the log was cleared first.
  QTest::mouseClick(view.DeselectAll(), Qt::LeftButton);
  // Clearing takes effect at the next start. The zero counts after the run then cover both runs:
  // the lines of the first were removed and the second registers nothing.
  view.ClearLog()->setChecked(true);
  const std::string secondName = view.JobName()->text().toStdString();
  EXPECT_EQ("fivecorrected #2", secondName);
  StartAndWait();
  const vrex::Image* unchangedResult = ResultImage(secondName);
  ASSERT_TRUE(unchangedResult);
  // With every frame left out the run is still valid and stores a full copy of the series under
  // the new name.
  for (unsigned int t = 0; t < 5; ++t)
    EXPECT_TRUE(SameFrame(unchangedResult, input, t)) << "frame " << t;
  EXPECT_EQ(0, CountLines(view.Log(), "Frame registered..."));
  EXPECT_EQ(0, CountLines(view.Log(), "Corrected image stored. Name: " + QString::fromStdString(name)));
  EXPECT_EQ(1, CountLines(view.Log(), "Corrected image stored. Name: " + QString::fromStdString(secondName)));
  EXPECT_TRUE(errorLog.Texts(vrex::LogLevel::Error).empty());
}

// Provokes an error inside the job by forbidding undefined pixels while a frame has to be moved by
// 12 mm, three voxels, which leaves border pixels without a source. It then allows them and
// repeats the run, to show that the failure leaves the view usable and the name unclaimed.
TEST_F(QvrexCoregisFrameCorrectionViewTest, AFailingRunIsReportedStoresNothingAndTheNextRunSucceeds)
{
  OpenAndLoad("MultiModal_translation_default");
  const vrex::DataNode::Pointer series = AddHeadSeries("moving out", { V(0, 0, 0), V(12, 0, 0) });
  view.Image()->SetCurrentSelection({ series });
  view.Log()->append("earlier line");

  // Pixels moved out of the field of view may not be left undefined.
  view.Tabs()->setCurrentWidget(view.Tab("m_tabSettings"));
  view.AllowUndefinedPixels()->setChecked(false);
  // The node count is taken before the run, so that any stored node is noticed, whatever its name.
  const std::size_t nodesBefore = storage->GetAll()->size();
  const std::string name = view.JobName()->text().toStdString();
  StartAndWait();

  EXPECT_EQ(nodesBefore, storage->GetAll()->size()) << "nothing stored";
  const std::vector<std::string> status = workbench->StatusErrors();
  // One failure must be reported exactly once in the status bar. The same text is then looked for
  // in the view's log and in the error log.
  ASSERT_EQ(1u, status.size());
  const QString text = QString::fromLatin1(status.back().c_str());
  EXPECT_TRUE(text.startsWith("Error while registering data. Details: ")) << text.toStdString();
  // The text must be longer than the fixed prefix, so some detail from the failing step has to
  // follow. The detail's wording is left open.
  EXPECT_GT(text.size(), QString("Error while registering data. Details: ").size());
  EXPECT_TRUE(IsRedBoldLine(view.Log(), text)) << view.Log()->toPlainText().toStdString();
  const std::vector<std::string> errors = errorLog.Texts(vrex::LogLevel::Error);
  ASSERT_EQ(1u, errors.size());
  EXPECT_EQ(text.toStdString(), errors.back());
  EXPECT_TRUE(view.Idle());
  EXPECT_TRUE(view.Start()->isEnabled());
  EXPECT_EQ(QString::fromStdString(name), view.JobName()->text()) << "the name is still free";

  // With undefined pixels allowed the same run succeeds; the log keeps the earlier lines.
  view.AllowUndefinedPixels()->setChecked(true);
  StartAndWait();
  EXPECT_TRUE(ResultImage(name));
  // The recorded status errors accumulate, so a count still at one means that the second run added
  // none.
  EXPECT_EQ(1u, workbench->StatusErrors().size());
  EXPECT_EQ(1, CountLines(view.Log(), "earlier line"));
  EXPECT_TRUE(IsRedBoldLine(view.Log(), text));
}

// Feeds the log directly through a slot, without a run, then saves it once and cancels once. In
// both cases the log shown must stay as it was.
TEST_F(QvrexCoregisFrameCorrectionViewTest, SavesTheRunLogThroughTheRealDialogs)
{
  OpenAndLoad("MultiModal_translation_default");
  // The frame bar takes the job's fraction in percent, truncated.
  for (const auto& progress : std::vector<std::pair<double, int>>{ { 0.999, 99 }, { 1.0, 100 }, { 0.5, 50 } })
  {
    // The slot is called by name through the meta-object system, since the test does not include
    // the view class. The name and the argument type must match the declaration. 0.999 tells
    // truncation from rounding: it must give 99, not 100.
    ASSERT_TRUE(QMetaObject::invokeMethod(ViewObject(), "OnFrameMapped", Q_ARG(double, progress.first)));
    EXPECT_EQ(progress.second, view.FrameBar()->value()) << progress.first;
  }
  // The umlaut takes two bytes in UTF-8, so comparing the file byte by byte also checks the
  // encoding.
  view.Log()->append("second line \u00e4");
  const QString logText = view.Log()->toPlainText();
  QTemporaryDir folder;
  const QString path = folder.filePath("run.txt");

  // Qt's own dialogs, which the test can drive, whatever the platform offers.
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);

  QString caption;
  // The handler is installed before the click, because a modal dialog keeps the click from
  // returning until it is closed. The caption is captured by reference and read after that.
  WhenModal<QFileDialog>([&](QFileDialog* dialog) {
    caption = dialog->windowTitle();
    EXPECT_TRUE(dialog->selectedFiles().value(0).contains("registration_log_"));
    dialog->selectFile(path);
    // selectFile leaves the name field alone while it has the focus, and a
    // file that does not exist yet is not selected in the list either: type
    // the name as a user would.
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(path);
    // accept() is a protected slot of QFileDialog, so it is invoked by name instead of being
    // called.
    QMetaObject::invokeMethod(dialog, "accept");
  });
  QTest::mouseClick(view.SaveLog(), Qt::LeftButton);
  EXPECT_EQ("Save registration log", caption);
  QFile saved(path);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(logText.toUtf8() + "\n", saved.readAll());
  EXPECT_EQ(logText, view.Log()->toPlainText());

  // Cancel: the critical message box, nothing written.
  QString title;
  WhenModal<QFileDialog>([&](QFileDialog* dialog) {
    dialog->reject();
    // The message box appears only after the file dialog was rejected, so its handler is set up
    // inside the first one. Both must be in place before the outer click can return.
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      title = box->windowTitle();
      EXPECT_EQ("Cannot save registration log file. Please selected a file.", box->text());
      box->button(QMessageBox::Ok)->click();
    });
  });
  QTest::mouseClick(view.SaveLog(), Qt::LeftButton);
  EXPECT_EQ("No file selected!", title);
  EXPECT_EQ(logText, view.Log()->toPlainText());
  EXPECT_TRUE(workbench->StatusErrors().empty());
}

// Closes the view while its job is still on the pool. The job cannot be stopped, so it finishes
// with its receiver gone, and no node or error may result from it.
TEST_F(QvrexCoregisFrameCorrectionViewTest, ClosingTheViewDuringARunNeitherCrashesNorStoresAnything)
{
  OpenAndLoad("MultiModal_translation_default");
  const vrex::DataNode::Pointer series = AddHeadSeries("series", { V(0, 0, 0), V(5, 0, 0), V(0, 5, 0) });
  view.Image()->SetCurrentSelection({ series });
  QTest::mouseClick(view.Start(), Qt::LeftButton);
  // Proves that the run has begun; otherwise the view would be closed while idle and the test
  // would show nothing.
  ASSERT_FALSE(view.Idle());
  const std::size_t nodesAtClose = storage->GetAll()->size();
  ASSERT_TRUE(workbench->harness->CloseView(FrameViewId));
  // Gives up the fixture's own reference, which would otherwise keep the closed view alive. The
  // next line then finds that its controls no longer exist.
  part = nullptr;
  EXPECT_EQ(nullptr, FindInForms<QWidget>("CoregisFrameCorrectionControls", "m_pbStartReg"));
  // The order matters: first the job has to end, then the events it queued are processed, and only
  // then is the storage counted. Counting earlier could miss a result that arrives late.
  ASSERT_TRUE(SpinUntilPoolIdle()) << "the pool thread finishes";
  workbench->harness->ProcessEvents();
  EXPECT_EQ(nodesAtClose, storage->GetAll()->size());
  EXPECT_TRUE(workbench->StatusErrors().empty());
}

// Sends selections straight into the workbench instead of using the browser, which allows cases
// such as no record, two records or a selection of another kind. The second part checks how the
// proposed name is found.
TEST_F(QvrexCoregisFrameCorrectionViewTest, FollowsTheBrowserSelectionAndProposesFreeNames)
{
  ASSERT_TRUE(OpenFrameView());
  EXPECT_FALSE(view.Load()->isEnabled());
  // Before any choice the field says where the algorithm comes from.
  const QString noChoice = "Select an algorithm in the algorithm browser.";
  EXPECT_EQ(noChoice, view.SelectedName()->text());
  const QString source = "org.vrex.test.source";
  using Infos = vrex::CRGAlgorithmInfoSelection::InfoVectorType;

  // A selection without records shows nothing and reports nothing.
  workbench->harness->PostSelection(source, orvane::ISelection::ConstPointer(new vrex::CRGAlgorithmInfoSelection(Infos())));
  EXPECT_TRUE(workbench->StatusErrors().empty());
  EXPECT_FALSE(view.Load()->isEnabled());
  EXPECT_EQ(noChoice, view.SelectedName()->text());

  // Two records: the first is shown; an empty selection keeps it; other selections change nothing.
  auto translation =
    crg::deployment::openDeploymentDLL(crg::testing::algorithmLibraryPath("MultiModal_translation_default"));
  auto demons =
    crg::deployment::openDeploymentDLL(crg::testing::algorithmLibraryPath("FastSymmetricForcesDemons_MultiRes_default"));
  const QString translationName = QString::fromStdString(translation->getAlgorithmUID()->getName());
  workbench->harness->PostSelection(source, orvane::ISelection::ConstPointer(new vrex::CRGAlgorithmInfoSelection(
                                              Infos{ translation.GetPointer(), demons.GetPointer() })));
  EXPECT_EQ(translationName, view.SelectedName()->text());
  EXPECT_TRUE(view.Load()->isEnabled());
  // The same empty selection now arrives after a choice, and the choice has to survive it.
  workbench->harness->PostSelection(source, orvane::ISelection::ConstPointer(new vrex::CRGAlgorithmInfoSelection(Infos())));
  EXPECT_EQ(translationName, view.SelectedName()->text());
  // A data node selection also travels through the workbench's selection service but carries no
  // algorithm records, so it must leave the shown algorithm alone.
  workbench->harness->PostDataNodeSelection({ vrex::DataNode::New() });
  EXPECT_EQ(translationName, view.SelectedName()->text());
  EXPECT_TRUE(workbench->StatusErrors().empty());

  // Default names: the first free number after the image node's name.
  QTest::mouseClick(view.Load(), Qt::LeftButton);
  EXPECT_EQ("corrected #1", view.JobName()->text());
  const vrex::DataNode::Pointer perfusion = AddHeadSeries("Perfusion", { V(0, 0, 0), V(4, 0, 0) });
  // Number 1 is taken by a point set, not an image. The search for a free name goes by the node
  // name alone, so the proposal moves on to number 2.
  AddNode(storage, "Perfusioncorrected #1", vrex::PointSet::New());
  // A name typed by hand is replaced once another image is chosen, because the proposal is derived
  // from that image's node.
  view.JobName()->setText("typed");
  view.Image()->SetCurrentSelection({ perfusion });
  EXPECT_EQ("Perfusioncorrected #2", view.JobName()->text());
  EXPECT_EQ(1, view.Frames()->count());
  EXPECT_EQ("Timepoint #1 (1.5 ms - 3 ms)", view.Frames()->item(0)->text());
}

// The new library is chosen while it exists and is gone by the time Load is pressed. The error
// must be reported once in each place, and the algorithm loaded earlier must remain complete
// enough to run afterwards.
TEST_F(QvrexCoregisFrameCorrectionViewTest, ALibraryThatCannotBeLoadedIsReportedAndTheLoadedAlgorithmStays)
{
  OpenAndLoad("MultiModal_translation_default");
  const vrex::DataNode::Pointer series = AddHeadSeries("series", { V(0, 0, 0), V(4, 0, 0) });
  view.Image()->SetCurrentSelection({ series });
  const QString loadedName = view.LoadedName()->text();

  // A library scanned and chosen in the browser, then removed before it is loaded.
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QString chosen;
  // Works on a copy in a temporary folder. It returns the error text the view is expected to show,
  // and passes the chosen algorithm's name back through the last argument.
  const QString expectedText = workbench->ChooseLibraryThenRemoveIt(
    "FastSymmetricForcesDemons_MultiRes_default",
    QString::fromStdString(crg::testing::algorithmLibraryPath("FastSymmetricForcesDemons_MultiRes_default")),
    folder.path(), &chosen);
  ASSERT_FALSE(expectedText.isEmpty());
  // The view still shows the choice after the file was removed, so the failure comes from loading
  // and not from a missing selection.
  ASSERT_EQ(chosen, view.SelectedName()->text());

  QTest::mouseClick(view.Load(), Qt::LeftButton);
  const std::vector<std::string> status = workbench->StatusErrors();
  ASSERT_EQ(1u, status.size());
  EXPECT_EQ(expectedText, QString::fromLatin1(status.back().c_str()));
  EXPECT_TRUE(IsRedBoldLine(view.Log(), expectedText));
  ASSERT_EQ(1u, errorLog.Texts(vrex::LogLevel::Error).size());
  EXPECT_EQ(expectedText.toStdString(), errorLog.Texts(vrex::LogLevel::Error).back());
  EXPECT_EQ(loadedName, view.LoadedName()->text()) << "the loaded algorithm stays";
  EXPECT_EQ(series, view.Image()->GetSelectedNode());

  // The algorithm loaded before still runs.
  const std::string resultName = view.JobName()->text().toStdString();
  StartAndWait();
  EXPECT_TRUE(ResultImage(resultName));
  // The count is still the one from the failed load, so the run itself reported no error.
  EXPECT_EQ(1u, workbench->StatusErrors().size());
}

TEST_F(QvrexCoregisFrameCorrectionViewTest, FrameItemsShowTheTimeBoundsWithSixSignificantDigits)
{
  OpenAndLoad("MultiModal_translation_default");
  // All four frames share one image, since only the time bounds matter in this test and nothing is
  // run.
  std::vector<ImageType::Pointer> frames(4, head);
  const double first = 1234.56789, duration = 0.0123456789;
  const vrex::DataNode::Pointer series = AddNode(storage, "timed", vrex::testing::makeDynamicImage(frames, first, duration));
  view.Image()->SetCurrentSelection({ series });
  ASSERT_EQ(3, view.Frames()->count());
  for (int row = 0; row < 3; ++row)
  {
    const int step = row + 1;
    char expected[128];
    // The %.6g format keeps six significant digits and drops trailing zeros. Frame 1 spans
    // 1234.5802 to 1234.5926 and reads 1234.58 ms - 1234.59 ms; frame 2 ends at 1234.6049, which
    // is shown as 1234.6. The long fractions make a list that prints more or fewer digits fail.
    std::snprintf(expected, sizeof(expected), "Timepoint #%d (%.6g ms - %.6g ms)", step, first + step * duration,
                  first + (step + 1) * duration);
    EXPECT_EQ(QString::fromLatin1(expected), view.Frames()->item(row)->text());
  }
}
} // namespace
