// The algorithm control view in the offscreen workbench, driven through its
// widgets: the browser's choice, loading, the data selectors, registration
// runs of the Colin27 head and of landmarks with real algorithm libraries,
// stopping, bad inputs, the run log and closing the view during a run.
#include "QvrexCoregisTestSupport.h"

#include "crgMultiModalTestSupport.h"
#include "vrexImageTestSupport.h"

#include <crgDeploymentDLLAccess.h>
#include <crgMaskedRegistrationAlgorithmInterface.h>
#include <crgMetaPropertyAlgorithmInterface.h>
#include <crgMultiResRegistrationAlgorithmInterface.h>
#include <crgRegistrationKernel.h>
#include <crgUID.h>
#include <vrexCRGAlgorithmInfoSelection.h>
#include <vrexCRGRegistrationWrapper.h>
#include <vrexIdentityRegistration.h>
#include <vrexImageCast.h>
#include <vrexImageToItk.h>
#include <vrexPointSet.h>
#include <vrexRegistrationHelper.h>

#include <itkEuler3DTransform.h>
#include <itkImageRegionConstIteratorWithIndex.h>
#include <itkLinearInterpolateImageFunction.h>
#include <itkRGBPixel.h>
#include <itkResampleImageFilter.h>

#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>

#include <cmath>
#include <set>

using namespace coregistest;
using namespace vrex::testing;
using ImageType = crg::testing::ImageType;

namespace
{
// The folder comes from the build's definition of CRG_LIBRARY_DIR; SetUp hands it to the
// workbench, so the tests work on the algorithm libraries found there.
const QString AlgorithmFolder = CRG_LIBRARY_DIR;

// A rigid transform with a known answer, turning about the image centre so that the head stays
// largely in its grid. The angles are radians, up to 0.08 or about 4.6 degrees. The shift (5, -4,
// 3) is about 7.07 long, well above the 4.0 error the registration test accepts, so a registration
// that moved nothing would not pass for a good one.
itk::Euler3DTransform<double>::Pointer KnownRigid(const ImageType* image)
{
  itk::ContinuousIndex<double, 3> centreIndex;
  // Voxel centres sit on whole indices, so with a region starting at 0 the middle is (size - 1) /
  // 2: size 5 gives 2.0, size 46 gives 22.5, halfway between two voxels.
  for (unsigned int d = 0; d < 3; ++d)
    centreIndex[d] = (image->GetLargestPossibleRegion().GetSize(d) - 1) / 2.0;
  itk::Point<double, 3> centre;
  image->TransformContinuousIndexToPhysicalPoint(centreIndex, centre);
  auto transform = itk::Euler3DTransform<double>::New();
  transform->SetCenter(centre);
  transform->SetRotation(0.06, -0.05, 0.08);
  itk::Vector<double, 3> translation;
  translation[0] = 5.0;
  translation[1] = -4.0;
  translation[2] = 3.0;
  transform->SetTranslation(translation);
  return transform;
}

// Gives null for a null node, for data that is no registration wrapper and for a registration that
// is not 3D to 3D, so one check by the caller covers these cases. The pointer is borrowed from the
// node's data: keep the node alive while using it.
const crg::core::Registration<3, 3>* RegistrationOf(const vrex::DataNode* node)
{
  const auto* wrapper = node != nullptr ? dynamic_cast<const vrex::CRGRegistrationWrapper*>(node->GetData()) : nullptr;
  return wrapper != nullptr ? dynamic_cast<const crg::core::Registration<3, 3>*>(wrapper->GetRegistration()) : nullptr;
}

// The plain-text lines of the log, and which of them are bold green.
struct LogLines
{
  QStringList lines;
  QStringList green;
};

// Walks the document's text blocks instead of its plain text, because the colour and weight are
// held by the fragments inside a block.
LogLines ReadLog(const QTextEdit* log)
{
  LogLines result;
  for (QTextBlock block = log->document()->begin(); block.isValid(); block = block.next())
  {
    result.lines << block.text();
    // An empty block has no fragment that could clear the flag, so it has to start as false there;
    // otherwise blank lines would count as green.
    bool greenBold = !block.text().isEmpty();
    for (auto it = block.begin(); !it.atEnd(); ++it)
    {
      const QTextCharFormat format = it.fragment().charFormat();
      // One fragment in another format is enough to disqualify the line. QColor("green") is the
      // named colour #008000, not the brighter Qt::green.
      greenBold = greenBold && format.foreground().color() == QColor("green") && format.fontWeight() >= QFont::Bold;
    }
    if (greenBold)
      result.green << block.text();
  }
  return result;
}

// Each test gets a fresh workbench. The usual order is OpenAndLoad, AddHeadPair, Choose and
// StartAndWait; results are then read from the storage, the view's widgets, the status errors and
// the error log.
class QvrexCoregisViewTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The skip comes before the workbench is made, so TearDown can meet a null workbench.
    if (!crg::testing::headImageAvailable())
      GTEST_SKIP() << "mricron-data is not installed";
    workbench.reset(new CoregisWorkbench(AlgorithmFolder));
    storage = workbench->harness->DataStorage();
    ASSERT_TRUE(storage);
  }

  void TearDown() override
  {
    // TearDown runs after a skipped SetUp too, hence the null check. Waiting here keeps a job left
    // in the pool from running on while the fixture's members are destroyed.
    if (workbench)
      EXPECT_TRUE(SpinUntilPoolIdle());
  }

  // The browser's choice, the control view and the loaded algorithm.
  void OpenAndLoad(const QString& algorithmName)
  {
    // The choice is made before the control view exists, so this also relies on the view picking
    // up an earlier selection when it opens. The helper returns void because the ASSERT macros
    // need that.
    ASSERT_FALSE(workbench->ChooseInBrowser(algorithmName).isEmpty());
    ASSERT_TRUE(workbench->OpenControl()) << workbench->harness->Problems().join("\n").toStdString();
    ASSERT_TRUE(view.Load()->isEnabled());
    QTest::mouseClick(view.Load(), Qt::LeftButton);
    // A successful load brings the tab with index 1 to the front, which serves here as the sign
    // that loading worked.
    ASSERT_EQ(1, view.Tabs()->currentIndex()) << "loaded";
  }

  // The head as target and the head moved by the known transform as moving.
  void AddHeadPair()
  {
    head = crg::testing::loadHeadImage(4.0);
    movingToHead = KnownRigid(head);
    // Resampling looks up, for a point of the output, the point of the input that the transform
    // gives: moved(x) = head(movingToHead(x)). The transform therefore leads from moving to target
    // space, and a registration's inverse mapping has to be compared with its inverse.
    moved = crg::testing::resampleImage(head, movingToHead, head);
    targetNode = AddNode(storage, "head", vrex::ImportItkImage(head.GetPointer()));
    movingNode = AddNode(storage, "moved head", vrex::ImportItkImage(moved.GetPointer()));
  }

  // Replaces both image choices but leaves the mask selectors as they are; a test that set a mask
  // has to clear it itself.
  void Choose(const vrex::DataNode::Pointer& moving, const vrex::DataNode::Pointer& target)
  {
    view.Moving()->SetCurrentSelection({ moving });
    view.Target()->SetCurrentSelection({ target });
  }

  // Presses Start and spins until the view is idle and no job runs.
  void StartAndWait()
  {
    // The namespace has to be spelled out: inside the class the plain name would find this member
    // function, which hides the helper of the same name.
    ASSERT_TRUE(coregistest::StartAndWait(view.Start(), [this] { return view.Idle(); }, *workbench->harness));
  }

  // Members are destroyed in reverse order of declaration, so the nodes, images and the storage
  // pointer below are released before the workbench goes.
  std::unique_ptr<CoregisWorkbench> workbench;
  vrex::DataStorage::Pointer storage;
  ControlView view;
  ImageType::Pointer head;
  ImageType::Pointer moved;
  itk::Euler3DTransform<double>::Pointer movingToHead;
  vrex::DataNode::Pointer targetNode;
  vrex::DataNode::Pointer movingNode;
  // Has to stay above the registration, which holds its address: it is built before it and
  // destroyed after it.
  RecordingBackend errorLog;
  ScopedRegistration errorLogRegistration{ &errorLog };
};

