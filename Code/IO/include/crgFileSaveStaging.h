#ifndef CRG_FILE_SAVE_STAGING_H
#define CRG_FILE_SAVE_STAGING_H

#include <string>

namespace crg
{
  namespace io
  {
    /** A save of several files that replaces the files of a directory all at
     * the end: the files are first written into a hidden staging directory
     * created inside the target directory (so moving them is a rename on one
     * file system), and commit() moves them into the target directory, the
     * main file last. A staging directory not committed is removed with all
     * its content when the object goes, so a failed save leaves the target
     * directory as it was.
     * Thread rule: one object per save; not shared. */
    class FileSaveStaging
    {
    public:
      /** The target directory; empty for the working directory. */
      explicit FileSaveStaging(const std::string& targetDirectory);
      ~FileSaveStaging();

      FileSaveStaging(const FileSaveStaging&) = delete;
      FileSaveStaging& operator=(const FileSaveStaging&) = delete;

      /** Creates the staging directory; false when it cannot be created
       * (missing or unwritable target directory), see getError(). */
      bool create(const std::string& saveName);

      /** The staging directory (valid after create). */
      const std::string& getPath() const;

      /** Moves every file of the staging directory to the target directory
       * (replacing files of the same name), the one named mainFileName last,
       * and removes the staging directory. False when a move fails; the files
       * moved so far stay moved. */
      bool commit(const std::string& mainFileName);

      const std::string& getError() const;

    private:
      std::string _targetDirectory;
      std::string _path;
      std::string _error;
    };
  } // namespace io
} // namespace crg

#endif
