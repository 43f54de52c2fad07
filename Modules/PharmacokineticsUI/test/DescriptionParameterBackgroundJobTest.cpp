// The description parameter job on the application-wide pool, received as the curve description
// view receives it: the signal protocol with scripted generators, the construction check, the
// observer's removal, and real curve descriptions of piecewise-linear curves, also two jobs side
// by side.

#include "DescriptionParameterBackgroundJob.h"
#include "vrexFitJobRecorder.h"
#include "vrexModelFitImageHelpers.h"
#include "vrexScriptedGenerators.h"

#include <vrexAreaUnderTheCurveDescriptionParameter.h>
#include <vrexCurveParameterFunctor.h>
#include <vrexMeanResidenceTimeDescriptionParameter.h>
#include <vrexPixelBasedDescriptionParameterImageGenerator.h>
#include <vrexTimeToPeakCurveDescriptionParameter.h>

#include <itkImageFileReader.h>
#include <itkImageRegionConstIteratorWithIndex.h>

#include <gtest/gtest.h>

#include <QMetaType>

#include <cmath>

namespace
{
  using namespace vrex::testing;
  using NodeVector = vrex::modelFit::ModelFitResultNodeVectorType;

  // Keeps the order of the vector, so that a comparison also checks the order in which the job
  // created the nodes.
  std::vector<QString> NodeNames(const NodeVector& nodes)
  {
    std::vector<QString> names;
    for (const auto& node : nodes)
    {
      names.push_back(QString::fromStdString(node->GetName()));
    }
    return names;
  }

  // True only if the lookup succeeds and the value is true; a node without the property counts as
  // hidden.
  bool Visible(const vrex::DataNode* node)
  {
    bool visible = false;
    return node->GetBoolProperty("visible", visible) && visible;
  }
} // namespace

// No job is constructed here, so the names have to come from the registration done at load time.
TEST(DescriptionParameterBackgroundJob, SignalTypesAreKnownOnceTheLibraryIsLoaded)
{
  EXPECT_STREQ(DescriptionParameterBackgroundJob::staticMetaObject.className(), "DescriptionParameterBackgroundJob");
  EXPECT_STREQ(ParameterFitBackgroundJob::staticMetaObject.className(), "ParameterFitBackgroundJob");
  for (const char* name : { "vrex::modelFit::ModelFitResultNodeVectorType", "const DescriptionParameterBackgroundJob*",
                            "const ParameterFitBackgroundJob*" })
  {
    // QMetaType::type returns 0 for a name that was never registered.
    EXPECT_NE(QMetaType::type(name), 0) << name;
  }
}

// Covers the two ways a job can end without a run: the constructor throws, or the owner deletes
// the job by hand. In the second case the observer must be seen on the generator first, or its
// absence afterwards would prove nothing.
TEST(DescriptionParameterBackgroundJob, ConstructionRefusesANullGeneratorAndAJobThatNeverRanRemovesItsObserver)
{
  try
  {
    DescriptionParameterBackgroundJob job(nullptr, vrex::DataNode::New());
    ADD_FAILURE() << "no exception";
  }
  catch (const vrex::Exception& e)
  {
    EXPECT_STREQ(e.what(), "Cannot create description parameter background job. Passed fit generator is NULL.");
  }
  auto generator = ScriptedDescriptionGenerator::New();
  auto parent = vrex::DataNode::New();
  auto* job = new DescriptionParameterBackgroundJob(generator, parent);
  EXPECT_TRUE(job->autoDelete());
  EXPECT_EQ(job->GetParentNode(), parent);
  EXPECT_TRUE(generator->HasObserver(itk::AnyEvent()));
  // autoDelete only tells a pool what to do; this job never reached one, so the test must delete
  // it.
  delete job;
  EXPECT_FALSE(generator->HasObserver(itk::AnyEvent()));
}

