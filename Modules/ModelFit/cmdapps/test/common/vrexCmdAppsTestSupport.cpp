/*
 * Helpers for tests that launch the built programs: they locate a binary, make its log text
 * comparable between runs, and write or list the files it works with.
 */
#include "vrexCmdAppsTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <regex>

namespace vrex::testing
{
  std::string ProgramPath(const std::string& name)
  {
    return std::string(CRG_TEST_BINARY_DIR) + "/bin/" + name;
  }

  std::string MaskLogTimes(const std::string& text)
  {
    // The first record of a process starts with the ctime text (which ends in
    // a blank) on a line of its own.
    static const std::regex dateLine(R"(([\[!#*{]?)[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4} \n)");
    static const std::regex clock(R"(([\[!#*{]?)\d+\.\d{3}([\]!#*}]) )");
    // Dropping the date line but keeping its opening bracket joins that bracket to the clock below
    // it: "#", date, newline, "12.345# " becomes "#12.345# " and then "#T# ".
    std::string masked = std::regex_replace(text, dateLine, "$1");
    return std::regex_replace(masked, clock, "$1T$2 ");
  }

  bool FileExists(const std::string& path)
  {
    // With an error code a failed lookup comes back as false instead of an exception.
    std::error_code error;
    return std::filesystem::exists(path, error);
  }

  void WriteFilledMask(const itk::ImageBase<3>* reference, short value, const std::string& path, unsigned int corner)
  {
    auto mask = LabelImageType::New();
    mask->CopyInformation(reference);
    auto region = reference->GetLargestPossibleRegion();
    if (corner > 0)
      region.SetSize({ { corner, corner, corner } });
    mask->SetRegions(region);
    mask->Allocate();
    mask->FillBuffer(value);
    WriteImage(mask.GetPointer(), path);
  }

  std::vector<std::string> DirectoryEntries(const std::string& directory)
  {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
    {
      names.push_back(entry.path().filename().string());
    }
    // The iterator's order is unspecified, so two listings can be compared only once sorted.
    std::sort(names.begin(), names.end());
    return names;
  }
}
