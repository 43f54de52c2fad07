#ifndef CRG_FIELD_FILE_COPY_H
#define CRG_FIELD_FILE_COPY_H

#include <string>

namespace crg
{
  namespace io
  {
    /** Creates a new, empty file named prefix + a unique suffix (never an
     * existing one) and returns its path; false (errno set) when none can be
     * created. */
    bool createUniqueFile(const std::string& prefix, std::string& path);

    /** Whether both paths name one existing file (also through links or
     * different spellings of the path). */
    bool isSameFile(const std::string& path, const std::string& otherPath);

    /** Copies a file byte for byte: into a temporary file beside the
     * destination, which replaces the destination only once every byte has
     * been written, so a failed copy leaves an existing destination as it
     * was and no temporary file. Returns an empty text on success, otherwise
     * why the copy failed (missing or unreadable source, short write, ...).
     * Copying a file onto itself is the caller's to avoid (isSameFile). */
    std::string copyFileChecked(const std::string& source, const std::string& destination);
  } // namespace io
} // namespace crg

#endif
