/*
 * Lets a save of several files be written to a hidden directory inside the target directory and
 * moved into place at the end. The order is create(), writing the files under getPath(), then
 * commit(); a false result leaves its reason in getError(). _path is non-empty only while a
 * staging directory is pending, and the destructor then deletes that directory with its content.
 */
#include "crgFileSaveStaging.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace crg
{
  namespace io
  {
    namespace fs = std::filesystem;

    FileSaveStaging::FileSaveStaging(const std::string& targetDirectory)
      : _targetDirectory(targetDirectory.empty() ? std::string(".") : targetDirectory)
    {
    }

    FileSaveStaging::~FileSaveStaging()
    {
      if (!_path.empty())
      {
        std::error_code ignored;
        fs::remove_all(_path, ignored);
      }
    }

    bool FileSaveStaging::create(const std::string& saveName)
    {
      // Staging inside the target keeps the later renames within one directory tree. mkdtemp
      // replaces the X's in place, so "reg" may give ".reg.saving-a1B2c3".
      std::string pattern = (fs::path(_targetDirectory) / ("." + saveName + ".saving-XXXXXX")).string();
      if (::mkdtemp(pattern.data()) == nullptr)
      {
        _error = "cannot create a staging directory in " + _targetDirectory + ": " + std::strerror(errno);
        return false;
      }
      _path = pattern;
      return true;
    }

    const std::string& FileSaveStaging::getPath() const
    {
      return _path;
    }

    bool FileSaveStaging::commit(const std::string& mainFileName)
    {
      std::error_code error;
      std::vector<fs::path> files;
      // The names are collected before the first move, so the directory does not change while it
      // is being listed.
      for (fs::directory_iterator it(_path, error), end; !error && it != end; it.increment(error))
      {
        if (it->path().filename() != mainFileName)
        {
          files.push_back(it->path());
        }
      }
      if (error)
      {
        _error = "cannot list the staging directory " + _path + ": " + error.message();
        return false;
      }
      // The main file moves last: once it appears in the target, its side files are already there.
      files.push_back(fs::path(_path) / mainFileName);

      for (const fs::path& file : files)
      {
        fs::rename(file, fs::path(_targetDirectory) / file.filename(), error);
        if (error)
        {
          _error = "cannot move " + file.string() + " into " + _targetDirectory + ": " + error.message();
          return false;
        }
      }
      fs::remove(_path, error);
      // An empty path tells the destructor that nothing is left to remove.
      _path.clear();
      return true;
    }

    const std::string& FileSaveStaging::getError() const
    {
      return _error;
    }
  } // namespace io
} // namespace crg
