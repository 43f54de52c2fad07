/*
 * Names the type of a special file from its stat mode, and as stat follows symbolic links, a link
 * to a named pipe is reported as the pipe and not as a link.
 */
#include "crgSpecialFileKind.h"

#include <sys/stat.h>

namespace crg
{
  namespace imagefile
  {
    std::string SpecialFileKind(const std::string& path)
    {
      struct stat status{};
      if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode))
        return std::string();
      if (S_ISFIFO(status.st_mode))
        return "a named pipe (FIFO)";
      if (S_ISCHR(status.st_mode))
        return "a character device";
      if (S_ISBLK(status.st_mode))
        return "a block device";
      if (S_ISSOCK(status.st_mode))
        return "a socket";
      return "no regular file";
    }
  } // namespace imagefile
} // namespace crg