// Judges the result in two independent ways: the transform against the known one, and the mapped
// image against pixels that ITK computes. Expected names, levels and parameters come from a second
// instance of the same library, not from the view.
TEST_F(QvrexCoregisViewTest, RegistersTheMovedHeadAndStoresTheRegistrationAndTheMappedImage)
{
  // 1./2. The browser's choice is shown at once when the control view opens.
  const QString algorithmName = workbench->ChooseInBrowser("MultiModal_rigid_default");
  ASSERT_FALSE(algorithmName.isEmpty());
  ASSERT_TRUE(workbench->OpenControl());
  EXPECT_EQ(algorithmName, view.SelectedName()->text());
  EXPECT_TRUE(view.Load()->isEnabled());
  EXPECT_EQ("<font color='red'>no algorithm loaded!</font>", view.LoadedName()->text());
  EXPECT_FALSE(view.Start()->isEnabled());

  // 3. Loading: parameters, masks group, the execution tab, an empty log.
  auto reference = crg::testing::loadAlgorithm("MultiModal_rigid_default");
  // The reference instance is loaded by the test itself, so the checks below compare the view with
  // the library and not with the view's own state.
  QTest::mouseClick(view.Load(), Qt::LeftButton);
  const auto* identification = reference.facet<crg::algorithm::facet::AlgorithmIdentificationInterface>();
  EXPECT_EQ(QString::fromStdString(identification->getUID()->toStr()), view.LoadedName()->text());
  EXPECT_EQ(1, view.Tabs()->currentIndex());
  EXPECT_TRUE(view.Log()->toPlainText().isEmpty());
  const bool masked = reference.facet<crg::algorithm::facet::MaskedRegistrationAlgorithmInterface<3, 3>>() != nullptr;
  // isHidden reads the group's own flag. isVisible would also be false whenever a parent is not
  // shown, which says nothing about the algorithm's mask support.
  EXPECT_EQ(masked, !view.Masks()->isHidden());
  const auto* parameters = reference.facet<crg::algorithm::facet::MetaPropertyAlgorithmInterface>();
  ASSERT_TRUE(parameters);
  auto* table = view.Settings()->findChild<QAbstractItemView*>();
  ASSERT_TRUE(table);
  EXPECT_EQ(static_cast<int>(parameters->getPropertyInfos().size()), table->model()->rowCount());
  const unsigned int levels =
    reference.facet<crg::algorithm::facet::MultiResRegistrationAlgorithmInterface>()->getResolutionLevels();
  // The level count is used again after the run, when the log must hold one green line per level
  // and the bar must still have this maximum.
  EXPECT_EQ(static_cast<int>(levels), view.LevelBar()->maximum());

  // 4. Data: the selectors refuse 2D images and point sets, take 3D+t images (first frame, grey note).
  AddHeadPair();
  using Slice = itk::Image<float, 2>;
  auto slice = Slice::New();
  slice->SetRegions(Slice::SizeType{ { 8, 8 } });
  slice->Allocate(true);
  const auto sliceNode = AddNode(storage, "slice", vrex::ImportItkImage(slice.GetPointer()));
  const auto pointsNode = AddNode(storage, "points", vrex::PointSet::New());
  std::vector<ImageType::Pointer> steps;
  const auto dynamicNode = AddNode(storage, "dynamic", vrex::testing::makeSeries<float>(moved, 3, steps));
  for (auto* selector : { view.Moving(), view.Target() })
  {
    EXPECT_FALSE(selector->IsSelectable(sliceNode));
    EXPECT_FALSE(selector->IsSelectable(pointsNode));
    EXPECT_TRUE(selector->IsSelectable(dynamicNode));
    EXPECT_TRUE(selector->IsSelectable(targetNode));
  }
  // The 3D+t image is chosen once just to provoke the note and to see that Start is offered; the
  // run itself uses the plain moved image.
  Choose(dynamicNode, targetNode);
  EXPECT_TRUE(view.Log()->toPlainText().contains(
    "Selected moving image has multiple time steps. First time step is used as moving image."));
  EXPECT_TRUE(view.Start()->isEnabled());
  // Clears the note about time steps, so that the lines read after the run come from the run.
  view.Log()->clear();

  Choose(movingNode, targetNode);
  EXPECT_EQ("Reg #1", view.JobName()->text());
  // The inputs carry no UID yet. After the run both have one, which shows that the run assigns
  // them and that the result's references point to them.
  EXPECT_EQ("<missing>", DataProperty(targetNode, "data.UID"));
  EXPECT_EQ("<missing>", DataProperty(movingNode, "data.UID"));

  // The registration node must be stored while the view still works.
  bool addedWhileWorking = false;
  int iterationValues = 0;
  // Counts positive values only; a reset of the bar to 0 adds nothing, so a count above 0 means
  // that an iteration was shown.
  QObject::connect(view.IterationBar(), &QProgressBar::valueChanged, [&](int value) { iterationValues += value > 0; });
  // Looks at the view at the moment the node arrives, which cannot be reconstructed after the run.
  // Nodes with another name are passed over, so the mapped image added later cannot overwrite the
  // flag.
  const vrex::MessageFunctionDelegate1<const vrex::DataNode*> onAdd([&](const vrex::DataNode* node) {
    if (node->GetName() == "Reg #1")
      addedWhileWorking = !view.Start()->isEnabled() && !view.Idle();
  });
  storage->AddNodeEvent += onAdd;

  // 5. Start and wait.
  StartAndWait();
  // The delegate refers to locals of this test, so the storage must let go of it before they leave
  // scope.
  storage->AddNodeEvent -= onAdd;
  EXPECT_TRUE(addedWhileWorking);
  // The streamed text is evaluated only when the check fails, that is when the list has an entry,
  // so front() is not called on an empty list.
  EXPECT_TRUE(errorLog.Texts(vrex::LogLevel::Error).empty()) << errorLog.Texts(vrex::LogLevel::Error).front();

  // The registration node.
  const vrex::DataNode::Pointer regNode = storage->GetNamedNode("Reg #1");
  ASSERT_TRUE(regNode);
  // No sources means that the registration stands at the top level of the storage and not below
  // one of its input images.
  EXPECT_EQ(0u, storage->GetSources(regNode)->size());
  const std::string movingUID = DataProperty(movingNode, "data.UID");
  const std::string targetUID = DataProperty(targetNode, "data.UID");
  EXPECT_NE("<missing>", movingUID);
  EXPECT_NE("<missing>", targetUID);
  // Two distinct UIDs are needed for the next checks to tell a swapped moving and target reference
  // from a correct one.
  EXPECT_NE(movingUID, targetUID);
  EXPECT_EQ(identification->getUID()->toStr(), DataProperty(regNode, "coregis.Registration.Algorithm.UID"));
  EXPECT_EQ(movingUID, DataProperty(regNode, "coregis.Registration.Algorithm.UsedData.moving"));
  EXPECT_EQ(targetUID, DataProperty(regNode, "coregis.Registration.Algorithm.UsedData.target"));
  const auto* registration = RegistrationOf(regNode);
  ASSERT_TRUE(registration);
  EXPECT_EQ(registration->getRegistrationUID(), DataProperty(regNode, "coregis.Registration.UID"));
  // The known transform leads from moving to target; the error is measured for the direction from
  // target to moving, so it is inverted first.
  const auto trueTargetToMoving = movingToHead->GetInverseTransform();
  EXPECT_LT(crg::testing::maximumCornerError(registration, trueTargetToMoving, head), 4.0) << "within one voxel";

  // The mapped image: ITK's resample with the registration's own inverse transform.
  const vrex::DataNode::Pointer mappedNode = storage->GetNamedNode("Reg #1 mapped moving data");
  ASSERT_TRUE(mappedNode);
  EXPECT_EQ(0u, storage->GetSources(mappedNode)->size());
  EXPECT_EQ(movingUID, DataProperty(mappedNode, "coregis.Mapping.Input.Data"));
  EXPECT_EQ("Linear Interpolation", DataProperty(mappedNode, "coregis.Mapping.Interpolator"));
  EXPECT_EQ(registration->getRegistrationUID(), DataProperty(mappedNode, "coregis.Registration.UID"));
  const auto* mappedImage = dynamic_cast<const vrex::Image*>(mappedNode->GetData());
  ASSERT_TRUE(mappedImage);
  const auto mapped = vrex::ImageToItkImage<float, 3>(mappedImage);

  // The inverse mapping leads from target to moving, which is the direction a resampling filter
  // needs to fill the target's grid. The cast to the kernel gives access to the ITK transform
  // inside.
  const auto* inverseKernel =
    dynamic_cast<const crg::core::RegistrationKernel<3, 3>*>(registration->getInverseMapping());
  ASSERT_TRUE(inverseKernel);
  auto resample = itk::ResampleImageFilter<ImageType, ImageType, double, double>::New();
  resample->SetInput(moved);
  resample->SetTransform(inverseKernel->getTransformModel());
  resample->SetInterpolator(itk::LinearInterpolateImageFunction<ImageType, double>::New());
  resample->SetOutputParametersFromImage(head);
  // Voxels whose mapped point falls outside the moving image get this value. The comparison below
  // covers the whole grid, so the view's mapping must pad with 100 as well, or the border voxels
  // count as differing.
  resample->SetDefaultPixelValue(100.0f);
  resample->Update();
  const ImageType* expected = resample->GetOutput();
  // A fatal check, because the loop below reads both images at the head's indices and GetPixel
  // does not test its bounds.
  ASSERT_EQ(expected->GetLargestPossibleRegion().GetSize(), mapped->GetLargestPossibleRegion().GetSize());
  // Brings the moved head back with the true transform instead of the registration's, as a
  // yardstick that does not depend on the run's result.
  const auto reference2 = crg::testing::resampleImage(moved, trueTargetToMoving, head);
  std::size_t differing = 0;
  // Running sums for a correlation coefficient, gathered in the one pass that also counts the
  // differing voxels.
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0, n = 0;
  itk::ImageRegionConstIteratorWithIndex<ImageType> it(head, head->GetLargestPossibleRegion());
  for (; !it.IsAtEnd(); ++it)
  {
    const float value = mapped->GetPixel(it.GetIndex());
    differing += std::abs(value - expected->GetPixel(it.GetIndex())) > 1e-3f ? 1 : 0;
    // Inside the head, where both mappings stay within the moving image.
    itk::Point<double, 3> x;
    head->TransformIndexToPhysicalPoint(it.GetIndex(), x);
    itk::ContinuousIndex<double, 3> inMoving;
    const bool inside = moved->TransformPhysicalPointToContinuousIndex(trueTargetToMoving->TransformPoint(x), inMoving);
    bool interior = inside;
    // Keeps two voxels away from the borders, where padding could enter the interpolation: for
    // size 40 the index must lie between 2 and 37, the last index being 39. The loop ends at the
    // first axis that fails.
    for (unsigned int d = 0; d < 3 && interior; ++d)
      interior = inMoving[d] > 2.0 && inMoving[d] < moved->GetLargestPossibleRegion().GetSize(d) - 3.0;
    // Background voxels of the head are left out; their near-constant values would blur what the
    // correlation says about the head itself.
    if (it.Get() > 20.0f && interior)
    {
      const double a = value;
      const double b = reference2->GetPixel(it.GetIndex());
      sa += a, sb += b, saa += a * a, sbb += b * b, sab += a * b, n += 1;
    }
  }
  EXPECT_EQ(0u, differing);
  // Pearson's coefficient from the sums. For a = 1, 2, 3 and b = 2, 4, 6 it is (28 - 6 * 12 / 3) /
  // sqrt((14 - 12) * (56 - 48)) = 4 / 4 = 1. Were no voxel sampled, n = 0 would give NaN, and the
  // check would fail rather than pass.
  const double correlation = (sab - sa * sb / n) / std::sqrt((saa - sa * sa / n) * (sbb - sb * sb / n));
  EXPECT_GE(correlation, 0.98);

  // Progress and log.
  const LogLines log = ReadLog(view.Log());
  int position = -1;
  for (const QString status : { "Initializing algorithm ...", "Starting algorithm ...", "Finalizing algorithm and results ...",
                                "Finalized algorithm ...", "Storing registration object in data manager ...",
                                "Started mapping input data...", "Mapped entity stored. Name: Reg #1 mapped moving data" })
  {
    // Searches behind the previous hit, so the messages must come in this order, with other lines
    // allowed between them. The text is escaped because its dots would otherwise match any
    // character.
    const int found = log.lines.indexOf(QRegularExpression("^\\s*" + QRegularExpression::escape(status) + "\\s*$"),
                                        position + 1);
    EXPECT_GT(found, position) << status.toStdString() << "\n" << log.lines.join("\n").toStdString();
    // A missing message gives -1; taking the maximum keeps the last good position. With position 4
    // and one message missing, the next search still starts at 5, so one gap does not spoil the
    // later checks.
    position = std::max(position, found);
  }
  ASSERT_EQ(static_cast<int>(levels), log.green.size()) << log.lines.join("\n").toStdString();
  for (int k = 0; k < log.green.size(); ++k)
    EXPECT_TRUE(log.green[k].startsWith(QString("Level #%1").arg(k + 1))) << log.green[k].toStdString();
  EXPECT_EQ(static_cast<int>(levels), view.LevelBar()->maximum());
  EXPECT_GT(iterationValues, 0) << "the iteration bar moved";
  // The proposal counts registrations: one is stored now, so the next number is 2. The mapped
  // image does not count.
  EXPECT_EQ("Reg #2", view.JobName()->text());
  EXPECT_TRUE(view.Start()->isEnabled());
}

