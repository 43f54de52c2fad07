// Cost of bounded fits against unconstrained fits of the same curves from the
// same starts, on the reference cases of the bounded-fit tests
// (test/data/bounded_fit_reference.txt: standard Tofts, extended Tofts and
// two-compartment exchange curves on Parker's AIF, 151 frames of 2 s, noise
// 0.005 and 0.03, a start far from the truth and the factory's start).
//   BM_ReferenceFits/model/kind: every curve and start of the model fitted
//     unconstrained (kind 0), within the hard box (1) and with soft
//     barriers of width 0.001 at the box (2). Counters: the median time of
//     one fit in us, the median "nr_of_iterations" (residual evaluations
//     with barriers, the optimizer's iterations without).
//   BM_AllReferenceCases: the 336 reference cases with their own
//     constraints (box, the factories' defaults, soft), one after the other.
//   BM_VoxelWiseFit/model/kind: a 64x64x16 series whose voxels hold the
//     model's reference curves in turn, fitted voxel by voxel from the
//     factory's start on every thread. Counter: the median time of one
//     voxel's fit in us (its "optimization_time").
#include "vrexBoundedFitReference.h"

#include <vrexIOUtil.h>
#include <vrexImageCast.h>
#include <vrexLevenbergMarquardtModelFitFunctor.h>
#include <vrexPixelBasedParameterFitImageGenerator.h>

#include <itkImageFileWriter.h>
#include <itkImageRegionIterator.h>
#include <itkImageRegionIteratorWithIndex.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
using vrex::testing::Reference;
using vrex::testing::ReferenceCase;
using vrex::testing::ToArray;

const char* const ModelNames[] = { "tofts", "extended_tofts", "two_compartment_exchange" };
const char* const KindNames[] = { "none", "box", "soft" };

const Reference& LoadReference()
{
  static const Reference reference = vrex::testing::ReadReference(VREX_BOUNDED_FIT_REFERENCE);
  return reference;
}

double Median(std::vector<double> values)
{
  if (values.empty())
    return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t half = values.size() / 2;
  return values.size() % 2 ? values[half] : 0.5 * (values[half - 1] + values[half]);
}

// The functor of a kind: no checker, the hard box or soft barriers.
vrex::LevenbergMarquardtModelFitFunctor::Pointer MakeFunctor(const vrex::testing::ModelSetup& setup, int kind)
{
  auto functor = vrex::LevenbergMarquardtModelFitFunctor::New();
  functor->SetDebugParameterMaps(true);
  if (kind > 0)
  {
    const auto checker = vrex::testing::MakeChecker(setup, kind == 1 ? "box" : "soft");
    functor->SetConstraintChecker(checker);
  }
  return functor;
}

void BM_ReferenceFits(benchmark::State& state)
{
  const Reference& reference = LoadReference();
  const std::string modelName = ModelNames[state.range(0)];
  const int kind = static_cast<int>(state.range(1));
  const auto setup = vrex::testing::MakeSetup(modelName, reference);
  const auto functor = MakeFunctor(setup, kind);
  const auto model = setup.parameterizer->GenerateParameterizedModel();
  // One entry per curve and start: the box cases.
  std::vector<const ReferenceCase*> cases;
  for (const auto& entry : reference.cases)
    if (entry.model == modelName && entry.constraints == "box")
      cases.push_back(&entry);
  std::vector<double> times, evaluations;
  for (auto _ : state)
    for (const ReferenceCase* entry : cases)
    {
      const auto curve = ToArray(entry->curve);
      const auto start = ToArray(entry->startValues);
      const auto begin = std::chrono::steady_clock::now();
      const auto result = functor->Compute(curve, model, start);
      times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
      evaluations.push_back(result[result.GetSize() - 2]);
      benchmark::DoNotOptimize(result);
    }
  state.SetLabel(modelName + " " + KindNames[kind]);
  state.counters["fits"] = static_cast<double>(cases.size());
  state.counters["median_us"] = Median(times);
  state.counters["median_nr_of_iterations"] = Median(evaluations);
}

