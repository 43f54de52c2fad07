#ifndef CRG_DEPLOYMENT_TEST_SUPPORT_H
#define CRG_DEPLOYMENT_TEST_SUPPORT_H

#include <string>

namespace crg
{
  namespace deployment
  {
    namespace testing
    {
      /** File name of a test library built by the test suite, e.g. "crgx-0-14_Good.so". */
      std::string testLibraryFileName(const std::string& libraryName);

      /** Path of a test library in the build tree. */
      std::string builtTestLibraryPath(const std::string& libraryName);

      /** Copies a file into a directory under a new name and returns the new path. */
      std::string copyFileTo(const std::string& source, const std::string& directory, const std::string& fileName);

      /** Copies a built test library into a directory (under its own file name
       * unless another is given) and returns the new path. Each copy is a
       * separate library for the operating system's loader. */
      std::string copyTestLibraryTo(const std::string& libraryName, const std::string& directory,
                                    const std::string& fileName = "");

      /** Writes a text file and returns its path. */
      std::string writeTextFile(const std::string& directory, const std::string& fileName, const std::string& text);

      /** True when the library file is loaded into the process. */
      bool isLibraryLoaded(const std::string& path);

      /** A fresh directory below the test's working directory, removed with the object. */
      class ScratchDirectory
      {
      public:
        ScratchDirectory();
        ~ScratchDirectory();
        ScratchDirectory(const ScratchDirectory&) = delete;
        ScratchDirectory& operator=(const ScratchDirectory&) = delete;

        const std::string& path() const { return _path; }

      private:
        std::string _path;
      };

      /** Flushes the logbook and returns the content of its file in the working directory. */
      std::string readLogbookFile(const std::string& fileName = "Coregis.log");
    }
  }
}

#endif
