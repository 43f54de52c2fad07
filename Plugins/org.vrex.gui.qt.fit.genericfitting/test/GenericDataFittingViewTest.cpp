// The generic data fitting view on the user's path in the headless
// workbench: a series on the grid of the Colin27 head (mricron-data,
// downsampled to 16 mm) whose voxels follow a known line, label sets from
// the AAL atlas on the same grid, small series with known parameters for
// the other models. Results are checked against the truth, ITK's label
// statistics and the closed-form least squares.
#include "GenericDataFittingView.h"
#include "vrexFittingViewSupport.h"
#include "vrexHeadSeries.h"
#include "vrexItemViewTestSupport.h"
#include "vrexModelFitImageHelpers.h"
#include "vrexModelFitTestHelpers.h"
#include "vrexResultViewFormTestSupport.h"

#include <vrexLogTestBackends.h>

#include <QvrexInitialValuesManagerWidget.h>
#include <QvrexSimpleBarrierManagerWidget.h>

#include <vrexExponentialDecayModelFactory.h>
#include <vrexExponentialDecayModelParameterizer.h>
#include <vrexExponentialSaturationModelFactory.h>
#include <vrexExponentialSaturationModelParameterizer.h>
#include <vrexGenericParamModelFactory.h>
#include <vrexGenericParamModelParameterizer.h>
#include <vrexLevenbergMarquardtModelFitFunctor.h>
#include <vrexLinearModelFactory.h>
#include <vrexLinearModelParameterizer.h>
#include <vrexModelFitConstants.h>
#include <vrexModelFitResultHelper.h>
#include <vrexThreeStepLinearModelFactory.h>
#include <vrexThreeStepLinearModelParameterizer.h>
#include <vrexTwoStepLinearModelFactory.h>
#include <vrexTwoStepLinearModelParameterizer.h>

#include <vrexLabelSetImage.h>

#include <vrexIOUtil.h>
#include <vrexImageCast.h>

#include <itkImageRegionConstIteratorWithIndex.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkLabelStatisticsImageFilter.h>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTextBlock>
#include <QTextEdit>
#include <QThreadPool>
#include <QToolBox>

#include <algorithm>
#include <limits>
#include <cmath>
#include <functional>
#include <map>
#include <set>

using vrex::testing::LabelImageType;
using vrex::testing::RecordingBackend;
using vrex::testing::ScopedRegistration;
using vrex::testing::VolumeType;

