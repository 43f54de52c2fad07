// The parameter fit job on the application-wide pool, received as the fitting views receive it:
// the signal protocol with scripted generators, the construction checks, the observer's removal,
// and a real voxel-wise linear fit whose stored results are checked against the series' truth.

#include "ParameterFitBackgroundJob.h"
#include "vrexFitJobRecorder.h"
#include "vrexModelFitImageHelpers.h"
#include "vrexScriptedGenerators.h"

#include <vrexLevenbergMarquardtModelFitFunctor.h>
#include <vrexLinearModelParameterizer.h>
#include <vrexModelFitConstants.h>
#include <vrexNormalizedSumOfSquaredDifferencesFitCostFunction.h>
#include <vrexPixelBasedParameterFitImageGenerator.h>
#include <vrexStandaloneDataStorage.h>

#include <itkImageFileReader.h>
#include <itkImageRegionConstIteratorWithIndex.h>

#include <gtest/gtest.h>

#include <QMetaType>

#include <algorithm>
#include <cmath>

namespace
{
  using namespace vrex::testing;
  using NodeVector = vrex::modelFit::ModelFitResultNodeVectorType;

  // Fit information without an input image. The scripted tests read only its uid, which the first
  // status text must repeat.
  vrex::modelFit::ModelFitInfo::Pointer MakeFitInfo()
  {
    auto parameterizer = vrex::LinearModelParameterizer::New();
    return vrex::modelFit::CreateFitInfoFromModelParameterizer(
      parameterizer, nullptr, vrex::ModelFitConstants::FIT_TYPE_VALUE_PIXELBASED(), "scripted");
  }

  // Keeps the order of the nodes, so comparing the names also checks the order in which the job
  // delivers them.
  std::vector<QString> NodeNames(const NodeVector& nodes)
  {
    std::vector<QString> names;
    for (const auto& node : nodes)
    {
      names.push_back(QString::fromStdString(node->GetName()));
    }
    return names;
  }
} // namespace

// Stands first because gtest runs the tests of a suite in the order of definition unless told to
// shuffle. After a test that connects to the job, a registration made by connecting could hide a
// missing one at load time.
TEST(ParameterFitBackgroundJob, SignalTypesAreKnownOnceBothLibrariesAreLoaded)
{
  // Nothing has connected yet in this process: the libraries registered the names when loaded.
  EXPECT_STREQ(ParameterFitBackgroundJob::staticMetaObject.className(), "ParameterFitBackgroundJob");
  // Naming both meta objects makes the test need a symbol of each class, so a linker that drops
  // unneeded libraries still keeps the ones that define them.
  EXPECT_STREQ(DescriptionParameterBackgroundJob::staticMetaObject.className(), "DescriptionParameterBackgroundJob");
  for (const char* name : { "vrex::modelFit::ModelFitResultNodeVectorType", "const ParameterFitBackgroundJob*",
                            "const DescriptionParameterBackgroundJob*" })
  {
    // QMetaType::type returns 0 for a name it does not know. The lookup goes by the text of the
    // name, so the spelling counts.
    EXPECT_NE(QMetaType::type(name), 0) << name;
  }
}

// The third row passes null for both arguments and expects the generator's message, which fixes
// the order of the two checks.
TEST(ParameterFitBackgroundJob, ConstructionRefusesANullGeneratorBeforeANullFitInformation)
{
  const auto generator = ScriptedFitGenerator::New();
  const auto info = MakeFitInfo();
  const struct
  {
    vrex::ParameterFitImageGeneratorBase* generator;
    const vrex::modelFit::ModelFitInfo* info;
    const char* message;
  } rows[] = {
    { nullptr, info, "Cannot create parameter fit background job. Passed fit generator is NULL." },
    { generator, nullptr, "Cannot create parameter fit background job. Passed model traits interface is NULL." },
    { nullptr, nullptr, "Cannot create parameter fit background job. Passed fit generator is NULL." },
  };
  for (const auto& row : rows)
  {
    try
    {
      // When the constructor throws, the job's destructor does not run. An observer added before
      // the checks would therefore stay on the generator, which is what the last expectation looks
      // for.
      ParameterFitBackgroundJob job(row.generator, row.info, nullptr);
      ADD_FAILURE() << "no exception for " << row.message;
    }
    catch (const vrex::Exception& e)
    {
      EXPECT_STREQ(e.what(), row.message);
    }
  }
  // A refused job leaves no observer behind.
  EXPECT_FALSE(generator->HasObserver(itk::AnyEvent()));
}

