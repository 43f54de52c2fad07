#include "vrexAbstractFileWriter.h"

#include "vrexCustomMimeType.h"
#include "vrexFileIOHalf.h"

#include <algorithm>

namespace vrex
{
AbstractFileWriter::AbstractFileWriter(const std::string& baseDataType)
  : m_Half(new detail::FileIOHalf())
  , m_BaseDataType(baseDataType)
{
}

AbstractFileWriter::AbstractFileWriter(const std::string& baseDataType,
                                       const CustomMimeType& mimeType,
                                       const std::string& description)
  : m_Half(new detail::FileIOHalf())
  , m_BaseDataType(baseDataType)
{
  m_Half->SetMimeType(mimeType);
  m_Half->description = description;
}

AbstractFileWriter::AbstractFileWriter(const AbstractFileWriter& other)
  : IFileWriter(other)
  , m_Half(new detail::FileIOHalf(*other.m_Half))
  , m_BaseDataType(other.m_BaseDataType)
  , m_Input(other.m_Input)
  , m_Location(other.m_Location)
  , m_Stream(other.m_Stream)
{
}

AbstractFileWriter::~AbstractFileWriter()
{
  m_Half->Unregister();
}

void AbstractFileWriter::SetInput(const BaseData* data)
{
  m_Input = data;
}

const BaseData* AbstractFileWriter::GetInput() const
{
  return m_Input.GetPointer();
}

void AbstractFileWriter::SetOutputLocation(const std::string& location)
{
  m_Location = location;
  m_Stream = nullptr;
}

std::string AbstractFileWriter::GetOutputLocation() const
{
  return m_Location;
}

void AbstractFileWriter::SetOutputStream(const std::string& location, std::ostream* stream)
{
  m_Location = location;
  m_Stream = stream;
}

std::ostream* AbstractFileWriter::GetOutputStream() const
{
  return m_Stream;
}

IFileIO::ConfidenceLevel AbstractFileWriter::GetConfidenceLevel() const
{
  return GetWriterConfidenceLevel();
}

IFileIO::ConfidenceLevel AbstractFileWriter::GetWriterConfidenceLevel() const
{
  if (!m_Input)
    return Unsupported;
  const std::vector<std::string> hierarchy = m_Input->GetClassHierarchy();
  return std::find(hierarchy.begin(), hierarchy.end(), m_BaseDataType) != hierarchy.end() ? Supported : Unsupported;
}

IFileIO::Options AbstractFileWriter::GetOptions() const
{
  return m_Half->options;
}

px::Any AbstractFileWriter::GetOption(const std::string& name) const
{
  const auto it = m_Half->options.find(name);
  return it == m_Half->options.end() ? px::Any() : it->second;
}

void AbstractFileWriter::SetOptions(const Options& options)
{
  m_Half->options = options;
}

void AbstractFileWriter::SetOption(const std::string& name, const px::Any& value)
{
  m_Half->options[name] = value;
}

const CustomMimeType* AbstractFileWriter::GetMimeType() const
{
  return m_Half->GetMimeType();
}

std::string AbstractFileWriter::GetDescription() const
{
  return m_Half->description;
}

int AbstractFileWriter::GetRanking() const
{
  return m_Half->ranking;
}

void AbstractFileWriter::SetMimeType(const CustomMimeType& mimeType)
{
  m_Half->SetMimeType(mimeType);
}

void AbstractFileWriter::SetDescription(const std::string& description)
{
  m_Half->description = description;
}

void AbstractFileWriter::SetRanking(int ranking)
{
  m_Half->ranking = ranking;
  m_Half->UpdateRanking();
}

void AbstractFileWriter::RegisterService(px::ModuleContext* context)
{
  px::ServiceProperties extra;
  extra[IFileWriter::PROP_BASEDATA_TYPE()] = m_BaseDataType;
  m_Half->Register(context, px::ServiceInterfaceId<IFileWriter>(), static_cast<IFileWriter*>(this), extra);
}

void AbstractFileWriter::UnregisterService()
{
  m_Half->Unregister();
}
} // namespace vrex
