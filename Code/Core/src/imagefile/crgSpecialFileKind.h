#ifndef CRG_SPECIAL_FILE_KIND_H
#define CRG_SPECIAL_FILE_KIND_H

#include <string>

#pragma GCC visibility push(hidden)

namespace crg
{
  namespace imagefile
  {
    /** What the file at path is where it is neither a regular file nor a
     * folder ("a named pipe (FIFO)", "a character device", "a socket"):
     * such a file may never end, or block whatever opens or reads it, so
     * that no reader goes near it. Empty for other files and for one that
     * cannot be told (whose read says why). Told without opening it.
     * Self-contained: the reader processes compile it in. */
    std::string SpecialFileKind(const std::string& path);
  } // namespace imagefile
} // namespace crg

#pragma GCC visibility pop

#endif
