// The same voxel-wise linear fit of a 64 x 64 x 16 x 40 series, run through the parameter fit job
// on the application-wide pool with a receiver in the main thread (as a fitting view runs it), and
// with Generate() and CreateResultNodeMap called directly. The difference is the job's hand-over:
// the pool thread, the queued status and progress signals and the blocking result delivery; the
// result nodes reach the receiver without a copy of their images.
#include "ParameterFitBackgroundJob.h"
#include "vrexModelFitImageHelpers.h"

#include <vrexLevenbergMarquardtModelFitFunctor.h>
#include <vrexLinearModelParameterizer.h>
#include <vrexModelFitConstants.h>
#include <vrexNormalizedSumOfSquaredDifferencesFitCostFunction.h>
#include <vrexPixelBasedParameterFitImageGenerator.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QThreadPool>

namespace
{
  const vrex::Image* Series()
  {
    // Built on the first call and kept for the whole process, so both benchmarks fit the same
    // image and pay for its creation only once, inside the paused set-up.
    static vrex::Image::Pointer series;
    if (series.IsNull())
    {
      std::vector<double> seconds;
      for (int t = 0; t < 40; ++t)
      {
        seconds.push_back(2.0 * t);
      }
      const auto path = QDir::temp().filePath("vrexParameterFitJobBenchmark.nrrd").toStdString();
      // Every voxel is an exact line over time: at index (10, 20, 5) the offset is 20 and the
      // slope 0.5 + 0.2 - 0.1 = 0.6, so the sample at 2 s is 21.2.
      series = vrex::testing::MakeSeries(
        { { 64, 64, 16 } }, seconds,
        [](const itk::Index<3>& i, double t) { return 10.0 + i[0] + (0.5 + 0.01 * i[1] - 0.02 * i[2]) * t; }, path);
    }
    return series;
  }

  struct Fit
  {
    vrex::PixelBasedParameterFitImageGenerator::Pointer generator;
    vrex::modelFit::ModelFitInfo::Pointer info;
  };

  // A new generator for each iteration, so that no run can reuse the result images of an earlier
  // one.
  Fit MakeFit()
  {
    auto parameterizer = vrex::LinearModelParameterizer::New();
    auto functor = vrex::LevenbergMarquardtModelFitFunctor::New();
    functor->RegisterEvaluationParameter("Chi^2", vrex::NormalizedSumOfSquaredDifferencesFitCostFunction::New());
    Fit fit;
    fit.generator = vrex::PixelBasedParameterFitImageGenerator::New();
    fit.generator->SetModelParameterizer(parameterizer);
    fit.generator->SetDynamicImage(Series());
    fit.generator->SetFitFunctor(functor);
    fit.info = vrex::modelFit::CreateFitInfoFromModelParameterizer(
      parameterizer, Series(), vrex::ModelFitConstants::FIT_TYPE_VALUE_PIXELBASED(), "benchmark");
    return fit;
  }

  void BM_ParameterFitJobOnPool(benchmark::State& state)
  {
    for (auto _ : state)
    {
      state.PauseTiming();
      const Fit fit = MakeFit();
      state.ResumeTiming();
      // Allocated with new and not deleted here, because the pool takes the job over at start().
      auto* job = new ParameterFitBackgroundJob(fit.generator, fit.info, nullptr);
      QEventLoop loop;
      vrex::modelFit::ModelFitResultNodeVectorType results;
      std::size_t statusAndProgress = 0;
      // The receiver is the loop, which lives in the main thread. The pool thread waits in this
      // signal until loop.exec() has run the lambda; emitted from the main thread itself, a
      // blocking connection would deadlock.
      QObject::connect(
        job, &ParameterFitBackgroundJob::ResultsAreAvailable, &loop,
        [&](vrex::modelFit::ModelFitResultNodeVectorType nodes, const ParameterFitBackgroundJob*) { results = nodes; },
        Qt::BlockingQueuedConnection);
      QObject::connect(job, &ParameterFitBackgroundJob::JobProgress, &loop, [&](double) { ++statusAndProgress; });
      QObject::connect(job, &ParameterFitBackgroundJob::JobStatusChanged, &loop, [&](QString) { ++statusAndProgress; });
      // Emitted from the pool thread, this arrives as a queued call. All connections stand before
      // start(), as a quick job could otherwise finish unheard, and a quit queued before exec()
      // begins is still handled by it.
      QObject::connect(job, &ParameterFitBackgroundJob::Finished, &loop, &QEventLoop::quit);
      QThreadPool::globalInstance()->start(job, 0);
      loop.exec();
      if (results.empty())
      {
        // Google Benchmark does not leave the loop by itself after SkipWithError, hence the break.
        state.SkipWithError("the fit job delivered no results");
        break;
      }
      benchmark::DoNotOptimize(results.data());
      // Overwritten in each iteration, so the report shows the count of the last one.
      state.counters["signals"] = static_cast<double>(statusAndProgress);
    }
    // "Finished" can reach the loop while the pool thread is still leaving the job, so this waits
    // until the pool is idle before another benchmark starts.
    QThreadPool::globalInstance()->waitForDone();
  }

  void BM_ParameterFitDirect(benchmark::State& state)
  {
    for (auto _ : state)
    {
      state.PauseTiming();
      const Fit fit = MakeFit();
      state.ResumeTiming();
      // Runs in the calling thread and returns when the fit is done, so the images can be fetched
      // at once.
      fit.generator->Generate();
      auto results = vrex::modelFit::CreateResultNodeMap(
        fit.generator->GetParameterImages(), fit.generator->GetDerivedParameterImages(),
        fit.generator->GetCriterionImages(), fit.generator->GetEvaluationParameterImages(), fit.info);
      benchmark::DoNotOptimize(results.data());
    }
  }
} // namespace

// Wall-clock time is needed because the main thread only waits in its event loop while the pool
// thread fits; its CPU time would miss most of the work.
BENCHMARK(BM_ParameterFitJobOnPool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParameterFitDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
  // QEventLoop and queued signals need an application object, so it is created before any
  // benchmark runs.
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