// Stopping may end in a result or in an error, depending on what the algorithm delivers. Both are
// accepted, but nothing in between: either two nodes and no error, or an error and no node.
TEST_F(QvrexCoregisViewTest, StopEndsTheRunAndKeepsOnlyWhatTheAlgorithmDelivers)
{
  OpenAndLoad("MultiModal_rigid_default");
  AddHeadPair();
  Choose(movingNode, targetNode);
  const std::size_t nodesBefore = storage->GetAll()->size();
  QTest::mouseClick(view.Start(), Qt::LeftButton);
  ASSERT_TRUE(view.Stop()->isVisible()) << "the rigid algorithm can stop while it runs";
  // Also ends when the view becomes idle, so a run that finishes too early is reported by the next
  // line at once instead of through a timeout.
  ASSERT_TRUE(SpinUntil([this] { return view.IterationBar()->value() > 0 || view.Idle(); }));
  ASSERT_FALSE(view.Idle()) << "the run ended before its first iteration";
  ASSERT_TRUE(view.Stop()->isEnabled());
  QTest::mouseClick(view.Stop(), Qt::LeftButton);
  EXPECT_FALSE(view.Stop()->isEnabled()) << "one press disables the button";
  ASSERT_TRUE(SpinUntil([this] { return view.Idle(); }, 60000));
  ASSERT_TRUE(SpinUntilPoolIdle());
  // Delivers what the pool thread may still have queued for the main thread, so that the nodes are
  // counted after the last of it arrived.
  workbench->harness->ProcessEvents();

  const std::size_t added = storage->GetAll()->size() - nodesBefore;
  const bool reported = !workbench->StatusErrors().empty();
  if (reported)
    EXPECT_EQ(0u, added) << "an error stores nothing";
  else
  {
    EXPECT_EQ(2u, added) << "the registration and the mapped image";
    EXPECT_TRUE(RegistrationOf(storage->GetNamedNode("Reg #1")));
  }
  EXPECT_TRUE(view.Start()->isEnabled());
}

