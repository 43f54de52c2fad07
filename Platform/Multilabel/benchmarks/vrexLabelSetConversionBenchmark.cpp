// What making a label image a segmentation costs by the number of its
// labels: a 256 x 256 image whose pixels hold 0 to labels - 1 in turn, as
// the workbench's "--segmentation" converts it (one label per value).
#include "vrexLabelSetImageHelper.h"

#include <vrexImageCast.h>

#include <itkImage.h>

#include <benchmark/benchmark.h>

namespace
{
void ConvertLabels(benchmark::State& state)
{
  using ImageType = itk::Image<unsigned short, 3>;
  auto source = ImageType::New();
  source->SetRegions(ImageType::SizeType{ { 256, 256, 1 } });
  source->Allocate();
  const auto labels = static_cast<std::size_t>(state.range(0));
  unsigned short* pixels = source->GetBufferPointer();
  for (std::size_t i = 0; i < 256u * 256u; ++i)
    pixels[i] = static_cast<unsigned short>(i % labels);
  const vrex::Image::Pointer image = vrex::ImportItkImage(source.GetPointer());
  for (auto _ : state)
    benchmark::DoNotOptimize(vrex::ConvertImageToLabelSetImage(image, "labels"));
  state.counters["labels"] = static_cast<double>(labels - 1);
}
BENCHMARK(ConvertLabels)->Arg(2)->Arg(256)->Arg(8192)->Arg(65536)->Unit(benchmark::kMillisecond);
} // namespace
