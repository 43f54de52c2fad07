#ifndef CRG_FILE_DISPATCH_H
#define CRG_FILE_DISPATCH_H

#include <string>

namespace crg
{
  namespace core
  {
    /** Takes a file path apart (name, extension, directory) and joins
     * directories and file names, with "/" as separator. */
    class FileDispatch
    {
    public:
      explicit FileDispatch(const std::string& filePath);

      /** File name without directory and without its last extension. */
      std::string getName() const;
      /** The last extension including its dot; empty when there is none. */
      std::string getExtension() const;
      /** File name with its extensions, without directory. */
      std::string getFullName() const;
      /** The directory part, with "/" as separator. */
      std::string getPath() const;

      static std::string getName(const std::string& filePath);
      static std::string getExtension(const std::string& filePath);
      static std::string getFullName(const std::string& filePath);
      static std::string getPath(const std::string& filePath);

      /** A copy of the path with every backslash replaced by a slash. */
      static std::string ensureCorrectOSPathSeparator(const std::string& path);

      /** Directory and file name joined by exactly one "/"; an empty directory
       * gives the bare file name. */
      static std::string createFullPath(const char* directory, const char* fileName);
      static std::string createFullPath(const std::string& directory, const std::string& fileName);

    private:
      std::string _fileName;
    };
  } // namespace core
} // namespace crg

#endif
