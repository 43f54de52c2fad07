// The 3D relative conversion of the concentration converter on the
// full-resolution Colin27 head (mricron-data's ch2, 181 x 217 x 181):
// from the click (the toolkit images of signal and baseline) to the stored
// node, against a plain ITK Subtract / Divide / Multiply pipeline on the same
// images.
#include <vrexConcentrationConversion.h>

#include <vrexImageCast.h>
#include <vrexStandaloneDataStorage.h>

#include <itkAddImageFilter.h>
#include <itkDivideImageFilter.h>
#include <itkImageFileReader.h>
#include <itkMultiplyImageFilter.h>
#include <itkSubtractImageFilter.h>

#include <benchmark/benchmark.h>

#include <filesystem>

namespace
{
using Volume = itk::Image<double, 3>;
// Read by both TheHead and HeadMissing, so the presence check and the reader look at the same
// file.
const char* const HeadPath = "/usr/share/mricron/templates/ch2.nii.gz";

// The head B and S = 1.5·B + 10.
struct Head
{
  Volume::Pointer base;
  Volume::Pointer signal;
};

// The function-local static is built once, on the first call, so both benchmarks share one B and
// one S and the file is read a single time.
const Head& TheHead()
{
  static const Head head = [] {
    Head h;
    auto reader = itk::ImageFileReader<Volume>::New();
    reader->SetFileName(HeadPath);
    reader->Update();
    h.base = reader->GetOutput();
    auto scale = itk::MultiplyImageFilter<Volume, Volume, Volume>::New();
    scale->SetInput(h.base);
    scale->SetConstant(1.5);
    auto shift = itk::AddImageFilter<Volume, Volume, Volume>::New();
    shift->SetInput(scale->GetOutput());
    shift->SetConstant(10.0);
    // Updating the last filter pulls the reader's output through the scaling as well; a voxel of
    // 100 ends as 1.5·100 + 10 = 160.
    shift->Update();
    h.signal = shift->GetOutput();
    return h;
  }();
  return head;
}

// Has to be asked before TheHead(), whose reader throws when the file is absent. SkipWithError
// just marks the run, so the caller must return itself.
bool HeadMissing(benchmark::State& state)
{
  if (std::filesystem::exists(HeadPath))
    return false;
  state.SkipWithError("mricron-data is not installed");
  return true;
}

void BM_ViewConversion3DRelative(benchmark::State& state)
{
  if (HeadMissing(state))
    return;
  const vrex::Image::Pointer signal = vrex::ImportItkImage(TheHead().signal.GetPointer());
  const vrex::Image::Pointer base = vrex::ImportItkImage(TheHead().base.GetPointer());
  auto storage = vrex::StandaloneDataStorage::New();
  auto parent = vrex::DataNode::New();
  parent->SetName("Perf");
  parent->SetData(signal);
  storage->Add(parent);
  for (auto _ : state)
  {
    // Relative with factor 2: B = 100 and S = 160 give 60·2/100 = 1.2.
    vrex::Image::Pointer concentration = vrex::ConvertConcentration3D(signal, base, false, true, 2.0);
    vrex::DataNode::Pointer node = vrex::AddConcentrationNode(storage, concentration, "Perf_Concentration", parent);
    benchmark::DoNotOptimize(node.GetPointer());
    // The removal stays out of the timing; thanks to it each iteration meets a storage that holds
    // just the parent.
    state.PauseTiming();
    storage->Remove(node);
    state.ResumeTiming();
  }
  // Items are voxels, 181·217·181 = 7109137 per iteration for this head, so the rate reads as
  // voxels per second.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(TheHead().base->GetBufferedRegion().GetNumberOfPixels()));
}
// Wall-clock time, because ITK filters may spread work over threads that the main thread's CPU
// time does not count.
BENCHMARK(BM_ViewConversion3DRelative)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ItkPipeline3DRelative(benchmark::State& state)
{
  if (HeadMissing(state))
    return;
  for (auto _ : state)
  {
    // The filters are made anew each time: an ITK pipeline whose inputs have not changed would not
    // compute again on Update.
    auto subtract = itk::SubtractImageFilter<Volume, Volume, Volume>::New();
    subtract->SetInput1(TheHead().signal);
    subtract->SetInput2(TheHead().base);
    auto divide = itk::DivideImageFilter<Volume, Volume, Volume>::New();
    divide->SetInput1(subtract->GetOutput());
    divide->SetInput2(TheHead().base);
    auto multiply = itk::MultiplyImageFilter<Volume, Volume, Volume>::New();
    multiply->SetInput(divide->GetOutput());
    multiply->SetConstant(2.0);
    multiply->Update();
    benchmark::DoNotOptimize(multiply->GetOutput()->GetBufferPointer());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(TheHead().base->GetBufferedRegion().GetNumberOfPixels()));
}
BENCHMARK(BM_ItkPipeline3DRelative)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
