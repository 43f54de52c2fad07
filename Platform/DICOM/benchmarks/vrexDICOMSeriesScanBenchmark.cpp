// What reading a 300-slice series (512 x 512, 16 bits, one file a slice,
// written here with ITK's GDCM image IO; or the series of the file named by
// VREX_DICOM_BENCHMARK_FILE) costs: the header and image information scan
// of every file in this process (and the structure check alone), in one
// child process for all files, in a child process per file, and the
// reader's whole series read (scan and pixels in child processes).
#include "vrexDICOMFileHeader.h"
#include "vrexDICOMFileStructure.h"
#include "vrexDICOMIsolation.h"
#include "vrexDICOMReaderService.h"

#include <itkGDCMImageIO.h>
#include <itkImage.h>
#include <itkImageFileWriter.h>
#include <itkMetaDataObject.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

std::vector<std::string> SeriesFiles()
{
  static std::vector<std::string> files;
  if (!files.empty())
    return files;
  fs::path directory;
  if (const char* given = std::getenv("VREX_DICOM_BENCHMARK_FILE"))
    directory = fs::path(given).parent_path();
  else
  {
    directory = fs::temp_directory_path() / "vrex-dicom-benchmark-series";
    fs::create_directories(directory);
    using Slice = itk::Image<short, 3>;
    for (int k = 0; k < 300; ++k)
    {
      const fs::path file = directory / ("ct" + std::to_string(1000 + k) + ".dcm");
      if (fs::exists(file))
        continue;
      auto slice = Slice::New();
      Slice::SizeType size = { { 512, 512, 1 } };
      slice->SetRegions(size);
      slice->Allocate();
      short* pixels = slice->GetBufferPointer();
      for (std::size_t i = 0; i < 512u * 512u; ++i)
        pixels[i] = static_cast<short>((i * 7 + k * 13) % 2000);
      const double spacing[3] = { 0.5, 0.5, 0.5 };
      const double origin[3] = { -125, -125, -150 + 0.5 * k };
      slice->SetSpacing(spacing);
      slice->SetOrigin(origin);
      auto& tags = slice->GetMetaDataDictionary();
      itk::EncapsulateMetaData<std::string>(tags, "0020|000e", "1.2.826.0.1.3680043.2.1125.88.300");
      itk::EncapsulateMetaData<std::string>(tags, "0008|0018", "1.2.826.0.1.3680043.2.1125.88.300." + std::to_string(k + 1));
      itk::EncapsulateMetaData<std::string>(tags, "0020|0013", std::to_string(k + 1));
      itk::EncapsulateMetaData<std::string>(tags, "0008|0060", "CT");
      auto io = itk::GDCMImageIO::New();
      io->KeepOriginalUIDOn();
      auto writer = itk::ImageFileWriter<Slice>::New();
      writer->SetImageIO(io);
      writer->SetInput(slice);
      writer->SetFileName(file.string());
      writer->Update();
    }
  }
  for (const auto& entry : fs::directory_iterator(directory))
    if (entry.is_regular_file())
      files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

std::string Scan(const std::string& path)
{
  vrex::detail::DICOMFileHeader header;
  if (vrex::detail::ReadDICOMFileHeader(path, header, true) && header.hasPixelData)
    vrex::detail::ReadDICOMImageInformation(header);
  return vrex::detail::EncodeDICOMFileHeader(header);
}

void StructureCheckOnly(benchmark::State& state)
{
  const std::vector<std::string> files = SeriesFiles();
  for (auto _ : state)
    for (const std::string& file : files)
    {
      std::string problem;
      benchmark::DoNotOptimize(vrex::detail::CheckDICOMFileStructure(file, problem));
    }
  state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(StructureCheckOnly)->Unit(benchmark::kMillisecond);

void ScanInThisProcess(benchmark::State& state)
{
  const std::vector<std::string> files = SeriesFiles();
  for (auto _ : state)
    for (const std::string& file : files)
      benchmark::DoNotOptimize(Scan(file));
  state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(ScanInThisProcess)->Unit(benchmark::kMillisecond);

void ScanInOneChild(benchmark::State& state)
{
  const std::vector<std::string> files = SeriesFiles();
  for (auto _ : state)
    benchmark::DoNotOptimize(
      vrex::detail::RunIsolated(files.size(), [&files](std::size_t i) { return Scan(files[i]); }));
  state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(ScanInOneChild)->Unit(benchmark::kMillisecond);

void ScanInAChildPerFile(benchmark::State& state)
{
  const std::vector<std::string> files = SeriesFiles();
  for (auto _ : state)
    for (const std::string& file : files)
      benchmark::DoNotOptimize(vrex::detail::RunIsolated(1, [&file](std::size_t) { return Scan(file); }));
  state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(ScanInAChildPerFile)->Unit(benchmark::kMillisecond);

void ReadWholeSeries(benchmark::State& state)
{
  const std::vector<std::string> files = SeriesFiles();
  for (auto _ : state)
    benchmark::DoNotOptimize(vrex::DICOMReaderService::ReadSeries(files.front()));
  state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(ReadWholeSeries)->Unit(benchmark::kMillisecond);
} // namespace
