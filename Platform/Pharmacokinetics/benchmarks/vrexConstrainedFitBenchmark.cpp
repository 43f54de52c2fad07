// Cost of bounded fits: per curve, constrained (hard box on every parameter)
// against unconstrained, for the standard Tofts, extended Tofts and
// two-compartment exchange models; and the voxel-wise constrained extended
// Tofts fit of a 64x64x16x60 series (5 s frames) at 1, 2, 4, 8 and all
// threads. The AIF is Parker's population function, bolus at 30 s.
#include <vrexExtendedToftsModelParameterizer.h>
#include <vrexStandardToftsModelParameterizer.h>
#include <vrexTwoCompartmentExchangeModelParameterizer.h>

#include <vrexExtractTimeGrid.h>
#include <vrexIOUtil.h>
#include <vrexLevenbergMarquardtModelFitFunctor.h>
#include <vrexPixelBasedParameterFitImageGenerator.h>
#include <vrexSimpleBarrierConstraintChecker.h>

#include <itkImageFileWriter.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkMultiThreaderBase.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr unsigned int Frames = 60;
constexpr double Frame = 5.0;

double ParkerAIF(double seconds)
{
  const double t = (seconds - 30.0) / 60.0;
  if (t < 0.0)
    return 0.0;
  const double pi = 3.14159265358979323846;
  const auto gauss = [pi, t](double a, double mean, double sigma) {
    return a / (sigma * std::sqrt(2.0 * pi)) * std::exp(-(t - mean) * (t - mean) / (2.0 * sigma * sigma));
  };
  return gauss(0.809, 0.17046, 0.0563) + gauss(0.330, 0.365, 0.132) +
         1.050 * std::exp(-0.1685 * t) / (1.0 + std::exp(-38.078 * (t - 0.483)));
}

itk::Array<double> Grid()
{
  itk::Array<double> grid(Frames);
  for (unsigned int i = 0; i < Frames; ++i)
    grid[i] = i * Frame;
  return grid;
}

template <class TParameterizer>
vrex::ModelParameterizerBase::Pointer MakeParameterizer()
{
  auto parameterizer = TParameterizer::New();
  const auto grid = Grid();
  itk::Array<double> aif(grid.GetSize());
  for (unsigned int i = 0; i < grid.GetSize(); ++i)
    aif[i] = ParkerAIF(grid[i]);
  parameterizer->SetAIF(aif);
  parameterizer->SetAIFTimeGrid(grid);
  parameterizer->SetDefaultTimeGrid(grid);
  return parameterizer.GetPointer();
}

struct ModelCase
{
  vrex::ModelParameterizerBase::Pointer parameterizer;
  std::vector<double> lower, upper, low, high; // box; range of the truths
};

ModelCase Case(int model)
{
  switch (model)
  {
    case 0:
      return { MakeParameterizer<vrex::StandardToftsModelParameterizer>(), { 0, 0 }, { 2, 1 }, { 0.02, 0.1 }, { 0.8, 0.6 } };
    case 1:
      return { MakeParameterizer<vrex::ExtendedToftsModelParameterizer>(), { 0, 0, 0 }, { 2, 1, 0.5 },
               { 0.02, 0.1, 0.0 }, { 0.8, 0.6, 0.1 } };
    default:
      return { MakeParameterizer<vrex::TwoCompartmentExchangeModelParameterizer>(), { 0, 0, 0, 0 }, { 2, 1, 1, 0.5 },
               { 0.2, 0.0, 0.1, 0.02 }, { 1.5, 0.3, 0.5, 0.15 } };
  }
}

vrex::SimpleBarrierConstraintChecker::Pointer Box(const ModelCase& c)
{
  auto checker = vrex::SimpleBarrierConstraintChecker::New();
  for (unsigned int j = 0; j < c.lower.size(); ++j)
  {
    checker->SetLowerBarrier(j, c.lower[j]);
    checker->SetUpperBarrier(j, c.upper[j]);
  }
  return checker;
}

// Noisy curves with truths spread over the case's range.
std::vector<itk::Array<double>> Curves(const ModelCase& c, unsigned int count)
{
  std::mt19937 generator(5);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::normal_distribution<double> noise(0.0, 0.02);
  auto model = c.parameterizer->GenerateParameterizedModel();
  std::vector<itk::Array<double>> curves;
  for (unsigned int k = 0; k < count; ++k)
  {
    itk::Array<double> truth(static_cast<unsigned int>(c.low.size()));
    for (unsigned int j = 0; j < truth.GetSize(); ++j)
      truth[j] = c.low[j] + unit(generator) * (c.high[j] - c.low[j]);
    auto curve = model->GetSignal(truth);
    for (auto& value : curve)
      value += noise(generator);
    curves.push_back(curve);
  }
  return curves;
}