// Three faults in turn: a colour image, an empty mask and a library removed before loading. Each
// must give exactly one status error, one error in the log backend and one red bold line, and must
// leave the storage as it was.
TEST_F(QvrexCoregisViewTest, BadInputsAreReportedStoreNothingAndTheNextRunSucceeds)
{
  OpenAndLoad("MultiModal_rigid_default");
  AddHeadPair();
  const QString loadedName = view.LoadedName()->text();

  using RGBImage = itk::Image<itk::RGBPixel<unsigned char>, 3>;
  auto rgb = RGBImage::New();
  rgb->SetRegions(RGBImage::SizeType{ { 16, 16, 16 } });
  rgb->Allocate(true);
  const auto rgbNode = AddNode(storage, "rgb", vrex::ImportItkImage(rgb.GetPointer()));

  using MaskType = itk::Image<unsigned char, 3>;
  auto emptyMask = MaskType::New();
  emptyMask->CopyInformation(head);
  // CopyInformation brings origin, spacing and direction but not the buffered region, from which
  // Allocate takes its size; so the region is set here as well. Allocate(true) then fills the mask
  // with zeros, which makes it empty.
  emptyMask->SetRegions(head->GetLargestPossibleRegion());
  emptyMask->Allocate(true);
  const auto maskNode = AddNode(storage, "empty mask", vrex::ImportItkImage(emptyMask.GetPointer()));
  maskNode->SetBoolProperty("binary", true);

  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());

  for (int row = 0; row < 3; ++row)
  {
    SCOPED_TRACE(row);
    // Every row starts from a valid pair without a mask, so that it fails through its own fault
    // and not through the one before.
    Choose(movingNode, targetNode);
    view.TargetMask()->SetCurrentSelection({});
    if (row == 0)
    {
      // The selector accepts a colour image; the refusal comes when the run starts.
      ASSERT_TRUE(view.Moving()->IsSelectable(rgbNode));
      Choose(rgbNode, targetNode);
    }
    else if (row == 1)
    {
      ASSERT_FALSE(view.Masks()->isHidden());
      view.TargetMask()->SetCurrentSelection({ maskNode });
      ASSERT_EQ(maskNode, view.TargetMask()->GetSelectedNode());
    }
    // Status errors and log entries pile up over the rows, so each row compares with the counts
    // taken just before it acts.
    const std::size_t nodesBefore = storage->GetAll()->size();
    const std::size_t statusBefore = workbench->StatusErrors().size();
    const std::size_t logBefore = errorLog.Texts(vrex::LogLevel::Error).size();

    QString expectedText;
    if (row < 2)
    {
      StartAndWait();
    }
    else
    {
      // A library scanned and selected, then removed before it is loaded.
      QString chosen;
      // The helper returns the message to expect. The first two rows leave the text empty and so
      // skip the comparison with it.
      expectedText = workbench->ChooseLibraryThenRemoveIt(
        "MultiModal_translation_default",
        QString::fromStdString(crg::testing::algorithmLibraryPath("MultiModal_translation_default")), folder.path(),
        &chosen);
      ASSERT_FALSE(expectedText.isEmpty());
      ASSERT_EQ(chosen, view.SelectedName()->text());
      QTest::mouseClick(view.Load(), Qt::LeftButton);
      // A failed load must not discard the algorithm loaded before; the closing run of this test
      // depends on it.
      EXPECT_EQ(loadedName, view.LoadedName()->text()) << "the loaded algorithm stays";
    }

    EXPECT_EQ(nodesBefore, storage->GetAll()->size()) << "nothing stored";
    const std::vector<std::string> status = workbench->StatusErrors();
    // Fatal, because back() on the next line needs an entry; the exact count also catches a fault
    // that is reported twice.
    ASSERT_EQ(statusBefore + 1, status.size());
    const QString text = QString::fromLatin1(status.back().c_str());
    EXPECT_TRUE(IsRedBoldLine(view.Log(), text)) << text.toStdString();
    const std::vector<std::string> errors = errorLog.Texts(vrex::LogLevel::Error);
    ASSERT_EQ(logBefore + 1, errors.size());
    EXPECT_EQ(text.toStdString(), errors.back());
    if (!expectedText.isEmpty())
      EXPECT_EQ(expectedText, text);
    if (row == 0)
    {
      // The colour image is named as such, with its node.
      EXPECT_EQ("Error while registering data. Details: The moving image \"rgb\" is a colour image (3 components of "
                "unsigned_char a pixel): the algorithm takes scalar images only.",
                text.toStdString());
    }
  }

  // The next good run succeeds with the algorithm loaded before.
  Choose(movingNode, targetNode);
  view.TargetMask()->SetCurrentSelection({});
  // Read before the start, since the field shows the next free name once the run has stored its
  // registration.
  const std::string name = view.JobName()->text().toStdString();
  StartAndWait();
  EXPECT_TRUE(RegistrationOf(storage->GetNamedNode(name)));
  EXPECT_TRUE(storage->GetNamedNode(name + " mapped moving data"));
}

