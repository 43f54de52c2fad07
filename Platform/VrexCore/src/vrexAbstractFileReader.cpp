/*
 * Gives readers a local file to read, whether the input is a location or a stream, and wraps the
 * data read in nodes. SetInput comes first; GetConfidenceLevel then judges that input, and Read()
 * calls the subclass's DoRead. A stream is copied to a temporary file on the first request for a
 * file name, and that copy is kept until the next SetInput or the destructor.
 */
#include "vrexAbstractFileReader.h"

#include "vrexCustomMimeType.h"
#include "vrexDataNode.h"
#include "vrexException.h"
#include "vrexPlatformDiagnostics.h"
#include "vrexStringProperty.h"
#include "vrexTemporaryFile.h"

#include <cstdio>
#include <fstream>

namespace vrex
{
AbstractFileReader::AbstractFileReader() = default;

AbstractFileReader::AbstractFileReader(const CustomMimeType& mimeType, const std::string& description)
  : AbstractFileIOHalf<IFileReader>(mimeType, description)
{
}

// m_LocalCopy is not copied, since each reader deletes its own file; two sharing one would remove
// it from under each other.
AbstractFileReader::AbstractFileReader(const AbstractFileReader& other)
  : AbstractFileIOHalf<IFileReader>(other)
  , m_Location(other.m_Location)
  , m_Stream(other.m_Stream)
{
}

AbstractFileReader::~AbstractFileReader()
{
  // Withdrawn before the reader is taken apart.
  UnregisterService();
  DropLocalCopy();
}

void AbstractFileReader::SetInput(const std::string& location)
{
  DropLocalCopy();
  m_Location = location;
  m_Stream = nullptr;
}

void AbstractFileReader::SetInput(const std::string& location, std::istream* stream)
{
  // Otherwise GetLocalFileName would return the previous stream's copy for the new stream.
  DropLocalCopy();
  m_Location = location;
  m_Stream = stream;
}

std::string AbstractFileReader::GetInputLocation() const
{
  return m_Location;
}

std::istream* AbstractFileReader::GetInputStream() const
{
  return m_Stream;
}

void AbstractFileReader::DropLocalCopy() const
{
  if (!m_LocalCopy.empty())
    std::remove(m_LocalCopy.c_str());
  m_LocalCopy.clear();
}

std::string AbstractFileReader::GetLocalFileName() const
{
  if (!m_Stream)
    return m_Location;
  if (!m_LocalCopy.empty())
    return m_LocalCopy;
  // Keep the location's extension, so that readers that look at it work.
  std::string extension;
  GetMimeType()->MatchesExtension(m_Location, extension);
  std::string copy;
  try
  {
    copy = detail::CreateTemporaryFile(extension.empty() ? "" : "." + extension);
  }
  catch (const std::exception& e)
  {
    vrex::platform::Diagnostics::Error(std::string("Cannot copy the input stream to a file: ") + e.what());
    return "";
  }
  std::ofstream out(copy, std::ios::binary | std::ios::trunc);
  out << m_Stream->rdbuf();
  out.close();
  // close() flushes, so a full disk may show up only in this test. A stream with no characters
  // left fails here too, as inserting nothing sets failbit.
  if (!out)
  {
    std::remove(copy.c_str());
    vrex::platform::Diagnostics::Error("Cannot copy the input stream of \"" + m_Location + "\" to a file.");
    return "";
  }
  m_LocalCopy = copy;
  return m_LocalCopy;
}

std::string AbstractFileReader::GetRequiredLocalFileName(const std::string& kind) const
{
  const std::string file = GetLocalFileName();
  if (file.empty())
    vrexThrow() << "Cannot read " << kind << ": no input file is set.";
  return file;
}

std::vector<BaseData::Pointer> AbstractFileReader::Read()
{
  std::vector<BaseData::Pointer> result = DoRead();
  // For a stream this is the location given with it, not the temporary file.
  for (const auto& data : result)
    if (data)
      data->SetProperty("path", StringProperty::New(m_Location));
  return result;
}

DataStorage::SetOfObjects::Pointer AbstractFileReader::Read(DataStorage& storage)
{
  auto nodes = DataStorage::SetOfObjects::New();
  const std::string name = GetMimeType()->GetFilenameWithoutExtension(m_Location);
  // Read() finishes before the first node is made and nodes are added after this loop, so an
  // exception while reading leaves the storage unchanged.
  for (const auto& data : Read())
  {
    if (!data)
      continue;
    auto node = DataNode::New();
    node->SetData(data);
    node->SetName(name);
    nodes->push_back(node);
  }
  for (const auto& node : *nodes)
    storage.Add(node);
  return nodes;
}

IFileIO::ConfidenceLevel AbstractFileReader::GetConfidenceLevel() const
{
  return GetReaderConfidenceLevel();
}

IFileIO::ConfidenceLevel AbstractFileReader::GetReaderConfidenceLevel() const
{
  if (!GetMimeType()->AppliesTo(m_Location))
    return Unsupported;
  // A stream's location need not exist on disk, so its mime type is enough; without a stream the
  // file is opened to see that it can be read.
  if (m_Stream)
    return Supported;
  std::ifstream file(m_Location, std::ios::binary);
  return file.good() ? Supported : Unsupported;
}

} // namespace vrex
