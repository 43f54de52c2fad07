/*
 * Splits a file path into its parts and joins a directory with a file name. The member getters
 * pass the stored path to the static functions of the same name, so both forms give the same
 * results.
 */
#include "crgFileDispatch.h"

#include "itksys/SystemTools.hxx"

#include <algorithm>

namespace crg
{
  namespace core
  {
    FileDispatch::FileDispatch(const std::string& filePath) : _fileName(filePath) {}

    std::string FileDispatch::getName() const
    {
      return getName(_fileName);
    }

    std::string FileDispatch::getExtension() const
    {
      return getExtension(_fileName);
    }

    std::string FileDispatch::getFullName() const
    {
      return getFullName(_fileName);
    }

    std::string FileDispatch::getPath() const
    {
      return getPath(_fileName);
    }

    std::string FileDispatch::getName(const std::string& filePath)
    {
      // Only the last extension is removed: "scan.nii.gz" gives "scan.nii".
      return itksys::SystemTools::GetFilenameWithoutLastExtension(filePath);
    }

    std::string FileDispatch::getExtension(const std::string& filePath)
    {
      // The dot is part of the result, and only the last extension counts: "scan.nii.gz" gives
      // ".gz".
      return itksys::SystemTools::GetFilenameLastExtension(filePath);
    }

    std::string FileDispatch::getFullName(const std::string& filePath)
    {
      return itksys::SystemTools::GetFilenameName(filePath);
    }

    std::string FileDispatch::getPath(const std::string& filePath)
    {
      return ensureCorrectOSPathSeparator(itksys::SystemTools::GetFilenamePath(filePath));
    }

    std::string FileDispatch::ensureCorrectOSPathSeparator(const std::string& path)
    {
      std::string result = path;
      std::replace(result.begin(), result.end(), '\\', '/');
      return result;
    }

    std::string FileDispatch::createFullPath(const char* directory, const char* fileName)
    {
      std::string result = ensureCorrectOSPathSeparator(directory != nullptr ? directory : "");
      // An empty directory gets no separator, as that would turn a relative name into a path from
      // the root. "C:\data" and "a.txt" give "C:/data/a.txt".
      if (!result.empty() && result.back() != '/')
      {
        result += '/';
      }
      if (fileName != nullptr)
      {
        // Appended as it stands; backslashes are replaced in the directory part only.
        result += fileName;
      }
      return result;
    }

    std::string FileDispatch::createFullPath(const std::string& directory, const std::string& fileName)
    {
      return createFullPath(directory.c_str(), fileName.c_str());
    }
  } // namespace core
} // namespace crg