// Runs one job per scripted outcome and compares everything the recorder heard with the table row:
// the order of the signals, their texts, the progress values and the delivered nodes.
TEST(ParameterFitBackgroundJob, ScriptedRunsGiveTheProtocolsSignalsInOrder)
{
  // Declared before the jobs so that it outlives them. Qt reports a queued call that it drops for
  // an unknown argument type only by a warning.
  const QtWarningsFail warningsFail;
  const QString started = "Started fit session.Generate UID: ";
  const std::vector<QString> head = { "Status", "Status", "Status", "Progress" };
  // The three first statuses are the UID, the initialization and the start of the fit. Progress
  // 0.5 and 1.0 follow, then the two closing statuses, and the result comes before "Finished".
  const std::vector<QString> success = { "Status", "Status", "Status", "Progress", "Progress",
                                         "Status", "Status", "Result",  "Finished" };
  // The scripted failure comes after progress 0.5, so neither 1.0 nor a closing status nor a
  // result may follow. "Finished" still ends the sequence, so a receiver that waits for it is
  // released in both cases.
  const std::vector<QString> failure = { "Status", "Status", "Status", "Progress", "Error", "Finished" };
  // An empty error text marks a row as a success. "no images" is a success too: the result signal
  // still comes, with an empty node vector. "null image skipped" expects the same five nodes as
  // "images", so a null image neither adds a node nor stops the job.
  const struct
  {
    const char* name;
    Outcome outcome;
    std::vector<QString> nodes; // result node names, when there is a result
    QString error;
  } rows[] = {
    { "images", Outcome::Images, { "offset", "slope", "sum", "crit", "Chi^2" }, {} },
    { "no images", Outcome::NoImages, {}, {} },
    { "null image skipped", Outcome::NullImage, { "offset", "slope", "sum", "crit", "Chi^2" }, {} },
    { "vrex::Exception", Outcome::VrexException, {}, "Error while fitting data. Details: " + Latin1FailureText() },
    { "std::exception", Outcome::StdException, {},
      "Error while fitting data. Details: The fit failed: scripted failure" },
    { "int", Outcome::Int, {}, "Unkown error when fitting the data." },
  };
  for (const auto& row : rows)
  {
    SCOPED_TRACE(row.name);
    // A fresh generator per row, so the observer check at the end of the loop can only concern
    // this row's job.
    auto generator = ScriptedFitGenerator::New();
    generator->outcome = row.outcome;
    const auto info = MakeFitInfo();
    auto parent = vrex::DataNode::New();
    auto* job = new ParameterFitBackgroundJob(generator, info, parent);
    // Asked before the job goes to the pool, since the pointer may dangle once it has run. The
    // test never deletes the job and relies on the pool to do so.
    EXPECT_TRUE(job->autoDelete());
    FitJobRecorder recorder;
    // The recorder has to be connected before the job starts, or the first status signals would be
    // missed.
    ASSERT_TRUE(recorder.Attach(job));
    ASSERT_TRUE(RunOnPool(job, recorder));

    const bool failed = !row.error.isEmpty();
    EXPECT_EQ(recorder.Names(), failed ? failure : success);
    std::vector<QString> statuses = { started + QString::fromStdString(info->uid),
                                      "Initializing parameter fit generator", "Started fitting process." };
    if (!failed)
    {
      statuses.insert(statuses.end(), { "Finished fitting process.", "Generate result nodes." });
    }
    EXPECT_EQ(recorder.Texts("Status"), statuses);
    // The failed run stops at the scripted 0.5, and a successful one must go on to 1.0.
    EXPECT_EQ(recorder.Progress(), (failed ? std::vector<double>{ 0.5 } : std::vector<double>{ 0.5, 1.0 }));
    EXPECT_EQ(recorder.Texts("Error"), (failed ? std::vector<QString>{ row.error } : std::vector<QString>{}));
    // An assertion rather than an expectation, because results[0] is read below when the run
    // succeeded.
    ASSERT_EQ(recorder.results.size(), failed ? 0u : 1u);
    if (!failed)
    {
      EXPECT_EQ(NodeNames(recorder.results[0].nodes), row.nodes);
      EXPECT_EQ(recorder.results[0].parentNode, parent);
      EXPECT_TRUE(recorder.results[0].additionalNodes.empty());
    }
    // The pool deleted the job, and its observer went with it.
    EXPECT_FALSE(generator->HasObserver(itk::AnyEvent()));
  }
}

