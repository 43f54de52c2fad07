// The rigid ICP library's metric on a dense real surface: one evaluation and one whole
// determination with the indexed metric on 1 to N threads against ITK's exhaustive metric. The
// surface is the skin of the Colin27 head (mricron-data): 5,000 target and 5,200 moving points,
// the moving ones moved by a known rigid transform.

#include "crgHeadSurface.h"
#include "crgIndexedEuclideanDistancePointMetric.h"
#include "crgRigidICPDefaultAlgorithm.h"

#include <itkEuclideanDistancePointMetric.h>
#include <itkLevenbergMarquardtOptimizer.h>
#include <itkMultiThreaderBase.h>
#include <itkPointSetToPointSetRegistrationMethod.h>

#include <benchmark/benchmark.h>

#include <thread>

namespace
{
  using namespace crg::testing;
  using DistanceMapType = itk::Image<float, 3>;
  using ExhaustiveMetricType = itk::EuclideanDistancePointMetric<PointSetType, PointSetType, DistanceMapType>;
  using IndexedMetricType =
    crg::algorithm::itk::IndexedEuclideanDistancePointMetric<PointSetType, PointSetType, DistanceMapType>;
  using TransformType = itk::Euler3DTransform<double>;

  /** count points spread evenly over the surface, starting at offset. */
  PointListType sample(const PointListType& surface, std::size_t count, std::size_t offset)
  {
    PointListType points;
    for (std::size_t i = 0; i < count; ++i)
    {
      // Multiplying before dividing spreads the integer rounding over the whole list: 4 of 10
      // points with offset 1 give the indices 1, 3, 6 and 8. The modulo wraps indices that the
      // offset pushes past the end. The surface must not be empty, and a count above its size
      // repeats points.
      points.push_back(surface[(offset + i * surface.size() / count) % surface.size()]);
    }
    return points;
  }

  struct Surface
  {
    PointSetType::Pointer target;
    PointSetType::Pointer moving;
  };

  const Surface& surface()
  {
    // Built on first use and then shared by all benchmarks, so that reading the image and sampling
    // it are not repeated for each iteration.
    static const Surface result = [] {
      const PointListType skin = headSurface();
      const auto spTruth = makeRigid(0.03, -0.02, 0.04, 3.0, -4.0, 2.0);
      // The moving points get the inverse of the true transform, so the transform to be found,
      // from moving to target, is the truth itself. The different counts and offsets mean that a
      // moving point generally has no exact partner in the target, as with two separate scans of
      // one surface.
      return Surface{ makePointSet(sample(skin, 5000, 0)),
                      makePointSet(transformPoints(*spTruth->GetInverseTransform(), sample(skin, 5200, 1))) };
    }();
    return result;
  }

  // Works for both metric types because they share ITK's point set metric interface. The point
  // sets and the transform have to be set before Initialize, which throws if one of them is
  // absent.
  template <class TMetric>
  typename TMetric::Pointer makeMetric()
  {
    auto spMetric = TMetric::New();
    spMetric->SetFixedPointSet(surface().target);
    spMetric->SetMovingPointSet(surface().moving);
    spMetric->SetTransform(TransformType::New());
    spMetric->Initialize();
    return spMetric;
  }

  TransformType::ParametersType nearTruth()
  {
    // Off the truth by 0.01 rad in each angle and by 1, 1 and 0.5 in the translations, so the
    // metric is evaluated close to the optimum but not at it.
    return makeRigid(0.02, -0.01, 0.03, 2.0, -3.0, 1.5)->GetParameters();
  }

  void setThreads(int threads)
  {
    // This is ITK's process-wide default, so it stays in force for whatever runs later until it is
    // set again. The benchmarks call it before they create the objects to be measured.
    itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(static_cast<itk::ThreadIdType>(threads));
  }

  void BM_MetricValueExhaustive(benchmark::State& state)
  {
    auto spMetric = makeMetric<ExhaustiveMetricType>();
    const auto parameters = nearTruth();
    for (auto _ : state)
    {
      // The exhaustive metric compares each moving point with each target point: 5,200 x 5,000 =
      // 26 million distances per evaluation. DoNotOptimize keeps the compiler from dropping the
      // unused result.
      benchmark::DoNotOptimize(spMetric->GetValue(parameters));
    }
  }