// Each row scripts one outcome of the generator and gives the full signal sequence, the node names
// and the error text expected for it. A generator without images is no error: it still gives one
// result, with an empty node vector.
TEST(DescriptionParameterBackgroundJob, ScriptedRunsGiveTheProtocolsSignalsInOrder)
{
  const QtWarningsFail warningsFail;
  // The first status comes from run(), the next two from generator events; after the progress come
  // the generator's finishing status and then run()'s "Generate result nodes."
  const std::vector<QString> success = { "Status", "Status", "Status", "Progress", "Progress",
                                         "Status", "Status", "Result",  "Finished" };
  // Differs from success in the eighth entry only: the computation finishes, but creating the
  // nodes throws, so an Error stands where the Result would be.
  const std::vector<QString> computed = { "Status", "Status", "Status", "Progress", "Progress",
                                          "Status", "Status", "Error",  "Finished" };
  // The generator throws during Generate(), after one progress step, so neither of the two later
  // statuses appears.
  const std::vector<QString> failure = { "Status", "Status", "Status", "Progress", "Error", "Finished" };
  const struct
  {
    const char* name;
    Outcome outcome;
    std::vector<QString> names;
    std::vector<QString> nodes;
    QString error;
  } rows[] = {
    { "images", Outcome::Images, success, { "AUC", "MRT", "TimeToPeak" }, {} },
    { "no images", Outcome::NoImages, success, {}, {} },
    { "null image", Outcome::NullImage, computed, {},
      "Error while processing data. Details: Cannot generate result node. Passed parameterImage is null. "
      "parameter name: nullImage" },
    { "vrex::Exception", Outcome::VrexException, failure, {},
      "Error while processing data. Details: " + Latin1FailureText() },
    { "std::exception", Outcome::StdException, failure, {}, "Error while processing data. Details: scripted failure" },
    { "int", Outcome::Int, failure, {}, "Unkown error when processing the data." },
  };
  for (const auto& row : rows)
  {
    SCOPED_TRACE(row.name);
    auto generator = ScriptedDescriptionGenerator::New();
    generator->outcome = row.outcome;
    auto parent = vrex::DataNode::New();
    auto* job = new DescriptionParameterBackgroundJob(generator, parent);
    FitJobRecorder recorder;
    ASSERT_TRUE(recorder.Attach(job));
    ASSERT_TRUE(RunOnPool(job, recorder));

    EXPECT_EQ(recorder.Names(), row.names);
    std::vector<QString> statuses = { "Started session...", "Initializing description parameter generator",
                                      "Started parameter computation process." };
    // The success and computed lists have nine entries against six in failure; the longer ones got
    // past Generate() and so carry two more status texts.
    if (row.names.size() > failure.size())
    {
      statuses.insert(statuses.end(), { "Finished parameter computation process.", "Generate result nodes." });
    }
    EXPECT_EQ(recorder.Texts("Status"), statuses);
    EXPECT_EQ(recorder.Texts("Error"), (row.error.isEmpty() ? std::vector<QString>{} : std::vector<QString>{ row.error }));
    // Result and error exclude each other. The assertion also guards the access to results[0]
    // below.
    ASSERT_EQ(recorder.results.size(), row.error.isEmpty() ? 1u : 0u);
    if (row.error.isEmpty())
    {
      EXPECT_EQ(NodeNames(recorder.results[0].nodes), row.nodes);
      EXPECT_EQ(recorder.results[0].parentNode, parent);
    }
    // The local pointer keeps the generator alive after the pool has deleted the job, so the
    // removal by the destructor can be checked here.
    EXPECT_FALSE(generator->HasObserver(itk::AnyEvent()));
  }
}

namespace
{
  // Piecewise-linear curves with their kinks on the grid: the trapezoid sums are exact, and each
  // curve's single peak lies on a known grid point.
  const std::vector<double> Seconds = { 2, 3, 4, 5, 6, 7, 8, 9, 10 };
  // Spreads the peaks over the grid. In the 5 x 4 x 2 image the sum reaches 4 + 6 + 1 = 11, past
  // the nine time steps, hence the modulo: voxel (4, 3, 1) gets step 11 % 9 = 2, a peak at 4 s.
  std::size_t PeakStep(const itk::Index<3>& i) { return static_cast<std::size_t>(i[0] + 2 * i[1] + i[2]) % Seconds.size(); }
  // A tent with its top at the voxel's peak time. Voxel (4, 3, 1) has height 43 and slope 3, so at
  // 10 s it is 43 - 3 * 6 = 25. With slopes up to 3 and distances up to 8 s the values stay at 16
  // or above, so the area used as a divisor in the test cannot be zero.
  double Curve(const itk::Index<3>& i, double t)
  {
    return 40.0 + i[1] - (1.0 + 0.5 * i[0]) * std::abs(t - Seconds[PeakStep(i)]);
  }

  // Builds a new functor and generator on each call, so that two jobs share nothing but the input
  // image. The parameters are registered out of alphabetical order on purpose for the check: the
  // nodes must still arrive as AUC, MRT, TimeToPeak.
  vrex::PixelBasedDescriptionParameterImageGenerator::Pointer MakeGenerator(const vrex::Image* series)
  {
    auto functor = vrex::CurveParameterFunctor::New();
    functor->RegisterDescriptionParameter("MRT", vrex::MeanResidenceTimeDescriptionParameter::New());
    functor->RegisterDescriptionParameter("AUC", vrex::AreaUnderTheCurveDescriptionParameter::New());
    functor->RegisterDescriptionParameter("TimeToPeak", vrex::TimeToPeakCurveDescriptionParameter::New());
    auto generator = vrex::PixelBasedDescriptionParameterImageGenerator::New();
    generator->SetFunctor(functor);
    generator->SetDynamicImage(series);
    return generator;
  }
} // namespace

