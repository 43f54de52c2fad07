// A pixel-based standard Tofts fit of a 64x64x16x40 series at 1, 2, 4 and
// all threads beside the generic linear fit on the same grid, and the
// relative concentration conversion against an ITK subtract/divide/multiply
// pipeline on the same series.
#include <vrexConcentrationCurveGenerator.h>
#include <vrexStandardToftsModelFactory.h>
#include <vrexStandardToftsModelParameterizer.h>

#include <vrexExtractTimeGrid.h>
#include <vrexImageCast.h>
#include <vrexLevenbergMarquardtModelFitFunctor.h>
#include <vrexLinearModelParameterizer.h>
#include <vrexPixelBasedParameterFitImageGenerator.h>
#include <vrexProportionalTimeGeometry.h>

#include <itkDivideImageFilter.h>
#include <itkExtractImageFilter.h>
#include <itkMultiThreaderBase.h>
#include <itkMultiplyImageFilter.h>
#include <itkSubtractImageFilter.h>

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr unsigned int NX = 64, NY = 64, NZ = 16, NT = 40;
// 64 * 64 * 16 = 65536 voxels; with 40 frames of 5 s the last frame starts at 195 s.
constexpr unsigned int Voxels = NX * NY * NZ;
constexpr double Frame = 5.0;

// Biexponential plasma curve with t in seconds: the decay rates are per minute, hence the division
// by 60. At t = 0 it is 3.99 + 4.78 = 8.77.
double Plasma(double t)
{
  return 3.99 * std::exp(-0.144 / 60 * t) + 4.78 * std::exp(-0.0111 / 60 * t);
}

// Tissue curves of the standard Tofts model (closed form of the AIF above).
const vrex::Image* Series()
{
  // Built on the first call and kept for the whole process, so the raw pointer handed out stays
  // valid and the benchmarks share one image.
  static const vrex::Image::Pointer image = [] {
    auto series = vrex::Image::New();
    const unsigned int size[4] = { NX, NY, NZ, NT };
    series->Initialize(vrex::MakePixelTypeOfPixel<float>(), 4, size);
    auto time = vrex::ProportionalTimeGeometry::New();
    time->Initialize(series->GetGeometry(0), NT);
    time->SetFirstTimePoint(0.0);
    // The time geometry counts in milliseconds, so a frame of 5 s becomes 5000.
    time->SetStepDuration(Frame * 1000.0);
    series->SetTimeGeometry(time);
    // The same amplitudes and rates as in Plasma; change both together, or the curves no longer
    // belong to the AIF given to the fit.
    const double a[2] = { 3.99, 4.78 }, m[2] = { 0.144 / 60, 0.0111 / 60 };
    for (unsigned int t = 0; t < NT; ++t)
    {
      auto* data = static_cast<float*>(series->GetVolumeData(static_cast<int>(t))->GetData());
      for (unsigned int v = 0; v < Voxels; ++v)
      {
        // Both rates are per second. Voxel 250 gets ktrans = 0.15 / 60 = 0.0025 and kep = 0.0025 /
        // 0.45 = 0.00556. The pairs repeat every 600 voxels, the least common multiple of 200 and
        // 300.
        const double ktrans = (0.1 + 0.001 * (v % 200)) / 60, kep = ktrans / (0.2 + 0.001 * (v % 300));
        double c = 0;
        // Each term is one plasma exponential convolved with exp(-kep t). The division needs kep
        // to differ from m[i]: kep is at least 0.1 / 0.499 = 0.2 per minute, above the larger
        // plasma rate of 0.144.
        for (int i = 0; i < 2; ++i)
          c += a[i] * (std::exp(-m[i] * t * Frame) - std::exp(-kep * t * Frame)) / (kep - m[i]);
        // At t = 0 the exponentials cancel, so frame 0 is exactly 100 in every voxel, a nonzero
        // baseline for the relative conversion to divide by.
        data[v] = static_cast<float>(100.0 + ktrans * c);
      }
    }
    return series;
  }();
  return image;
}

unsigned int Threads(const benchmark::State& state)
{
  return state.range(0) == 0 ? itk::MultiThreaderBase::GetGlobalDefaultNumberOfThreads()
                             : static_cast<unsigned int>(state.range(0));
}

void Run(benchmark::State& state, vrex::ModelParameterizerBase* parameterizer, const vrex::Image* image)
{
  auto functor = vrex::LevenbergMarquardtModelFitFunctor::New();
  for (auto _ : state)
  {
    // A new generator in each iteration keeps one from reusing an earlier result; the functor and
    // the parameterizer are shared by all iterations.
    auto generator = vrex::PixelBasedParameterFitImageGenerator::New();
    generator->SetModelParameterizer(parameterizer);
    generator->SetDynamicImage(image);
    generator->SetFitFunctor(functor);
    generator->SetNumberOfThreads(Threads(state));
    generator->Generate();
    benchmark::DoNotOptimize(generator->GetParameterImages());
  }
  state.counters["threads"] = Threads(state);
  // kIsRate divides the total by the elapsed time, which is wall time under UseRealTime.
  state.counters["voxels/s"] =
    benchmark::Counter(static_cast<double>(Voxels) * state.iterations(), benchmark::Counter::kIsRate);
}

