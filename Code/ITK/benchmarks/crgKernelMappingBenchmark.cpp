// Points per second mapped through a matrix kernel and through field kernels,
// against ITK's own transforms on the same model.

#include "crgFieldByFileLoadFunctor.h"
#include "crgLazyRegistrationKernel.h"
#include "crgPreCachedRegistrationKernel.h"

#include "itkAffineTransform.h"
#include "itkDisplacementFieldTransform.h"
#include "itkImageFileWriter.h"
#include "itkImageRegionIteratorWithIndex.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

namespace
{
  using FieldType = itk::Image<itk::Vector<double, 3>, 3>;
  using PointType = itk::Point<double, 3>;
  // A 64^3 grid of three doubles per voxel makes a field of 6 MiB, so its size in memory grows
  // with the cube of this number.
  constexpr unsigned int fieldEdge = 64;
  constexpr std::size_t pointCount = 4096;

  struct Fixture
  {
    Fixture()
    {
      field = FieldType::New();
      FieldType::SizeType size;
      size.Fill(fieldEdge);
      field->SetRegions(size);
      FieldType::SpacingType spacing;
      spacing[0] = 1.1;
      spacing[1] = 0.9;
      spacing[2] = 2.0;
      field->SetSpacing(spacing);
      field->Allocate();
      // The iterator reads the buffer and the region, so it can be made only after SetRegions and
      // Allocate.
      itk::ImageRegionIteratorWithIndex<FieldType> it(field, field->GetLargestPossibleRegion());
      for (; !it.IsAtEnd(); ++it)
      {
        const auto& i = it.GetIndex();
        FieldType::PixelType v;
        // Sines and cosines keep every component within -1 and 1 and change slowly from voxel to
        // voxel: one step along x changes v[0] by at most 1/9.
        v[0] = std::sin(i[0] / 9.0);
        v[1] = std::cos(i[1] / 7.0);
        v[2] = std::sin((i[0] + i[2]) / 11.0);
        it.Set(v);
      }
      fieldPath = (std::filesystem::temp_directory_path() / "crgKernelMappingBenchmarkField.nrrd").string();
      auto writer = itk::ImageFileWriter<FieldType>::New();
      writer->SetInput(field);
      writer->SetFileName(fieldPath);
      // The file has to be complete before makeFunctor is called, because the functor gets the
      // path and not the field in memory.
      writer->Update();

      // The fixed seed gives every run of one build the same points, so timings of different runs
      // compare like with like.
      std::mt19937 rng(1);
      // Indices run from 0 up to, but not including, 63, the last voxel centre. Every point
      // therefore has voxels on both sides along each axis.
      std::uniform_real_distribution<double> dist(0.0, fieldEdge - 1.0);
      for (std::size_t n = 0; n < pointCount; ++n)
      {
        itk::ContinuousIndex<double, 3> cindex;
        for (unsigned int d = 0; d < 3; ++d)
        {
          cindex[d] = dist(rng);
        }
        PointType p;
        // Origin and direction keep ITK's defaults, so only the spacing acts: index (10, 10, 10)
        // becomes the point (11, 9, 20).
        field->TransformContinuousIndexToPhysicalPoint(cindex, p);
        points.push_back(p);
      }
    }
    ~Fixture()
    {
      std::remove(fieldPath.c_str());
    }

    FieldType::Pointer field;
    std::string fieldPath;
    std::vector<PointType> points;
  };

  // The first call builds the fixture and later calls return the same one, so its file stays in
  // place until the program ends.
  Fixture& fixture()
  {
    static Fixture f;
    return f;
  }

  crg::core::functors::FieldByFileLoadFunctor<3, 3>::Pointer makeFunctor()
  {
    auto functor = crg::core::functors::FieldByFileLoadFunctor<3, 3>::New(
      fixture().fieldPath, crg::core::createFieldRepresentationOfMetaImageFile<3>(fixture().fieldPath));
    // Both field kernels take their functor from here and so run with the same null point setting.
    functor->setNullPointUsage(true);
    return functor;
  }