// The moving landmarks are computed exactly from the target ones, so the registration can be
// checked point by point, and far more tightly than one on images.
TEST_F(QvrexCoregisViewTest, RegistersLandmarksWithTheClosedFormPointSetLibrary)
{
  OpenAndLoad("Rigid_closedform_points_default");
  head = crg::testing::loadHeadImage(4.0);
  movingToHead = KnownRigid(head);
  const auto headToMoving = movingToHead->GetInverseTransform();
  auto target = vrex::PointSet::New();
  auto moving = vrex::PointSet::New();
  itk::ImageRegionConstIteratorWithIndex<ImageType> it(head, head->GetLargestPossibleRegion());
  for (std::size_t voxel = 0; !it.IsAtEnd(); ++it, ++voxel)
  {
    // Thins out the bright voxels by their running number: candidates are 0, 97, 194 and so on,
    // kept where the head is brighter than 150.
    if (it.Get() > 150.0f && voxel % 97 == 0)
    {
      itk::Point<double, 3> p;
      head->TransformIndexToPhysicalPoint(it.GetIndex(), p);
      const auto id = target->InsertPoint(p);
      // The moving point gets the id of its target point. These ids are the correspondence that
      // the distance check below goes by.
      moving->InsertPoint(id, headToMoving->TransformPoint(p));
    }
  }
  // Three points not on one line already fix a rigid transform; ten or more leave the solution
  // overdetermined.
  ASSERT_GE(target->GetSize(), 10);
  const auto targetPoints = AddNode(storage, "landmarks", target);
  const auto movingPoints = AddNode(storage, "moved landmarks", moving);
  auto image = vrex::ImportItkImage(head.GetPointer());
  const auto imageNode = AddNode(storage, "head", image);
  EXPECT_FALSE(view.Moving()->IsSelectable(imageNode)) << "a point-set algorithm";
  Choose(movingPoints, targetPoints);
  StartAndWait();

  const auto* registration = RegistrationOf(storage->GetNamedNode("Reg #1"));
  ASSERT_TRUE(registration);
  double largest = 0;
  for (int id = 0; id < moving->GetSize(); ++id)
  {
    itk::Point<double, 3> mappedPoint;
    // Mapping runs from moving to target, so the result has to meet the target point with the same
    // id.
    ASSERT_TRUE(registration->mapPoint(moving->GetPoint(id), mappedPoint));
    largest = std::max(largest, mappedPoint.EuclideanDistanceTo(target->GetPoint(id)));
  }
  EXPECT_LT(largest, 1e-3);

  const vrex::DataNode::Pointer mappedNode = storage->GetNamedNode("Reg #1 mapped moving data");
  ASSERT_TRUE(mappedNode);
  EXPECT_TRUE(dynamic_cast<const vrex::PointSet*>(mappedNode->GetData()));
  EXPECT_EQ("None", DataProperty(mappedNode, "coregis.Mapping.Interpolator"));
  // Starts with values no colour has, so channels that GetColor did not write cannot pass for the
  // expected blue (0, 0, 1).
  float colour[3] = { -1, -1, -1 };
  ASSERT_TRUE(mappedNode->GetColor(colour));
  EXPECT_EQ(0.0f, colour[0]);
  EXPECT_EQ(0.0f, colour[1]);
  EXPECT_EQ(1.0f, colour[2]);
}

