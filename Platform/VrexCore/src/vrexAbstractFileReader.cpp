#include "vrexAbstractFileReader.h"

#include "vrexCustomMimeType.h"
#include "vrexDataNode.h"
#include "vrexFileIOHalf.h"
#include "vrexPlatformDiagnostics.h"
#include "vrexStringProperty.h"
#include "vrexTemporaryFile.h"

#include <cstdio>
#include <fstream>

namespace vrex
{
AbstractFileReader::AbstractFileReader()
  : m_Half(new detail::FileIOHalf())
{
}

AbstractFileReader::AbstractFileReader(const CustomMimeType& mimeType, const std::string& description)
  : m_Half(new detail::FileIOHalf())
{
  m_Half->SetMimeType(mimeType);
  m_Half->description = description;
}

AbstractFileReader::AbstractFileReader(const AbstractFileReader& other)
  : IFileReader(other)
  , m_Half(new detail::FileIOHalf(*other.m_Half))
  , m_Location(other.m_Location)
  , m_Stream(other.m_Stream)
{
}

AbstractFileReader::~AbstractFileReader()
{
  m_Half->Unregister();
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
  m_Half->GetMimeType()->MatchesExtension(m_Location, extension);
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
  if (!out)
  {
    std::remove(copy.c_str());
    vrex::platform::Diagnostics::Error("Cannot copy the input stream of \"" + m_Location + "\" to a file.");
    return "";
  }
  m_LocalCopy = copy;
  return m_LocalCopy;
}

std::vector<BaseData::Pointer> AbstractFileReader::Read()
{
  std::vector<BaseData::Pointer> result = DoRead();
  for (const auto& data : result)
    if (data)
      data->SetProperty("path", StringProperty::New(m_Location));
  return result;
}

DataStorage::SetOfObjects::Pointer AbstractFileReader::Read(DataStorage& storage)
{
  auto nodes = DataStorage::SetOfObjects::New();
  const std::string name = m_Half->GetMimeType()->GetFilenameWithoutExtension(m_Location);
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
  if (!m_Half->GetMimeType()->AppliesTo(m_Location))
    return Unsupported;
  if (m_Stream)
    return Supported;
  std::ifstream file(m_Location, std::ios::binary);
  return file.good() ? Supported : Unsupported;
}

IFileIO::Options AbstractFileReader::GetOptions() const
{
  return m_Half->options;
}

px::Any AbstractFileReader::GetOption(const std::string& name) const
{
  const auto it = m_Half->options.find(name);
  return it == m_Half->options.end() ? px::Any() : it->second;
}

void AbstractFileReader::SetOptions(const Options& options)
{
  m_Half->options = options;
}

void AbstractFileReader::SetOption(const std::string& name, const px::Any& value)
{
  m_Half->options[name] = value;
}

const CustomMimeType* AbstractFileReader::GetMimeType() const
{
  return m_Half->GetMimeType();
}

std::string AbstractFileReader::GetDescription() const
{
  return m_Half->description;
}

int AbstractFileReader::GetRanking() const
{
  return m_Half->ranking;
}

void AbstractFileReader::SetMimeType(const CustomMimeType& mimeType)
{
  m_Half->SetMimeType(mimeType);
}

void AbstractFileReader::SetDescription(const std::string& description)
{
  m_Half->description = description;
}

void AbstractFileReader::SetRanking(int ranking)
{
  m_Half->ranking = ranking;
  m_Half->UpdateRanking();
}

void AbstractFileReader::RegisterService(px::ModuleContext* context)
{
  m_Half->Register(context, px::ServiceInterfaceId<IFileReader>(), static_cast<IFileReader*>(this), {});
}

void AbstractFileReader::UnregisterService()
{
  m_Half->Unregister();
}
} // namespace vrex
