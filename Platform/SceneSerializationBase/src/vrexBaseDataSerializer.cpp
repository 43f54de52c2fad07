#include "vrexBaseDataSerializer.h"

#include <vrexException.h>
#include <vrexPlatformDiagnostics.h>
#include <vrexUIDGenerator.h>

#include <filesystem>
#include <sstream>

namespace vrex
{
BaseDataSerializer::BaseDataSerializer() = default;
BaseDataSerializer::~BaseDataSerializer() = default;

void BaseDataSerializer::SetData(const BaseData* data)
{
  if (m_Data.GetPointer() != data)
  {
    m_Data = data;
    Modified();
  }
}

const BaseData* BaseDataSerializer::GetData() const
{
  return m_Data.GetPointer();
}

void BaseDataSerializer::SetFilenameHint(const std::string& hint)
{
  if (m_FilenameHint != hint)
  {
    m_FilenameHint = hint;
    Modified();
  }
}

std::string BaseDataSerializer::GetFilenameHint() const
{
  return m_FilenameHint;
}

void BaseDataSerializer::SetWorkingDirectory(const std::string& directory)
{
  if (m_WorkingDirectory != directory)
  {
    m_WorkingDirectory = directory;
    Modified();
  }
}

std::string BaseDataSerializer::GetWorkingDirectory() const
{
  return m_WorkingDirectory;
}

std::string BaseDataSerializer::GetUniqueFilenameInWorkingDirectory()
{
  namespace fs = std::filesystem;
  std::error_code error;
  if (m_WorkingDirectory.empty())
    vrexThrow() << "Cannot find a unique file name: no working directory is set.";
  if (!fs::is_directory(m_WorkingDirectory, error))
    vrexThrow() << "Cannot find a unique file name: \"" << m_WorkingDirectory << "\" is not a directory.";
  UIDGenerator generator;
  for (;;)
  {
    const std::string stem = generator.GetUID();
    bool taken = false;
    for (const auto& entry : fs::directory_iterator(m_WorkingDirectory, error))
      if (entry.path().filename().string().compare(0, stem.size(), stem) == 0)
      {
        taken = true;
        break;
      }
    if (error)
      vrexThrow() << "Cannot list the working directory \"" << m_WorkingDirectory << "\": " << error.message() << ".";
    if (!taken)
      return stem;
  }
}

std::string BaseDataSerializer::Serialize()
{
  std::ostringstream text;
  text << "No serialiser writes data of type " << (m_Data ? m_Data->GetNameOfClass() : "(none)")
       << " into a scene; it is left out.";
  platform::Diagnostics::Error(text.str());
  return "";
}
} // namespace vrex
