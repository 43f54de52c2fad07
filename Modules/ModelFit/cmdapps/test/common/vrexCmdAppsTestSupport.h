#ifndef VREX_CMD_APPS_TEST_SUPPORT_H
#define VREX_CMD_APPS_TEST_SUPPORT_H

// The programs' tests: programs of the build run as child processes, their
// log output, and the head series they work on.

#include "vrexHeadSeries.h"
#include "vrexPythonTestSupport.h"

#include <string>
#include <vector>

namespace vrex::testing
{
  /** The path of a program of the build tree (bin/<name>). */
  std::string ProgramPath(const std::string& name);

  /** The text with every console log line's time stamp and clock masked: the
   *  date line of the first record is removed and "#12.345#" becomes "#T#". */
  std::string MaskLogTimes(const std::string& text);

  /** Whether the file exists. */
  bool FileExists(const std::string& path);

  /** Writes a mask on the grid of reference (or on its corner of corner voxels a side, same origin) that
   *  holds value in every voxel. */
  void WriteFilledMask(const itk::ImageBase<3>* reference, short value, const std::string& path,
                       unsigned int corner = 0);

  /** The names in the directory (without "." and ".."), sorted. */
  std::vector<std::string> DirectoryEntries(const std::string& directory);
}

#endif
