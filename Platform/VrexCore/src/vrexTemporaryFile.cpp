/*
 * Creates temporary files and replaces target files by way of a staging directory. A
 * FileWriteTransaction checks the target and creates the directory in its constructor, the caller
 * writes to GetStagedPath, and Commit renames the results into the target's directory. The
 * destructor then removes the staging directory with whatever is left in it.
 */
#include "vrexTemporaryFile.h"

#include "vrexException.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace vrex
{
namespace detail
{
namespace fs = std::filesystem;

std::string DirectoryOf(const std::string& path)
{
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  // Gives "/" for "/a.txt", where the text before the slash would be empty.
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FileNameOf(const std::string& path)
{
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string CreateTemporaryFile(const std::string& suffix)
{
  std::error_code error;
  const fs::path directory = fs::temp_directory_path(error);
  std::string pattern = (error ? fs::path("/tmp") : directory) / ("vrex-XXXXXX" + suffix);
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkstemps needs the six X directly before the suffix and is told the suffix length; it
  // overwrites them in place, hence the writable, null-terminated copy.
  const int fd = ::mkstemps(buffer.data(), static_cast<int>(suffix.size()));
  if (fd < 0)
    vrexThrow() << "Cannot create a temporary file: " << std::strerror(errno);
  ::close(fd);
  // The file stays on disk; nothing here deletes it.
  return std::string(buffer.data());
}

FileWriteTransaction::FileWriteTransaction(const std::string& target)
  : m_Directory(DirectoryOf(target))
{
  const std::string name = FileNameOf(target);
  if (name.empty())
    vrexThrow() << "Cannot write \"" << target << "\": the path names no file.";
  std::error_code error;
  if (!fs::is_directory(m_Directory, error))
    vrexThrow() << "Cannot write \"" << target << "\": the directory \"" << m_Directory << "\" does not exist.";
  if (fs::is_directory(target, error))
    vrexThrow() << "Cannot write \"" << target << "\": it is a directory.";
  // For "/data/a.hdr" the staged path becomes "/data/.vrex-write-" plus six generated characters
  // plus "/a.hdr". Lying below the target's own directory, it can normally be renamed without
  // crossing file systems, where rename fails.
  std::string pattern = m_Directory + "/.vrex-write-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data()))
    vrexThrow() << "Cannot write \"" << target << "\": " << std::strerror(errno) << ".";
  m_StagingDirectory = buffer.data();
  m_StagedPath = m_StagingDirectory + "/" + name;
}

FileWriteTransaction::~FileWriteTransaction()
{
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code error;
  fs::remove_all(m_StagingDirectory, error);
}

void FileWriteTransaction::Commit()
{
  if (m_Committed)
    return;
  std::error_code error;
  std::vector<fs::path> staged;
  for (const auto& entry : fs::directory_iterator(m_StagingDirectory, error))
    staged.push_back(entry.path());
  if (error)
    vrexThrow() << "Cannot list the staged files in \"" << m_StagingDirectory << "\": " << error.message() << ".";
  if (staged.empty())
    vrexThrow() << "The writer produced no file for \"" << FileNameOf(m_StagedPath) << "\".";
  // The main file last, so that it only appears once its companions are in
  // place.
  std::stable_partition(staged.begin(), staged.end(),
                        [this](const fs::path& p) { return p.string() != m_StagedPath; });
  for (const auto& file : staged)
  {
    const fs::path destination = fs::path(m_Directory) / file.filename();
    fs::rename(file, destination, error);
    if (error)
      vrexThrow() << "Cannot move the written file into place at \"" << destination.string()
                  << "\": " << error.message() << ".";
  }
  // Set only after the last rename, so a Commit that threw can be called again for the files still
  // staged.
  m_Committed = true;
}
} // namespace detail
} // namespace vrex