// Covers the job's destructor without a run: the observer is already there after construction, so
// run() cannot be the only place that takes it away.
TEST(ParameterFitBackgroundJob, AJobThatNeverRanRemovesItsObserver)
{
  auto generator = ScriptedFitGenerator::New();
  auto* job = new ParameterFitBackgroundJob(generator, MakeFitInfo(), nullptr);
  EXPECT_TRUE(generator->HasObserver(itk::AnyEvent()));
  EXPECT_EQ(job->GetParentNode(), nullptr);
  // This job was never given to the pool, so the test owns it and deletes it itself.
  delete job;
  EXPECT_FALSE(generator->HasObserver(itk::AnyEvent()));
  // The generator still works on its own and nobody hears it.
  EXPECT_NO_THROW(generator->Generate());
}

namespace
{
  // The mean of these time points is 3.5, the centre that Wobble uses. Changing them breaks the
  // properties described below.
  const std::vector<double> Seconds = { 0, 1, 2, 3, 4, 5, 6, 7 };

  // Float-exact truth: dyadic slopes, integer offsets, and a wobble that sums to 0 and is
  // orthogonal to the time points, so that the least squares line is the truth while the
  // residual, and with it "Chi^2", is not 0.
  double Slope(const itk::Index<3>& i) { return 0.5 + 0.25 * i[0] - 0.125 * i[1] + 0.0625 * i[2]; }
  double Offset(const itk::Index<3>& i) { return 10.0 + i[0] + 2.0 * i[1] - i[2]; }
  // For t = 0 to 7 the last factor is 7, 1, -3, -5, -5, -3, 1, 7, which sums to 0 and is symmetric
  // about 3.5. Its mean square is 168 / 8 = 21, so the residual's mean square is 21 * 0.0625 =
  // 1.3125 for even i[0] and 21 * 0.25 = 5.25 for odd i[0].
  double Wobble(const itk::Index<3>& i, double t) { return 0.25 * (1 + i[0] % 2) * ((t - 3.5) * (t - 3.5) - 5.25); }
  // At index (1, 2, 1) and t = 2 this is 14 + 0.5625 * 2 - 1.5 = 13.625.
  double Curve(const itk::Index<3>& i, double t) { return Offset(i) + Slope(i) * t + Wobble(i, t); }
} // namespace