void BM_AllReferenceCases(benchmark::State& state)
{
  const Reference& reference = LoadReference();
  struct Prepared
  {
    vrex::testing::ModelSetup setup;
    vrex::SimpleBarrierConstraintChecker::Pointer checker;
    vrex::LevenbergMarquardtModelFitFunctor::Pointer functor;
    vrex::ModelBase::Pointer model;
    itk::Array<double> curve, start;
  };
  std::vector<Prepared> fits;
  for (const auto& entry : reference.cases)
  {
    Prepared fit;
    fit.setup = vrex::testing::MakeSetup(entry.model, reference);
    fit.checker = vrex::testing::MakeChecker(fit.setup, entry.constraints);
    fit.functor = vrex::LevenbergMarquardtModelFitFunctor::New();
    fit.functor->SetConstraintChecker(fit.checker);
    fit.model = fit.setup.parameterizer->GenerateParameterizedModel();
    fit.curve = ToArray(entry.curve);
    fit.start = ToArray(entry.startValues);
    fits.push_back(fit);
  }
  for (auto _ : state)
    for (const auto& fit : fits)
      benchmark::DoNotOptimize(fit.functor->Compute(fit.curve, fit.model, fit.start));
  state.counters["cases"] = static_cast<double>(fits.size());
}

// The series of a model's reference curves (one per curve and noise), as
// the workbench loads it.
vrex::Image::Pointer MakeSeries(const Reference& reference, const std::string& modelName)
{
  std::vector<const std::vector<double>*> curves;
  for (const auto& entry : reference.cases)
    if (entry.model == modelName && entry.constraints == "box" && entry.start == "factory")
      curves.push_back(&entry.curve);
  using Series = itk::Image<float, 4>;
  auto series = Series::New();
  const Series::SizeType size = { { 64, 64, 16, reference.grid.GetSize() } };
  series->SetRegions(size);
  Series::SpacingType spacing;
  spacing.Fill(1.0);
  spacing[3] = (reference.grid[1] - reference.grid[0]) * 1000.0;
  series->SetSpacing(spacing);
  series->Allocate();
  for (itk::ImageRegionIteratorWithIndex<Series> it(series, series->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    const auto i = it.GetIndex();
    const std::size_t voxel = static_cast<std::size_t>(i[0] + 64 * (i[1] + 64 * i[2]));
    it.Set(static_cast<float>((*curves[voxel % curves.size()])[static_cast<std::size_t>(i[3])]));
  }
  const std::string path = "constrained_fit_benchmark_" + modelName + ".nrrd";
  auto writer = itk::ImageFileWriter<Series>::New();
  writer->SetInput(series);
  writer->SetFileName(path);
  writer->Update();
  vrex::Image::Pointer image = dynamic_cast<vrex::Image*>(vrex::IOUtil::Load(path).at(0).GetPointer());
  std::remove(path.c_str());
  return image;
}

void BM_VoxelWiseFit(benchmark::State& state)
{
  const Reference& reference = LoadReference();
  const std::string modelName = ModelNames[state.range(0)];
  const int kind = static_cast<int>(state.range(1));
  const auto setup = vrex::testing::MakeSetup(modelName, reference);
  const auto functor = MakeFunctor(setup, kind);
  const auto image = MakeSeries(reference, modelName);
  std::vector<double> times;
  for (auto _ : state)
  {
    auto generator = vrex::PixelBasedParameterFitImageGenerator::New();
    generator->SetModelParameterizer(setup.parameterizer);
    generator->SetDynamicImage(image);
    generator->SetFitFunctor(functor);
    generator->Generate();
    state.PauseTiming();
    itk::Image<double, 3>::Pointer map;
    vrex::CastToItkImage(generator->GetCriterionImages().at("optimization_time"), map);
    for (itk::ImageRegionIterator<itk::Image<double, 3>> it(map, map->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
      times.push_back(it.Get() * 1e6);
    state.ResumeTiming();
  }
  state.SetLabel(modelName + " " + KindNames[kind]);
  state.counters["voxels"] = 64.0 * 64 * 16;
  state.counters["median_us"] = Median(times);
}
} // namespace

BENCHMARK(BM_ReferenceFits)
  ->ArgNames({ "model", "kind" })
  ->ArgsProduct({ { 0, 1, 2 }, { 0, 1, 2 } })
  ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllReferenceCases)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VoxelWiseFit)
  ->ArgNames({ "model", "kind" })
  ->ArgsProduct({ { 0, 1, 2 }, { 0, 1, 2 } })
  ->Iterations(1)
  ->Unit(benchmark::kMillisecond)
  ->UseRealTime();
