// Field-by-field inversion and combination-field generation on a 128^3 field,
// with 1 to N threads (the argument), to show how both scale with the cores.

#include "crgFieldByFieldInversionFunctor.h"
#include "crgGenericFieldGeneratingCombinationFunctor.h"
#include "crgPreCachedRegistrationKernel.h"

#include "itkAffineTransform.h"
#include "itkImageRegionIteratorWithIndex.h"
#include "itkMultiThreaderBase.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <thread>

namespace
{
  using FieldType = itk::Image<itk::Vector<double, 3>, 3>;
  using FieldTransformType = itk::GenericVectorFieldTransform<double, 3, 3>;
  using KernelType = crg::core::PreCachedRegistrationKernel<3, 3>;
  constexpr unsigned int fieldEdge = 128;

  /** A smooth field of displacements up to a voxel that vanishes at the border. */
  FieldType::Pointer makeField()
  {
    auto field = FieldType::New();
    FieldType::SizeType size;
    size.Fill(fieldEdge);
    field->SetRegions(size);
    field->Allocate();
    const double pi = std::acos(-1.0);
    itk::ImageRegionIteratorWithIndex<FieldType> it(field, field->GetLargestPossibleRegion());
    for (; !it.IsAtEnd(); ++it)
    {
      double product = 1.0;
      double r[3];
      for (unsigned int k = 0; k < 3; ++k)
      {
        r[k] = static_cast<double>(it.GetIndex()[k]) / (fieldEdge - 1);
        product *= std::sin(pi * r[k]);
      }
      FieldType::PixelType v;
      for (unsigned int k = 0; k < 3; ++k)
      {
        v[k] = product * std::cos(pi * (r[(k + 1) % 3] - 0.5));
      }
      it.Set(v);
    }
    return field;
  }

  struct Fixture
  {
    Fixture()
    {
      field = makeField();
      auto transform = FieldTransformType::New();
      transform->SetDisplacementField(field);
      fieldKernel = KernelType::New();
      fieldKernel->setTransformModel(transform);
      representation = crg::core::createFieldRepresentation(*field);

      auto affine = itk::AffineTransform<double, 3>::New();
      affine->Scale(1.05);
      affine->Translate(itk::Vector<double, 3>(0.7));
      affineKernel = KernelType::New();
      affineKernel->setTransformModel(affine);
    }

    FieldType::Pointer field;
    KernelType::Pointer fieldKernel;
    KernelType::Pointer affineKernel;
    crg::core::FieldRepresentationDescriptor<3>::Pointer representation;
  };

  Fixture& fixture()
  {
    static Fixture instance;
    return instance;
  }

  /** Filters created from now on run on exactly as many threads as the
   * argument says: ITK's platform threader starts one thread per work unit,
   * whereas its default pool splits the work into more units than threads and
   * keeps every thread it ever started. */
  void useThreads(benchmark::State& state)
  {
    itk::MultiThreaderBase::SetGlobalDefaultThreader(itk::MultiThreaderBase::ThreaderEnum::Platform);
    itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(static_cast<itk::ThreadIdType>(state.range(0)));
  }

  void BM_FieldByFieldInversion(benchmark::State& state)
  {
    Fixture& f = fixture();
    useThreads(state);
    auto functor = crg::core::functors::FieldByFieldInversionFunctor<3, 3>::New(f.fieldKernel, f.representation);
    for (auto _ : state)
    {
      auto transform = functor->generateTransform();
      benchmark::DoNotOptimize(transform.GetPointer());
    }
    state.SetItemsProcessed(state.iterations() * fieldEdge * fieldEdge * fieldEdge);
  }

  void BM_CombinationFieldGeneration(benchmark::State& state)
  {
    Fixture& f = fixture();
    useThreads(state);
    auto functor = crg::core::functors::GenericFieldGeneratingCombinationFunctor<3, 3, 3>::New(
      f.affineKernel, f.fieldKernel, f.representation);
    functor->setNullPointUsage(true);
    for (auto _ : state)
    {
      auto transform = functor->generateTransform();
      benchmark::DoNotOptimize(transform.GetPointer());
    }
    state.SetItemsProcessed(state.iterations() * fieldEdge * fieldEdge * fieldEdge);
  }

  void threadCounts(benchmark::internal::Benchmark* benchmark)
  {
    const long cores = std::max(1u, std::thread::hardware_concurrency());
    for (long threads = 1; threads < cores; threads *= 2)
    {
      benchmark->Arg(threads);
    }
    benchmark->Arg(cores);
  }
} // namespace

BENCHMARK(BM_FieldByFieldInversion)->Apply(threadCounts)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CombinationFieldGeneration)
  ->Apply(threadCounts)
  ->UseRealTime()
  ->Unit(benchmark::kMillisecond)
  ->Iterations(3);
