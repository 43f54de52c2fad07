/*
 * Runs pixel-wise and region-wise fits on small synthetic series and checks which events observers
 * receive, on which thread, and what is left after a failed run. An EventRecorder is attached to a
 * generator and collects event names, thread ids and, through a callback, progress values while
 * Generate runs. A successful run must go from InitializeEvent through StartEvent and progress to
 * EndEvent, while a refused configuration must stop after InitializeEvent with a vrex::Exception.
 */
#include <vrexGenericParamModelParameterizer.h>
#include <vrexLevenbergMarquardtModelFitFunctor.h>
#include <vrexLinearModelParameterizer.h>
#include <vrexMaskedDynamicImageStatisticsGenerator.h>
#include <vrexPixelBasedParameterFitImageGenerator.h>
#include <vrexROIBasedParameterFitImageGenerator.h>

#include "vrexModelFitImageHelpers.h"
#include "vrexModelFitTestHelpers.h"

#include <gtest/gtest.h>

namespace
{
using namespace vrex::testing;
using Generator = vrex::PixelBasedParameterFitImageGenerator;

// The cast result is dereferenced directly, so the recorder must be attached to an object derived
// from ParameterFitImageGeneratorBase.
double ProgressOf(const itk::Object* caller)
{
  return dynamic_cast<const vrex::ParameterFitImageGeneratorBase*>(caller)->GetProgress();
}

// Builds a 12 x 10 x 3 series with samples at t = 0, 1, ... steps - 1. Values are exactly linear
// in time with slope 0.5 and the x index as offset, so x = 3 at t = 4 holds 5.
vrex::Image::Pointer Series(const char* path, unsigned int steps = 6)
{
  std::vector<double> seconds;
  for (unsigned int t = 0; t < steps; ++t)
    seconds.push_back(t);
  return MakeSeries({ { 12, 10, 3 } }, seconds, [](const itk::Index<3>& i, double t) { return i[0] + 0.5 * t; }, path);
}

TEST(FitGeneratorEvents, SuccessSendsEveryEventFromTheCallingThread)
{
  auto generator = Generator::New();
  // Attached before the setters run, so the front() check below also fails if configuring the
  // generator sends a recorded event.
  EventRecorder recorder(generator, ProgressOf);
  generator->SetModelParameterizer(vrex::LinearModelParameterizer::New());
  generator->SetDynamicImage(Series("ok.nrrd"));
  generator->SetFitFunctor(vrex::LevenbergMarquardtModelFitFunctor::New());
  // Several workers give the thread check below its meaning: an event sent from a worker would
  // carry another id.
  generator->SetNumberOfThreads(4);
  generator->Generate();
  // Four is the shortest valid sequence: initialize, start, one progress, end. The assertion stops
  // the test before the indexed accesses below.
  ASSERT_GE(recorder.events.size(), 4u);
  EXPECT_EQ(recorder.events.front(), "InitializeEvent");
  EXPECT_EQ(recorder.events[1], "StartEvent");
  EXPECT_EQ(recorder.events.back(), "EndEvent");
  for (std::size_t i = 2; i + 1 < recorder.events.size(); ++i)
    EXPECT_EQ(recorder.events[i], "ProgressEvent");
  for (const auto& thread : recorder.threads)
    EXPECT_EQ(thread, std::this_thread::get_id());
  ASSERT_FALSE(recorder.progress.empty());
  double previous = 0.0;
  for (const double progress : recorder.progress)
  {
    EXPECT_GE(progress, previous);
    // Progress may rise by at most one percent between events, counted from 0, so at least 100
    // events are needed to reach 1. The small addend absorbs rounding.
    EXPECT_LE(progress - previous, 0.01 + 1e-12);
    previous = progress;
  }
  // Compared exactly, so the last value may not be a rounded sum such as 0.9999999.
  EXPECT_EQ(recorder.progress.back(), 1.0);
  EXPECT_EQ(generator->GetProgress(), 1.0);
}

// One way to break a generator that has already completed a fit. After spoil, the next Generate
// must throw a message that contains text.
struct FailureCase
{
  const char* name;
  std::function<void(Generator*)> spoil;
  const char* text;
};

TEST(FitGeneratorEvents, FailuresThrowSendNoEndAndKeepThePreviousResults)
{
  const auto image = Series("fail.nrrd");
  const FailureCase cases[] = {
    { "no parameterizer", [](Generator* g) { g->SetModelParameterizer(nullptr); }, "parameterizer" },
    { "mask on another grid",
      [](Generator* g) {
        // Has the same six time steps as the image but a 5 x 5 x 3 grid, so the spatial geometry
        // is what differs.
        auto other = MakeSeries({ { 5, 5, 3 } }, { 0, 1, 2, 3, 4, 5 }, [](const itk::Index<3>&, double) { return 1.0; },
                                "other.nrrd");
        g->SetMask(MakeMask(other, [](const itk::Index<3>&) { return true; }));
      },
      "Must have the same geometry" },
    { "too few time steps",
      [](Generator* g) {
        auto p = vrex::GenericParamModelParameterizer::New();
        p->SetNumberOfParameters(3);
        // The formula itself is valid for three parameters; the two time steps set below are what
        // make the fit impossible.
        p->SetFunctionString("a+b*x+c*x^2");
        g->SetModelParameterizer(p);
        g->SetDynamicImage(Series("short.nrrd", 2));
      },
      "fewer than the 3 parameters" },
    { "invalid formula",
      [](Generator* g) {
        auto p = vrex::GenericParamModelParameterizer::New();
        p->SetNumberOfParameters(2);
        // Positions count from 1 and include blanks, which puts the unknown y at 7.
        p->SetFunctionString("a + b*y");
        g->SetModelParameterizer(p);
      },
      "\"a + b*y\" at position 7" },
    { "no image", [](Generator* g) { g->SetDynamicImage(nullptr); }, "dynamic image" },
  };
  for (const auto& entry : cases)
  {
    SCOPED_TRACE(entry.name);
    auto generator = Generator::New();
    generator->SetModelParameterizer(vrex::LinearModelParameterizer::New());
    generator->SetDynamicImage(image);
    generator->SetFitFunctor(vrex::LevenbergMarquardtModelFitFunctor::New());
    // This first run has to succeed, since it produces the results that the failing run must leave
    // in place.
    generator->Generate();
    const auto before = generator->GetParameterImages();
    // Created after the first run, so it holds events of the failing run alone.
    EventRecorder recorder(generator, ProgressOf);
    entry.spoil(generator);
    try
    {
      generator->Generate();
      ADD_FAILURE() << "no exception";
    }
    catch (const vrex::Exception& e)
    {
      EXPECT_NE(std::string(e.what()).find(entry.text), std::string::npos) << e.what();
    }
    // The exact comparison proves that the error is raised before StartEvent and that no EndEvent
    // follows it.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{ "InitializeEvent" }));
    for (const auto& thread : recorder.threads)
      EXPECT_EQ(thread, std::this_thread::get_id());
    EXPECT_EQ(generator->GetParameterImages(), before);
  }
}

TEST(FitGeneratorEvents, RegionFitRefusesAnEmptyMask)
{
  const auto image = Series("roi.nrrd");
  const auto empty = MakeMask(image, [](const itk::Index<3>&) { return false; });
  auto statistics = vrex::MaskedDynamicImageStatisticsGenerator::New();
  statistics->SetDynamicImage(image);
  statistics->SetMask(empty);
  EXPECT_THROW(statistics->Generate(), vrex::Exception);

  auto generator = vrex::ROIBasedParameterFitImageGenerator::New();
  EventRecorder recorder(generator, ProgressOf);
  auto parameterizer = vrex::LinearModelParameterizer::New();
  generator->SetModelParameterizer(parameterizer);
  generator->SetFitFunctor(vrex::LevenbergMarquardtModelFitFunctor::New());
  generator->SetSignal(MakeArray({ 1, 2, 3, 4, 5, 6 }));
  generator->SetTimeGrid(MakeGrid(6, 0, 1));
  // Signal, grid, functor and parameterizer are already valid here, which leaves the empty mask as
  // the reason for the exception.
  generator->SetMask(empty);
  EXPECT_THROW(generator->Generate(), vrex::Exception);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{ "InitializeEvent" }));
  generator->SetMask(MakeMask(image, [](const itk::Index<3>& i) { return i[0] == 2; }));
  // The mask is now usable, but five time points face six signal samples, so this mismatch must be
  // refused.
  generator->SetTimeGrid(MakeGrid(5, 0, 1));
  EXPECT_THROW(generator->Generate(), vrex::Exception);
  generator->SetTimeGrid(MakeGrid(6, 0, 1));
  generator->Generate();
  // The recorder has also gathered events from the two refused runs, so just the last entry is
  // checked.
  EXPECT_EQ(recorder.events.back(), "EndEvent");
  // The signal 1 to 6 over times 0 to 5 has slope 1. The region result is written to pixels with x
  // = 2, while the neighbour at x = 3 stays exactly 0.
  EXPECT_NEAR(ToItk(generator->GetParameterImages().at("slope"))->GetPixel({ { 2, 4, 1 } }), 1.0, 1e-9);
  EXPECT_EQ(ToItk(generator->GetParameterImages().at("slope"))->GetPixel({ { 3, 4, 1 } }), 0.0);
}
} // namespace
