#ifndef VREXTEMPORARYFILE_H
#define VREXTEMPORARYFILE_H

#include <string>
#include <vector>

namespace vrex
{
namespace detail
{
// Creates an empty file with a unique name in the system's temporary
// directory, ending in suffix; throws vrex::Exception on failure.
std::string CreateTemporaryFile(const std::string& suffix);

// Writes files so that a failure leaves the existing files alone: the files
// are written into a fresh staging directory beside the target and moved
// into place by Commit (one rename per file). Files still staged when the
// transaction ends uncommitted are removed with the staging directory.
// Writers of several files (a header and its data file) keep the base name,
// so that relative references between the files stay valid.
class FileWriteTransaction
{
public:
  // target: the path of the (main) file to write. Throws vrex::Exception
  // when the target's directory does not exist or is not writable.
  explicit FileWriteTransaction(const std::string& target);
  ~FileWriteTransaction();
  FileWriteTransaction(const FileWriteTransaction&) = delete;
  FileWriteTransaction& operator=(const FileWriteTransaction&) = delete;

  // Where to write the target (same file name, staging directory).
  std::string GetStagedPath() const { return m_StagedPath; }
  // Moves every staged file into the target directory. Throws
  // vrex::Exception when a file cannot be moved.
  void Commit();

private:
  std::string m_Directory;
  std::string m_StagingDirectory;
  std::string m_StagedPath;
  bool m_Committed = false;
};

// The directory part of a path ("." for a bare file name) and the file name.
std::string DirectoryOf(const std::string& path);
std::string FileNameOf(const std::string& path);
} // namespace detail
} // namespace vrex

#endif
