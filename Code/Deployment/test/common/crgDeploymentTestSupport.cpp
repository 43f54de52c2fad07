/*
 * Names and places the suite's test libraries and asks the loader whether a given copy is in
 * memory. The path helpers build on each other: a library name becomes a file name, then a path in
 * the build tree, then the source of a copy whose path goes back to the test. ScratchDirectory
 * supplies a place for such copies and removes it with them.
 */
#include "crgDeploymentTestSupport.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "crgLogbook.h"
#include "crgTestHelpers.h"
#include "crgTestSupport.h"

namespace crg
{
  namespace deployment
  {
    namespace testing
    {
      std::string testLibraryFileName(const std::string& libraryName)
      {
        return std::string(CRG_DEPLOYMENT_TEST_LIBRARY_PREFIX) + libraryName + CRG_SHARED_LIBRARY_SUFFIX;
      }

      std::string builtTestLibraryPath(const std::string& libraryName)
      {
        return std::string(CRG_DEPLOYMENT_TEST_LIBRARY_DIR) + "/" + testLibraryFileName(libraryName);
      }

      std::string copyFileTo(const std::string& source, const std::string& directory, const std::string& fileName)
      {
        const std::filesystem::path target = std::filesystem::path(directory) / fileName;
        // Overwriting lets a test place the same file name twice without an error.
        std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
        return target.string();
      }

      std::string copyTestLibraryTo(const std::string& libraryName, const std::string& directory,
                                    const std::string& fileName)
      {
        return copyFileTo(builtTestLibraryPath(libraryName), directory,
                          fileName.empty() ? testLibraryFileName(libraryName) : fileName);
      }

      std::string writeTextFile(const std::string& directory, const std::string& fileName, const std::string& text)
      {
        const std::string target = (std::filesystem::path(directory) / fileName).string();
        crg::testing::writeTextFile(target, text);
        return target;
      }

      bool isLibraryLoaded(const std::string& path)
      {
        // RTLD_NOLOAD never loads anything: it gives a handle only for a library that is already
        // resident.
        void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (!handle)
        {
          return false;
        }
        // A successful query adds a reference, which must be given back, or the query itself would
        // keep the library loaded.
        dlclose(handle);
        return true;
      }

      ScratchDirectory::ScratchDirectory()
      {
        // mkdtemp replaces the six X characters in place, so the pattern must be a writable
        // string.
        std::string pattern = (std::filesystem::current_path() / "scratch-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
        {
          throw std::runtime_error("cannot create a scratch directory");
        }
        _path = pattern;
      }

      ScratchDirectory::~ScratchDirectory()
      {
        // The error_code overload reports failures without throwing, as a destructor must not
        // throw here.
        std::error_code ec;
        std::filesystem::remove_all(_path, ec);
      }

      std::string readLogbookFile(const std::string& fileName)
      {
        crg::core::Logbook::flush();
        return crg::testing::readFile(fileName);
      }
    }
  }
}
