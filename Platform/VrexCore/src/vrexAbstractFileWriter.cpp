/*
 * Holds the data to write and its target, and lets a subclass that can only write to a path serve
 * a stream as well. The input must be set before asking for the confidence level, which is judged
 * by the input's class. The subclass passes its writing code to WriteToOutput, which hands it
 * either the real location or a temporary file.
 */
#include "vrexAbstractFileWriter.h"

#include "vrexCustomMimeType.h"
#include "vrexTemporaryFile.h"

#include <cstdio>
#include <fstream>

#include <algorithm>

namespace vrex
{
AbstractFileWriter::AbstractFileWriter(const std::string& baseDataType)
  : m_BaseDataType(baseDataType)
{
}

AbstractFileWriter::AbstractFileWriter(const std::string& baseDataType,
                                       const CustomMimeType& mimeType,
                                       const std::string& description)
  : AbstractFileIOHalf<IFileWriter>(mimeType, description)
  , m_BaseDataType(baseDataType)
{
}

AbstractFileWriter::AbstractFileWriter(const AbstractFileWriter& other)
  : AbstractFileIOHalf<IFileWriter>(other)
  , m_BaseDataType(other.m_BaseDataType)
  , m_Input(other.m_Input)
  , m_Location(other.m_Location)
  , m_Stream(other.m_Stream)
{
}

AbstractFileWriter::~AbstractFileWriter()
{
  // Withdrawn before the writer is taken apart.
  UnregisterService();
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
  // An earlier stream would otherwise still take precedence in WriteToOutput.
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
  // The type may match anywhere in the hierarchy, so a writer for a base class also accepts
  // objects of derived classes.
  return std::find(hierarchy.begin(), hierarchy.end(), m_BaseDataType) != hierarchy.end() ? Supported : Unsupported;
}

px::ServiceProperties AbstractFileWriter::GetAdditionalServiceProperties() const
{
  px::ServiceProperties properties;
  properties[IFileWriter::PROP_BASEDATA_TYPE()] = m_BaseDataType;
  return properties;
}

void AbstractFileWriter::WriteToOutput(const std::function<void(const std::string& path)>& writeFile) const
{
  if (!m_Stream)
  {
    writeFile(m_Location);
    return;
  }
  std::string extension;
  GetMimeType()->MatchesExtension(m_Location, extension);
  // Created outside the try block, since a failure here leaves no file name to clean up.
  const std::string temporary = detail::CreateTemporaryFile(extension.empty() ? "" : "." + extension);
  try
  {
    writeFile(temporary);
    // The file stream is local to the try block, so it is closed before remove() runs; Windows
    // normally refuses to delete an open file.
    std::ifstream file(temporary, std::ios::binary);
    *m_Stream << file.rdbuf();
    // Also throws when the temporary file is empty, because inserting no characters sets failbit.
    if (!*m_Stream)
      vrexThrow() << "Cannot write into the output stream for \"" << m_Location << "\".";
  }
  catch (...)
  {
    std::remove(temporary.c_str());
    throw;
  }
  std::remove(temporary.c_str());
}
} // namespace vrex