namespace
{
const QString ViewId = "org.vrex.views.fit.genericfitting";
// Together these give ten frames at 0, 2, ..., 18 s. The expected region means and the closed-form
// line rebuild the same grid from k * HeadStepSeconds, so both constants must stay in step with
// what WriteSeries is given.
constexpr unsigned int HeadSteps = 10;
constexpr double HeadStepSeconds = 2.0;

using Volume = itk::Image<double, 3>;
using Series4 = itk::Image<double, 4>;
using Curve = std::function<double(const itk::Index<3>&, double)>;

// Writes a 3D+t series of double voxels on the grid of reference (time
// bounds in ms, steps of stepSeconds from 0) and loads it as the workbench
// does; also answers each frame as an ITK volume.
vrex::Image::Pointer WriteSeries(const std::string& path, const VolumeType* reference, unsigned int steps,
                                 double stepSeconds, const Curve& curve, std::vector<Volume::Pointer>* frames = nullptr)
{
  // The series is built in ITK as a 4D image, written to disk and read back, so the view gets an
  // image with the time geometry a loaded file has. The spatial geometry is taken from reference;
  // its pixel values are not read here, only curve decides the voxels.
  auto series = Series4::New();
  const auto size3 = reference->GetLargestPossibleRegion().GetSize();
  Series4::SizeType size = { { size3[0], size3[1], size3[2], steps } };
  series->SetRegions(size);
  Series4::SpacingType spacing;
  Series4::PointType origin;
  Series4::DirectionType direction;
  // Starting from identity keeps the time axis orthogonal to space: the loops below overwrite only
  // the upper 3 x 3 block, so the last row and column remain 0, 0, 0, 1.
  direction.SetIdentity();
  for (unsigned int d = 0; d < 3; ++d)
  {
    spacing[d] = reference->GetSpacing()[d];
    origin[d] = reference->GetOrigin()[d];
    for (unsigned int e = 0; e < 3; ++e)
      direction[d][e] = reference->GetDirection()[d][e];
  }
  // The file counts time in milliseconds while curve is called with seconds. With stepSeconds =
  // 2.0 the spacing is 2000, and frame 3 is evaluated at t = 6.0.
  spacing[3] = stepSeconds * 1000.0;
  origin[3] = 0.0;
  series->SetSpacing(spacing);
  series->SetOrigin(origin);
  series->SetDirection(direction);
  series->Allocate();
  for (itk::ImageRegionIteratorWithIndex<Series4> it(series, series->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    const auto i = it.GetIndex();
    // The first three indices name the voxel and the fourth the frame, so the curve sees a 3D
    // index and a time, never the 4D index.
    it.Set(curve({ { i[0], i[1], i[2] } }, static_cast<double>(i[3]) * stepSeconds));
  }
  vrex::testing::WriteImage(series.GetPointer(), path);
  // The frames are computed a second time from curve rather than read back from the file, so a
  // caller can derive expected values that do not depend on the workbench's reader.
  if (frames != nullptr)
  {
    // Old frames are dropped first, so that afterwards frames[k] is time step k of this series
    // even when the vector was used before.
    frames->clear();
    for (unsigned int k = 0; k < steps; ++k)
    {
      auto frame = Volume::New();
      frame->CopyInformation(reference);
      frame->SetRegions(reference->GetLargestPossibleRegion());
      frame->Allocate();
      for (itk::ImageRegionIteratorWithIndex<Volume> it(frame, frame->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
        it.Set(curve(it.GetIndex(), k * stepSeconds));
      frames->push_back(frame);
    }
  }
  // An empty load result throws at at(0), and data that is not an image gives a null pointer. The
  // returned smart pointer is formed before the temporary list of loaded data is destroyed, so the
  // image outlives it.
  return dynamic_cast<vrex::Image*>(vrex::IOUtil::Load(path).at(0).GetPointer());
}

// A label set on the grid of reference holding the given labels at the
// voxels where value(index) is the label (0 elsewhere).
vrex::LabelSetImage::Pointer MakeLabelSet(const VolumeType* reference, const std::vector<unsigned short>& labels,
                                          const std::function<unsigned short(const itk::Index<3>&)>& value)
{
  using LabelVolume = itk::Image<unsigned short, 3>;
  // Voxels and label definitions come from separate arguments and are not checked against each
  // other. A label can thus be defined without owning a voxel, as the tests of masks that select
  // nothing need.
  auto pixels = LabelVolume::New();
  pixels->CopyInformation(reference);
  pixels->SetRegions(reference->GetLargestPossibleRegion());
  pixels->Allocate();
  for (itk::ImageRegionIteratorWithIndex<LabelVolume> it(pixels, pixels->GetLargestPossibleRegion()); !it.IsAtEnd();
       ++it)
    it.Set(value(it.GetIndex()));
  auto labelSet = vrex::LabelSetImage::New();
  labelSet->InitializeByItk(pixels.GetPointer());
  labelSet->SetVolume(pixels->GetBufferPointer());
  // Labels are added in the order given, all to group 0. The fixture passes the smaller value
  // first, so the first label is the same one whether one goes by value or by order of adding.
  for (const unsigned short label : labels)
    labelSet->AddLabel(vrex::Label::New(label, "label " + std::to_string(label)), 0);
  return labelSet;
}

// The node is not put into the data storage; a test has to add it before it selects it in the
// view.
vrex::DataNode::Pointer Node(const std::string& name, vrex::BaseData* data)
{
  auto node = vrex::DataNode::New();
  node->SetName(name);
  node->SetData(data);
  return node;
}

// The slope depends on the first index only: column 0 has 0.01, column 4 has 0.05. The + 1 keeps
// it from being 0 in any column, so a fitted slope can be told from the 0 that the maps hold
// outside the mask.
double HeadSlope(const itk::Index<3>& i)
{
  return 0.01 * static_cast<double>(i[0] + 1);
}

// What the scene is built from, once for all tests.
struct HeadScene
{
  VolumeType::Pointer head;
  LabelImageType::Pointer atlas;
  // The smaller of the two chosen label values; it is the one the view is expected to fit inside
  // when the mask holds both.
  unsigned short firstLabel = 0;
  unsigned short secondLabel = 0;
};

// The scene is built on the first call and then shared read-only by the tests. The fixture calls
// it only after checking that the head data is installed, so a machine without the data skips the
// tests instead of failing on a missing file.
const HeadScene& Scene()
{
  static const HeadScene scene = []
  {
    HeadScene s;
    s.head = vrex::testing::detail::Downsampled<VolumeType>(vrex::testing::HeadImagePath, 16);
    s.atlas = vrex::testing::detail::Downsampled<LabelImageType>(vrex::testing::AtlasImagePath, 16);
    // The atlas takes over the head's spacing, origin and direction. ITK filters with two inputs,
    // such as the label statistics used below, refuse images whose physical space differs, and the
    // frames carry the head's geometry.
    s.atlas->CopyInformation(s.head);
    // The two AAL labels with the most voxels on this grid.
    std::map<short, int> counts;
    // Only positive values are counted, so the background 0 cannot take one of the two places.
    for (itk::ImageRegionConstIteratorWithIndex<LabelImageType> it(s.atlas, s.atlas->GetLargestPossibleRegion());
         !it.IsAtEnd(); ++it)
      if (it.Get() > 0)
        ++counts[it.Get()];
    std::vector<std::pair<int, short>> byCount;
    for (const auto& [label, count] : counts)
      byCount.push_back({ count, label });
    // Sorting through reverse iterators leaves the largest count first. Counts of 40 for label 3,
    // 55 for label 7 and 12 for label 9 become (55, 7), (40, 3), (12, 9), so the chosen labels are
    // 7 and 3.
    std::sort(byCount.rbegin(), byCount.rend());
    // The order by size is given up here for the order by value: in the example above firstLabel
    // is 3 although label 7 has more voxels. at() throws when the grid holds fewer than two
    // labels.
    s.firstLabel = static_cast<unsigned short>(std::min(byCount.at(0).second, byCount.at(1).second));
    s.secondLabel = static_cast<unsigned short>(std::max(byCount.at(0).second, byCount.at(1).second));
    return s;
  }();
  return scene;
}

// The i-th text block of the info box with its colour.
struct InfoLine
{
  QString text;
  QColor color;
  bool bold;
};

// Text comes from the whole block, but colour and weight only from its first fragment, so a line
// that changes its format midway is reported with the format it starts with. Blocks without text
// are kept, and indices therefore match the lines of the box.
std::vector<InfoLine> InfoLines(const QTextEdit* box)
{
  std::vector<InfoLine> lines;
  for (QTextBlock block = box->document()->begin(); block.isValid(); block = block.next())
  {
    // An empty block has no fragment to ask.
    const QTextCharFormat format = block.begin().atEnd() ? block.charFormat() : block.begin().fragment().charFormat();
    lines.push_back({ block.text(), format.foreground().color(), format.fontWeight() >= QFont::Bold });
  }
  return lines;
}

// For each test the fixture loads the plugin, fills the storage with two series and two label sets
// and opens the view. The tests then act through the widgets, found by object name, and judge the
// outcome by the info box, the nodes in the storage and the recorded log.
class GenericDataFittingViewTest : public vrex::testing::ResultViewFormTest
{
protected:
  void SetUp() override
  {
    // The skip has to come before Scene(), which reads the head and the atlas from disk.
    if (!vrex::testing::HeadDataInstalled())
      GTEST_SKIP() << "mricron-data is not installed";
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on the
    // plugin, the storage and the view without checking them again.
    ASSERT_TRUE(harness.LoadPlugin(GENERICFITTING_PLUGIN_FILE)) << harness.Problems().join("\n").toStdString();
    storage = harness.DataStorage();
    ASSERT_TRUE(storage);
    const HeadScene& scene = Scene();
    // Each voxel starts at its head intensity and rises with its column's slope, which makes
    // offset and slope known per voxel. The frames are kept as well, for the region means computed
    // with ITK.
    seriesImage = WriteSeries(
      "series.nrrd", scene.head, HeadSteps, HeadStepSeconds,
      [&](const itk::Index<3>& i, double t) { return scene.head->GetPixel(i) + HeadSlope(i) * t; }, &frames);
    series = Node("Series", seriesImage);
    const unsigned short first = scene.firstLabel, second = scene.secondLabel;
    // Of the whole atlas only the two chosen labels stay in the mask; other regions become
    // background. Having two labels is what lets a test see that the fit is confined to the first.
    labels = Node("Labels",
                  MakeLabelSet(scene.head, { first, second },
                               [&](const itk::Index<3>& i)
                               {
                                 const auto value = scene.atlas->GetPixel(i);
                                 return value == first || value == second ? static_cast<unsigned short>(value) : 0;
                               }));
    emptyLabels = Node("Empty labels", MakeLabelSet(scene.head, {}, [](const itk::Index<3>&) { return 0; }));
    // A second series with another number of frames and a constant value. It gives a test
    // something else to select while a fit of the first series runs.
    other = Node("Other", WriteSeries("other.nrrd", scene.head, 3, 1.0, [](const itk::Index<3>&, double) { return 1.0; }));
    for (const auto& node : { series, labels, emptyLabels, other })
      storage->Add(node);
    Open();
  }

  // Looks up the view and its form again by name and refreshes the pointers the helpers use. It
  // stands last in SetUp, so a failed assertion here leaves nothing half done after it.
  void Open()
  {
    view = dynamic_cast<GenericDataFittingView*>(harness.OpenView(ViewId).GetPointer());
    ASSERT_NE(view, nullptr) << harness.Problems().join("\n").toStdString();
    controls = vrex::testing::FindForm("GeneralDataFittingViewControls");
    ASSERT_NE(controls, nullptr);
    infoBox = Get<QTextEdit>("infoBox");
  }

  // Index 0 is no model, 1 the linear model, 2 the formula, 3 and 4 exponential decay and
  // saturation, 5 and 6 the two- and three-step linear models. The test of the controls pins this
  // order.
  void ChooseModel(int index)
  {
    Get<QComboBox>("comboModel")->setCurrentIndex(index);
    harness.ProcessEvents();
  }

  // Counts the closing lines of successful and of failed fits, so waiting ends in both cases. A
  // fit that ends with "Nothing was fitted" writes neither line; a test of that case must wait for
  // its own text instead of calling WaitForFit.
  int FinishedLines() const
  {
    int count = 0;
    for (const auto& line : InfoLines(infoBox))
      count += line.text.startsWith("Fitting finished") || line.text == "Fitting failed: no result was stored." ? 1 : 0;
    return count;
  }

  // Presses Start without processing events: the fit is running then, since
  // its results wait for the GUI thread.
  void PressStart()
  {
    // The count is taken before the click because the box may still hold the closing lines of
    // earlier fits; WaitForFit looks for an increase, not for the mere presence of a line.
    finishedBefore = FinishedLines();
    auto* start = Get<QPushButton>("btnModelling");
    // Clicking a hidden or disabled button would do nothing and the test would then wait for a fit
    // that never began, so this is checked first.
    ASSERT_TRUE(start->isVisible() && start->isEnabled());
    QTest::mouseClick(start, Qt::LeftButton);
  }

  // Spins until the view is idle and the pool is empty.
  bool WaitForFit()
  {
    // Both waits run even if the first one times out: the pool should be empty before the test
    // goes on, or a late job would reach into the next one. The last round of events delivers what
    // was queued meanwhile.
    const bool finished = vrex::testing::SpinUntil([this] { return FinishedLines() > finishedBefore; });
    const bool idle = vrex::testing::SpinUntilPoolIdle();
    harness.ProcessEvents();
    return finished && idle;
  }

  void RunFit()
  {
    // A fatal assertion leaves only this helper, not the calling test, so a test still has to
    // check the fit it reads afterwards.
    PressStart();
    ASSERT_TRUE(WaitForFit()) << infoBox->toPlainText().toStdString();
  }

  // Equal names collapse in the set, so a size of 5 stands for five different names, not just for
  // five nodes.
  std::set<std::string> ChildNames(const vrex::DataNode* node) const
  {
    std::set<std::string> names;
    const auto children = storage->GetDerivations(node);
    for (const auto& child : *children)
      names.insert(child->GetName());
    return names;
  }

  // The one fit stored for the node.
  vrex::modelFit::ModelFitInfo::ConstPointer OnlyFit(const vrex::DataNode* node) const
  {
    // The expectation holds only while a node has results of a single fit. Tests that fit the same
    // series twice and read both therefore remove the first results in between. Without any fit
    // the answer is null, which callers assert on.
    const auto uids = vrex::modelFit::GetFitUIDsOfNode(node, storage);
    EXPECT_EQ(uids.size(), 1u);
    return uids.empty() ? nullptr : vrex::modelFit::CreateFitInfoFromNode(*uids.begin(), storage);
  }

  static Volume::Pointer Map(const vrex::modelFit::ModelFitInfo* fit, const std::string& name,
                             vrex::modelFit::Parameter::Type type = vrex::modelFit::Parameter::Type::Parameter)
  {
    // The type is part of the lookup: a fitted parameter, an evaluation such as "Chi^2" and a
    // criterion such as "nr_of_iterations" are only found under their own type. A missing map
    // fails the test and answers null.
    const auto parameter = fit->GetParameter(name, type);
    EXPECT_TRUE(parameter) << name;
    return parameter ? vrex::testing::ToItk(parameter->image) : nullptr;
  }

  // In this table column 0 holds the parameter's name, column 1 the kind of source and column 2
  // the value, with one row per parameter of the chosen model. Choosing another model refills it,
  // so rows must be set after ChooseModel.
  QAbstractItemModel* StartValues() const
  {
    return Get<QvrexInitialValuesManagerWidget>("initialValuesManager")->findChild<QTableView*>("initialsView")->model();
  }

  std::vector<std::string> StartValueNames() const
  {
    std::vector<std::string> names;
    for (int row = 0; row < StartValues()->rowCount(); ++row)
      names.push_back(StartValues()->index(row, 0).data().toString().toStdString());
    return names;
  }

  // Asks the atlas, not the mask node, so the expected region does not depend on the label set
  // handed to the view.
  bool IsFirstLabel(const itk::Index<3>& i) const { return Scene().atlas->GetPixel(i) == Scene().firstLabel; }

  // These two pointers are not owned here. The tests that close the view read only the log and the
  // storage afterwards.
  GenericDataFittingView* view = nullptr;
  QTextEdit* infoBox = nullptr;
  vrex::Image::Pointer seriesImage;
  std::vector<Volume::Pointer> frames;
  vrex::DataNode::Pointer series, labels, emptyLabels, other;
  int finishedBefore = 0;
  // The order of these two members matters: members are destroyed in reverse, so the registration
  // goes first, while the backend it points to still exists.
  RecordingBackend log;
  ScopedRegistration logRegistration{ &log };
};

// Taken from the factory rather than written out, so the expected fit names follow the model's
// display name when that changes.
const std::string LinearName = vrex::LinearModelFactory::New()->GetModelDisplayName();
} // namespace

TEST_F(GenericDataFittingViewTest, PixelBasedLinearFitInsideTheFirstLabelRecoversTheLine)
{
  Select("timeSeriesNodeSelector", series);
  Select("maskNodeSelector", labels);
  ChooseModel(1);
  ASSERT_TRUE(Get<QRadioButton>("radioPixelBased")->isChecked());
  RunFit();

  // The sets are compared exactly, so a surplus map fails too; in particular the maps that
  // "checkDebug" adds must not appear while that box is unchecked.
  EXPECT_EQ(ChildNames(series), (std::set<std::string>{ "Chi^2", "chi_square", "offset", "slope", "x-intercept" }));
  const auto fit = OnlyFit(series);
  ASSERT_TRUE(fit);
  // The literal pins the text that ends up in stored results, the constant below pins that the
  // code's own name for it still means the same. Changing the constant alone would fail here.
  EXPECT_EQ(fit->fitType, "pixel-based");
  EXPECT_EQ(fit->fitType, vrex::ModelFitConstants::FIT_TYPE_VALUE_PIXELBASED());
  EXPECT_EQ(fit->fitName, LinearName + "_pixel");
  // A fit with a mask records which region it used. The formula test without a mask expects the
  // same field to be empty.
  EXPECT_FALSE(fit->roiUID.empty());
  ASSERT_TRUE(fit->GetParameter("Chi^2", vrex::modelFit::Parameter::Type::Evaluation));

  const auto slope = Map(fit, "slope"), offset = Map(fit, "offset");
  const auto chi2 = Map(fit, "Chi^2", vrex::modelFit::Parameter::Type::Evaluation);
  ASSERT_TRUE(slope && offset && chi2);
  // Counted so that the comparison cannot pass merely because the loop met no voxel of the label;
  // the check after the loop asks for more than five.
  unsigned int inside = 0;
  for (itk::ImageRegionConstIteratorWithIndex<Volume> it(slope, slope->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    const auto i = it.GetIndex();
    if (IsFirstLabel(i))
    {
      ++inside;
      EXPECT_NEAR(it.Get(), HeadSlope(i), 1e-6) << i;
      EXPECT_NEAR(offset->GetPixel(i), Scene().head->GetPixel(i), 1e-6) << i;
      EXPECT_LT(chi2->GetPixel(i), 1e-12) << i;
    }
    else
    {
      // Outside the first label, which includes the voxels of the second one, the maps hold
      // exactly 0. No true slope is 0, so a fit that ran over these voxels would show.
      EXPECT_EQ(it.Get(), 0.0) << i;
      EXPECT_EQ(offset->GetPixel(i), 0.0) << i;
    }
  }
  EXPECT_GT(inside, 5u);

  // The info box: the green start line, the job's status and progress lines, the green end line.
  const auto lines = InfoLines(infoBox);
  ASSERT_GE(lines.size(), 4u) << infoBox->toPlainText().toStdString();
  EXPECT_EQ(lines.front().text, "Fitting Data Set . . .");
  EXPECT_EQ(lines.front().color, QColor("green"));
  EXPECT_EQ(lines.back().text, "Fitting finished");
  EXPECT_EQ(lines.back().color, QColor("green"));
  int progress = 0, status = 0;
  // The first and the last line are left out since their texts are checked above. Writing k + 1 <
  // size instead of k < size - 1 avoids wrapping around on an unsigned size.
  for (std::size_t k = 1; k + 1 < lines.size(); ++k)
  {
    EXPECT_FALSE(lines[k].bold) << lines[k].text.toStdString();
    (lines[k].text.startsWith("Progress. ") ? progress : status) += 1;
  }
  EXPECT_GT(progress, 0);
  EXPECT_GT(status, 0);
  // The line break after the 1 makes this match a complete line, not the beginning of a longer
  // number, and shows that another line follows it.
  EXPECT_TRUE(infoBox->toPlainText().contains("Progress. 1\n"));
  EXPECT_TRUE(log.Texts(vrex::LogLevel::Error).empty());
  // The whole list is compared: the note about several labels is the only message logged at this
  // level, so the status and progress lines of the box do not reach the log as infos.
  EXPECT_EQ(log.Texts(vrex::LogLevel::Info),
            std::vector<std::string>{ "Selected mask has multiple labels. Only use first used to mask the model fit." });
  for (const auto& message : log.Messages())
    EXPECT_EQ(message.moduleName, "org_vrex_gui_qt_fit_genericfitting");
}

TEST_F(GenericDataFittingViewTest, RoiBasedFitRecordsTheRegionMeanAndFitsItsLeastSquaresLine)
{
  Select("timeSeriesNodeSelector", series);
  Select("maskNodeSelector", labels);
  ChooseModel(1);
  Click("radioROIbased");
  // With the name field empty the fit has to take the default name, which is the model's name plus
  // a suffix for the strategy, here "_roi".
  ASSERT_TRUE(Get<QLineEdit>("lineFitName")->text().isEmpty());
  RunFit();

  const auto fit = OnlyFit(series);
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->fitType, vrex::ModelFitConstants::FIT_TYPE_VALUE_ROIBASED());
  EXPECT_EQ(fit->fitName, LinearName + "_roi");
  // The fit stores the mean curve it was made from as a table next to its maps, one value per time
  // step, so it can be compared with means computed independently.
  const auto& roi = fit->inputData.GetTableValue("ROI");
  ASSERT_EQ(roi.size(), HeadSteps);

  // The expected curve and line come from the frames and the atlas through ITK and the closed
  // formula, without any part of the view's own masking or fitting.
  itk::Array<double> grid(HeadSteps), mean(HeadSteps);
  for (unsigned int k = 0; k < HeadSteps; ++k)
  {
    auto statistics = itk::LabelStatisticsImageFilter<Volume, LabelImageType>::New();
    statistics->SetInput(frames[k]);
    statistics->SetLabelInput(Scene().atlas);
    statistics->Update();
    mean[k] = statistics->GetMean(static_cast<short>(Scene().firstLabel));
    grid[k] = k * HeadStepSeconds;
    // The tolerance is relative to the mean, because head intensities are far larger than the
    // slopes: a mean of 50 allows a difference of 5e-8.
    EXPECT_NEAR(roi[k], mean[k], 1e-9 * std::abs(mean[k])) << k;
  }
  // Since each voxel follows a line, so does their mean: two voxels with slopes 0.01 and 0.03
  // would give a region slope of 0.02. The fit therefore has an exact answer to reach.
  const auto [expectedSlope, expectedOffset] = vrex::testing::LinearLeastSquares(grid, mean);
  const auto slope = Map(fit, "slope"), offset = Map(fit, "offset");
  ASSERT_TRUE(slope && offset);
  for (itk::ImageRegionConstIteratorWithIndex<Volume> it(slope, slope->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    // One curve is fitted for the region, so each voxel of the label is expected to hold the same
    // slope and offset, unlike in the pixel-based fit.
    if (!IsFirstLabel(it.GetIndex()))
      continue;
    EXPECT_NEAR(it.Get(), expectedSlope, 1e-6);
    EXPECT_NEAR(offset->GetPixel(it.GetIndex()), expectedOffset, 1e-6);
  }
}

TEST_F(GenericDataFittingViewTest, FormulaModelTakesTheParameterCountSetBeforeItWasChosen)
{
  const HeadScene& scene = Scene();
  // The three coefficients vary independently of each other: a follows the head's intensity, b the
  // first index and c the second. Index (4, 2, z) has b = 0.05 and c = 0.006, so swapped maps
  // would be noticed.
  const auto a = [&](const itk::Index<3>& i) { return scene.head->GetPixel(i) / 100.0; };
  const auto c = [](const itk::Index<3>& i) { return 0.002 * static_cast<double>(i[1] + 1); };
  auto quadratic = Node("Quadratic", WriteSeries("quadratic.nrrd", scene.head, HeadSteps, HeadStepSeconds,
                                                 [&](const itk::Index<3>& i, double t)
                                                 { return a(i) + HeadSlope(i) * t + c(i) * t * t; }));
  storage->Add(quadratic);
  Select("timeSeriesNodeSelector", quadratic);
  // Without mask the fit covers the whole image.
  ChooseModel(1);
  // The count is changed while the linear model is still chosen. When the formula model is chosen
  // next, it has to come up with this count, giving a, b and c instead of the single default
  // parameter.
  Get<QSpinBox>("nrOfParams")->setValue(3);
  ChooseModel(2);
  EXPECT_EQ(StartValueNames(), (std::vector<std::string>{ "a", "b", "c" }));
  EXPECT_FALSE(Get<QPushButton>("btnModelling")->isEnabled()) << "no formula yet";
  Get<QLineEdit>("editFormula")->setText("a + b*x + c*x^2");
  // A name typed by the user replaces the default one completely; no suffix for the strategy is
  // added.
  Get<QLineEdit>("lineFitName")->setText("my quadratic");
  harness.ProcessEvents();
  RunFit();

  const auto fit = OnlyFit(quadratic);
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->fitName, "my quadratic");
  EXPECT_TRUE(fit->roiUID.empty());
  EXPECT_EQ(fit->function, "a + b*x + c*x^2");
  const auto mapA = Map(fit, "a"), mapB = Map(fit, "b"), mapC = Map(fit, "c");
  ASSERT_TRUE(mapA && mapB && mapC);
  for (itk::ImageRegionConstIteratorWithIndex<Volume> it(mapA, mapA->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    const auto i = it.GetIndex();
    EXPECT_NEAR(it.Get(), a(i), 1e-6) << i;
    EXPECT_NEAR(mapB->GetPixel(i), HeadSlope(i), 1e-6) << i;
    EXPECT_NEAR(mapC->GetPixel(i), c(i), 1e-6) << i;
  }
}

// A formula that does not depend on its parameters cannot leave its start
// values: the end of the fit says so in bold red below "Fitting finished",
// for the region's mean curve and for every voxel of the label; a parameter
// the formula does not depend on, beside one that moves, is named with its
// count; a fit that moves says nothing of it.
TEST_F(GenericDataFittingViewTest, AFitThatCannotMoveSaysSoWhenItEnds)
{
  Select("timeSeriesNodeSelector", series);
  Select("maskNodeSelector", labels);
  ChooseModel(2);
  // The formulas below use a and b, so two parameters are needed; the spin box starts at 1.
  Get<QSpinBox>("nrOfParams")->setValue(2);
  harness.ProcessEvents();
  // The notes name the number of voxels that stayed put. The mask covers the first label only, so
  // that number is the voxel count of this label.
  std::size_t inLabel = 0;
  for (itk::ImageRegionConstIteratorWithIndex<LabelImageType> it(Scene().atlas, Scene().atlas->GetLargestPossibleRegion());
       !it.IsAtEnd(); ++it)
    inLabel += IsFirstLabel(it.GetIndex()) ? 1 : 0;
  const QString meaning = "their values are the start values, not a fit of the data (the model did not change with "
                          "its parameters, as with an AIF or a signal without change, or the start values already "
                          "were the best fit).";
  const QString bMeaning = ": there its value is the start value, not a fit of the data (the model did not change "
                           "with b, or its start value already was the best fit).";
  // One call of arg() fills both places marked %1 in a note: for a label of 40 voxels it reads "in
  // 40 of 40 voxels". The strategy is given as the name of the radio button that selects it.
  const struct
  {
    const char* formula;
    const char* strategy;
    QString note;
  } rows[] = {
    { "0*a + 0*b*x", "radioROIbased", "The fit of the region's mean curve did not move from its start values: " + meaning },
    { "0*a + 0*b*x", "radioPixelBased", QString("%1 voxels did not move from their start values: ").arg(inLabel) + meaning },
    { "a + 0*b*x", "radioPixelBased", QString("b did not move from its start value in %1 of %1 voxels").arg(inLabel) + bMeaning },
    { "a + 0*b*x", "radioROIbased", "b did not move from its start value in the fit of the mean curve" + bMeaning },
  };
  for (const auto& row : rows)
  {
    SCOPED_TRACE(std::string(row.formula) + " " + row.strategy);
    Get<QLineEdit>("editFormula")->setText(row.formula);
    Click(row.strategy);
    // Box and log are emptied for each row, because the log is compared as a whole below and a
    // note left from the row before would count as well.
    infoBox->clear();
    log.Clear();
    RunFit();
    const auto lines = InfoLines(infoBox);
    ASSERT_GE(lines.size(), 2u);
    // The note comes after the finished line, which puts that line second from the end. The fit
    // counts as finished here: its maps are stored and only their meaning is qualified.
    EXPECT_TRUE(lines[lines.size() - 2].text.startsWith("Fitting finished"));
    EXPECT_TRUE(vrex::testing::IsRedBoldLine(infoBox, row.note)) << infoBox->toPlainText().toStdString();
    EXPECT_EQ(log.Texts(vrex::LogLevel::Warn), std::vector<std::string>{ row.note.toStdString() });
  }

  // The counter-check: the linear model can follow the series from its default start values, so no
  // such note may appear.
  ChooseModel(1);
  infoBox->clear();
  RunFit();
  EXPECT_FALSE(infoBox->toPlainText().contains("did not move")) << infoBox->toPlainText().toStdString();
}

// One small series per remaining model, fitted from start values near the
// truth typed into the start-value editor.
TEST_F(GenericDataFittingViewTest, EveryOtherModelRecoversItsKnownParameters)
{
  // truth and start list their values in the order of the factory's parameter names, which is also
  // the row order of the start-value editor. The curve receives truth in that same order.
  struct ModelRow
  {
    const char* name;
    int comboIndex;
    vrex::ModelFactoryBase::Pointer factory;
    std::vector<double> truth;
    std::vector<double> start;
    std::function<double(const std::vector<double>&, double)> curve;
  };
  // Breakpoints lie between the samples, and the start values put them in the same one-second
  // interval as the truth: 5.6 for 5.3, 12.2 for 12.4, 6.1 for 6.3, 17.8 for 17.6. Each sample
  // thus belongs to the right piece from the first iteration on.
  const std::vector<ModelRow> rows = {
    { "exponential decay", 3, vrex::ExponentialDecayModelFactory::New().GetPointer(), { 50.0, 8.0 }, { 45.0, 9.0 },
      [](const std::vector<double>& p, double x) { return p[0] * std::exp(-x / p[1]); } },
    { "exponential saturation", 4, vrex::ExponentialSaturationModelFactory::New().GetPointer(),
      { 5.3, 10.0, 30.0, 0.3 }, { 5.6, 11.0, 28.0, 0.25 },
      [](const std::vector<double>& p, double x)
      { return x < p[0] ? p[1] : p[1] + (p[2] - p[1]) * (1.0 - std::exp(-p[3] * (x - p[0]))); } },
    { "two-step linear", 5, vrex::TwoStepLinearModelFactory::New().GetPointer(), { 2.0, 12.4, 0.5, -0.3 },
      { 2.2, 12.2, 0.45, -0.25 },
      [](const std::vector<double>& p, double x)
      { return x < p[1] ? p[0] + p[2] * x : p[0] + p[2] * p[1] + p[3] * (x - p[1]); } },
    { "three-step linear", 6, vrex::ThreeStepLinearModelFactory::New().GetPointer(), { 3.0, 6.3, 17.6, 0.8, 0.1 },
      { 3.2, 6.1, 17.8, 0.7, 0.15 },
      [](const std::vector<double>& p, double x)
      {
        // Flat, then two slopes, each piece continuing from the end of the one before. With the
        // values above x = 5 gives 3.0, x = 10 gives 3 + 0.8 * 3.7 = 5.96, and x = 20 gives 3 +
        // 0.8 * 11.3 + 0.1 * 2.4 = 12.28.
        if (x < p[1])
          return p[0];
        if (x < p[2])
          return p[0] + p[3] * (x - p[1]);
        return p[0] + p[3] * (p[2] - p[1]) + p[4] * (x - p[2]);
      } },
  };
  // A 2 x 2 x 2 grid, 30 steps of 1 s.
  auto small = VolumeType::New();
  // Only the grid of this volume is used. The curves ignore the voxel index, so its eight voxels
  // carry the same curve and each must recover the same parameters.
  small->SetRegions(VolumeType::SizeType{ { 2, 2, 2 } });
  small->Allocate(true);
  for (const ModelRow& row : rows)
  {
    SCOPED_TRACE(row.name);
    auto node = Node(row.name, WriteSeries(std::string(row.name) + ".nrrd", small, 30, 1.0,
                                           [&](const itk::Index<3>&, double t) { return row.curve(row.truth, t); }));
    storage->Add(node);
    Select("timeSeriesNodeSelector", node);
    Select("maskNodeSelector", nullptr);
    ChooseModel(row.comboIndex);
    // This has to hold before start values are entered, since they are written by row number: with
    // another order each value would land on the wrong parameter.
    ASSERT_EQ(StartValueNames(), row.factory->GetParameterNames());
    Click("radioButton_StartParameters");
    for (std::size_t k = 0; k < row.start.size(); ++k)
      ASSERT_TRUE(StartValues()->setData(StartValues()->index(static_cast<int>(k), 2), row.start[k]));
    RunFit();

    const auto fit = OnlyFit(node);
    ASSERT_TRUE(fit);
    // Maps with the right names could come from another model with equal parameter names; the
    // class ID shows which model was really fitted.
    EXPECT_EQ(fit->functionClassID, row.factory->GetClassID()) << "the dispatch made this model's parameterizer";
    EXPECT_TRUE(fit->GetParameter("Chi^2", vrex::modelFit::Parameter::Type::Evaluation));
    std::set<std::string> expected, parameters;
    for (const auto& name : row.factory->GetParameterNames())
      expected.insert(name);
    // Derived values, evaluations and criteria are stored with the fit as well, so they are
    // filtered out before the names are compared.
    for (const auto& parameter : fit->GetParameters())
      if (parameter->type == vrex::modelFit::Parameter::Type::Parameter)
        parameters.insert(parameter->name);
    EXPECT_EQ(parameters, expected);
    const auto names = row.factory->GetParameterNames();
    for (std::size_t k = 0; k < names.size(); ++k)
    {
      const auto map = Map(fit, names[k]);
      ASSERT_TRUE(map);
      // The tolerance scales with the parameter: 0.005 for an amplitude of 50, but 3e-5 for a
      // slope of -0.3.
      for (itk::ImageRegionConstIteratorWithIndex<Volume> it(map, map->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
        EXPECT_NEAR(it.Get(), row.truth[k], 1e-4 * std::abs(row.truth[k])) << names[k];
    }
    // Qt refuses to uncheck the checked button of an auto-exclusive group, so exclusivity is
    // lifted for the moment. The button has to be off again for the next row, which begins with
    // its own click on it.
    Get<QRadioButton>("radioButton_StartParameters")->setAutoExclusive(false);
    Get<QRadioButton>("radioButton_StartParameters")->setChecked(false);
    Get<QRadioButton>("radioButton_StartParameters")->setAutoExclusive(true);
  }
}

// The functor every fit of the view gets: "Chi^2", scales of 1.0 for each
// parameter, the checker only when given, the debug maps when asked for.
TEST(GenericDataFittingFunctor, EveryModelGetsUnitScalesAndChiSquare)
{
  auto generic = vrex::GenericParamModelParameterizer::New();
  // The formula parameterizer is the one whose number of parameters can be set; 4 makes its scales
  // differ in length from those of the models with a fixed count.
  generic->SetNumberOfParameters(4);
  const std::vector<vrex::ModelParameterizerBase::Pointer> parameterizers = {
    vrex::LinearModelParameterizer::New().GetPointer(),
    generic.GetPointer(),
    vrex::ExponentialDecayModelParameterizer::New().GetPointer(),
    vrex::ExponentialSaturationModelParameterizer::New().GetPointer(),
    vrex::TwoStepLinearModelParameterizer::New().GetPointer(),
    vrex::ThreeStepLinearModelParameterizer::New().GetPointer(),
  };
  auto checker = vrex::SimpleBarrierConstraintChecker::New();
  for (const auto& parameterizer : parameterizers)
  {
    SCOPED_TRACE(parameterizer->GetModelDisplayName());
    for (const bool constrained : { false, true })
    {
      // The one flag drives both options: without it neither a checker nor debug maps are
      // expected, with it both are. The checker is compared by address further below, so it must
      // be this very object.
      const auto functor = vrex::fitview::CreateDefaultFitFunctor(parameterizer, constrained ? checker.GetPointer() : nullptr,
                                                                  constrained);
      const auto* lm = dynamic_cast<const vrex::LevenbergMarquardtModelFitFunctor*>(functor.GetPointer());
      ASSERT_NE(lm, nullptr);
      const auto& scales = lm->GetParameterScales();
      ASSERT_EQ(scales.GetSize(), parameterizer->GetNumberOfParameters());
      for (unsigned int k = 0; k < scales.GetSize(); ++k)
        EXPECT_EQ(scales[k], 1.0);
      EXPECT_EQ(lm->GetEvaluationParameterNames(), std::vector<std::string>{ "Chi^2" });
      EXPECT_EQ(lm->GetConstraintChecker(), constrained ? checker.GetPointer() : nullptr);
      EXPECT_EQ(lm->GetDebugParameterMaps(), constrained);
    }
  }
}

TEST_F(GenericDataFittingViewTest, DebugMapsAndAStartImageThatReachesTheFit)
{
  // Offset 5 everywhere, slope by voxel: an image start value for the slope, a scalar for the offset.
  auto small = VolumeType::New();
  small->SetRegions(VolumeType::SizeType{ { 3, 2, 2 } });
  small->Allocate(true);
  // A running voxel number on the 3 x 2 x 2 grid: voxel (0, 0, 0) gets 0.5, voxel (2, 1, 1) is
  // number 11 and gets 1.6. No two voxels share a slope, so a start image read in the wrong order
  // would not match.
  const auto slopeOf = [](const itk::Index<3>& i) { return 0.5 + 0.1 * static_cast<double>(i[0] + 3 * i[1] + 6 * i[2]); };
  auto image = WriteSeries("trend.nrrd", small, 12, 1.0,
                           [&](const itk::Index<3>& i, double t) { return 5.0 + slopeOf(i) * t; });
  auto trend = Node("Trend", image);
  storage->Add(trend);
  auto truthVolume = Volume::New();
  truthVolume->CopyInformation(small);
  truthVolume->SetRegions(small->GetLargestPossibleRegion());
  truthVolume->Allocate();
  for (itk::ImageRegionIteratorWithIndex<Volume> it(truthVolume, truthVolume->GetLargestPossibleRegion()); !it.IsAtEnd();
       ++it)
    it.Set(slopeOf(it.GetIndex()));
  auto startImage = vrex::ImportItkImage(truthVolume.GetPointer());
  // The start image takes a copy of the geometry of the series' first time step, so both describe
  // the same voxels in space; the ITK volume only knows the default geometry of the small grid.
  startImage->SetGeometry(image->GetGeometry(0)->Clone());
  auto startNode = Node("true slope", startImage);
  storage->Add(startNode);

  Select("timeSeriesNodeSelector", trend);
  ChooseModel(1);
  Click("checkDebug");
  // The mean number of iterations per voxel serves as the measure of how good the start values
  // were. The map exists only because the debug box is checked, so this must not be called for a
  // fit without it.
  const auto meanIterations = [&](const vrex::modelFit::ModelFitInfo* fit)
  {
    const auto iterations = Map(fit, "nr_of_iterations", vrex::modelFit::Parameter::Type::Criterion);
    double sum = 0.0;
    unsigned int count = 0;
    for (itk::ImageRegionConstIteratorWithIndex<Volume> it(iterations, iterations->GetLargestPossibleRegion());
         !it.IsAtEnd(); ++it, ++count)
      sum += it.Get();
    return sum / count;
  };
  RunFit();
  auto fit = OnlyFit(trend);
  ASSERT_TRUE(fit);
  for (const char* name : { "optimization_time", "nr_of_iterations", "stop_condition" })
    EXPECT_EQ(ChildNames(trend).count(name), 1u) << name;
  const double defaultIterations = meanIterations(fit);

  // The results of the first fit have to go, or the next OnlyFit would find two fits on the node.
  storage->Remove(storage->GetDerivations(trend));
  Click("radioButton_StartParameters");
  ASSERT_EQ(StartValueNames(), (std::vector<std::string>{ "slope", "offset" }));
  // A 1 in the column for the source switches this parameter from a scalar to an image; only then
  // does the value column stand for a node. The offset in row 1 keeps its scalar source.
  ASSERT_TRUE(StartValues()->setData(StartValues()->index(0, 1), 1));
  // The node travels through the item model as a plain void pointer, which does not keep it alive;
  // startNode and the storage do that for the length of the test.
  ASSERT_TRUE(StartValues()->setData(StartValues()->index(0, 2), QVariant::fromValue(static_cast<void*>(startNode.GetPointer()))));
  ASSERT_TRUE(StartValues()->setData(StartValues()->index(1, 2), 5.0));
  harness.ProcessEvents();
  RunFit();
  fit = OnlyFit(trend);
  ASSERT_TRUE(fit);
  // Both fits end at the same slopes, so the maps alone could not tell whether the start values
  // were used. Starting at the exact solution must save iterations compared with the default
  // start.
  EXPECT_LT(meanIterations(fit), defaultIterations) << "the start image reached the fit";
  const auto slope = Map(fit, "slope");
  for (itk::ImageRegionConstIteratorWithIndex<Volume> it(slope, slope->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    EXPECT_NEAR(it.Get(), slopeOf(it.GetIndex()), 1e-6);
}

TEST_F(GenericDataFittingViewTest, ConstraintsApplyOnlyWhileTheirBoxIsChecked)
{
  auto small = VolumeType::New();
  small->SetRegions(VolumeType::SizeType{ { 2, 2, 1 } });
  small->Allocate(true);
  // The line has slope 1 and offset 0, so the lower bound of 2 set below excludes the true slope.
  // Only then do the constrained and the free fit differ.
  auto line = Node("Line", WriteSeries("line.nrrd", small, 10, 1.0, [](const itk::Index<3>&, double t) { return t; }));
  storage->Add(line);
  Select("timeSeriesNodeSelector", line);
  ChooseModel(1);
  // The constraint controls sit on the second page of the tool box, which has to be the current
  // one before they can be clicked.
  Get<QToolBox>("toolboxConfiguration")->setCurrentIndex(1);
  harness.ProcessEvents();
  Click("checkBox_Constraints");
  Click("btnAdd");
  auto* constraints = Get<QvrexSimpleBarrierManagerWidget>("constraintManager")->findChild<QTableView*>("constraintsView")->model();
  ASSERT_EQ(constraints->rowCount(), 1);
  ASSERT_TRUE(constraints->setData(constraints->index(0, 2), 2.0));

  // The checked case comes first and the unchecked one second, with the barrier still in the
  // editor: the second fit returns to slope 1 although the list is not empty, so the box alone
  // decides.
  for (const bool checked : { true, false })
  {
    SCOPED_TRACE(checked ? "checked" : "unchecked");
    Get<QCheckBox>("checkBox_Constraints")->setChecked(checked);
    harness.ProcessEvents();
    RunFit();
    const auto fit = OnlyFit(line);
    ASSERT_TRUE(fit);
    const auto slope = Map(fit, "slope");
    for (itk::ImageRegionConstIteratorWithIndex<Volume> it(slope, slope->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    {
      if (checked)
        EXPECT_GE(it.Get(), 2.0 - 1e-6);
      else
        EXPECT_NEAR(it.Get(), 1.0, 1e-6);
    }
    storage->Remove(storage->GetDerivations(line));
  }
  EXPECT_EQ(constraints->rowCount(), 1) << "the editor keeps the barrier";
}

TEST_F(GenericDataFittingViewTest, ControlsFollowModelFormulaMaskAndStartValues)
{
  auto* combo = Get<QComboBox>("comboModel");
  auto* start = Get<QPushButton>("btnModelling");
  auto* fitName = Get<QLineEdit>("lineFitName");
  auto* pixel = Get<QRadioButton>("radioPixelBased");
  auto* roi = Get<QRadioButton>("radioROIbased");
  // The models in order.
  QStringList items;
  for (int k = 0; k < combo->count(); ++k)
    items << combo->itemText(k);
  QStringList expected{ "No model selected" };
  for (vrex::ModelFactoryBase::Pointer factory : std::vector<vrex::ModelFactoryBase::Pointer>{
         vrex::LinearModelFactory::New().GetPointer(), vrex::GenericParamModelFactory::New().GetPointer(),
         vrex::ExponentialDecayModelFactory::New().GetPointer(),
         vrex::ExponentialSaturationModelFactory::New().GetPointer(),
         vrex::TwoStepLinearModelFactory::New().GetPointer(), vrex::ThreeStepLinearModelFactory::New().GetPointer() })
    expected << QString::fromStdString(factory->GetModelDisplayName());
  // The order counts, not just the set, because the other tests choose their model by its index in
  // this box.
  EXPECT_EQ(items, expected);
  EXPECT_EQ(combo->currentIndex(), 0);

  Select("timeSeriesNodeSelector", series);
  EXPECT_FALSE(Get<QGroupBox>("groupGeneric")->isVisible());
  EXPECT_FALSE(Get<QGroupBox>("groupBox_FitConfiguration")->isVisible());
  EXPECT_FALSE(start->isEnabled());
  EXPECT_EQ(fitName->placeholderText(), "undefined model_pixel");

  // The formula: any text enables Start, none keeps it disabled.
  ChooseModel(2);
  EXPECT_TRUE(Get<QGroupBox>("groupGeneric")->isVisible());
  EXPECT_TRUE(Get<QGroupBox>("groupBox_FitConfiguration")->isVisible());
  EXPECT_FALSE(start->isEnabled());
  // The formula here is incomplete and still enables Start: the view only asks whether there is a
  // text. What the parser makes of it shows when the fit runs, as the test of a failing formula
  // does.
  Get<QLineEdit>("editFormula")->setText("a + (");
  EXPECT_TRUE(start->isEnabled());
  Get<QLineEdit>("editFormula")->clear();
  EXPECT_FALSE(start->isEnabled());
  // The parameter count: 1 to 10, refilling the editors.
  auto* count = Get<QSpinBox>("nrOfParams");
  EXPECT_EQ(count->value(), 1);
  EXPECT_EQ(StartValueNames(), std::vector<std::string>{ "a" });
  // The spin box limits values to its range instead of refusing them: 0 becomes 1 and 11 becomes
  // 10, and the start-value editor follows the limited value.
  count->setValue(0);
  EXPECT_EQ(count->value(), 1);
  count->setValue(11);
  EXPECT_EQ(count->value(), 10);
  EXPECT_EQ(StartValueNames().size(), 10u);
  count->setValue(4);
  EXPECT_EQ(StartValueNames(), (std::vector<std::string>{ "a", "b", "c", "d" }));
  ChooseModel(0);
  EXPECT_FALSE(Get<QGroupBox>("groupGeneric")->isVisible());
  EXPECT_FALSE(Get<QGroupBox>("groupBox_FitConfiguration")->isVisible());

  // The mask and the strategy.
  EXPECT_FALSE(roi->isEnabled());
  Select("maskNodeSelector", labels);
  EXPECT_TRUE(roi->isEnabled());
  Click("radioROIbased");
  EXPECT_EQ(fitName->placeholderText(), "undefined model_roi");
  // Without a mask there is no region, so the view has to fall back to the pixel-based strategy by
  // itself; leaving the choice on a disabled button would keep an impossible setting.
  Select("maskNodeSelector", nullptr);
  EXPECT_TRUE(pixel->isChecked());
  EXPECT_FALSE(roi->isEnabled());
  ChooseModel(1);
  EXPECT_EQ(fitName->placeholderText(), QString::fromStdString(LinearName + "_pixel"));
  EXPECT_TRUE(start->isEnabled());

  // A segmentation without labels: no mask, a line naming it and saying that it selects no voxel, pixel based.
  Select("maskNodeSelector", labels);
  // The region strategy is chosen again first, so that the label set without labels has something
  // to undo when it is selected.
  Click("radioROIbased");
  Select("maskNodeSelector", emptyLabels);
  EXPECT_TRUE(pixel->isChecked());
  EXPECT_FALSE(roi->isEnabled());
  EXPECT_TRUE(infoBox->toPlainText().contains("\"Empty labels\" has no label. It selects no voxel"))
    << infoBox->toPlainText().toStdString();
  EXPECT_FALSE(start->isEnabled());
  EXPECT_TRUE(start->toolTip().startsWith("The mask \"Empty labels\" selects no voxel"))
    << start->toolTip().toStdString();
  Select("maskNodeSelector", nullptr);
  EXPECT_TRUE(start->isEnabled());

  // Deselecting the series leaves the mask selector's filter as it was; Start's tip says what is missing.
  const vrex::NodePredicateBase* maskPredicate = Get<QvrexSingleNodeSelectionWidget>("maskNodeSelector")->GetNodePredicate();
  Select("timeSeriesNodeSelector", nullptr);
  EXPECT_EQ(Get<QvrexSingleNodeSelectionWidget>("maskNodeSelector")->GetNodePredicate(), maskPredicate);
  EXPECT_FALSE(start->isEnabled());
  EXPECT_EQ(start->toolTip(), "Start stays disabled: select a time series.");
  Select("timeSeriesNodeSelector", series);
  EXPECT_TRUE(start->isEnabled());
  EXPECT_TRUE(start->toolTip().isEmpty());

  // An image start value without image: a red line at every update, Start disabled.
  infoBox->clear();
  log.Clear();
  Click("radioButton_StartParameters");
  // The source is switched to an image while no image is chosen, which makes the start values
  // invalid as a whole and disables Start.
  ASSERT_TRUE(StartValues()->setData(StartValues()->index(0, 1), 1));
  harness.ProcessEvents();
  EXPECT_FALSE(start->isEnabled());
  const QString invalid =
    "Warning. Invalid start parameters. At least one parameter has an invalid image setting as source.";
  // Text, colour and weight must agree, so the same words in another format would not be counted.
  const auto redLines = [&]
  {
    int red = 0;
    for (const auto& line : InfoLines(infoBox))
      red += line.text == invalid && line.color == QColor("red") && line.bold ? 1 : 0;
    return red;
  };
  // Selecting the source may update the controls more than once, hence only at least one line is
  // asked for. From here on a single change adds a single line: the formula field triggers one
  // update even though the linear model is chosen.
  const int before = redLines();
  EXPECT_GE(before, 1);
  Get<QLineEdit>("editFormula")->setText("x");
  EXPECT_EQ(redLines(), before + 1);
  EXPECT_FALSE(start->isEnabled());
  EXPECT_EQ(log.Texts(vrex::LogLevel::Error).size(), static_cast<std::size_t>(before + 1));
}

TEST_F(GenericDataFittingViewTest, ControlsAreLockedWhileTheFitRunsAndTheResultsStayWithTheSeries)
{
  Select("timeSeriesNodeSelector", series);
  ChooseModel(1);
  PressStart();
  // The results wait for the GUI thread: the fit is still running.
  for (const char* name : { "comboModel", "groupBox", "groupGeneric", "groupBox_FitConfiguration", "lineFitName",
                            "btnModelling" })
    EXPECT_FALSE(Get<QWidget>(name)->isEnabled()) << name;
  for (const char* name : { "timeSeriesNodeSelector", "maskNodeSelector", "checkDebug", "infoBox" })
    EXPECT_TRUE(Get<QWidget>(name)->isEnabled()) << name;
  // The selectors stay usable during a fit, so the selection can change under it. The maps must
  // still go to the series that was selected at the start, not to the one selected when they
  // arrive.
  Select("timeSeriesNodeSelector", other);
  ASSERT_TRUE(WaitForFit());
  EXPECT_EQ(ChildNames(series).size(), 5u);
  EXPECT_TRUE(ChildNames(other).empty());
  EXPECT_TRUE(Get<QWidget>("comboModel")->isEnabled());
}

TEST_F(GenericDataFittingViewTest, AFailingFormulaAndARefusedSetUpLeaveTheViewIdle)
{
  Select("timeSeriesNodeSelector", series);
  ChooseModel(2);
  // The text is not empty, so Start is enabled and the error only arises in the running fit.
  Get<QLineEdit>("editFormula")->setText("a + ");
  // Taken after the fixture has added its nodes; an unchanged count later shows that the failed
  // fit left nothing behind, at whatever place in the hierarchy.
  const std::size_t nodes = storage->GetAll()->size();
  RunFit();
  const auto lines = InfoLines(infoBox);
  ASSERT_GE(lines.size(), 2u);
  // An error is never followed by the line of a finished fit.
  EXPECT_EQ(lines.back().text, "Fitting failed: no result was stored.");
  EXPECT_FALSE(infoBox->toPlainText().contains("Fitting finished")) << infoBox->toPlainText().toStdString();
  const auto& error = lines[lines.size() - 2];
  EXPECT_TRUE(error.text.startsWith("Error while fitting data. Details: ")) << error.text.toStdString();
  EXPECT_EQ(error.color, QColor("red"));
  EXPECT_TRUE(error.bold);
  EXPECT_EQ(storage->GetAll()->size(), nodes);
  EXPECT_TRUE(Get<QPushButton>("btnModelling")->isEnabled());
  EXPECT_EQ(log.Texts(vrex::LogLevel::Error).size(), 1u);

  // Masks that select no voxel (a label defined without voxels, a
  // segmentation without label) keep Start disabled with the reason as its
  // tip, for every strategy they allow; the info box says it when the mask
  // is chosen.
  const HeadScene& scene = Scene();
  // Label 7 is defined but no voxel carries it. Unlike the set without labels this mask keeps the
  // region strategy available, so both strategies are tried with it below.
  auto hollow = Node("Hollow", MakeLabelSet(scene.head, { 7 }, [](const itk::Index<3>&) { return 0; }));
  storage->Add(hollow);
  ChooseModel(1);
  auto* start = Get<QPushButton>("btnModelling");
  // An empty chosenLine means that the general reason itself is expected in the box, in bold red;
  // the set without labels is announced by a line of its own, while the tip of Start is the same
  // for both.
  const struct
  {
    vrex::DataNode::Pointer mask;
    std::vector<const char*> strategies;
    QString chosenLine; // the info box's line when the mask is chosen
  } refused[] = {
    { hollow, { "radioROIbased", "radioPixelBased" }, "" },
    { emptyLabels, { "radioPixelBased" }, "Selected segmentation \"Empty labels\" has no label. It selects no voxel: "
                                          "the fit cannot start with it." },
  };
  for (const auto& r : refused)
  {
    SCOPED_TRACE(r.mask->GetName());
    const QString reason = QString("The mask \"%1\" selects no voxel: the fit cannot start with it. Choose a mask "
                                   "with voxels, or no mask to fit every voxel.")
                             .arg(QString::fromStdString(r.mask->GetName()));
    infoBox->clear();
    log.Clear();
    Select("maskNodeSelector", r.mask);
    if (r.chosenLine.isEmpty())
    {
      EXPECT_TRUE(vrex::testing::IsRedBoldLine(infoBox, reason)) << infoBox->toPlainText().toStdString();
      EXPECT_EQ(log.Texts(vrex::LogLevel::Warn).size(), 1u);
    }
    else
    {
      EXPECT_TRUE(infoBox->toPlainText().contains(r.chosenLine)) << infoBox->toPlainText().toStdString();
    }
    for (const char* strategy : r.strategies)
    {
      SCOPED_TRACE(strategy);
      Click(strategy);
      ASSERT_TRUE(Get<QRadioButton>(strategy)->isChecked());
      EXPECT_FALSE(start->isEnabled());
      EXPECT_EQ(start->toolTip(), reason);
      EXPECT_FALSE(infoBox->toPlainText().contains("Fitting Data Set"));
      EXPECT_TRUE(Get<QWidget>("comboModel")->isEnabled());
      // The one extra node is Hollow, added after the count was taken. Had a fit run for either
      // mask, its maps would raise the number further.
      EXPECT_EQ(storage->GetAll()->size(), nodes + 1);
    }
  }
  // No mask: Start fits every voxel again.
  Select("maskNodeSelector", nullptr);
  EXPECT_TRUE(start->isEnabled());
  EXPECT_TRUE(start->toolTip().isEmpty());
}

// A series that is NaN everywhere, the mean curve of a region that is NaN,
// and a sound series fitted with a formula without a finite value fit
// nothing: the fit ends with a warning that says so, and neither maps nor
// anything else are stored.
TEST_F(GenericDataFittingViewTest, AFitOfNothingButNaNEndsWithAWarningAndStoresNothing)
{
  const HeadScene& scene = Scene();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto allNaN =
    Node("All NaN", WriteSeries("nan.nrrd", scene.head, 4, 1.0, [&](const itk::Index<3>&, double) { return nan; }));
  // NaN inside the first label, the line elsewhere.
  auto nanRegion = Node("NaN region", WriteSeries("nanregion.nrrd", scene.head, 4, 1.0,
                                                  [&](const itk::Index<3>& i, double t)
                                                  { return IsFirstLabel(i) ? nan : 2.0 + t; }));
  // A sound line, fitted with a formula that has no finite value.
  auto line = Node("Line", WriteSeries("line.nrrd", scene.head, 4, 1.0,
                                       [&](const itk::Index<3>&, double t) { return 2.0 + t; }));
  storage->Add(allNaN);
  storage->Add(nanRegion);
  storage->Add(line);
  // The fit without a mask covers the whole grid, so the number of curves named in the last
  // warning is the number of voxels.
  const std::size_t voxels = scene.head->GetLargestPossibleRegion().GetNumberOfPixels();
  // The three rows differ in where the NaN comes from: the voxels themselves, the mean over the
  // region, and the model, since a/(x-x) divides by zero at each x. Each source has its own
  // wording.
  const struct
  {
    vrex::DataNode::Pointer series;
    bool regionFit;
    const char* formula; // the linear model when null
    QString warning;
  } rows[] = {
    { allNaN, false, nullptr, "Nothing was fitted: every curve holds NaN or infinite values, so every map would be "
                              "NaN. No result was stored." },
    { nanRegion, true, nullptr, "Nothing was fitted: the mask's mean curve holds NaN or infinite values, so every "
                                "map would be NaN. No result was stored." },
    { line, false, "a/(x-x) + 0*b",
      QString("Nothing was fitted: the fit gave no finite parameter value in any of the %1 curves (the model is not "
              "finite there, for example a formula that divides by zero), so every map would be NaN. No result was "
              "stored.")
        .arg(static_cast<qulonglong>(voxels)) },
  };
  for (const auto& row : rows)
  {
    SCOPED_TRACE(row.series->GetName());
    Select("timeSeriesNodeSelector", row.series);
    ChooseModel(row.formula != nullptr ? 2 : 1);
    if (row.formula != nullptr)
    {
      Get<QSpinBox>("nrOfParams")->setValue(2);
      Get<QLineEdit>("editFormula")->setText(row.formula);
      harness.ProcessEvents();
    }
    // Clearing the mask also resets the strategy: the row before leaves the region strategy
    // chosen, and without a mask the view returns to the pixel-based one that the last row needs.
    Select("maskNodeSelector", row.regionFit ? labels : vrex::DataNode::Pointer());
    if (row.regionFit)
      Click("radioROIbased");
    infoBox->clear();
    log.Clear();
    const std::size_t nodes = storage->GetAll()->size();
    PressStart();
    // The warning takes the place of the usual closing line, so WaitForFit would run into its time
    // limit here; the end of the warning is awaited instead.
    ASSERT_TRUE(vrex::testing::SpinUntil([&] { return infoBox->toPlainText().contains("No result was stored."); }))
      << infoBox->toPlainText().toStdString();
    ASSERT_TRUE(vrex::testing::SpinUntilPoolIdle());
    harness.ProcessEvents();
    const auto lines = InfoLines(infoBox);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().text, row.warning);
    EXPECT_EQ(lines.back().color, QColor("red"));
    EXPECT_TRUE(lines.back().bold);
    EXPECT_FALSE(infoBox->toPlainText().contains("Fitting finished")) << infoBox->toPlainText().toStdString();
    EXPECT_EQ(storage->GetAll()->size(), nodes);
    EXPECT_TRUE(ChildNames(row.series).empty());
    const auto warnings = log.Texts(vrex::LogLevel::Warn);
    // The warning is searched for rather than compared with the whole list, so other warnings in
    // the log do not matter.
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), row.warning.toStdString()), warnings.end());
    EXPECT_TRUE(Get<QPushButton>("btnModelling")->isEnabled()) << "the view stays usable";
  }
}

// The form scrolls with the wheel over an unfocused spin box, which keeps
// its value; a constraint edited deep in a long list leaves the list and
// the form where they were, also when its cell editor opens.
TEST_F(GenericDataFittingViewTest, TheWheelScrollsTheFormAndAConstraintEditKeepsItsPlace)
{
  Select("timeSeriesNodeSelector", series);
  ChooseModel(2);
  auto* count = Get<QSpinBox>("nrOfParams");
  count->setValue(3);
  EXPECT_TRUE(WheelScrollsTheForm(count));
  // Focus changes who gets the wheel: now the turn goes to the value, one step down from 3 to 2,
  // and no longer to the form.
  EXPECT_EQ(count->value(), 3);
  // Focused, the spin box takes the wheel.
  count->setFocus(Qt::MouseFocusReason);
  harness.ProcessEvents();
  vrex::testing::TurnWheel(count);
  EXPECT_EQ(count->value(), 2);

  ChooseModel(1);
  Get<QToolBox>("toolboxConfiguration")->setCurrentIndex(1);
  harness.ProcessEvents();
  Click("checkBox_Constraints");
  auto* manager = Get<QvrexSimpleBarrierManagerWidget>("constraintManager");
  auto* list = manager->findChild<QTableView*>("constraintsView");
  auto* add = manager->findChild<QPushButton*>("btnAdd");
  ASSERT_TRUE(list && add);
  // Enough rows to overflow the list, so that it gets a scroll bar of its own inside the scrolling
  // form.
  for (int i = 0; i < 30; ++i)
    QTest::mouseClick(add, Qt::LeftButton);
  harness.ProcessEvents();
  QScrollBar* rows = list->verticalScrollBar();
  ASSERT_GT(rows->maximum(), 0);
  QScrollArea* area = ScrolledFormArea(list->height() + 40);
  ASSERT_NE(area, nullptr);
  QScrollBar* form = area->verticalScrollBar();
  area->ensureWidgetVisible(list, 0, 0);
  list->scrollToBottom();
  harness.ProcessEvents();
  // Both positions are read after the pending events, when the layout has settled, and must be
  // above 0: at position 0 a jump back to the top would go unnoticed.
  const int rowsAt = rows->value();
  const int formAt = form->value();
  ASSERT_GT(rowsAt, 0);
  ASSERT_GT(formAt, 0) << "the form is scrolled to the list";
  // The last row is the one in view after scrolling to the bottom. The index stays valid through
  // the edit because no row is added or removed.
  const QModelIndex deep = list->model()->index(list->model()->rowCount() - 1, 2);
  auto* editor = vrex::testing::OpenEditor<QLineEdit>(list, deep);
  ASSERT_NE(editor, nullptr);
  harness.ProcessEvents();
  EXPECT_EQ(form->value(), formAt) << "opening the editor leaves the form";
  editor->selectAll();
  QTest::keyClicks(editor, "2.5");
  vrex::testing::CommitEditor(editor);
  harness.ProcessEvents();
  EXPECT_EQ(deep.data().toDouble(), 2.5);
  EXPECT_EQ(rows->value(), rowsAt) << "the list stays where it was";
  EXPECT_EQ(form->value(), formAt);
}

TEST_F(GenericDataFittingViewTest, ResultsOfARemovedSeriesGoToTheTopLevel)
{
  Select("timeSeriesNodeSelector", series);
  ChooseModel(1);
  PressStart();
  // The series is removed before any event is processed, so the fit is under way and its results
  // meet a storage without their parent. The fixture's own pointer keeps the node itself alive.
  storage->Remove(series);
  ASSERT_TRUE(WaitForFit());
  EXPECT_TRUE(infoBox->toPlainText().contains("\"Series\" is no longer in the data storage"));
  for (const char* name : { "slope", "offset", "Chi^2" })
  {
    const auto node = storage->GetNamedNode(name);
    ASSERT_TRUE(node) << name;
    // A node without sources hangs below nothing, which is what the top level means here.
    EXPECT_TRUE(storage->GetSources(node)->empty()) << name;
  }
}

// The fit goes on without its view: its maps go below the series, as with
// the view open, and the log says what became of the fit.
TEST_F(GenericDataFittingViewTest, ClosingTheViewDuringAFitLeavesItsMapsWithTheSeries)
{
  Select("timeSeriesNodeSelector", series);
  ChooseModel(1);
  PressStart();
  ASSERT_TRUE(harness.CloseView(ViewId));
  // With the view its info box is gone, so the log is the only place that tells when the results
  // have been stored.
  const auto stored = [this] {
    for (const auto& text : log.Texts(vrex::LogLevel::Info))
      if (text.find("of the closed generic data fitting view stored") != std::string::npos)
        return true;
    return false;
  };
  EXPECT_TRUE(vrex::testing::SpinUntil(stored));
  EXPECT_TRUE(vrex::testing::SpinUntilPoolIdle());
  harness.ProcessEvents();
  EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
  // The same five names as after a fit with the view open, so closing the view costs none of the
  // maps.
  const std::set<std::string> names = ChildNames(series);
  EXPECT_EQ(names.size(), 5u);
  for (const char* name : { "slope", "offset", "Chi^2" })
    EXPECT_EQ(names.count(name), 1u) << name;
  // Closing during a fit is recorded as well, separately from the message about the stored results
  // that was awaited above.
  bool closedRecord = false;
  for (const auto& text : log.Texts(vrex::LogLevel::Info))
    closedRecord = closedRecord || text.find("generic data fitting view was closed while the fit") != std::string::npos;
  EXPECT_TRUE(closedRecord);
  EXPECT_TRUE(log.Texts(vrex::LogLevel::Error).empty());
}

// Closed while a fit of nothing but NaN runs: the fit stores nothing and
// the log says why.
TEST_F(GenericDataFittingViewTest, ClosingTheViewDuringAFitOfNothingButNaNStoresNothing)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto allNaN =
    Node("All NaN", WriteSeries("nan.nrrd", Scene().head, 4, 1.0, [&](const itk::Index<3>&, double) { return nan; }));
  storage->Add(allNaN);
  Select("timeSeriesNodeSelector", allNaN);
  ChooseModel(1);
  const std::size_t nodes = storage->GetAll()->size();
  PressStart();
  ASSERT_TRUE(harness.CloseView(ViewId));
  // The whole message is compared, including the fit's default name: without a view to show the
  // warning, the name is what links it to a fit.
  const std::string warning = "The fit \"" + LinearName +
                              "_pixel\" of the closed generic data fitting view: Nothing was fitted: every curve "
                              "holds NaN or infinite values, so every map would be NaN. No result was stored.";
  EXPECT_TRUE(vrex::testing::SpinUntil(
    [&] {
      const auto warnings = log.Texts(vrex::LogLevel::Warn);
      return std::find(warnings.begin(), warnings.end(), warning) != warnings.end();
    }));
  EXPECT_TRUE(vrex::testing::SpinUntilPoolIdle());
  harness.ProcessEvents();
  EXPECT_EQ(storage->GetAll()->size(), nodes);
  EXPECT_TRUE(ChildNames(allNaN).empty());
  // The other endings of a fit whose view was closed must not be logged too; a message about
  // stored or finished results would contradict the warning.
  for (const auto& text : log.Texts(vrex::LogLevel::Info))
  {
    EXPECT_EQ(text.find("of the closed generic data fitting view stored"), std::string::npos) << text;
    EXPECT_EQ(text.find("of the closed generic data fitting view finished"), std::string::npos) << text;
  }
  EXPECT_TRUE(log.Texts(vrex::LogLevel::Error).empty());
}

// With a model chosen, the info box keeps room for several lines of its
// messages: the dock scrolls the form rather than squeeze the box.
TEST_F(GenericDataFittingViewTest, AChosenModelLeavesTheInfoBoxItsLines)
{
  Select("timeSeriesNodeSelector", series);
  // The formula model shows an additional group of controls that the linear one hides, so the two
  // differ in how much room they leave for the box.
  for (int model : { 1, 2 })
  {
    SCOPED_TRACE(model);
    ChooseModel(model);
    vrex::testing::SaveScreenshot(controls->grab().toImage(),
                                  "generic-fitting-model-" + QString::number(model));
    // Counts only lines that fit completely, since the division drops the remainder: a viewport of
    // 90 pixels with a line spacing of 17 holds 5. The viewport is used because the box's own
    // height includes its frame.
    const int lines = infoBox->viewport()->height() / infoBox->fontMetrics().lineSpacing();
    EXPECT_GE(lines, 5) << infoBox->height();
  }
}
