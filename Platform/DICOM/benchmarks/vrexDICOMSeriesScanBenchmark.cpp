// What reading a 300-slice series (512 x 512, 16 bits, one file a slice,
// written here with ITK's GDCM image IO; or the series of the file named by
// VREX_DICOM_BENCHMARK_FILE) costs: the header and image information scan
// of every file in this process (and the structure check alone), in one
// helper process for all files, in a helper process per file, what one
// start of the helper costs and what a batch in a waiting helper costs, and
// the reader's whole series read (scan and
// pixels in helper processes) against ITK's own series read in this process,
// alone and while six threads keep ITK's
// thread pool busy with filters on small images.
#include "vrexDICOMFileHeader.h"
#include "vrexDICOMFileStructure.h"
#include "vrexDICOMHelperWork.h"
#include "vrexReaderProcess.h"
#include "vrexDICOMReaderService.h"

#include <itkGDCMImageIO.h>
#include <itkImage.h>
#include <itkImageFileWriter.h>
#include <itkImageSeriesReader.h>
#include <itkMetaDataObject.h>

#include <crgBackgroundThreads.h>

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

void ScanInOneHelper(benchmark::State& state)
{
  const std::vector<std::string> files = SeriesFiles();
  std::vector<std::string> requests;
  for (const std::string& file : files)
    requests.push_back(vrex::detail::HeaderRequest(file, true, true));
  for (auto _ : state)
    benchmark::DoNotOptimize(vrex::detail::RunIsolated(VREX_DICOM_HELPER, requests));
  state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(ScanInOneHelper)->Unit(benchmark::kMillisecond)->UseRealTime();

void ScanInAHelperPerFile(benchmark::State& state)
{
  const std::vector<std::string> files = SeriesFiles();
  for (auto _ : state)
    for (const std::string& file : files)
      benchmark::DoNotOptimize(
        vrex::detail::RunIsolated(VREX_DICOM_HELPER, { vrex::detail::HeaderRequest(file, true, true) }));
  state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(ScanInAHelperPerFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// One start of the helper and one answer (a refused request: no file read).
void HelperStart(benchmark::State& state)
{
  vrex::detail::IsolationLimits limits;
  limits.reuseHelper = false;
  for (auto _ : state)
    benchmark::DoNotOptimize(vrex::detail::RunIsolated(VREX_DICOM_HELPER, { std::string(8, '\0') }, limits));
}
BENCHMARK(HelperStart)->Unit(benchmark::kMillisecond)->UseRealTime();

// One batch of one such request in a helper an earlier batch left waiting.
void HelperBatch(benchmark::State& state)
{
  // A request that ends well, so that the helper serves the next batch.
  const std::string request = vrex::detail::HeaderRequest("/nonexistent.dcm", false, false);
  for (auto _ : state)
    benchmark::DoNotOptimize(vrex::detail::RunIsolated(VREX_DICOM_HELPER, { request }));
}
BENCHMARK(HelperBatch)->Unit(benchmark::kMillisecond)->UseRealTime();

void ReadWholeSeries(benchmark::State& state)
{
  const std::vector<std::string> files = SeriesFiles();
  for (auto _ : state)
    benchmark::DoNotOptimize(vrex::DICOMReaderService::ReadSeries(files.front()));
  state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(ReadWholeSeries)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same series read by ITK's own series reader with its GDCM image IO in
// this process, the read a program without a reader process would do.
void ReadWholeSeriesWithItkInThisProcess(benchmark::State& state)
{
  const std::vector<std::string> files = SeriesFiles();
  using Volume = itk::Image<short, 3>;
  for (auto _ : state)
  {
    auto reader = itk::ImageSeriesReader<Volume>::New();
    reader->SetImageIO(itk::GDCMImageIO::New());
    reader->SetFileNames(files);
    reader->Update();
    benchmark::DoNotOptimize(reader->GetOutput()->GetBufferPointer());
  }
  state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(ReadWholeSeriesWithItkInThisProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void ReadWholeSeriesBesideBusyITK(benchmark::State& state)
{
  const std::vector<std::string> files = SeriesFiles();
  // Six threads run median filters on small volumes through ITK's pool.
  crg::testing::BackgroundThreads busy(
    6, [](unsigned int, unsigned long) { crg::testing::BackgroundThreads::filterInITKThreadPool(); });
  for (auto _ : state)
    benchmark::DoNotOptimize(vrex::DICOMReaderService::ReadSeries(files.front()));
  state.counters["files"] = static_cast<double>(files.size());
  state.counters["filters"] = static_cast<double>(busy.rounds());
}
BENCHMARK(ReadWholeSeriesBesideBusyITK)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