  void BM_MetricValueIndexed(benchmark::State& state)
  {
    setThreads(static_cast<int>(state.range(0)));
    auto spMetric = makeMetric<IndexedMetricType>();
    const auto parameters = nearTruth();
    // Kept outside the timed loop, so the figures show the cost of an evaluation without that of
    // the index.
    spMetric->GetValue(parameters); // builds the index
    for (auto _ : state)
    {
      benchmark::DoNotOptimize(spMetric->GetValue(parameters));
    }
  }

  /** A whole determination with ITK's exhaustive metric and the library's settings. */
  void BM_DeterminationExhaustive(benchmark::State& state)
  {
    for (auto _ : state)
    {
      // Transform, optimizer and method are new in each iteration, so every run starts from
      // identity and not from the previous solution.
      auto spTransform = TransformType::New();
      spTransform->SetIdentity();
      auto spOptimizer = itk::LevenbergMarquardtOptimizer::New();
      // These settings repeat those in the library algorithm's configureAlgorithm. Both must be
      // changed together, or the two determinations no longer compare the metrics alone. The
      // scales weigh 1 rad of rotation like 1000 units of translation.
      itk::LevenbergMarquardtOptimizer::ScalesType scales(6);
      scales[0] = scales[1] = scales[2] = 1.0;
      scales[3] = scales[4] = scales[5] = 1.0 / 1000.0;
      spOptimizer->SetScales(scales);
      spOptimizer->SetValueTolerance(1e-5);
      spOptimizer->SetGradientTolerance(1e-5);
      spOptimizer->SetEpsilonFunction(1e-6);
      spOptimizer->SetNumberOfIterations(2000);
      // Without a gradient the optimizer estimates the derivatives by finite differences, which
      // costs further metric evaluations per step and makes the metric's speed count all the more.
      spOptimizer->SetUseCostFunctionGradient(false);
      auto spMethod = itk::PointSetToPointSetRegistrationMethod<PointSetType, PointSetType>::New();
      spMethod->SetMetric(ExhaustiveMetricType::New());
      spMethod->SetOptimizer(spOptimizer);
      spMethod->SetTransform(spTransform);
      // The start parameters must have as many entries as the transform has parameters, six here;
      // ITK refuses to start otherwise. Taking them from the transform itself guarantees this.
      spMethod->SetInitialTransformParameters(spTransform->GetParameters());
      spMethod->SetFixedPointSet(surface().target);
      spMethod->SetMovingPointSet(surface().moving);
      spMethod->Update();
      benchmark::DoNotOptimize(spMethod->GetLastTransformParameters());
    }
  }

  /** A whole determination of the rigid ICP library's algorithm (indexed metric). */
  void BM_DeterminationLibrary(benchmark::State& state)
  {
    setThreads(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
      // A new algorithm per iteration, so that no registration already determined can be handed
      // back.
      auto spAlgorithm = crg::algorithm::RigidICPDefaultAlgorithmType::New();
      spAlgorithm->setMovingPointSet(surface().moving);
      spAlgorithm->setTargetPointSet(surface().target);
      benchmark::DoNotOptimize(spAlgorithm->getRegistration());
    }
  }

  void threadArguments(benchmark::internal::Benchmark* benchmark)
  {
    // hardware_concurrency may return 0 when the number is unknown; the maximum with 1 then still
    // yields one valid argument.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // Powers of two below the core count, followed by the core count itself: 8 cores give 1, 2, 4,
    // 8 and 6 cores give 1, 2, 4, 6. The strict comparison keeps the last value from being
    // registered twice.
    for (int threads = 1; threads < cores; threads *= 2)
    {
      benchmark->Arg(threads);
    }
    benchmark->Arg(cores);
  }

  BENCHMARK(BM_MetricValueExhaustive)->Unit(benchmark::kMillisecond);
  // Wall-clock time is what counts here: the CPU time of the calling thread would leave out the
  // work done on the other threads.
  BENCHMARK(BM_MetricValueIndexed)->Apply(threadArguments)->Unit(benchmark::kMillisecond)->UseRealTime();
  // Fixed to one iteration, so the reported time is a single run and not an average.
  BENCHMARK(BM_DeterminationExhaustive)->Unit(benchmark::kMillisecond)->Iterations(1);
  BENCHMARK(BM_DeterminationLibrary)->Apply(threadArguments)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
