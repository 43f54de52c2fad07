#include "vrexImageReaderProcess.h"

#include "vrexException.h"
#include "vrexMemoryLimit.h"
#include "vrexPlatformDiagnostics.h"
#include "vrexReaderProcess.h"

#include <crgImageFileCheck.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>


namespace vrex
{
namespace detail
{
namespace
{
namespace fs = std::filesystem;

const char* const ImageRequest = "image";
const char* const HeaderRequest = "header";

// The helper program beside this library.
const std::string& HelperProgram()
{
  static const std::string program =
    ProgramBesideLibrary(reinterpret_cast<const void*>(&ServeImageReaderRequests), "VrexImageReaderHelper");
  return program;
}

// A request: its kind, the file and this program's memory figures (the
// helper's checks judge by them: the pixels come here).
std::string Request(const char* kind, const std::string& path)
{
  RecordWriter writer;
  writer.Text(kind);
  writer.Text(path);
  const MemoryFigures figures = CurrentMemoryFigures();
  writer.Integer(figures.processLimit);
  writer.Integer(figures.addressSpace);
  writer.Integer(figures.resident);
  return writer.Bytes();
}

// The checks of this request go by the figures of the program it reads for.
class ReadingProgramFigures
{
public:
  explicit ReadingProgramFigures(RecordReader& reader)
  {
    crg::imagefile::MemoryFigures figures;
    figures.processLimit = reader.Integer();
    figures.addressSpace = reader.Integer();
    figures.resident = reader.Integer();
    crg::imagefile::SetMemoryFiguresOfReadingProgram(&figures);
  }
  ~ReadingProgramFigures() { crg::imagefile::SetMemoryFiguresOfReadingProgram(nullptr); }
};

using Messages = std::vector<std::pair<platform::Diagnostics::Level, std::string>>;

void WriteMessages(RecordWriter& writer, const Messages& messages)
{
  writer.Integer(messages.size());
  for (const auto& message : messages)
  {
    writer.Integer(static_cast<std::uint64_t>(message.first));
    writer.Text(message.second);
  }
}

// Logs here what the read logged in the helper, in its order.
void ReplayMessages(RecordReader& reader)
{
  const std::uint64_t count = reader.Integer();
  for (std::uint64_t i = 0; i < count; ++i)
  {
    const auto level = static_cast<platform::Diagnostics::Level>(reader.Integer());
    platform::Diagnostics::Write(level, reader.Text());
  }
}

void WriteMetaData(RecordWriter& writer, const ItkImageIO::MetaData& metaData)
{
  writer.Integer(metaData.size());
  for (const auto& entry : metaData)
  {
    writer.Text(entry.first);
    writer.Text(entry.second);
  }
}

ItkImageIO::MetaData ReadMetaData(RecordReader& reader)
{
  ItkImageIO::MetaData metaData;
  const std::uint64_t count = reader.Integer();
  for (std::uint64_t i = 0; i < count; ++i)
  {
    std::string key = reader.Text();
    metaData[key] = reader.Text();
  }
  return metaData;
}

// What the work logs while it runs, kept for its answer.
class MessageCollector
{
public:
  MessageCollector()
  {
    platform::Diagnostics::SetSink(
      [this](platform::Diagnostics::Level level, const std::string& text) { m_Messages.emplace_back(level, text); });
  }
  ~MessageCollector() { platform::Diagnostics::SetSink(platform::Diagnostics::Sink()); }
  const Messages& Get() const { return m_Messages; }

private:
  Messages m_Messages;
};

// The geometry of the image the helper decoded, exactly as its reader gave
// it.
void WriteLayout(RecordWriter& writer, const ImageLayout& layout)
{
  writer.Integer(static_cast<std::uint64_t>(layout.pixelType.GetPixelType()));
  writer.Integer(static_cast<std::uint64_t>(layout.pixelType.GetComponentType()));
  writer.Integer(layout.pixelType.GetNumberOfComponents());
  writer.Integer(layout.dimension);
  for (const std::size_t value : layout.size)
    writer.Integer(value);
  for (const auto* values : { &layout.origin, &layout.spacing, &layout.direction })
    for (const double value : *values)
      writer.Number(value);
}

Image::Pointer ReadLayout(RecordReader& reader)
{
  const auto pixel = static_cast<itk::IOPixelEnum>(reader.Integer());
  const auto component = static_cast<itk::IOComponentEnum>(reader.Integer());
  const std::size_t components = static_cast<std::size_t>(reader.Integer());
  const auto dimension = static_cast<unsigned int>(reader.Integer());
  if (dimension < 2 || dimension > 4)
    throw std::runtime_error("a damaged record of the reader process");
  std::vector<std::size_t> size(dimension);
  std::vector<double> origin(dimension), spacing(dimension), direction(dimension * dimension);
  for (auto& value : size)
    value = static_cast<std::size_t>(reader.Integer());
  for (auto& value : origin)
    value = reader.Number();
  for (auto& value : spacing)
    value = reader.Number();
  for (auto& value : direction)
    value = reader.Number();
  Image::Pointer image = Image::New();
  image->InitializeByItkMetaData(PixelType(pixel, component, components), dimension, size.data(), origin.data(),
                                 spacing.data(), direction.data());
  return image;
}

// The work of one request in the helper.
IsolatedAnswer Answer(const std::string& request)
{
  RecordReader reader(request);
  const std::string kind = reader.Text();
  const std::string path = reader.Text();
  const ReadingProgramFigures figures(reader);
  MessageCollector messages;
  RecordWriter answer;
  ItkImageIO::MetaData metaData;
  if (kind == HeaderRequest)
  {
    double voxels = 0;
    double bytes = 0;
    const bool read = ReadImageFileHeader(path, metaData, voxels, bytes);
    answer.Integer(read ? 1 : 0);
    answer.Number(voxels);
    answer.Number(bytes);
    WriteMetaData(answer, metaData);
    WriteMessages(answer, messages.Get());
    return IsolatedAnswer(answer.Bytes());
  }
  if (kind != ImageRequest)
    throw std::runtime_error("an unknown request of the reader process");
  // The pixels are decoded straight into shared memory, which the parent
  // maps as the image's pixel block.
  std::shared_ptr<SharedMemory> memory;
  const PixelMemory shared = [&memory](const PixelType& type, std::size_t pixels) {
    memory = SharedMemory::Create(pixels * type.GetSize());
    return ImageDataItem::ImportShared(memory->Data(), type, pixels, memory);
  };
  ImageLayout layout;
  DecodeImageFile(path, metaData, shared, &layout);
  WriteLayout(answer, layout);
  WriteMetaData(answer, metaData);
  WriteMessages(answer, messages.Get());
  return IsolatedAnswer::WithMemory(answer.Bytes(), memory);
}

// The time a read of path may take before its helper is ended: 30 s and
// one more for each 8 MB of the file and its data files.
double ReadTimeLimitSeconds(const std::string& path)
{
  std::error_code error;
  std::uintmax_t bytes = fs::file_size(path, error);
  if (error)
    bytes = 0;
  // A two-file format's data lie beside its header, under the same stem.
  const fs::path file(path);
  const std::string extension = file.extension().string();
  if (extension == ".hdr" || extension == ".nhdr" || extension == ".mhd")
  {
    const fs::path stem = file.parent_path() / file.stem();
    for (const char* data : { ".img", ".img.gz", ".raw", ".raw.gz", ".zraw", ".gz" })
    {
      const std::uintmax_t size = fs::file_size(stem.string() + data, error);
      if (!error)
        bytes += size;
    }
  }
  return ReadTimeLimitForBytes(bytes);
}

IsolationLimits LimitsFor(const std::string& path)
{
  IsolationLimits limits;
  limits.secondsPerItem = ReadTimeLimitSeconds(path);
  // The helper may take what this program may still take: the checks
  // before its allocations judge by the same figure as they would here.
  limits.memoryBudget = MemoryLeftBytes();
  limits.continueAfterStop = false;
  return limits;
}

// The result of one request; throws vrex::Exception naming the file for one
// that did not finish.
IsolatedResult Run(const char* kind, const std::string& path)
{
  std::vector<IsolatedResult> results = RunIsolated(HelperProgram(), { Request(kind, path) }, LimitsFor(path));
  IsolatedResult& result = results.front();
  if (result.state == IsolatedResult::Done)
    return std::move(result);
  if (result.state == IsolatedResult::Failed && result.value.find(path) != std::string::npos)
    vrexThrow() << result.value;
  vrexThrow() << "Cannot read the image \"" << path << "\": "
              << (result.value.empty() ? std::string("the reader did not answer") : result.value) << ".";
}
} // namespace

Image::Pointer ReadImageFileInReaderProcess(const std::string& path, ItkImageIO::MetaData& metaData)
{
  const IsolatedResult result = Run(ImageRequest, path);
  try
  {
    RecordReader reader(result.value);
    Image::Pointer image = ReadLayout(reader);
    metaData = ReadMetaData(reader);
    ReplayMessages(reader);
    const PixelType type = image->GetPixelType(0);
    std::size_t pixels = 1;
    for (unsigned int i = 0; i < image->GetDimension(); ++i)
      pixels *= image->GetDimension(static_cast<int>(i));
    if (!result.memory || result.memory->Size() < std::max<std::size_t>(pixels * type.GetSize(), 1))
      vrexThrow() << "its decoded pixels did not reach this program in full.";
    image->SetChannelItem(ImageDataItem::ImportShared(result.memory->Data(), type, pixels, result.memory), 0);
    return image;
  }
  catch (const vrex::Exception& e)
  {
    vrexThrow() << "Cannot read the image \"" << path << "\": " << e.GetDescription();
  }
  catch (const std::exception& e)
  {
    vrexThrow() << "Cannot read the image \"" << path << "\": " << e.what();
  }
}

bool ReadImageFileHeaderInReaderProcess(const std::string& path, ItkImageIO::MetaData& metaData, double& voxels,
                                        double& bytes)
{
  try
  {
    const IsolatedResult result = Run(HeaderRequest, path);
    RecordReader reader(result.value);
    const bool read = reader.Integer() != 0;
    voxels = reader.Number();
    bytes = reader.Number();
    metaData = ReadMetaData(reader);
    ReplayMessages(reader);
    return read;
  }
  catch (const std::exception&)
  {
    return false;
  }
}

int ServeImageReaderRequests()
{
  return ServeIsolatedRequests(Answer);
}
} // namespace detail
} // namespace vrex
