// Every statistic with 100-bin histograms of the Colin27 head of Debian's
// mricron-data, under the AAL atlas and as a whole with zeros ignored,
// beside a plain ITK pipeline of the same job (LabelStatisticsImageFilter
// with its histograms). Rates are voxels of the head per second.

#include "../test/common/vrexStatisticsTestImages.h"

#include <vrexIgnorePixelMaskGenerator.h>
#include <vrexImageStatisticsCalculator.h>
#include <vrexMultiLabelMaskGenerator.h>

#include <itkBinaryThresholdImageFilter.h>
#include <itkLabelStatisticsImageFilter.h>

#include <benchmark/benchmark.h>

namespace
{
using namespace vrex::statisticstest;
using ItkImage = itk::Image<unsigned char, 3>;

// Members initialise in declaration order: atlas must stay above labelSet, and head above voxels,
// because the later initialisers read the earlier ones.
struct Images
{
  vrex::Image::Pointer head = LoadImage(TemplatePath("ch2.nii.gz"));
  vrex::Image::Pointer atlas = LoadImage(TemplatePath("aal.nii.gz"));
  vrex::LabelSetImage::Pointer labelSet = MakeLabelSet(atlas, TemplatePath("aal.nii.txt"));
  std::size_t voxels = head->GetVolumeData(0)->GetNumberOfPixels();
};

// The function-local static loads the files once, on the first call, and every later call shares
// them. The benchmarks reach it before their timed loops, so loading is not measured.
const Images& GetImages()
{
  static const Images images;
  return images;
}

void RunCalculator(benchmark::State& state, vrex::MaskGenerator* mask, vrex::MaskGenerator* secondary)
{
  const auto& images = GetImages();
  for (auto _ : state)
  {
    // A new calculator for each iteration, because GetStatistics() returns its stored container
    // while the inputs are unchanged; a reused one would compute only once.
    auto calculator = vrex::ImageStatisticsCalculator::New();
    calculator->SetInputImage(images.head);
    calculator->SetMask(mask);
    calculator->SetSecondaryMask(secondary);
    calculator->SetNBinsForHistogramStatistics(100);
    benchmark::DoNotOptimize(calculator->GetStatistics());
  }
  state.SetItemsProcessed(state.iterations() * images.voxels);
}

// A copy as a plain ITK image, so that the ITK pipeline runs on its own.
ItkImage::Pointer ToItk(const vrex::Image* image)
{
  ItkImage::Pointer copy;
  vrex::CastToItkImage(image, copy);
  return copy;
}

// labels is read only when ignoreZeros is false. The head is converted before the loop, so that
// copy is not timed.
void RunItk(benchmark::State& state, const ItkImage* labels, bool ignoreZeros)
{
  const auto& images = GetImages();
  const auto head = ToItk(images.head);
  for (auto _ : state)
  {
    auto filter = itk::LabelStatisticsImageFilter<ItkImage, ItkImage>::New();
    filter->SetInput(head);
    // Label 1 for the non-zero voxels.
    auto threshold = itk::BinaryThresholdImageFilter<ItkImage, ItkImage>::New();
    // The threshold belongs to the timed work, as Update() below also runs it. With only the lower
    // bound set, 0 maps to label 0 and 1 to 255 map to label 1.
    if (ignoreZeros)
    {
      threshold->SetInput(head);
      threshold->SetLowerThreshold(1);
      threshold->SetInsideValue(1);
      threshold->SetOutsideValue(0);
      filter->SetLabelInput(threshold->GetOutput());
    }
    else
      filter->SetLabelInput(labels);
    filter->UseHistogramsOn();
    // 100 bins over the fixed range 0 to 255 are 2.55 wide for every label, whereas the calculator
    // spans each region's own Min to Max.
    filter->SetHistogramParameters(100, 0, 255);
    filter->Update();
    benchmark::DoNotOptimize(filter->GetMean(1));
  }
  state.SetItemsProcessed(state.iterations() * images.voxels);
}
} // namespace

static void BM_HeadUnderAtlas_Calculator(benchmark::State& state)
{
  auto mask = vrex::MultiLabelMaskGenerator::New();
  mask->SetLabelSetImage(GetImages().labelSet);
  RunCalculator(state, mask, nullptr);
}
// Wall-clock time, since the calculator works on ITK's thread pool and the calling thread's CPU
// time would miss the workers.
BENCHMARK(BM_HeadUnderAtlas_Calculator)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_HeadUnderAtlas_ItkLabelStatistics(benchmark::State& state)
{
  // The temporary image lives until the end of this full expression, so the raw pointer stays
  // valid throughout RunItk.
  RunItk(state, ToItk(GetImages().atlas), false);
}
BENCHMARK(BM_HeadUnderAtlas_ItkLabelStatistics)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_WholeHeadWithoutZeros_Calculator(benchmark::State& state)
{
  auto ignore = vrex::IgnorePixelMaskGenerator::New();
  ignore->SetInputImage(GetImages().head);
  ignore->SetIgnoredPixelValue(0);
  RunCalculator(state, nullptr, ignore);
}
BENCHMARK(BM_WholeHeadWithoutZeros_Calculator)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_WholeHeadWithoutZeros_ItkLabelStatistics(benchmark::State& state)
{
  RunItk(state, nullptr, true);
}
BENCHMARK(BM_WholeHeadWithoutZeros_ItkLabelStatistics)->Unit(benchmark::kMillisecond)->UseRealTime();