TEST_F(QvrexCoregisViewTest, SavesTheRunLogThroughTheRealDialogs)
{
  OpenAndLoad("MultiModal_rigid_default");
  view.Log()->append("<b><font color='blue'>first line</font></b>");
  // The character outside ASCII makes the byte comparison below sensitive to the encoding: it
  // passes only if the file is UTF-8.
  view.Log()->append("second line \u00e4");
  const QString logText = view.Log()->toPlainText();
  QTemporaryDir folder;
  const QString path = folder.filePath("run.txt");
  {
    QFile existing(path);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    // 4096 bytes are more than the log needs, so a save that failed to truncate the file would
    // leave some x at its end.
    existing.write(QByteArray(4096, 'x'));
  }

  // Qt's own dialogs, which the test can drive, whatever the platform offers.
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);

  // Save: the dialog gets the name and is accepted; an existing file is replaced.
  QString caption;
  bool askedToReplace = false;
  // The handler has to be in place before the click, because the click does not return until the
  // modal dialog is closed.
  WhenModal<QFileDialog>([&](QFileDialog* dialog) {
    caption = dialog->windowTitle();
    EXPECT_TRUE(dialog->selectedFiles().value(0).contains("registration_log_"));
    dialog->selectFile(path);
    // selectFile leaves the name field alone while it has the focus: type
    // the name as a user would.
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(path);
    // The file exists, so the dialog asks before replacing it.
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      askedToReplace = true;
      QAbstractButton* yes = box->button(QMessageBox::Yes);
      ASSERT_TRUE(yes);
      yes->click();
    });
    // accept is protected in QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(dialog, "accept");
  });
  QTest::mouseClick(view.SaveLog(), Qt::LeftButton);
  EXPECT_EQ("Save registration log", caption);
  EXPECT_TRUE(askedToReplace);
  QFile saved(path);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  // The file holds the plain text without the markup, plus one closing line break.
  EXPECT_EQ(logText.toUtf8() + "\n", saved.readAll());
  saved.close();
  EXPECT_EQ(logText, view.Log()->toPlainText());

  // Cancel: the critical message box, nothing written.
  QString title, text;
  WhenModal<QFileDialog>([&](QFileDialog* dialog) {
    // Here the message box appears after the file dialog has ended. Its handler can therefore
    // follow the reject, as long as it is set before control goes back to the event loop.
    dialog->reject();
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      title = box->windowTitle();
      text = box->text();
      EXPECT_EQ(QMessageBox::Critical, box->icon());
      box->button(QMessageBox::Ok)->click();
    });
  });
  QTest::mouseClick(view.SaveLog(), Qt::LeftButton);
  EXPECT_EQ("No file selected!", title);
  EXPECT_EQ("Cannot save registration log file. Please selected a file.", text);
  EXPECT_EQ(logText, view.Log()->toPlainText());
}

