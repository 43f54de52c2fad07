// Reading an image file in the reader process (vrex::ItkImageIO::ReadImageFile:
// the request, the checks and ITK's read in the helper, the pixels decoded
// into shared memory and mapped here) against the same read in this process
// (ReadImageFileInThisProcess), on a 512 x 512 x 300 int16 ".nii.gz", a raw
// NRRD of 1.5 GB (1024 x 1024 x 750 int16) and a 256 x 256 x 64 x 40 int16
// gzip NRRD, written once in the set-up (the large one only when the
// temporary folder has room for it).
#include "vrexImage.h"
#include "vrexItkImageIO.h"

#include <itkImage.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

struct ImageFile
{
  std::string path;
  std::size_t imageBytes = 0;
};

// Smooth values with a little noise, as scanners give them.
ImageFile WriteFile(const std::string& name, const std::vector<unsigned int>& sizes)
{
  const std::string path = (fs::temp_directory_path() / ("vrexReaderProcessLoadBenchmark_" + name)).string();
  auto image = vrex::Image::New();
  image->Initialize(vrex::MakeScalarPixelType<itk::Image<short, 3>>(), static_cast<unsigned int>(sizes.size()),
                    sizes.data());
  std::size_t count = 1;
  for (unsigned int size : sizes)
    count *= size;
  auto* pixels = static_cast<short*>(image->GetChannelData()->GetData());
  std::mt19937 random(11);
  std::uniform_int_distribution<int> noise(-3, 3);
  const std::size_t nx = sizes[0], ny = sizes[1];
  for (std::size_t i = 0; i < count; ++i)
  {
    const double x = static_cast<double>(i % nx), y = static_cast<double>(i / nx % ny),
                 z = static_cast<double>(i / nx / ny);
    pixels[i] = static_cast<short>(800.0 * std::sin(x / 23.0) * std::cos(y / 31.0) + 300.0 * std::sin(z / 7.0) +
                                   noise(random));
  }
  vrex::ItkImageIO::WriteImageFile(image, path);
  return { path, count * sizeof(short) };
}

const ImageFile& Nifti()
{
  static const ImageFile file = WriteFile("volume.nii.gz", { 512, 512, 300 });
  return file;
}

const ImageFile& Series()
{
  static const ImageFile file = WriteFile("series.nrrd", { 256, 256, 64, 40 });
  return file;
}

// A raw NRRD of 1.5 GB: its header, then the voxels as they lie.
const ImageFile& LargeRaw()
{
  static const ImageFile file = []() {
    ImageFile large;
    const std::uint64_t bytes = std::uint64_t(1024) * 1024 * 750 * 2;
    std::error_code error;
    if (fs::space(fs::temp_directory_path(), error).available < bytes + (std::uint64_t(1) << 30))
      return large;
    large.path = (fs::temp_directory_path() / "vrexReaderProcessLoadBenchmark_large.nrrd").string();
    std::ofstream out(large.path, std::ios::binary);
    out << "NRRD0004\ntype: short\ndimension: 3\nsizes: 1024 1024 750\nendian: little\nencoding: raw\n\n";
    std::vector<short> slice(1024 * 1024);
    for (int z = 0; z < 750; ++z)
    {
      for (std::size_t i = 0; i < slice.size(); ++i)
        slice[i] = static_cast<short>((i % 1024) + (i / 1024) + z);
      out.write(reinterpret_cast<const char*>(slice.data()), static_cast<std::streamsize>(slice.size() * 2));
    }
    large.imageBytes = bytes;
    return large;
  }();
  return file;
}

void Read(benchmark::State& state, const ImageFile& file, bool inReaderProcess)
{
  if (file.path.empty())
  {
    state.SkipWithError("the temporary folder has no room for the file");
    return;
  }
  for (auto _ : state)
  {
    vrex::Image::Pointer image = inReaderProcess ? vrex::ItkImageIO::ReadImageFile(file.path)
                                                 : vrex::ItkImageIO::ReadImageFileInThisProcess(file.path);
    benchmark::DoNotOptimize(image->GetChannelData(0)->GetData());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.imageBytes));
}

void BM_NiftiGz_InThisProcess(benchmark::State& state)
{
  Read(state, Nifti(), false);
}
void BM_NiftiGz_InReaderProcess(benchmark::State& state)
{
  Read(state, Nifti(), true);
}
void BM_RawNrrd1_5GB_InThisProcess(benchmark::State& state)
{
  Read(state, LargeRaw(), false);
}
void BM_RawNrrd1_5GB_InReaderProcess(benchmark::State& state)
{
  Read(state, LargeRaw(), true);
}
void BM_GzipNrrd4D_InThisProcess(benchmark::State& state)
{
  Read(state, Series(), false);
}
void BM_GzipNrrd4D_InReaderProcess(benchmark::State& state)
{
  Read(state, Series(), true);
}
} // namespace

BENCHMARK(BM_NiftiGz_InThisProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NiftiGz_InReaderProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawNrrd1_5GB_InThisProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RawNrrd1_5GB_InReaderProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_GzipNrrd4D_InThisProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GzipNrrd4D_InReaderProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
