#include "vrexImageReaderProcess.h"

#include "vrexException.h"
#include "vrexImageGeometryBounds.h"
#include "vrexMemoryLimit.h"
#include "vrexPlatformDiagnostics.h"
#include "vrexReadableText.h"
#include "vrexReaderProcess.h"

#include <crgImageFileCheck.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include <sys/stat.h>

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
    : m_Program(Program(reader))
    , m_Scope(m_Program)
  {
  }

private:
  static crg::imagefile::ReadingProgram Program(RecordReader& reader)
  {
    crg::imagefile::ReadingProgram program;
    program.figures.processLimit = reader.Integer();
    program.figures.addressSpace = reader.Integer();
    program.figures.resident = reader.Integer();
    // The data files the checks find in a header count in the read's time.
    program.dataFileObserver = ReportIsolatedDataFile;
    return program;
  }
  const crg::imagefile::ReadingProgram m_Program;
  const crg::imagefile::ReadingProgram::Scope m_Scope;
};

// A value of the answer that cannot be: the answer is refused.
[[noreturn]] void RefuseAnswer(const std::string& why)
{
  throw std::runtime_error(UnusableAnswerText(why));
}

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

// The most messages of one read that are logged here: a file may make its
// reader warn without end, and a log of them would bury what matters.
constexpr std::uint64_t MostReplayedMessages = 100;

