// Run time of a whole determination (preparation with histogram matching, four levels of ten
// iterations, finalization) of both deformable libraries on a 128³ MR head pair, for 1 to N ITK
// threads. The counter "SpeedUp" relates each run to the one-thread run of the same library.

#include "crgDeformableTestSupport.h"

#include "crgImageRegistrationAlgorithmInterface.h"
#include "crgRegistrationAlgorithmInterface.h"

#include <itkMultiThreaderBase.h>

#include <benchmark/benchmark.h>

#include <map>
#include <thread>

using namespace crg::testing;

namespace
{
  const DeformablePair& benchmarkPair()
  {
    static const DeformablePair pair = [] {
      const ImageType::Pointer head = loadHeadImageOnCube(128);
      return head.IsNull() ? DeformablePair{} : makeHeadPair(head, 2.0);
    }();
    return pair;
  }

  void registerPair(benchmark::State& state, const std::string& library)
  {
    const DeformablePair& pair = benchmarkPair();
    if (pair.moving.IsNull())
    {
      state.SkipWithError("MR head image not installed");
      return;
    }
    const int threads = static_cast<int>(state.range(0));
    itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(threads);

    static std::map<std::string, double> singleThreadSeconds;
    double seconds = 0.0;
    unsigned int runs = 0;
    for (auto _ : state)
    {
      state.PauseTiming();
      // A new instance per run: its filters take the thread count set above.
      LoadedAlgorithm loaded = loadAlgorithm(library);
      auto& images = loaded.facet<crg::algorithm::facet::ImageRegistrationAlgorithmInterface<ImageType, ImageType>>();
      images.setMovingImage(pair.moving);
      images.setTargetImage(pair.target);
      auto& registrations = loaded.facet<crg::algorithm::facet::RegistrationAlgorithmInterface<3, 3>>();
      state.ResumeTiming();

      const auto start = std::chrono::steady_clock::now();
      const RegistrationType::Pointer registration = registrations.getRegistration();
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      ++runs;
      benchmark::DoNotOptimize(registration.GetPointer());
    }
    const double perRun = runs > 0 ? seconds / runs : 0.0;
    if (threads == 1)
    {
      singleThreadSeconds[library] = perRun;
    }
    const auto found = singleThreadSeconds.find(library);
    if (found != singleThreadSeconds.end() && perRun > 0.0)
    {
      state.counters["SpeedUp"] = found->second / perRun;
    }
    state.counters["Threads"] = threads;
  }

  void threadCounts(benchmark::internal::Benchmark* benchmark)
  {
    const int hardwareThreads = std::max(1u, std::thread::hardware_concurrency());
    for (int threads = 1; threads < hardwareThreads; threads *= 2)
    {
      benchmark->Arg(threads);
    }
    benchmark->Arg(hardwareThreads);
  }

  void BM_FastSymmetricForcesDemons128(benchmark::State& state)
  {
    registerPair(state, "FastSymmetricForcesDemons_MultiRes_default");
  }

  void BM_LevelSetMotion128(benchmark::State& state)
  {
    registerPair(state, "LevelSetMotion_MultiRes_default");
  }
} // namespace

BENCHMARK(BM_FastSymmetricForcesDemons128)->Apply(threadCounts)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_LevelSetMotion128)->Apply(threadCounts)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
