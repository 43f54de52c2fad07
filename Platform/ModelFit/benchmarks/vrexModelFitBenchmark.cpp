// Pixel-based fits of a 64x64x16x40 series: the library's generator with
// the linear, exponential-decay and formula models at 1, 2, 4 and all
// threads, against a plain per-voxel loop over ITK's Levenberg-Marquardt
// optimizer and against the closed-form linear least squares.
#include <vrexExponentialDecayModelParameterizer.h>
#include <vrexExtractTimeGrid.h>
#include <vrexGenericParamModelParameterizer.h>
#include <vrexLevenbergMarquardtModelFitFunctor.h>
#include <vrexLinearModelParameterizer.h>
#include <vrexPixelBasedParameterFitImageGenerator.h>
#include <vrexValueBasedParameterizationDelegate.h>

#include <vrexImage.h>

#include <itkLevenbergMarquardtOptimizer.h>
#include <itkMultiThreaderBase.h>
#include <itkMultipleValuedCostFunction.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <thread>

namespace
{
constexpr unsigned int NX = 64, NY = 64, NZ = 16, NT = 40;
// The volume holds 65,536 voxels and each gets its own fit, so this count is also the numerator of
// every voxels/s figure below.
constexpr unsigned int Voxels = NX * NY * NZ;

// Builds a reproducible series whose curves differ from voxel to voxel, either decays or straight
// lines, so that no fit can reuse its neighbour's answer.
vrex::Image::Pointer MakeSeries(bool decay)
{
  auto image = vrex::Image::New();
  const unsigned int size[4] = { NX, NY, NZ, NT };
  image->Initialize(vrex::MakePixelTypeOfPixel<float>(), 4, size);
  for (unsigned int t = 0; t < NT; ++t)
  {
    auto* data = static_cast<float*>(image->GetVolumeData(static_cast<int>(t))->GetData());
    // Time points are in milliseconds, while the model parameters are in seconds.
    const double seconds = image->GetTimeGeometry()->GetMinimumTimePoint(t) / 1000.0;
    for (unsigned int v = 0; v < Voxels; ++v)
    {
      // The moduli 97 and 113 keep a within 50 to 146 and b within 0.5 to 0.612. Voxel 100 gets a
      // = 53 and b = 0.6, hence a decay constant of 2 + 6 = 8 s. The last term adds a repeatable
      // ripple of 0 to 0.1, so the curves are not exact model curves.
      const double a = 50.0 + v % 97;
      const double b = 0.5 + 0.001 * (v % 113);
      data[v] = static_cast<float>(decay ? a * std::exp(-seconds / (2.0 + b * 10)) : a + b * seconds) +
                0.01f * static_cast<float>((v * 7 + t * 13) % 11);
    }
  }
  return image;
}

const vrex::Image* Series(bool decay)
{
  // Both series are built on the first call, whichever flag it passes, and then kept until the
  // program ends. Callers therefore get a borrowed pointer that stays valid, and all benchmarks
  // fit the same data.
  static const vrex::Image::Pointer linear = MakeSeries(false);
  static const vrex::Image::Pointer exponential = MakeSeries(true);
  return decay ? exponential : linear;
}

// Reads the first benchmark argument, so it may only be used by benchmarks registered with Arg.
unsigned int Threads(const benchmark::State& state)
{
  return state.range(0) == 0 ? itk::MultiThreaderBase::GetGlobalDefaultNumberOfThreads()
                             : static_cast<unsigned int>(state.range(0));
}

// Shared body of the three generator benchmarks. The caller keeps ownership of the parameterizer
// and has to hold it until this returns; decay picks the series that suits its model.
void RunGenerator(benchmark::State& state, vrex::ModelParameterizerBase* parameterizer, bool decay)
{
  auto functor = vrex::LevenbergMarquardtModelFitFunctor::New();
  for (auto _ : state)
  {
    // A new generator per iteration means no result of the previous pass can be reused; the
    // functor and the parameterizer are shared by all passes.
    auto generator = vrex::PixelBasedParameterFitImageGenerator::New();
    generator->SetModelParameterizer(parameterizer);
    generator->SetDynamicImage(Series(decay));
    generator->SetFitFunctor(functor);
    generator->SetNumberOfThreads(Threads(state));
    generator->Generate();
    benchmark::DoNotOptimize(generator->GetParameterImages());
  }
  // Reports the resolved count, so the run with argument 0 shows the real number of threads.
  state.counters["threads"] = Threads(state);
  // kIsRate divides by the elapsed time: 10 iterations in 2 s give 655,360 / 2 = 327,680 voxels/s.
  state.counters["voxels/s"] = benchmark::Counter(static_cast<double>(Voxels) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

void BM_GeneratorLinear(benchmark::State& state)
{
  // The temporary smart pointer lives until the end of this statement and so outlasts the whole
  // run.
  RunGenerator(state, vrex::LinearModelParameterizer::New(), false);
}

void BM_GeneratorExponentialDecay(benchmark::State& state)
{
  auto parameterizer = vrex::ExponentialDecayModelParameterizer::New();
  auto delegate = vrex::ValueBasedParameterizationDelegate::New();
  itk::Array<double> start(2);
  // Order is y0, lambda. The series has amplitudes of 50 to 146 and decay constants of 7 to 8.12
  // s, so the start is near the solution but not on it.
  start[0] = 80, start[1] = 5;
  delegate->SetInitialParameterization(start);
  parameterizer->SetInitialParameterizationDelegate(delegate);
  RunGenerator(state, parameterizer, true);
}

void BM_GeneratorFormula(benchmark::State& state)
{
  auto parameterizer = vrex::GenericParamModelParameterizer::New();
  parameterizer->SetNumberOfParameters(2);
  parameterizer->SetFunctionString("a*exp(-b*x)");
  auto delegate = vrex::ValueBasedParameterizationDelegate::New();
  itk::Array<double> start(2);
  // Here b is a rate, the inverse of lambda: 0.2 = 1/5 gives the same starting curve as the
  // built-in decay benchmark, which keeps the two comparable.
  start[0] = 80, start[1] = 0.2;
  delegate->SetInitialParameterization(start);
  parameterizer->SetInitialParameterizationDelegate(delegate);
  RunGenerator(state, parameterizer, true);
}

// The same linear fits as a plain loop over ITK's optimizer, one thread.
class LinearResiduals : public itk::MultipleValuedCostFunction
{
public:
  using Self = LinearResiduals;
  using Pointer = itk::SmartPointer<Self>;
  itkNewMacro(Self);
  // Both pointers are borrowed and must be set, and stay valid, before the optimizer first asks
  // for a value.
  const double* x = nullptr;
  const float* y = nullptr;
  // Distance between consecutive time steps in y; 1 for a contiguous curve. Left at 0, every
  // residual would read y[0].
  std::size_t stride = 0;
  unsigned int GetNumberOfValues() const override { return NT; }
  unsigned int GetNumberOfParameters() const override { return 2; }
  MeasureType GetValue(const ParametersType& p) const override
  {
    // One residual per time step, measured minus model, with p[0] as slope and p[1] as offset.
    MeasureType r(NT);
    for (unsigned int t = 0; t < NT; ++t)
      r[t] = y[t * stride] - (p[1] + p[0] * x[t]);
    return r;
  }
  // Has to exist because the base declares it pure virtual. It fills nothing in, so this class
  // only works with the cost function gradient switched off.
  void GetDerivative(const ParametersType&, DerivativeType&) const override {}
};

// Collects one borrowed pointer per time step, indexed as [t][v]; they must not outlive the
// image's volumes.
std::vector<const float*> Volumes(const vrex::Image* image)
{
  std::vector<const float*> volumes;
  for (unsigned int t = 0; t < NT; ++t)
    volumes.push_back(static_cast<const float*>(image->GetVolumeData(static_cast<int>(t))->GetData()));
  return volumes;
}

void BM_PlainItkLevenbergMarquardtLinear(benchmark::State& state)
{
  const auto grid = vrex::ExtractTimeGrid(Series(false));
  const auto volumes = Volumes(Series(false));
  std::vector<float> curve(NT);
  for (auto _ : state)
  {
    double sum = 0.0;
    for (unsigned int v = 0; v < Voxels; ++v)
    {
      // Each time step is a separate volume, so the voxel's curve is gathered into one contiguous
      // buffer first.
      for (unsigned int t = 0; t < NT; ++t)
        curve[t] = volumes[t][v];
      auto residuals = LinearResiduals::New();
      residuals->x = grid.data_block();
      residuals->y = curve.data();
      residuals->stride = 1;
      auto optimizer = itk::LevenbergMarquardtOptimizer::New();
      // Makes the optimizer estimate derivatives by finite differences, as GetDerivative is empty.
      optimizer->SetUseCostFunctionGradient(false);
      optimizer->SetCostFunction(residuals);
      optimizer->SetNumberOfIterations(3000);
      optimizer->SetValueTolerance(1e-12);
      optimizer->SetGradientTolerance(1e-12);
      optimizer->SetEpsilonFunction(1e-11);
      itk::Array<double> start(2);
      start[0] = 1, start[1] = 0;
      optimizer->SetInitialPosition(start);
      optimizer->StartOptimization();
      // Summing the slopes gives the fits a visible result that the compiler cannot drop.
      sum += optimizer->GetCurrentPosition()[0];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["voxels/s"] = benchmark::Counter(static_cast<double>(Voxels) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

void BM_ClosedFormLinear(benchmark::State& state)
{
  const auto grid = vrex::ExtractTimeGrid(Series(false));
  const auto volumes = Volumes(Series(false));
  // Mean and spread of the times are the same for every voxel, so they are computed once, outside
  // the timed loop.
  double mx = 0, sxx = 0;
  for (unsigned int t = 0; t < NT; ++t)
    mx += grid[t] / NT;
  for (unsigned int t = 0; t < NT; ++t)
    sxx += (grid[t] - mx) * (grid[t] - mx);
  std::vector<double> slope(Voxels), offset(Voxels);
  for (auto _ : state)
  {
    for (unsigned int v = 0; v < Voxels; ++v)
    {
      double my = 0, sxy = 0;
      for (unsigned int t = 0; t < NT; ++t)
        my += volumes[t][v] / static_cast<double>(NT);
      for (unsigned int t = 0; t < NT; ++t)
        sxy += (grid[t] - mx) * (volumes[t][v] - my);
      // Least squares slope and offset. Times 0, 1, 2 with values 1, 3, 5 give sxx = 2 and sxy =
      // 4, so slope 2 and offset 3 - 2 * 1 = 1. The times must not all be equal, or sxx is 0.
      slope[v] = sxy / sxx;
      offset[v] = my - slope[v] * mx;
    }
    benchmark::DoNotOptimize(slope.data());
  }
  state.counters["voxels/s"] = benchmark::Counter(static_cast<double>(Voxels) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}
} // namespace

// Argument: thread count, 0 = all (ITK's global default).
BENCHMARK(BM_GeneratorLinear)->Arg(1)->Arg(2)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall time is used because the main thread's CPU time would miss work done on other threads.
BENCHMARK(BM_GeneratorExponentialDecay)->Arg(1)->Arg(2)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GeneratorFormula)->Arg(1)->Arg(2)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
// No Arg here or below: both loops run on the calling thread and never call Threads.
BENCHMARK(BM_PlainItkLevenbergMarquardtLinear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClosedFormLinear)->Unit(benchmark::kMillisecond)->UseRealTime();