// Runs two jobs at once and recomputes each voxel's three parameters from the samples. Either job
// may deliver first, so the checks treat both results alike and only require that they come from
// different jobs.
TEST(DescriptionParameterBackgroundJob, CurveDescriptionsOfTwoSideBySideJobsMatchTheTrapezoidSums)
{
  const QtWarningsFail warningsFail;
  const itk::Size<3> size = { { 5, 4, 2 } };
  const auto series = MakeSeries(size, Seconds, Curve, "curves.nrrd");
  auto input = vrex::DataNode::New();
  input->SetData(series);

  // Two jobs on one image, each with its generator, as repeated clicks of the view start them.
  auto* first = new DescriptionParameterBackgroundJob(MakeGenerator(series), input);
  auto* second = new DescriptionParameterBackgroundJob(MakeGenerator(series), input);
  FitJobRecorder recorder;
  ASSERT_TRUE(recorder.Attach(first));
  ASSERT_TRUE(recorder.Attach(second));
  ASSERT_TRUE(RunOnPool({ first, second }, recorder));
  EXPECT_EQ(recorder.Texts("Error"), std::vector<QString>{});
  EXPECT_EQ(recorder.Count("Finished"), 2u);
  // Whichever job ends last, its Finished must close the whole recording.
  EXPECT_EQ(recorder.Names().back(), "Finished");
  ASSERT_EQ(recorder.results.size(), 2u);
  EXPECT_NE(recorder.results[0].job, recorder.results[1].job);

  // The expected values come from the samples in the file, not from Curve(), so they include
  // whatever the stored pixel type does to them.
  auto reader = itk::ImageFileReader<Series>::New();
  reader->SetFileName("curves.nrrd");
  reader->Update();
  // A plain pointer into the reader's output; the reader has to stay in scope while the samples
  // are read.
  const Series* samples = reader->GetOutput();
  for (const auto& result : recorder.results)
  {
    EXPECT_EQ(result.parentNode, input);
    ASSERT_EQ(NodeNames(result.nodes), (std::vector<QString>{ "AUC", "MRT", "TimeToPeak" }));
    for (const auto& node : result.nodes)
    {
      EXPECT_TRUE(Visible(node)) << node->GetName();
    }
    const auto auc = ToItk(dynamic_cast<vrex::Image*>(result.nodes[0]->GetData()));
    const auto mrt = ToItk(dynamic_cast<vrex::Image*>(result.nodes[1]->GetData()));
    const auto ttp = ToItk(dynamic_cast<vrex::Image*>(result.nodes[2]->GetData()));
    for (itk::ImageRegionConstIteratorWithIndex<Volume> it(auc, auc->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    {
      const auto index = it.GetIndex();
      // Sums over the eight intervals between nine samples. Voxel (0, 0, 0) falls from 40 at 2 s
      // to 32 at 10 s: the area is 8 * 36 = 288, the moment 1684, and the expected MRT 1684 / 288,
      // about 5.85.
      double area = 0.0;
      double moment = 0.0;
      for (std::size_t t = 1; t < Seconds.size(); ++t)
      {
        const double y0 = samples->GetPixel({ { index[0], index[1], index[2], static_cast<long>(t - 1) } });
        const double y1 = samples->GetPixel({ { index[0], index[1], index[2], static_cast<long>(t) } });
        const double dt = Seconds[t] - Seconds[t - 1];
        area += 0.5 * (y0 + y1) * dt;
        // The trapezoid rule is applied to the products of time and value at the two samples, not
        // to the exact integral of time times the line between them.
        moment += 0.5 * (Seconds[t - 1] * y0 + Seconds[t] * y1) * dt;
      }
      EXPECT_DOUBLE_EQ(it.Get(), area) << index;
      EXPECT_DOUBLE_EQ(mrt->GetPixel(index), moment / area) << index;
      // Time to peak counts from the first sample, not from zero: a peak at 4 s in a series
      // starting at 2 s gives 2.
      EXPECT_DOUBLE_EQ(ttp->GetPixel(index), Seconds[PeakStep(index)] - Seconds.front()) << index;
    }
  }
}
