/*
 * Gives scene serialisers their shared steps: keeping the data, hint and directory, choosing a
 * file name no existing entry collides with, and writing through IOUtil. The setters must run
 * before writing, as the name is built from the hint and the directory. An unusable directory
 * raises an exception, whereas wrong data or a failed save is reported to the diagnostics and
 * answered with an empty name.
 */
#include "vrexBaseDataSerializer.h"

#include <vrexException.h>
#include <vrexIOUtil.h>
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
    // A directory that cannot be opened sets error and yields the end iterator, so the loop body
    // is skipped.
    for (const auto& entry : fs::directory_iterator(m_WorkingDirectory, error))
      if (entry.path().filename().string().compare(0, stem.size(), stem) == 0)
      {
        taken = true;
        break;
      }
    // Tested before taken, because a failed listing leaves taken false and would make the stem
    // look free.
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

namespace vrex
{
std::string BaseDataSerializer::SanitizeFilenameHint(const std::string& hint)
{
  std::string clean;
  clean.reserve(hint.size());
  for (std::size_t i = 0; i < hint.size(); ++i)
  {
    // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative where char is signed and get
    // replaced as control characters.
    const unsigned char c = static_cast<unsigned char>(hint[i]);
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
      clean += '_';
    else if (c == '.' && i + 1 < hint.size() && hint[i + 1] == '.')
    {
      // Consumes both dots and keeps the length: "a..b" becomes "a__b", and "..." becomes "__."
      // because the third dot has no partner.
      clean += "__";
      ++i;
    }
    else
      clean += static_cast<char>(c);
  }
  if (clean.size() > MaximumHintLength)
  {
    // If a two-byte character fills bytes 159 and 160, byte 160 is a continuation byte, so the cut
    // moves back to 159 and drops the whole character.
    std::size_t length = MaximumHintLength;
    // Do not cut a UTF-8 sequence: back up over continuation bytes.
    while (length > 0 && (static_cast<unsigned char>(clean[length]) & 0xC0) == 0x80)
      --length;
    clean.resize(length);
  }
  return clean;
}

void BaseDataSerializer::ReportWrongData(const char* expectedClass) const
{
  std::ostringstream text;
  text << "Cannot write " << (m_Data ? m_Data->GetNameOfClass() : "no data") << " into a scene as " << expectedClass
       << "; nothing is written.";
  platform::Diagnostics::Error(text.str());
}

std::string BaseDataSerializer::WriteWithFileIO(const std::string& extension)
{
  // Built outside the try block, so a missing or unreadable directory reaches the caller as an
  // exception and not as an empty name.
  const std::string name = GetUniqueFilenameInWorkingDirectory() + "_" + SanitizeFilenameHint(m_FilenameHint) + extension;
  const std::string path = m_WorkingDirectory + "/" + name;
  try
  {
    IOUtil::Save(m_Data, path);
  }
  catch (const std::exception& error)
  {
    // Removes whatever the failed save left behind; the error code keeps a failing removal from
    // throwing out of this handler.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    platform::Diagnostics::Error("Cannot write " + std::string(m_Data->GetNameOfClass()) + " to " + path + ": " +
                                 error.what());
    return "";
  }
  return name;
}
} // namespace vrex