// Arguments: model (0 Tofts, 1 extended Tofts, 2 2CX), constrained (0/1).
void BM_CurveFit(benchmark::State& state)
{
  const ModelCase c = Case(static_cast<int>(state.range(0)));
  const auto curves = Curves(c, 64);
  auto functor = vrex::LevenbergMarquardtModelFitFunctor::New();
  const auto checker = Box(c);
  if (state.range(1))
    functor->SetConstraintChecker(checker);
  auto model = c.parameterizer->GenerateParameterizedModel();
  const auto start = c.parameterizer->GetDefaultInitialParameterization();
  std::size_t k = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(functor->Compute(curves[k++ % curves.size()], model, start));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

const vrex::Image* Series()
{
  static const vrex::Image::Pointer image = [] {
    using SeriesType = itk::Image<float, 4>;
    const ModelCase c = Case(1);
    auto model = c.parameterizer->GenerateParameterizedModel();
    auto series = SeriesType::New();
    SeriesType::SizeType size = { { 64, 64, 16, Frames } };
    series->SetRegions(size);
    SeriesType::SpacingType spacing;
    spacing.Fill(1.0);
    spacing[3] = Frame * 1000.0;
    series->SetSpacing(spacing);
    series->Allocate();
    std::mt19937 generator(3);
    std::normal_distribution<double> noise(0.0, 0.02);
    for (long z = 0; z < 16; ++z)
      for (long y = 0; y < 64; ++y)
        for (long x = 0; x < 64; ++x)
        {
          itk::Array<double> truth(3);
          truth[0] = 0.02 + 0.78 * x / 63.0;
          truth[1] = 0.1 + 0.5 * y / 63.0;
          truth[2] = 0.1 * z / 15.0; // vp = 0 in the first slice
          const auto curve = model->GetSignal(truth);
          for (long t = 0; t < static_cast<long>(Frames); ++t)
            series->SetPixel({ { x, y, z, t } }, static_cast<float>(curve[static_cast<unsigned int>(t)] + noise(generator)));
        }
    auto writer = itk::ImageFileWriter<SeriesType>::New();
    writer->SetInput(series);
    writer->SetFileName("constrained_fit_benchmark.nrrd");
    writer->Update();
    return vrex::Image::Pointer(dynamic_cast<vrex::Image*>(vrex::IOUtil::Load("constrained_fit_benchmark.nrrd").at(0).GetPointer()));
  }();
  return image;
}

unsigned int Threads(const benchmark::State& state)
{
  return state.range(0) == 0 ? itk::MultiThreaderBase::GetGlobalDefaultNumberOfThreads()
                             : static_cast<unsigned int>(state.range(0));
}

void BM_VoxelWiseConstrainedFit(benchmark::State& state)
{
  const ModelCase c = Case(1);
  const auto image = Series();
  auto functor = vrex::LevenbergMarquardtModelFitFunctor::New();
  const auto checker = Box(c);
  functor->SetConstraintChecker(checker);
  for (auto _ : state)
  {
    auto generator = vrex::PixelBasedParameterFitImageGenerator::New();
    generator->SetModelParameterizer(c.parameterizer);
    generator->SetDynamicImage(image);
    generator->SetFitFunctor(functor);
    generator->SetNumberOfThreads(Threads(state));
    generator->Generate();
    benchmark::DoNotOptimize(generator->GetParameterImages());
  }
  state.counters["threads"] = Threads(state);
  state.counters["voxels/s"] = benchmark::Counter(64.0 * 64 * 16 * state.iterations(), benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK(BM_CurveFit)
  ->ArgNames({ "model", "constrained" })
  ->ArgsProduct({ { 0, 1, 2 }, { 0, 1 } })
  ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VoxelWiseConstrainedFit)
  ->Arg(1)
  ->Arg(2)
  ->Arg(4)
  ->Arg(8)
  ->Arg(0)
  ->Iterations(1)
  ->Unit(benchmark::kMillisecond)
  ->UseRealTime();
