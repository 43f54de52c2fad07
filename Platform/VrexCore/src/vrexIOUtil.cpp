#include "vrexIOUtil.h"

#include "vrexCustomMimeType.h"
#include "vrexDataNode.h"
#include "vrexException.h"
#include "vrexExceptionText.h"
#include "vrexIFileReader.h"
#include "vrexIFileWriter.h"
#include "vrexMemoryLimit.h"
#include "vrexReadCancellation.h"
#include "vrexReadableText.h"
#include "vrexReaderProcess.h"
#include "vrexStringProperty.h"

#include "vrexPlatformDiagnostics.h"

#include <crgImageFileCheck.h>

#include <pxGetModuleContext.h>
#include <pxModuleRegistry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vrex
{
namespace
{
struct ReaderChoice
{
  std::unique_ptr<IFileReader> reader;
  LoadInfo::ReaderCandidate candidate;
};

struct WriterChoice
{
  std::unique_ptr<IFileWriter> writer;
  IFileIO::ConfidenceLevel confidence;
  int ranking;
};

// The user's text of a reader's or writer's failure; its full text, with
// source locations, goes to the log at debug level.
std::string ExceptionText(const std::exception_ptr& error, const std::string& what)
{
  try
  {
    std::rethrow_exception(error);
  }
  catch (const std::bad_alloc&)
  {
    // An allocation the checks before it did not foresee: the user learns
    // what the program may still take, not "std::bad_alloc".
    return "it needs more memory than this program may still take " + MemoryFiguresText() + ".";
  }
  catch (const ReadCancelled& e)
  {
    // No reader's failure: the read that was cancelled says so once.
    return UserTextOf(e);
  }
  catch (const std::exception& e)
  {
    // A failure may quote a value of the file of any length: the log line
    // is cut as a refusal is.
    platform::Diagnostics::Debug(ReadableText(what + ": " + e.what()));
    return UserTextOf(e);
  }
  catch (...)
  {
    return "an unknown exception";
  }
}

IFileIO::ConfidenceLevel SafeConfidence(const IFileIO& io)
{
  try
  {
    return io.GetConfidenceLevel();
  }
  catch (...)
  {
    return IFileIO::Unsupported;
  }
}

// Clones of every registered service of interface I whose mime type applies
// to path, in registry order (ranking, then registration).
template <class I>
std::vector<std::unique_ptr<I>> ClonesFor(const std::string& path)
{
  px::ModuleRegistry::ProcessAutoLoads();
  px::ModuleContext* context = px::GetModuleContext();
  std::vector<std::unique_ptr<I>> clones;
  for (const auto& reference : context->template GetServiceReferences<I>())
  {
    // A look whose answer nobody waits for any more stops (see
    // LookAtFileWithin).
    if (ReadCancellation::CurrentIsCancelled())
      break;
    I* service = context->GetService(reference);
    if (!service)
      continue;
    try
    {
      const CustomMimeType* mimeType = service->GetMimeType();
      if (mimeType && mimeType->AppliesTo(path))
        clones.emplace_back(service->Clone());
    }
    catch (...)
    {
      // A service that cannot even be asked is no candidate.
    }
    context->UngetService(reference);
  }
  return clones;
}

// What this program learns of a file before a reader reads it: what it is
// where it is no regular file, else the readers that take it (the mime
// types and the readers' confidence look at its name and first bytes), and,
// where none does, why it cannot be opened (errno; 0 when it can).
struct FileLook
{
  std::string special;
  std::vector<ReaderChoice> choices;
  int openError = 0;
};

FileLook LookAtFile(const std::string& path)
{
  FileLook look;
  look.special = crg::imagefile::SpecialFileKind(path);
  if (!look.special.empty())
    return look;
  for (auto& reader : ClonesFor<IFileReader>(path))
  {
    if (ReadCancellation::CurrentIsCancelled())
      break;
    reader->SetInput(path);
    ReaderChoice choice;
    choice.candidate.confidence = SafeConfidence(*reader);
    if (choice.candidate.confidence == IFileIO::Unsupported)
      continue;
    choice.candidate.description = reader->GetDescription();
    choice.candidate.mimeTypeName = reader->GetMimeType()->GetName();
    choice.candidate.ranking = reader->GetRanking();
    choice.candidate.reader = reader.get();
    choice.reader = std::move(reader);
    look.choices.push_back(std::move(choice));
  }
  std::stable_sort(look.choices.begin(), look.choices.end(), [](const ReaderChoice& a, const ReaderChoice& b) {
    if (a.candidate.confidence != b.candidate.confidence)
      return a.candidate.confidence > b.candidate.confidence;
    return a.candidate.ranking > b.candidate.ranking;
  });
  if (look.choices.empty())
  {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    look.openError = fd < 0 ? errno : 0;
    if (fd >= 0)
      ::close(fd);
  }
  return look;
}

// LookAtFile within the base time limit of a read (the file's size is part
// of the look; see LookWithin): a file that does not answer is refused at
// that limit, by name.
FileLook LookAtFileWithin(const std::string& path)
{
  auto look = std::make_shared<FileLook>();
  const double seconds = detail::ReadTimeLimitForBytes(0);
  if (!detail::LookWithin([look, path]() { *look = LookAtFile(path); }, seconds))
  {
    char limit[32];
    std::snprintf(limit, sizeof limit, "%.0f s", seconds);
    vrexThrow() << "Unable to load file: " << path << "\n  The file did not answer within " << limit
                << " when it was looked at to choose its reader (a mount that does not answer?): it is not read.";
  }
  return std::move(*look);
}

std::vector<ReaderChoice> FindReaders(const std::string& path)
{
  FileLook look = LookAtFileWithin(path);
  return std::move(look.choices);
}

bool InHierarchy(const BaseData* data, const std::string& className)
{
  const std::vector<std::string> hierarchy = data->GetClassHierarchy();
  return std::find(hierarchy.begin(), hierarchy.end(), className) != hierarchy.end();
}

std::vector<WriterChoice> FindWriters(const BaseData* data, const std::string& path)
{
  std::vector<WriterChoice> choices;
  for (auto& writer : ClonesFor<IFileWriter>(path))
  {
    if (!InHierarchy(data, writer->GetBaseDataType()))
      continue;
    writer->SetInput(data);
    writer->SetOutputLocation(path);
    const IFileIO::ConfidenceLevel confidence = SafeConfidence(*writer);
    if (confidence == IFileIO::Unsupported)
      continue;
    const int ranking = writer->GetRanking();
    choices.push_back({ std::move(writer), confidence, ranking });
  }
  std::stable_sort(choices.begin(), choices.end(), [](const WriterChoice& a, const WriterChoice& b) {
    if (a.confidence != b.confidence)
      return a.confidence > b.confidence;
    return a.ranking > b.ranking;
  });
  return choices;
}

struct LoadResult
{
  std::vector<BaseData::Pointer> data;
  std::string name;
};

LoadResult LoadOne(const std::string& path, const ReaderOptionsFunctorBase* options)
{
  FileLook look = LookAtFileWithin(path);
  if (!look.special.empty())
    vrexThrow() << "Unable to load file: " << path << "\n  The file is " << look.special
                << ", not a regular file: it is not read.";
  std::vector<ReaderChoice>& choices = look.choices;
  LoadInfo info;
  info.path = path;
  for (const auto& choice : choices)
    info.readers.push_back(choice.candidate);
  if (options && !(*options)(info))
    vrexThrow() << "Unable to load file: " << path << "\n  Loading was cancelled by the reader options.";

  std::ostringstream reasons;
  for (const auto& candidate : info.readers)
  {
    IFileReader* reader = candidate.reader;
    if (!reader)
      continue;
    try
    {
      std::vector<BaseData::Pointer> data = reader->Read();
      data.erase(std::remove(data.begin(), data.end(), BaseData::Pointer()), data.end());
      if (!data.empty())
        return { data, reader->GetMimeType()->GetFilenameWithoutExtension(path) };
      reasons << "\n  " << candidate.description << ": the reader returned no data.";
    }
    catch (...)
    {
      reasons << "\n  " << candidate.description << ": "
              << ExceptionText(std::current_exception(), "Loading " + path + " with " + candidate.description);
    }
  }
  if (info.readers.empty())
  {
    // A file that cannot be opened: its real cause, not a format's.
    const int openError = look.openError;
    if (openError == ENOENT || openError == ENOTDIR)
      reasons << "\n  The file does not exist.";
    else if (openError != 0)
      reasons << "\n  The file cannot be opened: " << std::strerror(openError) << ".";
    else if (choices.empty())
      reasons << "\n  No registered reader supports this file.";
    else
      reasons << "\n  The reader options left no reader to try.";
  }
  vrexThrow() << "Unable to load file: " << path << reasons.str();
}
} // namespace

std::vector<BaseData::Pointer> IOUtil::Load(const std::string& path, const ReaderOptionsFunctorBase* options)
{
  return LoadOne(path, options).data;
}

std::vector<BaseData::Pointer> IOUtil::Load(const std::string& path, const ReaderOptionsFunctorBase& options)
{
  return LoadOne(path, &options).data;
}

std::vector<BaseData::Pointer> IOUtil::Load(const std::string& path, const ReaderOptionsFunctorBase* options,
                                            std::string& name)
{
  LoadResult result = LoadOne(path, options);
  name = std::move(result.name);
  return std::move(result.data);
}

DataStorage::SetOfObjects::Pointer IOUtil::Load(const std::vector<std::string>& paths,
                                                DataStorage& storage,
                                                const ReaderOptionsFunctorBase* options)
{
  std::vector<LoadResult> results;
  for (const std::string& path : paths)
    results.push_back(LoadOne(path, options));
  auto nodes = DataStorage::SetOfObjects::New();
  for (const auto& result : results)
    for (const auto& data : result.data)
    {
      auto node = DataNode::New();
      node->SetData(data);
      node->SetName(result.name);
      nodes->push_back(node);
    }
  for (const auto& node : *nodes)
    storage.Add(node);
  return nodes;
}

DataStorage::SetOfObjects::Pointer IOUtil::Load(const std::string& path,
                                                DataStorage& storage,
                                                const ReaderOptionsFunctorBase* options)
{
  return Load(std::vector<std::string>{ path }, storage, options);
}

void IOUtil::Save(const BaseData* data, const std::string& path, bool setPathProperty)
{
  if (!data)
    vrexThrow() << "Unable to save data to: " << path << "\n  No data was given.";
  std::vector<WriterChoice> choices = FindWriters(data, path);
  std::ostringstream reasons;
  for (auto& choice : choices)
  {
    try
    {
      choice.writer->Write();
      if (setPathProperty)
      {
        // The path records where the data now lives; it is bookkeeping, not
        // a change of the data's content.
        const_cast<BaseData*>(data)->SetProperty("path", StringProperty::New(path));
      }
      return;
    }
    catch (...)
    {
      reasons << "\n  " << choice.writer->GetDescription() << ": "
              << ExceptionText(std::current_exception(),
                               "Saving " + path + " with " + choice.writer->GetDescription());
    }
  }
  vrexThrow() << "Unable to save data of type " << data->GetNameOfClass() << " to: " << path << reasons.str();
}

LoadInfo IOUtil::GetReaderCandidates(const std::string& path)
{
  LoadInfo info;
  info.path = path;
  for (auto& choice : FindReaders(path))
  {
    choice.candidate.reader = nullptr;
    info.readers.push_back(choice.candidate);
  }
  return info;
}

std::vector<std::string> IOUtil::GetWriterCandidates(const BaseData* data, const std::string& path)
{
  std::vector<std::string> descriptions;
  if (!data)
    return descriptions;
  for (const auto& choice : FindWriters(data, path))
    descriptions.push_back(choice.writer->GetDescription());
  return descriptions;
}

std::string IOUtil::GetFileStem(const std::string& path)
{
  std::string best;
  bool found = false;
  for (const auto& reader : ClonesFor<IFileReader>(path))
  {
    std::string extension;
    if (reader->GetMimeType()->MatchesExtension(path, extension) && (!found || extension.size() > best.size()))
    {
      best = extension;
      found = true;
    }
  }
  const std::string name = std::filesystem::path(path).filename().string();
  if (found && !best.empty())
    return name.substr(0, name.size() - best.size() - 1);
  const std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}
} // namespace vrex
