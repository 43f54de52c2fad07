// The initial level window every image node gets (value range and the
// quantile window of the bulk, from bounded samples) against the value range
// alone, which it adds to: a 256^3 float volume and a 3D+t series of 60
// frames of 128 x 128 x 16 floats, both with outliers of +-1e9.

#include "vrexImage.h"
#include "vrexLevelWindow.h"

#include <itkImage.h>

#include <benchmark/benchmark.h>

namespace
{
vrex::Image::Pointer MakeImage(unsigned int x, unsigned int y, unsigned int z, unsigned int t)
{
  auto image = vrex::Image::New();
  const unsigned int dims[4] = { x, y, z, t };
  image->Initialize(vrex::MakeScalarPixelType<itk::Image<float, 3>>(), t > 1 ? 4 : 3, dims);
  const std::size_t voxels = static_cast<std::size_t>(x) * y * z;
  std::vector<float> values(voxels);
  for (unsigned int step = 0; step < t; ++step)
  {
    for (std::size_t i = 0; i < voxels; ++i)
      values[i] = static_cast<float>((i * 7919 + step) % 1000);
    values[step % voxels] = 1e9f;
    values[(step * 31) % voxels] = -1e9f;
    image->SetVolume(values.data(), step);
  }
  return image;
}

const vrex::Image* Volume()
{
  static const vrex::Image::Pointer image = MakeImage(256, 256, 256, 1);
  return image;
}

const vrex::Image* Series()
{
  static const vrex::Image::Pointer image = MakeImage(128, 128, 16, 60);
  return image;
}

void BM_RangeOnly(benchmark::State& state, const vrex::Image* (*image)())
{
  const vrex::Image* data = image();
  for (auto _ : state)
  {
    vrex::LevelWindow levelWindow;
    levelWindow.SetAuto(data);
    benchmark::DoNotOptimize(levelWindow);
  }
}

void BM_Initial(benchmark::State& state, const vrex::Image* (*image)())
{
  const vrex::Image* data = image();
  for (auto _ : state)
  {
    vrex::LevelWindow levelWindow;
    levelWindow.SetInitial(data);
    benchmark::DoNotOptimize(levelWindow);
  }
}

BENCHMARK_CAPTURE(BM_RangeOnly, volume256, Volume)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Initial, volume256, Volume)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RangeOnly, series60, Series)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Initial, series60, Series)->Unit(benchmark::kMillisecond);
} // namespace
