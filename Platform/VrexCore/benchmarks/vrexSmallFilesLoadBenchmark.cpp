// Opening 1,000 small images (8 x 8 x 2 int16 raw NRRD files, written once in
// the set-up) through the platform's IO (vrex::IOUtil::Load): what this
// program does per file beside the read itself (the look at the file that
// chooses its reader, on a thread of its own) shows here.
#include "vrexIOUtil.h"
#include "vrexImage.h"
#include "vrexItkImageIO.h"

#include <itkImage.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The folder of the files, removed when the program ends.
struct Folder
{
  Folder() { fs::create_directories(path); }
  ~Folder()
  {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  const fs::path path = fs::temp_directory_path() / "vrexSmallFilesLoadBenchmark";
};

// The files, written at the first call.
const std::vector<std::string>& SmallFiles()
{
  static const Folder folder;
  static const std::vector<std::string> paths = []() {
    const unsigned int sizes[] = { 8, 8, 2 };
    auto image = vrex::Image::New();
    image->Initialize(vrex::MakeScalarPixelType<itk::Image<short, 3>>(), 3, sizes);
    auto* pixels = static_cast<short*>(image->GetChannelData()->GetData());
    for (int i = 0; i < 128; ++i)
      pixels[i] = static_cast<short>(i);
    std::vector<std::string> written;
    for (int k = 0; k < 1000; ++k)
    {
      written.push_back((folder.path / ("f" + std::to_string(k) + ".nrrd")).string());
      vrex::ItkImageIO::WriteImageFile(image, written.back());
    }
    return written;
  }();
  return paths;
}

void BM_Load1000SmallFiles(benchmark::State& state)
{
  const std::vector<std::string>& paths = SmallFiles();
  for (auto _ : state)
    for (const std::string& path : paths)
      benchmark::DoNotOptimize(vrex::IOUtil::Load(path).front().GetPointer());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * paths.size()));
}
} // namespace

BENCHMARK(BM_Load1000SmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
