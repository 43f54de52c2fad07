/*
 * Copies a field file so that the destination shows either its former content or the complete
 * copy. copyFileChecked reserves a temporary name beside the destination through createUniqueFile,
 * copies and counts the bytes, and renames the result into place last. Errors come back as text,
 * and an empty string means success.
 */
#include "crgFieldFileCopy.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <unistd.h>

namespace crg
{
  namespace io
  {
    bool createUniqueFile(const std::string& prefix, std::string& path)
    {
      // O_EXCL makes the name ours; mode 0666 under the umask gives the
      // permissions of an ordinary new file (mkstemp would give 0600).
      static std::atomic<unsigned long> counter{ 0 };
      std::random_device random;
      for (int attempt = 0; attempt < 100; ++attempt)
      {
        // With prefix "f.nrrd.copy-", process 4711, counter 0 and random part 83122 the name is
        // "f.nrrd.copy-4711-0-83122". The counter separates threads of one process, the other two
        // parts separate processes.
        path = prefix + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
               std::to_string(random() % 1000000u);
        const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (descriptor >= 0)
        {
          ::close(descriptor);
          return true;
        }
        // Only a name that is already taken is worth another try. Other errors, such as a missing
        // directory, would repeat, and errno stays set for the caller's message.
        if (errno != EEXIST)
        {
          return false;
        }
      }
      return false;
    }

    bool isSameFile(const std::string& path, const std::string& otherPath)
    {
      std::error_code error;
      // Compares the files themselves, so two spellings of a path or a link and its target count
      // as the same. A failed lookup counts as different.
      return std::filesystem::equivalent(path, otherPath, error) && !error;
    }

    std::string copyFileChecked(const std::string& source, const std::string& destination)
    {
      namespace fs = std::filesystem;
      std::error_code error;
      if (!fs::is_regular_file(source, error))
      {
        return "the source file does not exist or is no regular file";
      }
      const std::uintmax_t size = fs::file_size(source, error);
      if (error)
      {
        return "the size of the source file cannot be read: " + error.message();
      }

      std::string temporary;
      if (!createUniqueFile(destination + ".copy-", temporary))
      {
        return "no temporary file can be created beside the destination: " + std::string(std::strerror(errno));
      }

      // From here on the temporary file exists, so each error return goes through fail, which
      // removes it. A failed removal is ignored to keep the first reason.
      const auto fail = [&temporary](const std::string& reason) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return reason;
      };

      {
        std::ifstream in(source, std::ios::binary);
        if (!in)
        {
          return fail("the source file cannot be opened for reading");
        }
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
        {
          return fail("the destination cannot be opened for writing");
        }
        char buffer[1 << 16];
        std::uintmax_t copied = 0;
        while (in)
        {
          // A short last block sets eof and fail but still delivers data, hence gcount. 150000
          // bytes arrive as 65536, 65536 and 18928.
          in.read(buffer, sizeof(buffer));
          const std::streamsize count = in.gcount();
          if (count > 0)
          {
            out.write(buffer, count);
            if (!out)
            {
              return fail("writing the destination failed after " + std::to_string(copied) + " bytes");
            }
            copied += static_cast<std::uintmax_t>(count);
          }
        }
        if (in.bad())
        {
          return fail("reading the source file failed after " + std::to_string(copied) + " bytes");
        }
        // Closing flushes the stream's buffer, so a full disk may show up only here.
        out.close();
        if (!out)
        {
          return fail("closing the destination failed");
        }
        if (copied != size)
        {
          return fail("only " + std::to_string(copied) + " of " + std::to_string(size) + " bytes were copied");
        }
      }

      fs::rename(temporary, destination, error);
      if (error)
      {
        return fail("the copy cannot be moved to the destination: " + error.message());
      }
      return {};
    }
  } // namespace io
} // namespace crg