// The run outlives its view here: the view closes first, and what the run still delivers must not
// reach the storage.
TEST_F(QvrexCoregisViewTest, ClosingTheViewDuringARunNeitherCrashesNorStoresAnything)
{
  OpenAndLoad("MultiModal_rigid_default");
  AddHeadPair();
  Choose(movingNode, targetNode);
  QTest::mouseClick(view.Start(), Qt::LeftButton);
  ASSERT_TRUE(SpinUntil([this] { return view.IterationBar()->value() > 0 || view.Idle(); }));
  ASSERT_FALSE(view.Idle());
  // Taken with the run in progress, so that anything added after the closing shows as a
  // difference.
  const std::size_t nodesAtClose = storage->GetAll()->size();
  ASSERT_TRUE(workbench->harness->CloseView(ControlViewId));
  // The form's button can no longer be found, so the widgets are gone; from here on the test must
  // not use the view's accessors.
  EXPECT_EQ(nullptr, FindInForms<QWidget>("CoregisAdvancedControls", "m_pbStartReg"));
  ASSERT_TRUE(SpinUntilPoolIdle()) << "the pool thread finishes";
  // A result queued by the pool thread would be delivered here, so the count that follows can
  // catch a late store.
  workbench->harness->ProcessEvents();
  EXPECT_EQ(nodesAtClose, storage->GetAll()->size());
}

// Posts selections directly instead of clicking in the browser, which allows cases such as an
// empty one, and then follows the proposed names through repeated loading.
TEST_F(QvrexCoregisViewTest, FollowsTheBrowserSelectionAndProposesFreeNames)
{
  ASSERT_TRUE(workbench->OpenControl());
  EXPECT_FALSE(view.Load()->isEnabled());
  const QString source = "org.vrex.test.source";

  // A selection without record and without an earlier one is an error.
  workbench->harness->PostSelection(
    source, orvane::ISelection::ConstPointer(new vrex::CRGAlgorithmInfoSelection(vrex::CRGAlgorithmInfoSelection::InfoVectorType())));
  ASSERT_EQ(1u, workbench->StatusErrors().size());
  EXPECT_EQ("No valid algorithm is selected. ABORTING.", workbench->StatusErrors().back());
  EXPECT_FALSE(view.Load()->isEnabled());

  // Two records: the first is shown; an empty selection keeps it; other selections change nothing.
  auto rigid = crg::deployment::openDeploymentDLL(crg::testing::algorithmLibraryPath("MultiModal_rigid_default"));
  auto points = crg::deployment::openDeploymentDLL(crg::testing::algorithmLibraryPath("Rigid_closedform_points_default"));
  workbench->harness->PostSelection(
    source, orvane::ISelection::ConstPointer(new vrex::CRGAlgorithmInfoSelection(
              vrex::CRGAlgorithmInfoSelection::InfoVectorType{ points.GetPointer(), rigid.GetPointer() })));
  // The point-set library was put first in the list, so its name is the one to appear.
  EXPECT_EQ(QString::fromStdString(points->getAlgorithmUID()->getName()), view.SelectedName()->text());
  EXPECT_TRUE(view.Load()->isEnabled());
  workbench->harness->PostSelection(
    source, orvane::ISelection::ConstPointer(new vrex::CRGAlgorithmInfoSelection(vrex::CRGAlgorithmInfoSelection::InfoVectorType())));
  EXPECT_EQ(QString::fromStdString(points->getAlgorithmUID()->getName()), view.SelectedName()->text());
  workbench->harness->PostDataNodeSelection({ vrex::DataNode::New() });
  EXPECT_EQ(QString::fromStdString(points->getAlgorithmUID()->getName()), view.SelectedName()->text());
  // Still the one error from the start: an empty selection counts as an error only while no
  // algorithm was selected before.
  EXPECT_EQ(1u, workbench->StatusErrors().size());

  // Default names: the registration count + 1, skipping names in use.
  QTest::mouseClick(view.Load(), Qt::LeftButton);
  EXPECT_EQ("Reg #1", view.JobName()->text());
  // Three registrations under unrelated names raise the proposal from 1 to 3 + 1 = 4, so it is the
  // count that matters and not the names.
  for (int i = 0; i < 3; ++i)
    AddNode(storage, "registration " + std::to_string(i), vrex::GenerateIdentityRegistration3D());
  QTest::mouseClick(view.Load(), Qt::LeftButton);
  EXPECT_EQ("Reg #4", view.JobName()->text());
  // A point set adds nothing to the count of registrations, which stays at 3. Number 4 is proposed
  // but the name is taken, so the next free one is 5. Loading also replaces the typed name.
  AddNode(storage, "Reg #4", vrex::PointSet::New());
  view.JobName()->setText("typed");
  QTest::mouseClick(view.Load(), Qt::LeftButton);
  EXPECT_EQ("Reg #5", view.JobName()->text());
}
} // namespace

