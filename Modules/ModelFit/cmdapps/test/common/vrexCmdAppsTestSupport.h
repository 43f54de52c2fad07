#ifndef VREX_CMD_APPS_TEST_SUPPORT_H
#define VREX_CMD_APPS_TEST_SUPPORT_H

#include <itkImage.h>

#include <string>
#include <vector>

namespace vrex::testing
{
  /** What a program run left behind. */
  struct ProgramRun
  {
    int exitCode = -1;
    std::string out;
    std::string err;
  };

  /** The path of a program of the build tree (bin/<name>). */
  std::string ProgramPath(const std::string& name);

  /** Runs the executable with the arguments as a child process in the current
   *  directory and collects standard output, standard error and the exit code
   *  (-1 when it did not exit normally). */
  ProgramRun RunProgram(const std::string& executable, const std::vector<std::string>& arguments);

  /** The text with every console log line's time stamp and clock masked: the
   *  date line of the first record is removed and "#12.345#" becomes "#T#". */
  std::string MaskLogTimes(const std::string& text);

  /** The records of a CSV file as Python's csv module reads them. */
  std::vector<std::vector<std::string>> ReadCsvWithPython(const std::string& path);

  /** Whether the file exists. */
  bool FileExists(const std::string& path);

  /** The names in the directory (without "." and ".."), sorted. */
  std::vector<std::string> DirectoryEntries(const std::string& directory);

  using VolumeType = itk::Image<float, 3>;
  using LabelImageType = itk::Image<short, 3>;
  using SeriesType = itk::Image<float, 4>;

  /** Downsampled Colin27 head (mricron's ch2) and AAL atlas on the same grid,
   *  and a series of volumes with a known linear trend per voxel:
   *  value_k = offset + slope * (boundsMs[k] / 1000). */
  struct HeadSeries
  {
    VolumeType::Pointer offset;
    VolumeType::Pointer slope;
    LabelImageType::Pointer atlas;
    std::vector<double> boundsMs; // steps + 1 bounds
    std::vector<std::string> volumePaths;
    std::string atlasPath;
  };

  /** Builds the series (steps volumes) and writes the volumes as NRRD and the
   *  atlas as NIfTI into the directory. */
  HeadSeries WriteHeadSeries(const std::string& directory, unsigned int steps);

  /** Volume k of the series as computed (not read back). */
  VolumeType::Pointer SeriesVolume(const HeadSeries& series, unsigned int k);

  template <class TImage>
  typename TImage::Pointer ReadImage(const std::string& path);

  template <class TImage>
  void WriteImage(const TImage* image, const std::string& path);
}

#include "vrexCmdAppsTestSupport.hxx"

#endif