// Logs here what the read logged in the helper, in its order: its first
// MostReplayedMessages, each cut by ReadableText, and how many more there
// were.
void ReplayMessages(RecordReader& reader)
{
  const std::uint64_t count = reader.Integer();
  for (std::uint64_t i = 0; i < count; ++i)
  {
    const std::uint64_t level = reader.Integer();
    if (level > static_cast<std::uint64_t>(platform::Diagnostics::Level::Debug))
      RefuseAnswer("a message of the unknown level " + std::to_string(level));
    std::string text = reader.Text();
    if (i < MostReplayedMessages)
      platform::Diagnostics::Write(static_cast<platform::Diagnostics::Level>(level), ReadableText(std::move(text)));
  }
  if (count > MostReplayedMessages)
    platform::Diagnostics::Warning("The reader logged " + std::to_string(count - MostReplayedMessages) +
                                   " more messages for this file, which are left out.");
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

// The pixel type of an answer, which must be one an image can hold: a known
// kind of pixel of a known component type, with the components its kind
// has (1 to 65535 for vectors).
PixelType ReadPixelType(RecordReader& reader)
{
  using P = itk::IOPixelEnum;
  const std::uint64_t pixel = reader.Integer();
  const std::uint64_t component = reader.Integer();
  const std::uint64_t components = reader.Integer();
  const auto kind = static_cast<P>(pixel);
  const auto componentType = static_cast<itk::IOComponentEnum>(component);
  std::uint64_t required = 0;
  switch (kind)
  {
    case P::SCALAR:
      // ITK reads a grey image with alpha (PNG, TIFF) as a scalar pixel of
      // two components.
      break;
    case P::RGB:
      required = 3;
      break;
    case P::RGBA:
      required = 4;
      break;
    case P::OFFSET:
    case P::VECTOR:
    case P::POINT:
    case P::COVARIANTVECTOR:
    case P::SYMMETRICSECONDRANKTENSOR:
    case P::DIFFUSIONTENSOR3D:
    case P::COMPLEX:
    case P::FIXEDARRAY:
    case P::ARRAY:
    case P::MATRIX:
    case P::VARIABLELENGTHVECTOR:
    case P::VARIABLESIZEMATRIX:
      break;
    default:
      RefuseAnswer("a pixel type of the unknown kind " + std::to_string(pixel));
  }
  if (component > 64 || PixelType::ComponentSize(componentType) == 0)
    RefuseAnswer("a pixel of the unknown component type " + std::to_string(component));
  if (components == 0 || components > 65535 || (required != 0 && components != required))
    RefuseAnswer(std::to_string(components) + " components of a " + itk::ImageIOBase::GetPixelTypeAsString(kind) +
                 " pixel");
  return PixelType(kind, componentType, static_cast<std::size_t>(components));
}

// Refuses, naming the file, a grid of the answer that ITK's
// index-to-physical matrices cannot be made of (see ImageGeometryProblem):
// the programs' ITK views of the image would abort on it.
void CheckAnswerGeometry(const std::string& path, const std::vector<double>& origin, const std::vector<double>& spacing,
                         const std::vector<double>& direction)
{
  const std::string problem = ImageGeometryProblem(static_cast<unsigned int>(origin.size()), origin.data(),
                                                   spacing.data(), direction.data());
  if (!problem.empty())
    throw std::runtime_error("Cannot read the image \"" + path + "\": " + problem + ".");
}

// The image of the layout the helper sent for path, checked as an answer:
// 2 to 4 axes of sizes whose product, with the pixel's bytes, is a number of
// bytes (in pixelBytes), and finite, bounded geometry.
Image::Pointer ReadLayout(RecordReader& reader, const std::string& path, std::uint64_t& pixelBytes)
{
  const PixelType type = ReadPixelType(reader);
  const std::uint64_t dimension = reader.Integer();
  if (dimension < 2 || dimension > 4)
    RefuseAnswer("an image of " + std::to_string(dimension) + " dimensions");
  std::vector<std::uint64_t> sizes(dimension);
  for (auto& value : sizes)
  {
    value = reader.Integer();
    if (value > std::numeric_limits<unsigned int>::max())
      RefuseAnswer("an image of " + std::to_string(value) + " pixels along an axis");
  }
  pixelBytes = AnswerPixelBytes(sizes, type.GetSize());
  std::vector<double> origin(dimension), spacing(dimension), direction(dimension * dimension);
  for (auto* values : { &origin, &spacing, &direction })
    for (auto& value : *values)
    {
      value = reader.Number();
      if (!std::isfinite(value))
        RefuseAnswer("a geometry that is not finite");
    }
  CheckAnswerGeometry(path, origin, spacing, direction);
  const std::vector<std::size_t> size(sizes.begin(), sizes.end());
  Image::Pointer image = Image::New();
  image->InitializeByItkMetaData(type, static_cast<unsigned int>(dimension), size.data(), origin.data(),
                                 spacing.data(), direction.data());
  return image;
}

// The file of a read of path and, for a two-file format (a gzip pair
// x.hdr.gz, x.img.gz is a pair all the same), the names its data may have
// beside its header under the same stem, whether they exist or not.
std::vector<std::string> CompanionFiles(const std::string& path)
{
  std::vector<std::string> files{ path };
  fs::path file(path);
  std::string extension = file.extension().string();
  if (extension == ".gz" && file.stem().extension() == ".hdr")
  {
    file = file.parent_path() / file.stem();
    extension = ".hdr";
  }
  if (extension == ".hdr" || extension == ".nhdr" || extension == ".mhd")
  {
    const fs::path stem = file.parent_path() / file.stem();
    for (const char* data : { ".img", ".img.gz", ".raw", ".raw.gz", ".zraw", ".gz" })
      files.push_back(stem.string() + data);
  }
  return files;
}

// The work of one request in the helper.
IsolatedAnswer Answer(const std::string& request)
{
  RecordReader reader(request);
  const std::string kind = reader.Text();
  const std::string path = reader.Text();
  const ReadingProgramFigures figures(reader);
  // Neither the file nor a data file beside it under its stem may be a pipe
  // or a device, which would hold the reader that opens it.
  for (const std::string& file : CompanionFiles(path))
    RefuseSpecialFile(file);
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

// The files of a read of path that their names show: the file and, for a
// two-file format, the data beside its header under the same stem. (Data
// files of other names count as the helper finds them, see
// ReportIsolatedDataFile.)
std::vector<std::string> FilesOfRead(const std::string& path)
{
  std::vector<std::string> files{ path };
  std::error_code error;
  const std::vector<std::string> companions = CompanionFiles(path);
  for (std::size_t i = 1; i < companions.size(); ++i)
    if (fs::is_regular_file(companions[i], error))
      files.push_back(companions[i]);
  return files;
}

// The time a read of path may take before its helper is ended, to begin
// with: 30 s and one more for each 8 MB of the files its names show.
double ReadTimeLimitSeconds(const std::vector<std::string>& files)
{
  // What their blocks hold: a sparse file's apparent size is no measure.
  std::uint64_t bytes = 0;
  for (const std::string& file : files)
  {
    struct stat status{};
    if (::stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode))
      bytes += std::min<std::uint64_t>(static_cast<std::uint64_t>(status.st_size),
                                       static_cast<std::uint64_t>(status.st_blocks) * 512);
  }
  return ReadTimeLimitForBytes(bytes);
}

IsolationLimits LimitsFor(const std::string& path)
{
  IsolationLimits limits;
  limits.countedFiles = FilesOfRead(path);
  limits.secondsPerItem = ReadTimeLimitSeconds(limits.countedFiles);
  // The helper may take what this program may still take: the checks
  // before its allocations judge by the same figure as they would here.
  limits.memoryBudget = MemoryLeftBytes();
  limits.continueAfterStop = false;
  return limits;
}

// The result of one request, which check has taken before its helper
// serves again; throws vrex::Exception naming the file for one that did not
// finish or that check refused.
IsolatedResult Run(const char* kind, const std::string& path, const IsolatedAnswerCheck& check)
{
  std::vector<IsolatedResult> results =
    RunIsolated(HelperProgram(), { Request(kind, path) }, LimitsFor(path), IsolatedResultPlace(), check);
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
  // The answer is checked as it arrives: a helper whose answer is refused
  // is ended, never kept for another read.
  Image::Pointer image;
  Run(ImageRequest, path, [&](std::size_t, IsolatedResult& result) {
    try
    {
      RecordReader reader(result.value);
      std::uint64_t bytes = 0;
      image = ReadLayout(reader, path, bytes);
      metaData = ReadMetaData(reader);
      ReplayMessages(reader);
      if (!reader.AtEnd())
        RefuseAnswer("more than an image's header");
      CheckAnswerMemory(result.memory.get(), bytes);
      const PixelType type = image->GetPixelType(0);
      image->SetChannelItem(
        ImageDataItem::ImportShared(result.memory->Data(), type, static_cast<std::size_t>(bytes / type.GetSize()),
                                    result.memory),
        0);
    }
    catch (const vrex::Exception& e)
    {
      image = nullptr;
      throw std::runtime_error(e.GetDescription());
    }
    catch (...)
    {
      image = nullptr;
      throw;
    }
  });
  return image;
}

bool ReadImageFileHeaderInReaderProcess(const std::string& path, ItkImageIO::MetaData& metaData, double& voxels,
                                        double& bytes)
{
  try
  {
    bool read = false;
    Run(HeaderRequest, path, [&](std::size_t, IsolatedResult& result) {
      RecordReader reader(result.value);
      read = reader.Integer() != 0;
      voxels = reader.Number();
      bytes = reader.Number();
      metaData = ReadMetaData(reader);
      ReplayMessages(reader);
    });
    // Sizes that are no count are no header.
    return read && std::isfinite(voxels) && std::isfinite(bytes) && voxels >= 0 && bytes >= 0;
  }
  catch (const vrex::Exception&)
  {
    return false;
  }
}

void AnswerImageReadsInThisProcess()
{
  AnswerRequestsInThisProcess("VrexImageReaderHelper", Answer);
}

int ServeImageReaderRequests()
{
  return ServeIsolatedRequests(Answer);
}
} // namespace detail
} // namespace vrex
