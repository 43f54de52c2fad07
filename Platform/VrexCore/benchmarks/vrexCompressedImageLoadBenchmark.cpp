// Opening compressed images through the platform's IO (vrex::IOUtil::Load:
// header, checks, decoding into the image) against the least any reader
// does: a plain zlib inflate of the same file's data plus one copy. The files
// are a 512 x 512 x 300 int16 ".nii.gz", the same volume as a compressed
// MetaImage (".mha") and a 256 x 256 x 64 x 40 int16 gzip NRRD of smooth
// random values, written once in the set-up; the same NRRD data once more with
// the kind "list" on its fourth axis, as multi-volume files are written (ITK's
// reader makes that axis the components of a pixel).

#include "vrexIOUtil.h"
#include "vrexImage.h"

#include <itkImage.h>

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

struct CompressedFile
{
  std::string path;
  std::size_t imageBytes;
};

// Smooth values (a sum of waves of random phase) with a little noise, as
// scanners give them.
CompressedFile WriteFile(const std::string& name, const std::vector<unsigned int>& sizes)
{
  const std::string path = (fs::temp_directory_path() / ("vrexCompressedImageLoadBenchmark_" + name)).string();
  auto image = vrex::Image::New();
  image->Initialize(vrex::MakeScalarPixelType<itk::Image<short, 3>>(), static_cast<unsigned int>(sizes.size()),
                    sizes.data());
  std::size_t count = 1;
  for (unsigned int size : sizes)
    count *= size;
  auto* pixels = static_cast<short*>(image->GetChannelData()->GetData());
  std::mt19937 random(11);
  std::uniform_real_distribution<double> phase(0.0, 6.28);
  std::uniform_int_distribution<int> noise(-3, 3);
  const double px = phase(random), py = phase(random), pz = phase(random);
  const std::size_t nx = sizes[0], ny = sizes[1], nz = sizes[2];
  for (std::size_t i = 0; i < count; ++i)
  {
    const double x = static_cast<double>(i % nx), y = static_cast<double>(i / nx % ny),
                 z = static_cast<double>(i / nx / ny % nz), t = static_cast<double>(i / nx / ny / nz);
    pixels[i] = static_cast<short>(800.0 * std::sin(x / 23.0 + px) * std::cos(y / 31.0 + py) +
                                   300.0 * std::sin(z / 7.0 + pz + t / 5.0) + noise(random));
  }
  vrex::IOUtil::Save(image, path);
  return { path, count * sizeof(short) };
}

const CompressedFile& Nifti()
{
  static const CompressedFile file = WriteFile("volume.nii.gz", { 512, 512, 300 });
  return file;
}

const CompressedFile& MetaImage()
{
  static const CompressedFile file = WriteFile("volume.mha", { 512, 512, 300 });
  return file;
}

const CompressedFile& Nrrd()
{
  static const CompressedFile file = WriteFile("series.nrrd", { 256, 256, 64, 40 });
  return file;
}

// The 4D NRRD's gzip stream under a header that gives its fourth axis the
// kind "list".
const CompressedFile& ListNrrd()
{
  static const CompressedFile file = [] {
    const CompressedFile& series = Nrrd();
    std::ifstream in(series.path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string path = (fs::temp_directory_path() / "vrexCompressedImageLoadBenchmark_list.nrrd").string();
    std::ofstream(path, std::ios::binary)
      << "NRRD0004\ntype: short\ndimension: 4\nspace: left-posterior-superior\nsizes: 256 256 64 40\n"
         "space directions: (1,0,0) (0,1,0) (0,0,1) none\nkinds: domain domain domain list\nendian: little\n"
         "encoding: gzip\nspace origin: (0,0,0)\n\n"
      << bytes.substr(bytes.find("\n\n") + 2);
    return CompressedFile{ path, series.imageBytes };
  }();
  return file;
}

// Where the zlib or gzip stream of the file begins: after a NRRD header's
// blank line, after a MetaImage header's ElementDataFile line, else at the
// start.
std::size_t StreamOffset(const std::string& bytes)
{
  if (bytes.compare(0, 4, "NRRD") == 0)
    return bytes.find("\n\n") + 2;
  const std::string local = "ElementDataFile = LOCAL\n";
  const std::size_t found = bytes.find(local);
  return found == std::string::npos ? 0 : found + local.size();
}

void OpenThroughThePlatform(benchmark::State& state, const CompressedFile& file)
{
  for (auto _ : state)
  {
    std::vector<vrex::BaseData::Pointer> loaded = vrex::IOUtil::Load(file.path);
    benchmark::DoNotOptimize(loaded.front().GetPointer());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.imageBytes));
}