  template <class TMapper>
  void mapAll(benchmark::State& state, const TMapper& map)
  {
    // Fetched ahead of the loop, so that building the fixture on first use is not timed.
    const auto& points = fixture().points;
    PointType sum;
    sum.Fill(0);
    for (auto _ : state)
    {
      for (const auto& p : points)
      {
        const PointType mapped = map(p);
        // The sum makes each mapped point count towards a result. Together with DoNotOptimize it
        // keeps the compiler from dropping the mapping as dead code.
        sum[0] += mapped[0];
      }
      benchmark::DoNotOptimize(sum);
    }
    // One iteration maps 4096 points, so 100 iterations report 409600 items, from which the
    // library derives the rate.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(points.size()));
  }

  /** Maps through the kernel's non-virtual entry, as registrations do. */
  template <class TKernel>
  void mapAllThroughKernel(benchmark::State& state, const TKernel& kernel)
  {
    mapAll(state, [&](const PointType& p) {
      PointType out;
      kernel.mapPoint(p, out);
      return out;
    });
  }

  itk::AffineTransform<double, 3>::Pointer makeAffine()
  {
    auto affine = itk::AffineTransform<double, 3>::New();
    affine->Rotate3D(itk::Vector<double, 3>(1.0), 0.2);
    affine->Scale(1.05);
    itk::Vector<double, 3> shift;
    shift[0] = 3;
    shift[1] = -2;
    shift[2] = 7;
    // Translate composes after rotation and scaling, so the shift is not scaled and the origin
    // maps to (3, -2, 7).
    affine->Translate(shift);
    return affine;
  }
} // namespace

static void BM_ItkAffineTransform(benchmark::State& state)
{
  auto affine = makeAffine();
  mapAll(state, [&](const PointType& p) { return affine->TransformPoint(p); });
}
BENCHMARK(BM_ItkAffineTransform);

static void BM_MatrixKernel(benchmark::State& state)
{
  auto kernel = crg::core::PreCachedRegistrationKernel<3, 3>::New();
  kernel->setTransformModel(makeAffine());
  mapAllThroughKernel(state, *kernel);
}
BENCHMARK(BM_MatrixKernel);

static void BM_ItkDisplacementFieldTransform(benchmark::State& state)
{
  auto transform = itk::DisplacementFieldTransform<double, 3>::New();
  transform->SetDisplacementField(fixture().field);
  mapAll(state, [&](const PointType& p) { return transform->TransformPoint(p); });
}
BENCHMARK(BM_ItkDisplacementFieldTransform);

static void BM_PreCachedFieldKernel(benchmark::State& state)
{
  auto kernel = crg::core::PreCachedRegistrationKernel<3, 3>::New();
  kernel->setTransformModel(makeFunctor()->generateTransform());
  mapAllThroughKernel(state, *kernel);
}
BENCHMARK(BM_PreCachedFieldKernel);

static void BM_LazyFieldKernel(benchmark::State& state)
{
  auto kernel = crg::core::LazyRegistrationKernel<3, 3>::New();
  kernel->setTransformFunctor(makeFunctor());
  // Generation happens here; otherwise the first mapped point would trigger it inside the timed
  // loop.
  kernel->precomputeKernel();
  mapAllThroughKernel(state, *kernel);
}
BENCHMARK(BM_LazyFieldKernel);

static void BM_LazyFieldKernelEightThreads(benchmark::State& state)
{
  // one kernel shared by all threads (thread-safe static initialisation)
  static const auto kernel = [] {
    auto k = crg::core::LazyRegistrationKernel<3, 3>::New();
    k->setTransformFunctor(makeFunctor());
    k->precomputeKernel();
    return k;
  }();
  mapAllThroughKernel(state, *kernel);
}
// Real time relates the points of all eight threads to the wall clock instead of to CPU time.
BENCHMARK(BM_LazyFieldKernelEightThreads)->Threads(8)->UseRealTime();
