#include "vrexCmdAppsTestSupport.h"

#include <itkImageRegionIterator.h>
#include <itkShrinkImageFilter.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <regex>
#include <stdexcept>

namespace vrex::testing
{
  std::string ProgramPath(const std::string& name)
  {
    return std::string(CRG_TEST_BINARY_DIR) + "/bin/" + name;
  }

  ProgramRun RunProgram(const std::string& executable, const std::vector<std::string>& arguments)
  {
    int outPipe[2];
    int errPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0)
    {
      throw std::runtime_error("cannot create pipes");
    }
    std::vector<std::string> texts;
    texts.push_back(executable);
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& text : texts)
    {
      argv.push_back(text.data());
    }
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child < 0)
    {
      throw std::runtime_error("cannot fork");
    }
    if (child == 0)
    {
      ::dup2(outPipe[1], STDOUT_FILENO);
      ::dup2(errPipe[1], STDERR_FILENO);
      ::close(outPipe[0]);
      ::close(outPipe[1]);
      ::close(errPipe[0]);
      ::close(errPipe[1]);
      ::execv(executable.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);

    ProgramRun run;
    pollfd fds[2] = { { outPipe[0], POLLIN, 0 }, { errPipe[0], POLLIN, 0 } };
    std::string* targets[2] = { &run.out, &run.err };
    int open = 2;
    char buffer[4096];
    while (open > 0)
    {
      if (::poll(fds, 2, -1) < 0)
      {
        if (errno == EINTR)
          continue;
        break;
      }
      for (int i = 0; i < 2; ++i)
      {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
          continue;
        const ssize_t count = ::read(fds[i].fd, buffer, sizeof(buffer));
        if (count > 0)
        {
          targets[i]->append(buffer, static_cast<std::size_t>(count));
        }
        else if (count == 0 || errno != EINTR)
        {
          ::close(fds[i].fd);
          fds[i].fd = -1;
          --open;
        }
      }
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  std::string MaskLogTimes(const std::string& text)
  {
    // The first record of a process starts with the ctime text (which ends in
    // a blank) on a line of its own.
    static const std::regex dateLine(R"(([\[!#*{]?)[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4} \n)");
    static const std::regex clock(R"(([\[!#*{]?)\d+\.\d{3}([\]!#*}]) )");
    std::string masked = std::regex_replace(text, dateLine, "$1");
    return std::regex_replace(masked, clock, "$1T$2 ");
  }

  std::vector<std::vector<std::string>> ReadCsvWithPython(const std::string& path)
  {
    // Fields are separated by US (0x1f) and records end with RS (0x1e), which
    // no field of the tests holds.
    const std::string script = "import csv, sys\n"
                               "with open(sys.argv[1], newline='') as f:\n"
                               "    for row in csv.reader(f):\n"
                               "        sys.stdout.write('\\x1f'.join(row) + '\\x1e')\n";
    const ProgramRun run = RunProgram("/usr/bin/python3", { "-c", script, path });
    if (run.exitCode != 0)
    {
      throw std::runtime_error("python3 could not read " + path + ": " + run.err);
    }
    std::vector<std::vector<std::string>> rows;
    std::size_t start = 0;
    while (start < run.out.size())
    {
      const std::size_t end = run.out.find('\x1e', start);
      const std::string record = run.out.substr(start, end - start);
      std::vector<std::string> fields;
      std::size_t fieldStart = 0;
      while (true)
      {
        const std::size_t separator = record.find('\x1f', fieldStart);
        fields.push_back(record.substr(fieldStart, separator - fieldStart));
        if (separator == std::string::npos)
          break;
        fieldStart = separator + 1;
      }
      rows.push_back(fields);
      if (end == std::string::npos)
        break;
      start = end + 1;
    }
    return rows;
  }

  bool FileExists(const std::string& path)
  {
    std::error_code error;
    return std::filesystem::exists(path, error);
  }

  std::vector<std::string> DirectoryEntries(const std::string& directory)
  {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
    {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  namespace
  {
    template <class TImage>
    typename TImage::Pointer Downsampled(const std::string& path)
    {
      auto shrink = itk::ShrinkImageFilter<TImage, TImage>::New();
      shrink->SetInput(ReadImage<TImage>(path));
      shrink->SetShrinkFactors(9);
      shrink->Update();
      typename TImage::Pointer result = shrink->GetOutput();
      result->DisconnectPipeline();
      // Index 0 at the start keeps the CSV rows and the fits easy to map.
      auto region = result->GetLargestPossibleRegion();
      typename TImage::PointType origin;
      result->TransformIndexToPhysicalPoint(region.GetIndex(), origin);
      region.SetIndex({ { 0, 0, 0 } });
      result->SetRegions(region);
      result->SetOrigin(origin);
      return result;
    }

    VolumeType::Pointer EmptyLike(const VolumeType* reference)
    {
      auto image = VolumeType::New();
      image->CopyInformation(reference);
      image->SetRegions(reference->GetLargestPossibleRegion());
      image->Allocate(true);
      return image;
    }
  }

  HeadSeries WriteHeadSeries(const std::string& directory, unsigned int steps)
  {
    const std::string templates = "/usr/share/mricron/templates/";
    HeadSeries series;
    series.offset = Downsampled<VolumeType>(templates + "ch2.nii.gz");
    series.atlas = Downsampled<LabelImageType>(templates + "aal.nii.gz");
    series.slope = EmptyLike(series.offset);
    itk::ImageRegionIterator<VolumeType> slope(series.slope, series.slope->GetLargestPossibleRegion());
    for (slope.GoToBegin(); !slope.IsAtEnd(); ++slope)
    {
      const auto index = slope.GetIndex();
      slope.Set(0.25f * static_cast<float>((index[0] + 2 * index[1] + 3 * index[2]) % 11) - 1.25f);
    }
    // Unequal steps, so that a proportional time geometry would show.
    series.boundsMs.push_back(0.0);
    for (unsigned int k = 1; k <= steps; ++k)
    {
      series.boundsMs.push_back(series.boundsMs.back() + (k % 2 ? 1000.0 : 2500.0));
    }
    for (unsigned int k = 0; k < steps; ++k)
    {
      const std::string path = directory + "/volume" + std::to_string(k) + ".nrrd";
      WriteImage(SeriesVolume(series, k).GetPointer(), path);
      series.volumePaths.push_back(path);
    }
    series.atlasPath = directory + "/aal.nii.gz";
    WriteImage(series.atlas.GetPointer(), series.atlasPath);
    return series;
  }

  VolumeType::Pointer SeriesVolume(const HeadSeries& series, unsigned int k)
  {
    auto volume = EmptyLike(series.offset);
    const double seconds = series.boundsMs[k] / 1000.0;
    itk::ImageRegionIterator<VolumeType> out(volume, volume->GetLargestPossibleRegion());
    for (out.GoToBegin(); !out.IsAtEnd(); ++out)
    {
      const auto index = out.GetIndex();
      out.Set(static_cast<float>(series.offset->GetPixel(index) + series.slope->GetPixel(index) * seconds));
    }
    return volume;
  }
}