TEST(ParameterFitBackgroundJob, PixelBasedLinearFitIsStoredBelowItsInputAndMatchesTheTruth)
{
  const QtWarningsFail warningsFail;
  // Three different extents, so that swapped axes cannot go unnoticed.
  const itk::Size<3> size = { { 4, 3, 2 } };
  // The file name is relative to the working directory; the same file is read back below for the
  // "Chi^2" check.
  const auto series = MakeSeries(size, Seconds, Curve, "series.nrrd");
  auto storage = vrex::StandaloneDataStorage::New();
  auto input = vrex::DataNode::New();
  input->SetData(series);
  input->SetName("series");
  // The input is in the storage before the job runs, because the results are stored as derivations
  // of it.
  storage->Add(input);
  // These nodes carry no data. The job only has to hand them through to the receiver.
  std::vector<vrex::DataNode::Pointer> additional = { vrex::DataNode::New(), vrex::DataNode::New() };
  additional[0]->SetName("Concentration");
  additional[1]->SetName("AIF Concentration");

  auto parameterizer = vrex::LinearModelParameterizer::New();
  auto functor = vrex::LevenbergMarquardtModelFitFunctor::New();
  functor->RegisterEvaluationParameter("Chi^2", vrex::NormalizedSumOfSquaredDifferencesFitCostFunction::New());
  auto generator = vrex::PixelBasedParameterFitImageGenerator::New();
  generator->SetModelParameterizer(parameterizer);
  generator->SetDynamicImage(series);
  generator->SetFitFunctor(functor);
  const auto info = vrex::modelFit::CreateFitInfoFromModelParameterizer(
    parameterizer, series, vrex::ModelFitConstants::FIT_TYPE_VALUE_PIXELBASED(), "linear_pixel");

  auto* job = new ParameterFitBackgroundJob(generator, info, input, additional);
  FitJobRecorder recorder;
  // Stores the nodes as soon as they are delivered, below the parent node that came with the
  // signal.
  recorder.onResult = [&storage](const NodeVector& nodes, vrex::DataNode* parent) {
    vrex::modelFit::StoreResultsInDataStorage(storage, nodes, parent);
  };
  ASSERT_TRUE(recorder.Attach(job));
  ASSERT_TRUE(RunOnPool(job, recorder));
  // Checked before the result count, so that a failed fit shows its error text and not merely a
  // missing result.
  ASSERT_EQ(recorder.Texts("Error"), std::vector<QString>{});
  ASSERT_EQ(recorder.results.size(), 1u);
  EXPECT_EQ(recorder.Names().back(), "Finished");
  // Compares pointers, so the very same nodes must arrive in the same order.
  EXPECT_EQ(recorder.results[0].additionalNodes, additional);
  // The receiver holds the generator's own result images, not copies.
  std::map<std::string, const vrex::BaseData*> generated;
  for (const auto& images : { generator->GetParameterImages(), generator->GetDerivedParameterImages(),
                              generator->GetCriterionImages(), generator->GetEvaluationParameterImages() })
  {
    for (const auto& [name, image] : images)
    {
      // The four maps are merged by name. Should two of them share a name, this map would end up
      // smaller than the node list and the size check below would fail.
      generated[name] = image;
    }
  }
  ASSERT_EQ(generated.size(), recorder.results[0].nodes.size());
  for (const auto& node : recorder.results[0].nodes)
  {
    // For an unknown node name operator[] adds a null entry, so a node with an image and an
    // unexpected name fails here.
    EXPECT_EQ(node->GetData(), generated[node->GetName()]) << node->GetName();
  }

  // Status from the session's start to the result nodes; progress monotone up to 1.
  const auto statuses = recorder.Texts("Status");
  // Guards the end() - 2 below.
  ASSERT_GE(statuses.size(), 2u);
  EXPECT_EQ(statuses.front(), "Started fit session.Generate UID: " + QString::fromStdString(info->uid));
  // Only the first and the last two texts are fixed; what the real generator reports in between is
  // left open.
  EXPECT_EQ(std::vector<QString>(statuses.end() - 2, statuses.end()),
            (std::vector<QString>{ "Finished fitting process.", "Generate result nodes." }));
  const auto progress = recorder.Progress();
  ASSERT_FALSE(progress.empty());
  // Equal neighbours are allowed, so a repeated progress value does not fail the test.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_DOUBLE_EQ(progress.back(), 1.0);

  // Stored below the input; the fit is found from it and rebuilt from the storage.
  const auto children = storage->GetDerivations(input);
  // As many derivations as delivered nodes, so each node was stored below the input.
  EXPECT_EQ(children->size(), recorder.results[0].nodes.size());
  EXPECT_EQ(vrex::modelFit::GetFitUIDsOfNode(input, storage), std::set<std::string>{ info->uid });
  const auto rebuilt = vrex::modelFit::CreateFitInfoFromNode(info->uid, storage);
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(rebuilt->fitName, "linear_pixel");
  // Parameters are looked up by name and type, so "Chi^2" is found only as an evaluation
  // parameter.
  const auto slope = rebuilt->GetParameter("slope", vrex::modelFit::Parameter::Type::Parameter);
  const auto offset = rebuilt->GetParameter("offset", vrex::modelFit::Parameter::Type::Parameter);
  const auto chi2 = rebuilt->GetParameter("Chi^2", vrex::modelFit::Parameter::Type::Evaluation);
  ASSERT_TRUE(slope && offset && chi2);

  // The maps against the truth, and "Chi^2" against the mean squared residual of the samples as
  // ITK reads them from the written series.
  auto reader = itk::ImageFileReader<Series>::New();
  reader->SetFileName("series.nrrd");
  reader->Update();
  const Series* samples = reader->GetOutput();
  const auto slopeMap = ToItk(slope->image);
  const auto offsetMap = ToItk(offset->image);
  const auto chi2Map = ToItk(chi2->image);
  // Walks the slope map and uses its index for the other maps and for the spatial part of the 4D
  // series.
  for (itk::ImageRegionConstIteratorWithIndex<Volume> it(slopeMap, slopeMap->GetLargestPossibleRegion()); !it.IsAtEnd();
       ++it)
  {
    const auto index = it.GetIndex();
    const double fittedSlope = it.Get();
    const double fittedOffset = offsetMap->GetPixel(index);
    // The samples hold the truth exactly, so this tolerance is there for the iterative fit alone.
    EXPECT_NEAR(fittedSlope, Slope(index), 1e-6) << index;
    EXPECT_NEAR(fittedOffset, Offset(index), 1e-6) << index;
    double sum = 0.0;
    for (std::size_t t = 0; t < Seconds.size(); ++t)
    {
      // The fourth index is the time step, which matches the position in Seconds.
      const double sample = samples->GetPixel({ { index[0], index[1], index[2], static_cast<long>(t) } });
      // Uses the fitted line and not the truth, so "Chi^2" is checked against the very parameters
      // stored with it.
      const double residual = sample - (fittedOffset + fittedSlope * Seconds[t]);
      sum += residual * residual;
    }
    const double meanSquare = sum / Seconds.size();
    // The tolerance is relative and would shrink to 0 for a perfect fit. The wobble prevents that
    // by keeping the mean square near 1.3125 or 5.25.
    EXPECT_NEAR(chi2Map->GetPixel(index), meanSquare, 1e-9 * meanSquare) << index;
  }
}
