// Cost of handing a 256^3 image pair to an algorithm that takes float images:
// CRGAlgorithmHelper::SetData for a short pair (cast path) and a float pair
// (copy path), against two plain itk::CastImageFilter or itk::ImageDuplicator
// runs (the ratio is the hand-over's overhead: dispatch, views, checks).
#include "crgDummyImageRegistrationAlgorithm.h"
#include "vrexCRGAlgorithmHelper.h"
#include "vrexDummyRegIDPolicy.h"

#include <vrexImageCast.h>

#include <itkCastImageFilter.h>
#include <itkImageDuplicator.h>
#include <itkImageRegionIteratorWithIndex.h>

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
  using FloatImage = itk::Image<float, 3>;
  using ShortImage = itk::Image<short, 3>;
  using AlgorithmType = crg::algorithm::DummyImageRegistrationAlgorithm<FloatImage, FloatImage, vrex::DummyRegIDPolicy>;

  // The waves stay within -1000 and 1000, which fits into a short. Conversion to short drops the
  // fraction: voxel (0, 0, 0) is 0 for phase 0, and for phase 1 it is 1000 * sin(1) = 841.47,
  // stored as 841.
  template <class TImage>
  typename TImage::Pointer makeImage(double phase)
  {
    auto image = TImage::New();
    typename TImage::SizeType size;
    size.Fill(256);
    image->SetRegions(typename TImage::RegionType(size));
    image->Allocate();
    itk::ImageRegionIteratorWithIndex<TImage> it(image, image->GetLargestPossibleRegion());
    for (; !it.IsAtEnd(); ++it)
    {
      const auto& index = it.GetIndex();
      it.Set(static_cast<typename TImage::PixelType>(1000.0 * std::sin(index[0] / 17.0 + phase) *
                                                     std::cos(index[1] / 23.0 - index[2] / 31.0)));
    }
    return image;
  }

  template <class TImage>
  struct Pair
  {
    // Members are initialised in the order of declaration, so the two ITK images have to stay
    // above the wrapped images made from them.
    typename TImage::Pointer moving = makeImage<TImage>(0.0);
    typename TImage::Pointer target = makeImage<TImage>(1.0);
    vrex::Image::Pointer vrexMoving = vrex::ImportItkImage(moving.GetPointer());
    vrex::Image::Pointer vrexTarget = vrex::ImportItkImage(target.GetPointer());
  };

  template <class TImage>
  const Pair<TImage>& pair()
  {
    // Built once for each pixel type at the first call and then shared. The benchmarks call pair()
    // before their timed loop, so filling the images is not measured.
    static const Pair<TImage> images;
    return images;
  }

  template <class TImage>
  void helperSetData(benchmark::State& state)
  {
    const auto& images = pair<TImage>();
    auto algorithm = AlgorithmType::New();
    vrex::CRGAlgorithmHelper helper(algorithm);
    for (auto _ : state)
    {
      helper.SetData(images.vrexMoving, images.vrexTarget);
      // Using the result keeps the compiler from treating the hand-over as unneeded work.
      benchmark::DoNotOptimize(algorithm->getMovingImage().GetPointer());
    }
    // Counts voxels of both images: 2 * 256^3 = 33554432 for each iteration. The 64-bit iteration
    // count stands first, so the whole product is computed in 64 bits.
    state.SetItemsProcessed(state.iterations() * 2 * 256 * 256 * 256);
  }

  void plainCast(benchmark::State& state)
  {
    const auto& images = pair<ShortImage>();
    auto algorithm = AlgorithmType::New();
    for (auto _ : state)
    {
      FloatImage::Pointer results[2];
      // Target comes first here, so results[0] goes to setTargetImage below; the order of this
      // list and the two setters must be changed together.
      const ShortImage* inputs[2] = { images.target, images.moving };
      for (int i = 0; i < 2; ++i)
      {
        // A new filter in each round allocates a new output, so the allocation is part of the
        // measured time.
        auto cast = itk::CastImageFilter<ShortImage, FloatImage>::New();
        cast->SetInput(inputs[i]);
        cast->Update();
        results[i] = cast->GetOutput();
      }
      algorithm->setTargetImage(results[0]);
      algorithm->setMovingImage(results[1]);
      benchmark::DoNotOptimize(algorithm->getMovingImage().GetPointer());
    }
    state.SetItemsProcessed(state.iterations() * 2 * 256 * 256 * 256);
  }

  void plainDuplicate(benchmark::State& state)
  {
    const auto& images = pair<FloatImage>();
    auto algorithm = AlgorithmType::New();
    for (auto _ : state)
    {
      FloatImage::Pointer results[2];
      // Moving comes first here, the reverse of plainCast, and the indices in the setters below
      // are swapped to match.
      const FloatImage* inputs[2] = { images.moving, images.target };
      for (int i = 0; i < 2; ++i)
      {
        auto duplicator = itk::ImageDuplicator<FloatImage>::New();
        duplicator->SetInputImage(inputs[i]);
        duplicator->Update();
        results[i] = duplicator->GetOutput();
      }
      algorithm->setTargetImage(results[1]);
      algorithm->setMovingImage(results[0]);
      benchmark::DoNotOptimize(algorithm->getMovingImage().GetPointer());
    }
    state.SetItemsProcessed(state.iterations() * 2 * 256 * 256 * 256);
  }
} // namespace

// Wall time is used because ITK filters can spread their work over several threads, which the CPU
// time of the main thread would not show. Each SetData entry is followed by the plain ITK run it
// is to be divided by.
BENCHMARK_TEMPLATE(helperSetData, ShortImage)->Name("SetData/short/cast")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(plainCast)->Name("ITK/short/CastImageFilter")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(helperSetData, FloatImage)->Name("SetData/float/copy")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(plainDuplicate)->Name("ITK/float/ImageDuplicator")->Unit(benchmark::kMillisecond)->UseRealTime();