// The concentration of the series (relative, k = 1, baseline frame 0) as
// the input of the Tofts fit.
const vrex::Image* Concentration()
{
  static const vrex::Image::Pointer image = [] {
    auto generator = vrex::ConcentrationCurveGenerator::New();
    generator->SetDynamicImage(Series());
    generator->SetAbsoluteSignalEnhancement(true);
    return generator->GetConvertedImage();
  }();
  return image;
}

void BM_StandardToftsFit(benchmark::State& state)
{
  auto parameterizer = vrex::StandardToftsModelParameterizer::New();
  // One AIF sample per frame, taken from the function behind the tissue curves.
  const auto grid = vrex::ExtractTimeGrid(Series());
  itk::Array<double> aif(grid.GetSize());
  for (unsigned int i = 0; i < grid.GetSize(); ++i)
    aif[i] = Plasma(grid[i]);
  parameterizer->SetAIF(aif);
  parameterizer->SetAIFTimeGrid(grid);
  // Concentration() is evaluated before Run enters its timing loop, so neither the series nor its
  // conversion counts towards the fit time.
  Run(state, parameterizer, Concentration());
}

void BM_LinearFitSameGrid(benchmark::State& state)
{
  Run(state, vrex::LinearModelParameterizer::New(), Series());
}

void BM_RelativeConcentration(benchmark::State& state)
{
  for (auto _ : state)
  {
    auto generator = vrex::ConcentrationCurveGenerator::New();
    generator->SetDynamicImage(Series());
    generator->SetRelativeSignalEnhancement(true);
    // The same factor as the constant in the ITK pipeline, to keep the two results comparable.
    generator->SetFactor(2.0);
    benchmark::DoNotOptimize(generator->GetConvertedImage());
  }
  // Counts every frame of a voxel, 65536 * 40 = 2621440 values per iteration, whereas the fits
  // count each voxel once.
  state.counters["voxels/s"] =
    benchmark::Counter(static_cast<double>(Voxels) * NT * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_RelativeConcentrationItkPipeline(benchmark::State& state)
{
  using Series4 = itk::Image<float, 4>;
  using Volume = itk::Image<double, 3>;
  Series4::Pointer series;
  vrex::CastToItkImage(Series(), series);
  const auto step = [&series](unsigned int t) {
    auto extract = itk::ExtractImageFilter<Series4, Volume>::New();
    extract->SetInput(series);
    auto region = series->GetLargestPossibleRegion();
    // Size 0 on the time axis tells the filter to drop that axis, and the index picks the frame: t
    // = 7 yields the 64x64x16 volume of frame 7.
    region.SetSize(3, 0);
    region.SetIndex(3, t);
    extract->SetExtractionRegion(region);
    // ITK throws when an extraction drops a dimension and no direction strategy has been chosen.
    extract->SetDirectionCollapseToSubmatrix();
    extract->Update();
    // The smart pointer keeps the volume alive after the local filter is gone.
    return Volume::Pointer(extract->GetOutput());
  };
  // Extracted once, outside the timed loop; the other extractions are timed.
  const auto baseline = step(0);
  for (auto _ : state)
  {
    for (unsigned int t = 0; t < NT; ++t)
    {
      auto subtract = itk::SubtractImageFilter<Volume, Volume, Volume>::New();
      subtract->SetInput1(step(t));
      subtract->SetInput2(baseline);
      auto divide = itk::DivideImageFilter<Volume, Volume, Volume>::New();
      divide->SetInput1(subtract->GetOutput());
      divide->SetInput2(baseline);
      auto multiply = itk::MultiplyImageFilter<Volume, Volume, Volume>::New();
      multiply->SetInput(divide->GetOutput());
      multiply->SetConstant(2.0);
      // Filters run on demand, so this one call also executes the subtraction and the division. A
      // voxel of 103 over a baseline of 100 gives 3 / 100 * 2 = 0.06.
      multiply->Update();
      benchmark::DoNotOptimize(multiply->GetOutput()->GetBufferPointer());
    }
  }
  state.counters["voxels/s"] =
    benchmark::Counter(static_cast<double>(Voxels) * NT * state.iterations(), benchmark::Counter::kIsRate);
}
} // namespace

// Argument: thread count, 0 = all (ITK's global default).
BENCHMARK(BM_StandardToftsFit)->Arg(1)->Arg(2)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall time is the useful measure here, since the CPU time of the main thread would leave out work
// done on other threads.
BENCHMARK(BM_LinearFitSameGrid)->Arg(1)->Arg(2)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RelativeConcentration)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RelativeConcentrationItkPipeline)->Unit(benchmark::kMillisecond)->UseRealTime();