// The file read into memory, its stream inflated into one buffer and copied
// into another, the image's.
void InflateAndCopy(benchmark::State& state, const CompressedFile& file)
{
  for (auto _ : state)
  {
    std::ifstream in(file.path, std::ios::binary);
    const auto length = static_cast<std::size_t>(fs::file_size(file.path));
    std::unique_ptr<char[]> bytes(new char[length]);
    in.read(bytes.get(), static_cast<std::streamsize>(length));
    const std::size_t offset = StreamOffset(std::string(bytes.get(), std::min<std::size_t>(length, 4096)));
    std::unique_ptr<char[]> decoded(new char[file.imageBytes + 4096]);
    z_stream stream{};
    inflateInit2(&stream, 15 + 32);
    stream.next_in = reinterpret_cast<Bytef*>(bytes.get() + offset);
    stream.avail_in = static_cast<uInt>(length - offset);
    stream.next_out = reinterpret_cast<Bytef*>(decoded.get());
    stream.avail_out = static_cast<uInt>(file.imageBytes + 4096);
    inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    std::unique_ptr<char[]> image(new char[file.imageBytes]);
    std::memcpy(image.get(), decoded.get() + (stream.total_out - file.imageBytes), file.imageBytes);
    benchmark::DoNotOptimize(image.get());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.imageBytes));
}

void BM_NiftiGz_IOUtilLoad(benchmark::State& state)
{
  OpenThroughThePlatform(state, Nifti());
}
void BM_NiftiGz_InflateAndCopy(benchmark::State& state)
{
  InflateAndCopy(state, Nifti());
}
void BM_CompressedMha_IOUtilLoad(benchmark::State& state)
{
  OpenThroughThePlatform(state, MetaImage());
}
void BM_CompressedMha_InflateAndCopy(benchmark::State& state)
{
  InflateAndCopy(state, MetaImage());
}
void BM_GzipNrrd4D_IOUtilLoad(benchmark::State& state)
{
  OpenThroughThePlatform(state, Nrrd());
}
void BM_GzipNrrd4D_InflateAndCopy(benchmark::State& state)
{
  InflateAndCopy(state, Nrrd());
}
void BM_GzipNrrdListAxis_IOUtilLoad(benchmark::State& state)
{
  OpenThroughThePlatform(state, ListNrrd());
}
void BM_GzipNrrdListAxis_InflateAndCopy(benchmark::State& state)
{
  InflateAndCopy(state, ListNrrd());
}
} // namespace

BENCHMARK(BM_NiftiGz_IOUtilLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NiftiGz_InflateAndCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompressedMha_IOUtilLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompressedMha_InflateAndCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GzipNrrd4D_IOUtilLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GzipNrrd4D_InflateAndCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GzipNrrdListAxis_IOUtilLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GzipNrrdListAxis_InflateAndCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

// The files are removed when the benchmarks are done.
int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  std::error_code ignored;
  for (const char* name : { "volume.nii.gz", "volume.mha", "series.nrrd", "list.nrrd" })
    fs::remove(fs::temp_directory_path() / (std::string("vrexCompressedImageLoadBenchmark_") + name), ignored);
  return 0;
}