// At the default width of its dock (280 px, the data manager's column) the
// control shows the loaded algorithm's name and its Start and Stop buttons
// whole, without scrolling sideways: read back from a picture of the dock.
TEST_F(QvrexCoregisViewTest, TheControlFitsItsDefaultDockWidth)
{
  OpenAndLoad("MultiModal_rigid_default");
  QWidget* form = view.Tabs()->window() != nullptr ? view.Tabs()->parentWidget() : nullptr;
  ASSERT_NE(form, nullptr);
  QDockWidget* dock = nullptr;
  // The form is nested in other widgets, so the dock is found by climbing the parents until one of
  // them is a dock or none is left.
  for (QWidget* parent = form; parent != nullptr && dock == nullptr; parent = parent->parentWidget())
    dock = qobject_cast<QDockWidget*>(parent);
  ASSERT_NE(dock, nullptr) << "the control is docked";
  auto* window = qobject_cast<QMainWindow*>(dock->parentWidget());
  ASSERT_NE(window, nullptr);
  window->resize(1280, 900);
  // Lets the new window size take effect before the docks are divided; the events after
  // resizeDocks do the same for the dock's width.
  workbench->harness->ProcessEvents();
  window->resizeDocks({ dock }, { 280 }, Qt::Horizontal);
  workbench->harness->ProcessEvents();
  // Leaves 20 pixels above the requested 280. A form whose minimum width is larger would push the
  // dock beyond that.
  ASSERT_LE(dock->width(), 300) << "the dock keeps its width";
  auto* scroll = qobject_cast<QScrollArea*>(dock->widget());
  ASSERT_NE(scroll, nullptr);
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << "the control scrolls sideways in its dock";

  const QRect shown = scroll->viewport()->rect();
  for (QWidget* widget : { static_cast<QWidget*>(view.LoadedName()), static_cast<QWidget*>(view.Start()),
                           static_cast<QWidget*>(view.Stop()), static_cast<QWidget*>(view.MapEntity()) })
  {
    SCOPED_TRACE(widget->objectName().toStdString());
    // The form may be taller than the dock, so each widget is scrolled into view first; scrolling
    // up and down is fine, scrolling sideways is not.
    scroll->ensureWidgetVisible(widget, 0, 0);
    workbench->harness->ProcessEvents();
    const QRect at(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
    EXPECT_TRUE(shown.contains(at)) << at.x() << " " << at.y() << " " << at.width() << " " << at.height() << " in "
                                    << shown.width() << " " << shown.height();
    // In the picture of the dock: the widget is drawn there whole, its
    // right edge inside the picture and its pixels not the dock's plain
    // background.
    const QImage picture = GrabAsShown(dock);
    SaveScreenshot(picture, "algorithm-control-280-" + widget->objectName());
    const QRect inPicture(widget->mapTo(dock, QPoint(0, 0)), widget->size());
    // Fatal, because the loop reads pixels by these coordinates and they have to lie inside the
    // picture.
    ASSERT_TRUE(picture.rect().contains(inPicture));
    std::set<QRgb> colours;
    // Looks at every second pixel in both directions, a quarter of them. QRect's bottom and right
    // are the last pixels inside, hence the <=. A plain area yields one colour, so two or more
    // show that something was drawn.
    for (int y = inPicture.top(); y <= inPicture.bottom(); y += 2)
      for (int x = inPicture.left(); x <= inPicture.right(); x += 2)
        colours.insert(picture.pixel(x, y));
    EXPECT_GT(colours.size(), 1u) << "nothing drawn";
  }
  // heightForWidth gives the height the wrapped text needs at the present width; a smaller widget
  // would cut its last lines.
  EXPECT_GE(view.MapEntity()->height(), view.MapEntity()->heightForWidth(view.MapEntity()->width()))
    << "the wrapped text has its lines";
  // The name, however long, is all there: wrapped within the label, not cut.
  QLabel* name = view.LoadedName();
  // An empty name would fit any label and make the size checks below meaningless.
  ASSERT_FALSE(name->text().isEmpty());
  // Measures the space the name takes when it may break at any character, as a long name without
  // spaces needs, and compares it with the label's inner area.
  const QRect needed = name->fontMetrics().boundingRect(name->contentsRect(), Qt::TextWrapAnywhere, name->text());
  EXPECT_LE(needed.width(), name->contentsRect().width());
  EXPECT_LE(needed.height(), name->contentsRect().height()) << name->text().toStdString();
}
