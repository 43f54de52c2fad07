// The curve description parameter view on the user's path in the headless
// workbench: a small series of piecewise-linear curves whose parameters the
// test computes from the same samples, jobs on the global thread pool.
#include "PerfusionCurveDescriptionParameterView.h"

#include <vrexLogTestBackends.h>
#include <vrexResultViewFormTestSupport.h>

#include <vrexLabelSetImage.h>

#include <vrexImageCast.h>
#include <vrexNodePredicateFunction.h>

#include <itkImageRegionIteratorWithIndex.h>

#include <gtest/gtest.h>

#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <set>

using vrex::testing::RecordingBackend;
using vrex::testing::ScopedRegistration;

namespace
{
// The ID given to OpenView; it has to match the one under which the plug-in registers the view,
// otherwise Open() stops at its first assertion.
const QString ViewId = "org.vrex.views.pharmacokinetics.curvedescriptor";
const char* const ModuleName = "org_vrex_gui_qt_pharmacokinetics_curvedescriptor";
// The order counts, because the rows are compared as a list. It is the byte order of the names, in
// which a std::map with string keys iterates: "MRT" comes before "Maximum" since 'R' sorts before
// 'a'.
const QStringList Parameters = { "AUC", "AUMC", "MRT", "Maximum", "TimeToPeak" };

using Series = itk::Image<double, 4>;
using Volume = itk::Image<double, 3>;

// 6x6x2 voxels, 12 steps of 2 s. Each voxel's curve is a baseline b plus a
// triangle of height h that starts at step `onset`, peaks two steps later
// and is back at the baseline three steps after the peak. In the second
// slice the baselines are -2 to 3: curves whose first sample is 0 or
// negative, computed like any other.
constexpr unsigned int Steps = 12;
// Kept in seconds, the unit Expected() works in; MakeSeries() multiplies by 1000 for the image's
// time axis.
constexpr double StepSeconds = 2.0;

// One voxel's curve as a function of the time step. MakeSeries() samples it into the image and
// Expected() samples it again, so both sides see the same values. With onset 1 the triangle factor
// is 0 at step 1, 0.5 at step 2, 1 at step 3, 2/3 at step 4, 1/3 at step 5 and 0 from step 6 on.
struct Curve
{
  double baseline, height;
  unsigned int onset;
  double operator()(unsigned int k) const
  {
    // The step is converted to double before the subtraction; in unsigned arithmetic a step before
    // the onset would wrap round to a huge number instead of going negative.
    const double x = static_cast<double>(k) - onset;
    const double triangle = x <= 0 ? 0.0 : x <= 2 ? x / 2.0 : std::max(0.0, 1.0 - (x - 2.0) / 3.0);
    return baseline + height * triangle;
  }
};

// Varies the baseline with x, the height with y and the onset with x modulo 3, so that swapped
// axes or slices show up as wrong values. Voxel (4, 2, 1) has baseline 2, height 10 and onset 2:
// it peaks at step 4 with the value 12, and its TimeToPeak is 8 s. The latest onset is 3, so each
// triangle has ended by step 8, well inside the 12 steps.
Curve CurveAt(const itk::Index<3>& i)
{
  return { (i[2] == 0 ? 10.0 : -2.0) + i[0], 5.0 + i[1] + 3.0 * i[2], 1u + static_cast<unsigned int>(i[0] % 3) };
}

vrex::Image::Pointer MakeSeries()
{
  auto series = Series::New();
  series->SetRegions(Series::SizeType{ { 6, 6, 2, Steps } });
  Series::SpacingType spacing;
  spacing.Fill(1.5);
  // The time axis is in milliseconds, 2000 a step, while the expected values are in seconds. A
  // missing conversion would make AUC, MRT and TimeToPeak wrong by a factor of 1000.
  spacing[3] = StepSeconds * 1000.0;
  series->SetSpacing(spacing);
  series->Allocate();
  for (itk::ImageRegionIteratorWithIndex<Series> it(series, series->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    const auto i = it.GetIndex();
    it.Set(CurveAt({ { i[0], i[1], i[2] } })(static_cast<unsigned int>(i[3])));
  }
  return vrex::ImportItkImage(series.GetPointer());
}

// The parameters of a voxel from its samples: trapezoid sums over the grid.
double Expected(const QString& parameter, const Curve& curve)
{
  // For voxel (0, 0, 0) the baseline 10 gives 10 * 22 s = 220 and the triangle 5 * 2.5 * 2 s = 25,
  // so AUC is 245; AUMC is about 2586.67 and MRT about 10.56 s. The maximum starts from the first
  // sample and not from 0, which keeps it right for curves with negative values.
  double auc = 0.0, aumc = 0.0, maximum = curve(0);
  unsigned int peak = 0;
  for (unsigned int k = 1; k < Steps; ++k)
  {
    const double t0 = (k - 1) * StepSeconds, t1 = k * StepSeconds;
    auc += 0.5 * (curve(k - 1) + curve(k)) * (t1 - t0);
    aumc += 0.5 * (t0 * curve(k - 1) + t1 * curve(k)) * (t1 - t0);
    // The strict comparison keeps the first of several equal maxima, so a flat curve would have
    // its peak at step 0.
    if (curve(k) > maximum)
    {
      maximum = curve(k);
      peak = k;
    }
  }
  if (parameter == "AUC")
    return auc;
  if (parameter == "AUMC")
    return aumc;
  // The quotient is defined for all voxels of this series: the AUC closest to zero is 1, at voxel
  // (0, 1, 1), where the baseline contributes -44 and the triangle 45. Check this again when
  // changing CurveAt().
  if (parameter == "MRT")
    return aumc / auc;
  if (parameter == "Maximum")
    return maximum;
  return peak * StepSeconds; // TimeToPeak: t(peak) - t(0)
}

// Takes a raw pointer, so the caller's smart pointer has to keep the data alive during the call; a
// temporary such as the result of MakeSeries() lasts until the full expression ends.
vrex::DataNode::Pointer MakeNode(const std::string& name, vrex::BaseData* data)
{
  auto node = vrex::DataNode::New();
  node->SetName(name);
  node->SetData(data);
  return node;
}

// A description generator that reports the progress values the view must
// show and computes nothing.
class ProgressOnlyGenerator : public vrex::DescriptionParameterImageGeneratorBase
{
public:
  vrexClassMacro(ProgressOnlyGenerator, vrex::DescriptionParameterImageGeneratorBase);
  vrexNewMacro(Self);

protected:
  // Returns an empty map, so a job with this generator has no result images and only its signals
  // matter. The second value, 0.999, lies just below the end to tell truncating from rounding in
  // the progress bar.
  ParameterImageMapType DoGenerate() override
  {
    SignalStart();
    SignalProgress(0.5);
    SignalProgress(0.999);
    return {};
  }
};

class PerfusionCurveDescriptionParameterViewTest : public vrex::testing::ResultViewFormTest
{
protected:
  // A failed assertion here makes googletest skip the test body, so the tests can rely on storage
  // and series. The view is not opened yet, because a test may want to add further nodes first.
  void SetUp() override
  {
    ASSERT_TRUE(harness.LoadPlugin(CONCENTRATION_PLUGIN_FILE)) << harness.Problems().join("\n").toStdString();
    ASSERT_TRUE(harness.LoadPlugin(CURVEDESCRIPTOR_PLUGIN_FILE)) << harness.Problems().join("\n").toStdString();
    storage = harness.DataStorage();
    ASSERT_TRUE(storage);
    series = MakeNode("Series", MakeSeries());
    storage->Add(series);
  }

  // The global thread pool outlives the fixture. Waiting for it, and then delivering the signals
  // still queued, keeps a late job from reaching into the next test.
  void TearDown() override
  {
    EXPECT_TRUE(vrex::testing::SpinUntilPoolIdle()) << "a job outlived its test";
    harness.ProcessEvents();
  }

  // The assertions leave only this function when they fail, not the test that called it. The view
  // pointer is borrowed; the fixture does not delete it.
  void Open()
  {
    view = dynamic_cast<PerfusionCurveDescriptionParameterView*>(harness.OpenView(ViewId).GetPointer());
    ASSERT_NE(view, nullptr) << harness.Problems().join("\n").toStdString();
    controls = vrex::testing::FindForm("PerfusionCurveDescriptionParameterViewControls");
    ASSERT_NE(controls, nullptr);
  }

  QListWidget* List() const { return Get<QListWidget>("parameterlist"); }
  QTextEdit* InfoBox() const { return Get<QTextEdit>("infoBox"); }
  QStringList InfoLines() const { return InfoBox()->toPlainText().split('\n'); }

  // Sets each row one way or the other, so ticks from an earlier run do not survive: names left
  // out of the argument are unticked.
  void Tick(const QStringList& names)
  {
    for (int row = 0; row < List()->count(); ++row)
      List()->item(row)->setCheckState(names.contains(List()->item(row)->text()) ? Qt::Checked : Qt::Unchecked);
  }

  // Presses the button `presses` times and waits until every job's last
  // signal ("Fitting finished") has reached the view.
  void Calculate(int presses = 1)
  {
    // The status box keeps the lines of earlier runs, so the wait is for the increase and not for
    // a fixed number. The button has to be enabled before the call, or no job starts and the wait
    // fails.
    const int finishedBefore = InfoLines().count("Fitting finished");
    for (int i = 0; i < presses; ++i)
      QTest::mouseClick(Get<QPushButton>("btnCalculateParameters"), Qt::LeftButton);
    ASSERT_TRUE(vrex::testing::SpinUntil(
      [&] { return InfoLines().count("Fitting finished") == finishedBefore + presses; }));
    // "Fitting finished" can arrive while the job's thread is still returning from its work, so
    // the pool is waited for separately and events left over are delivered afterwards.
    ASSERT_TRUE(vrex::testing::SpinUntilPoolIdle());
    harness.ProcessEvents();
  }


  // Each map's voxels against the expected values, within 1e-9 relative.
  void ExpectMaps(const std::vector<vrex::DataNode::Pointer>& maps) const
  {
    for (const auto& map : maps)
    {
      // The node name chooses the expected formula. Expected() treats a name it does not know as
      // TimeToPeak, so callers compare the set of names as well.
      const QString name = QString::fromStdString(map->GetName());
      bool visible = false;
      EXPECT_TRUE(map->GetBoolProperty("visible", visible) && visible) << map->GetName();
      Volume::Pointer image;
      vrex::CastToItkImage(dynamic_cast<vrex::Image*>(map->GetData()), image);
      ASSERT_EQ(image->GetLargestPossibleRegion().GetSize(), (Volume::SizeType{ { 6, 6, 2 } }));
      std::size_t mismatches = 0;
      for (itk::ImageRegionIteratorWithIndex<Volume> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
      {
        const double expected = Expected(name, CurveAt(it.GetIndex()));
        // The counter goes up for each voxel outside the tolerance, but only the first three are
        // printed; the total is checked after the loop. The tolerance scales with the expected
        // value, so an expected 0 has to be met exactly.
        if (std::abs(it.Get() - expected) > 1e-9 * std::abs(expected) && ++mismatches < 4)
          ADD_FAILURE() << map->GetName() << " at " << it.GetIndex() << ": " << it.Get() << " instead of " << expected;
      }
      EXPECT_EQ(mismatches, 0u) << map->GetName();
    }
  }

  // Searches the whole storage by name, which also finds maps that have no parent node, where
  // Children(series) would not help.
  static vrex::NodePredicateBase::Pointer IsAUC()
  {
    return vrex::NodePredicateFunction::New([](const vrex::DataNode* node) { return node->GetName() == "AUC"; })
      .GetPointer();
  }

  // A multiset, because two jobs give nodes of the same name: {"AUC", "AUC"} would shrink to one
  // entry in a set and hide a lost result.
  static std::multiset<std::string> Names(const std::vector<vrex::DataNode::Pointer>& nodes)
  {
    std::multiset<std::string> names;
    for (const auto& node : nodes)
      names.insert(node->GetName());
    return names;
  }

  vrex::DataNode::Pointer series;
  PerfusionCurveDescriptionParameterView* view = nullptr;
  RecordingBackend log;
  // Declared after log on purpose: members are destroyed in reverse order, so the registration
  // ends while the backend it points to still exists.
  ScopedRegistration logRegistration{ &log };
};
} // namespace

TEST_F(PerfusionCurveDescriptionParameterViewTest, SelectorAndListAreAsTheUserFindsThem)
{
  auto v = Volume::New();
  v->SetRegions(Volume::SizeType{ { 6, 6, 2 } });
  v->Allocate(true);
  auto volume = MakeNode("Volume", vrex::ImportItkImage(v.GetPointer()));
  auto labels = vrex::LabelSetImage::New();
  labels->Initialize(dynamic_cast<vrex::Image*>(series->GetData()));
  // Makes the refusal of the label node below meaningful: with 12 time steps it cannot be turned
  // down for being static, only for the kind of image it is.
  ASSERT_EQ(labels->GetTimeSteps(), Steps) << "a label set over the whole series";
  auto labelNode = MakeNode("Labels", labels);
  storage->Add(volume);
  storage->Add(labelNode);
  Open();

  auto* selector = Get<QvrexSingleNodeSelectionWidget>("timeSeriesNodeSelector");
  EXPECT_TRUE(selector->IsSelectable(series));
  EXPECT_FALSE(selector->IsSelectable(volume));
  EXPECT_FALSE(selector->IsSelectable(labelNode));
  EXPECT_FALSE(selector->GetSelectionIsOptional());
  EXPECT_FALSE(Get<QPushButton>("btnCalculateParameters")->isEnabled()) << "nothing selected yet";

  QStringList rows;
  for (int row = 0; row < List()->count(); ++row)
  {
    const QListWidgetItem* item = List()->item(row);
    rows << item->text();
    EXPECT_EQ(item->checkState(), Qt::Unchecked) << item->text().toStdString();
    EXPECT_TRUE(item->flags() & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(item->flags() & Qt::ItemIsEditable);
  }
  EXPECT_EQ(rows, Parameters);
  EXPECT_EQ(List()->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(Get<QProgressBar>("progressBar")->value(), 0);
  EXPECT_TRUE(InfoBox()->isReadOnly());

  // The selected series leaves the storage; a series added then is selected by itself.
  Select("timeSeriesNodeSelector", series);
  EXPECT_TRUE(Get<QPushButton>("btnCalculateParameters")->isEnabled());
  // Built beforehand but added only after the removal, so the button is seen disabled while the
  // storage holds no selectable series.
  auto second = MakeNode("Second series", MakeSeries());
  storage->Remove(series);
  harness.ProcessEvents();
  EXPECT_FALSE(Get<QPushButton>("btnCalculateParameters")->isEnabled());
  EXPECT_TRUE(InfoLines().contains("Cannot compute parameters. No node selected."));
  storage->Add(second);
  harness.ProcessEvents();
  EXPECT_EQ(selector->GetSelectedNode(), second);
  EXPECT_TRUE(Get<QPushButton>("btnCalculateParameters")->isEnabled());
}

TEST_F(PerfusionCurveDescriptionParameterViewTest, TickedParametersGiveTheirMapsBelowTheSeries)
{
  Open();
  Select("timeSeriesNodeSelector", series);
  ASSERT_TRUE(Get<QPushButton>("btnCalculateParameters")->isEnabled());

  // MRT is AUMC divided by AUC, yet AUMC stays unticked. The exact comparison of names below also
  // proves that no AUMC map turns up as a by-product.
  Tick({ "AUC", "MRT" });
  Calculate();
  const auto first = Children(series);
  EXPECT_EQ(Names(first), (std::multiset<std::string>{ "AUC", "MRT" }));
  ExpectMaps(first);
  EXPECT_EQ(Get<QProgressBar>("progressBar")->value(), 100);
  const QStringList lines = InfoLines();
  EXPECT_TRUE(lines.contains("Progress. 1"));
  // At least two progress lines, so the job reports steps on the way and not just the final 1.
  EXPECT_GE(lines.filter(QRegularExpression("^Progress\\. ")).size(), 2);
  EXPECT_EQ(lines.back(), "Fitting finished");
  EXPECT_TRUE(lines.contains("Generate result nodes.")) << InfoBox()->toPlainText().toStdString();
  EXPECT_TRUE(log.Texts(vrex::LogLevel::Error).empty());
  bool statusLogged = false;
  for (const auto& message : log.Messages())
    if (message.level == vrex::LogLevel::Info && message.message == "Generate result nodes.")
    {
      statusLogged = true;
      EXPECT_EQ(message.moduleName, ModuleName);
    }
  EXPECT_TRUE(statusLogged) << "status lines are logged with the plug-in's module name";

  // The second run adds its own maps; the first ones stay.
  Tick({ "Maximum", "TimeToPeak" });
  Calculate();
  const auto all = Children(series);
  EXPECT_EQ(Names(all), (std::multiset<std::string>{ "AUC", "MRT", "Maximum", "TimeToPeak" }));
  // The storage now holds the maps of both runs; those of the first were compared above, so only
  // the new ones are picked out.
  std::vector<vrex::DataNode::Pointer> second;
  for (const auto& node : all)
    if (node->GetName() == "Maximum" || node->GetName() == "TimeToPeak")
      second.push_back(node);
  ExpectMaps(second);
}

TEST_F(PerfusionCurveDescriptionParameterViewTest, ProgressReachesTheBarAndTheStatusBoxAsTheJobSendsIt)
{
  Open();
  // Attached before the job starts so that no change is missed. valueChanged is emitted only when
  // the value differs from the previous one.
  QSignalSpy values(Get<QProgressBar>("progressBar"), &QProgressBar::valueChanged);
  auto* job = new DescriptionParameterBackgroundJob(ProgressOnlyGenerator::New(), series);
  // The string-based connect is needed because the slots are protected, so a pointer to them could
  // not be named here. Such a connection is checked only at run time, hence the assertion on its
  // result.
  ASSERT_TRUE(QObject::connect(job, SIGNAL(JobProgress(double)), view, SLOT(OnJobProgress(double))));
  ASSERT_TRUE(QObject::connect(job, SIGNAL(Finished()), view, SLOT(OnJobFinished())));
  QThreadPool::globalInstance()->start(job, 0);
  // The job emits from a pool thread, so the calls are queued to the GUI thread in the order of
  // emission. Once the line of Finished() is there, both progress values have been handled.
  ASSERT_TRUE(vrex::testing::SpinUntil([&] { return InfoLines().contains("Fitting finished"); }));
  QList<int> shown;
  for (const auto& value : values)
    shown << value.at(0).toInt();
  // The bar shows whole percents cut off, not rounded: 0.999 becomes 99, so 100 is not shown
  // before the work is complete. The status box keeps the unrounded number.
  EXPECT_EQ(shown, (QList<int>{ 50, 99 }));
  const QStringList lines = InfoLines();
  EXPECT_TRUE(lines.contains("Progress. 0.5"));
  EXPECT_TRUE(lines.contains("Progress. 0.999"));
}

// The blocks build on each other and must stay in this order: the first leaves two AUC maps, the
// second takes the series out of the storage, the third selects another node and the last clears
// that selection. AUC stays ticked throughout.
TEST_F(PerfusionCurveDescriptionParameterViewTest, EdgeRowsOfTheComputation)
{
  Open();
  Select("timeSeriesNodeSelector", series);
  Tick({ "AUC" });

  {
    SCOPED_TRACE("two presses run two jobs, and both sets of maps arrive");
    Calculate(2);
    EXPECT_EQ(Names(Children(series)), (std::multiset<std::string>{ "AUC", "AUC" }));
    ExpectMaps(Children(series));
  }
  {
    SCOPED_TRACE("the series leaves the storage while the job runs");
    // The result slot runs in this thread: removing the node before the
    // events are processed is removing it while the job runs.
    const auto mapsBefore = storage->GetSubset(IsAUC())->Size();
    QTest::mouseClick(Get<QPushButton>("btnCalculateParameters"), Qt::LeftButton);
    const auto before = storage->GetAll()->Size();
    storage->Remove(series);
    // Read before events are processed again, so the job started above is not counted yet and
    // exactly one more line is awaited.
    const int finished = InfoLines().count("Fitting finished");
    ASSERT_TRUE(vrex::testing::SpinUntil([&] { return InfoLines().count("Fitting finished") == finished + 1; }));
    ASSERT_TRUE(vrex::testing::SpinUntilPoolIdle());
    // The maps of the earlier runs lost their parent with it; all are at the top level now.
    const auto maps = storage->GetSubset(IsAUC());
    // Two maps from the first block and one from this job make three: losing the input node does
    // not lose the result.
    EXPECT_EQ(maps->Size(), mapsBefore + 1);
    for (const auto& node : *maps)
      EXPECT_EQ(storage->GetSources(node)->Size(), 0u);
    EXPECT_EQ(storage->GetAll()->Size(), before) << "one node out, one map in";
    EXPECT_TRUE(InfoLines().filter("no longer in the data storage").size() == 1) << InfoBox()->toPlainText().toStdString();
    EXPECT_TRUE(InfoLines().contains("Cannot compute parameters. No node selected."));
    EXPECT_FALSE(Get<QPushButton>("btnCalculateParameters")->isEnabled());
  }
  {
    SCOPED_TRACE("a job error is shown in bold red, logged, and adds nothing");
    // An image node whose pixels were never allocated: a series by its time
    // geometry, which the generator refuses.
    auto empty = vrex::Image::New();
    // The geometry is cloned because the series it comes from is a temporary that is gone after
    // this statement.
    empty->SetTimeGeometry(MakeSeries()->GetTimeGeometry()->Clone());
    auto broken = MakeNode("Broken", empty);
    storage->Add(broken);
    Select("timeSeriesNodeSelector", broken);
    ASSERT_TRUE(Get<QPushButton>("btnCalculateParameters")->isEnabled());
    // Drops the messages of the earlier blocks, so the error found below belongs to this run.
    log.Clear();
    const auto before = storage->GetAll()->Size();
    // Returns normally although the job fails, because "Fitting finished" follows an error too;
    // the check of the last line below relies on the same order.
    Calculate();
    QString redLine;
    for (const QString& line : InfoLines())
      if (line.contains("dynamic image"))
        redLine = line;
    EXPECT_FALSE(redLine.isEmpty()) << InfoBox()->toPlainText().toStdString();
    EXPECT_TRUE(vrex::testing::IsRedBoldLine(InfoBox(), redLine)) << redLine.toStdString();
    EXPECT_EQ(storage->GetAll()->Size(), before);
    bool logged = false;
    for (const auto& message : log.Messages())
      if (message.level == vrex::LogLevel::Error && message.message.find("dynamic image") != std::string::npos)
      {
        logged = true;
        EXPECT_EQ(message.moduleName, ModuleName);
      }
    EXPECT_TRUE(logged);
    EXPECT_EQ(InfoLines().back(), "Fitting finished");
  }
  {
    SCOPED_TRACE("clearing the selection");
    // The selector is not optional for the user, but code can still empty it, and the view has to
    // disable the button then as well.
    Select("timeSeriesNodeSelector", nullptr);
    EXPECT_EQ(InfoLines().back(), "Cannot compute parameters. No node selected.");
    EXPECT_FALSE(Get<QPushButton>("btnCalculateParameters")->isEnabled());
  }
}
