// PixelDumpTool: writes the voxel values of several images (every time step of
// a 3D+t image as its own column) into one CSV file, optionally restricted to
// the voxels of a mask.

#include "vrexCommandLineProgram.h"
#include "vrexModelFitProgramArguments.h"

#include <vrexCommandLineParser.h>
#include <vrexException.h>
#include <vrexImage.h>
#include <vrexImageAccessByItk.h>
#include <vrexImageTimeSelector.h>
#include <vrexMemoryLimit.h>
#include <vrexPseudoLogStream.h>

#include <itkImage.h>
#include <itkImageRegionConstIterator.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <locale>
#include <map>
#include <vector>
#include <sstream>

namespace
{
  using InternalImageType = itk::Image<double, 3>;
  using IndexType = InternalImageType::IndexType;
  /** One column: the value at an index of the reference region as double,
   *  read from the ITK view of one time step of an input. The views share the
   *  loaded pixels, so the table costs no memory beside them. */
  using ColumnReader = std::function<double(const IndexType&)>;
  using ImageMapType = std::map<std::string, ColumnReader>;
  using ThreeDimensions = vrex::DimensionList<3>;

  vrex::cmdapps::PixelDumpSettings settings;
  const std::vector<std::string>& inFilenames = settings.inputs;
  const std::string& outFileName = settings.output;
  const std::string& maskFileName = settings.mask;
  const std::vector<std::string>& captions = settings.captions;
  std::vector<vrex::Image::Pointer> images;
  vrex::Image::Pointer mask;

  InternalImageType::RegionType relevantRegion;
  InternalImageType::PointType relevantOrigin;
  InternalImageType::SpacingType relevantSpacing;
  InternalImageType::DirectionType relevantDirection;
  ImageMapType internalImages;
  /** Per voxel of the reference region (in ITK's order, x fastest) whether
   *  the mask selects it; empty without a mask (every voxel). */
  std::vector<char> selectedVoxels;
  std::size_t selectedCount = 0;

  bool configureApplicationSettings(std::map<std::string, px::Any> parsedArgs)
  {
    return vrex::cmdapps::ReadPixelDumpSettings(parsedArgs, settings);
  }

  /** Takes the reference geometry from the ITK view of the reference image. */
  struct ExtractGeometry
  {
    template <class TImage>
    void operator()(TImage* image) const
    {
      relevantRegion = image->GetLargestPossibleRegion();
      relevantOrigin = image->GetOrigin();
      relevantSpacing = image->GetSpacing();
      relevantDirection = image->GetDirection();
    }
  };

  bool RegionInside(const InternalImageType::RegionType& inner, const InternalImageType::RegionType& outer)
  {
    for (unsigned int i = 0; i < 3; ++i)
    {
      const auto innerEnd = inner.GetIndex()[i] + static_cast<itk::IndexValueType>(inner.GetSize()[i]);
      const auto outerEnd = outer.GetIndex()[i] + static_cast<itk::IndexValueType>(outer.GetSize()[i]);
      if (inner.GetSize()[i] == 0 || inner.GetIndex()[i] < outer.GetIndex()[i] || innerEnd > outerEnd)
      {
        return false;
      }
    }
    return true;
  }

  /** A region as "index [0, 0, 0], size [8, 8, 4]" (ITK's own print is a
   *  dump of the object with its address). */
  std::string DescribeRegion(const InternalImageType::RegionType& region)
  {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << "index " << region.GetIndex() << ", size " << region.GetSize();
    return text.str();
  }

  /** A direction matrix on one line, row by row. */
  std::string DescribeDirection(const InternalImageType::DirectionType& direction)
  {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << "[";
    for (unsigned int i = 0; i < 3; ++i)
    {
      text << (i == 0 ? "[" : ", [");
      for (unsigned int j = 0; j < 3; ++j)
      {
        text << (j == 0 ? "" : ", ") << direction[i][j];
      }
      text << "]";
    }
    text << "]";
    return text.str();
  }

  /** Checks one time step against the reference geometry and hands back the
   *  reader of its column over the reference region. With a mask as the
   *  reference the time step must cover the mask's region exactly: a mask of
   *  another grid would dump a part of the image, or a region it does not
   *  describe. Without a mask an input larger than the first one is read in
   *  the first one's region. */
  struct CheckAndExtractRegion
  {
    ColumnReader& result;

    template <class TImage>
    void operator()(TImage* image) const
    {
      constexpr double tolerance = 1e-6;
      const std::string reference = mask.IsNotNull() ? " (the reference is the mask \"" + maskFileName + "\")" : "";
      if ((image->GetSpacing() - relevantSpacing).GetSquaredNorm() > tolerance)
      {
        vrexThrow() << "Images need to have same spacing! (Image spacing: " << image->GetSpacing()
                    << "; relevant spacing: " << relevantSpacing << ")" << reference;
      }
      for (unsigned int i = 0; i < 3; ++i)
      {
        for (unsigned int j = 0; j < 3; ++j)
        {
          if (std::abs(image->GetDirection()[i][j] - relevantDirection[i][j]) > tolerance)
          {
            vrexThrow() << "Images need to have same direction! (Image direction: "
                        << DescribeDirection(image->GetDirection())
                        << "; relevant direction: " << DescribeDirection(relevantDirection) << ")" << reference;
          }
        }
      }
      if (image->GetOrigin().SquaredEuclideanDistanceTo(relevantOrigin) > tolerance)
      {
        vrexThrow() << "Images need to have same origin! (Image origin: " << image->GetOrigin()
                    << "; relevant origin: " << relevantOrigin << ")" << reference;
      }
      const auto& region = image->GetLargestPossibleRegion();
      if (mask.IsNotNull() ? region != relevantRegion : !RegionInside(relevantRegion, region))
      {
        vrexThrow() << "Images need to have same region! (Image region: " << DescribeRegion(region)
                    << "; relevant region: " << DescribeRegion(relevantRegion) << ")" << reference;
      }
      typename TImage::ConstPointer view = image;
      result = [view](const IndexType& index) { return static_cast<double>(view->GetPixel(index)); };
    }
  };

  /** Fills selectedVoxels from the mask: the voxels of the reference region
   *  whose mask value is above 0. */
  struct SelectMaskedVoxels
  {
    template <class TImage>
    void operator()(TImage* image) const
    {
      selectedVoxels.assign(relevantRegion.GetNumberOfPixels(), 0);
      itk::ImageRegionConstIterator<TImage> iterator(image, relevantRegion);
      std::size_t k = 0;
      for (iterator.GoToBegin(); !iterator.IsAtEnd(); ++iterator, ++k)
      {
        selectedVoxels[k] = iterator.Get() > 0 ? 1 : 0;
        selectedCount += selectedVoxels[k];
      }
    }
  };

  /** Refuses a 2D image by name: the table's rows are voxels of a 3D grid. */
  void CheckThreeDimensional(const vrex::Image& image, const std::string& path, const std::string& role)
  {
    vrex::cmdapps::CheckThreeDimensional(image, path, role, "PixelDumpTool", "3D images (and 3D+t images)");
  }

  ImageMapType ConvertImageTimeSteps(const vrex::Image* image, const std::string& path)
  {
    CheckThreeDimensional(*image, path, "input");
    ImageMapType result;
    const unsigned int steps = image->GetTimeGeometry()->CountTimeSteps();
    for (unsigned int t = 0; t < steps; ++t)
    {
      auto selector = vrex::ImageTimeSelector::New();
      selector->SetInput(image);
      selector->SetTimeNr(static_cast<int>(t));
      selector->Update();
      ColumnReader column;
      vrex::AccessByItk<vrex::DefaultAccessPixelTypes, ThreeDimensions>(selector->GetOutput(),
                                                                         CheckAndExtractRegion{ column });
      result["[" + std::to_string(t) + "]"] = column;
    }
    return result;
  }

  /** Adds a column unless its key is taken; a dropped column is named on
   *  standard error, as it would otherwise vanish from the table unnoticed. */
  void InsertColumn(const std::string& key, const ColumnReader& column, const std::string& caption)
  {
    if (!internalImages.emplace(key, column).second)
    {
      std::cerr << "Warning: the column \"" << key << "\" of image \"" << caption
                << "\" is dropped, because an earlier column has the same name." << std::endl;
    }
  }

  /** The 3D image whose geometry and voxels the table follows: the mask,
   *  otherwise the first input (its first time step where it is a 3D+t
   *  image, whose every voxel is then dumped). */
  vrex::Image::Pointer reference;

  vrex::Image::Pointer FirstTimeStep(const vrex::Image::Pointer& image)
  {
    if (image->GetTimeGeometry()->CountTimeSteps() <= 1)
    {
      return image;
    }
    auto selector = vrex::ImageTimeSelector::New();
    selector->SetInput(image);
    selector->SetTimeNr(0);
    selector->Update();
    return selector->GetOutput();
  }

  const vrex::Image* ReferenceImage()
  {
    return reference.GetPointer();
  }

  void doDumping()
  {
    if (mask.IsNotNull() && mask->GetTimeGeometry()->CountTimeSteps() > 1)
    {
      std::cout << "Pixel Dumper: Selected mask has multiple timesteps. Only use first timestep to mask the pixel "
                   "dumping."
                << std::endl;
      mask = FirstTimeStep(mask);
    }
    if (mask.IsNotNull())
    {
      CheckThreeDimensional(*mask, maskFileName, "mask");
    }
    else
    {
      CheckThreeDimensional(*images.front(), inFilenames.front(), "input");
    }
    reference = mask.IsNotNull() ? mask : FirstTimeStep(images.front());

    try
    {
      vrex::AccessByItk<vrex::DefaultAccessPixelTypes, ThreeDimensions>(ReferenceImage(), ExtractGeometry{});
    }
    catch (const std::exception& e)
    {
      std::cerr << "Error extracting image geometry. Error text: " << e.what() << std::endl;
      throw;
    }

    // The columns read the loaded pixels where they are, and the rows are
    // written as they are made: beside the images the run holds one byte a
    // voxel of the region for the mask's selection.
    if (mask.IsNotNull())
    {
      vrex::CheckMemoryFor(static_cast<double>(relevantRegion.GetNumberOfPixels()),
                           "The voxel selection of the mask \"" + maskFileName + "\" (" +
                             std::to_string(relevantRegion.GetNumberOfPixels()) + " voxels)");
    }

    for (std::size_t w = 0; w < images.size(); ++w)
    {
      const std::string& caption = captions[w];
      try
      {
        const ImageMapType steps = ConvertImageTimeSteps(images[w], inFilenames[w]);
        if (steps.size() == 1)
        {
          InsertColumn(caption, steps.begin()->second, caption);
        }
        else
        {
          for (const auto& step : steps)
          {
            InsertColumn(caption + " " + step.first, step.second, caption);
          }
        }
      }
      catch (const std::exception& e)
      {
        std::cerr << "Inconsistent image \"" << caption << "\" will be excluded from the collection. Error: "
                  << e.what() << std::endl;
      }
    }
    // A table of coordinates alone is no dump: the run fails rather than
    // report success without data.
    if (internalImages.empty())
    {
      vrexThrow() << "No image column is left: every input was excluded from the collection. Nothing is written to \""
                  << outFileName << "\".";
    }

    if (mask.IsNotNull())
    {
      vrex::AccessByItk<vrex::DefaultAccessPixelTypes, ThreeDimensions>(ReferenceImage(), SelectMaskedVoxels{});
      // A table of its header alone would read as a dump of nothing.
      if (selectedCount == 0)
      {
        vrexThrow() << vrex::cmdapps::EmptyMaskMessage(maskFileName, "nothing is written to \"" + outFileName +
                                                                       "\".");
      }
    }
  }

  /** A CSV field, quoted (with inner quotes doubled) exactly when it holds a
   *  comma, a quote, CR or LF, so that such captions keep the table intact. */
  std::string CsvField(const std::string& text)
  {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
    {
      return text;
    }
    std::string quoted = "\"";
    for (const char c : text)
    {
      quoted += c;
      if (c == '"')
      {
        quoted += '"';
      }
    }
    return quoted + "\"";
  }

  /** General notation with six significant digits in the "C" locale; a NaN is
   *  "nan" whatever its sign. */
  std::string CsvNumber(double value)
  {
    if (std::isnan(value))
    {
      return "nan";
    }
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream << value;
    return stream.str();
  }

  /** The temporary file being written, for the signal handler; empty when
   *  there is none. Written before the handler can see it (and cleared
   *  before it goes), read only by the handler. */
  char signalTemporary[4096] = {};

  /** SIGTERM, SIGINT, SIGHUP and SIGQUIT end the run without a partial table:
   *  the temporary file goes, then the signal takes its default course. */
  extern "C" void RemoveTemporaryAndEnd(int signal)
  {
    if (signalTemporary[0] != '\0')
    {
      ::unlink(signalTemporary);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }

  /** While it lives, the ending signals remove the temporary file. A signal
   *  the program was started to ignore (SIGINT in a background job, say)
   *  stays ignored; the handlers found are back when it goes. */
  class TemporaryFileGuard
  {
  public:
    explicit TemporaryFileGuard(const std::string& path)
    {
      if (path.size() < sizeof(signalTemporary))
      {
        std::memcpy(signalTemporary, path.c_str(), path.size() + 1);
      }
      for (std::size_t k = 0; k < std::size(EndingSignals); ++k)
      {
        m_Previous[k] = std::signal(EndingSignals[k], RemoveTemporaryAndEnd);
        if (m_Previous[k] == SIG_IGN)
        {
          std::signal(EndingSignals[k], SIG_IGN);
        }
      }
    }
    ~TemporaryFileGuard()
    {
      for (std::size_t k = 0; k < std::size(EndingSignals); ++k)
      {
        std::signal(EndingSignals[k], m_Previous[k] == SIG_ERR ? SIG_DFL : m_Previous[k]);
      }
      signalTemporary[0] = '\0';
    }
    TemporaryFileGuard(const TemporaryFileGuard&) = delete;
    TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;

  private:
    static constexpr int EndingSignals[] = { SIGTERM, SIGINT, SIGHUP, SIGQUIT };
    using Handler = void (*)(int);
    Handler m_Previous[std::size(EndingSignals)] = {};
  };

  /** Writes the table to a temporary file beside outFileName and renames it at
   *  the end, so a failed or interrupted run leaves no partial file and an
   *  existing file intact. */
  void storeCSV()
  {
    namespace fs = std::filesystem;
    const fs::path target(outFileName);
    const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string temporary = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0)
    {
      vrexThrow() << "Cannot write the CSV file \"" << outFileName << "\": cannot create a file in its directory.";
    }
    ::close(descriptor);
    const TemporaryFileGuard guard(temporary);
    bool written = false;
    {
      std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
      file.imbue(std::locale::classic());
      file << "x,y,z";
      for (const auto& column : internalImages)
      {
        file << "," << CsvField(column.first);
      }
      file << "\n";
      // Rows x slowest, z fastest, written as they are read: the table is
      // never held in memory.
      const IndexType start = relevantRegion.GetIndex();
      const auto size = relevantRegion.GetSize();
      std::vector<const ColumnReader*> columns;
      for (const auto& column : internalImages)
      {
        columns.push_back(&column.second);
      }
      IndexType index;
      for (itk::SizeValueType x = 0; x < size[0] && file; ++x)
      {
        for (itk::SizeValueType y = 0; y < size[1]; ++y)
        {
          for (itk::SizeValueType z = 0; z < size[2]; ++z)
          {
            if (!selectedVoxels.empty() && !selectedVoxels[x + size[0] * (y + size[1] * z)])
            {
              continue;
            }
            index[0] = start[0] + static_cast<itk::IndexValueType>(x);
            index[1] = start[1] + static_cast<itk::IndexValueType>(y);
            index[2] = start[2] + static_cast<itk::IndexValueType>(z);
            file << index[0] << "," << index[1] << "," << index[2];
            for (const ColumnReader* column : columns)
            {
              file << "," << CsvNumber((*column)(index));
            }
            file << "\n";
          }
        }
      }
      file.flush();
      file.close();
      written = !file.fail();
    }
    std::error_code error;
    if (written)
    {
      // mkstemp creates the file for the owner only; a CSV gets the usual
      // permissions of a new file.
      const mode_t creationMask = ::umask(0);
      ::umask(creationMask);
      fs::permissions(temporary, static_cast<fs::perms>(0666 & ~creationMask), error);
      fs::rename(temporary, target, error);
      written = !error;
    }
    if (!written)
    {
      fs::remove(temporary, error);
      vrexThrow() << "Cannot write the CSV file \"" << outFileName << "\".";
    }
  }
}

int main(int argc, char** argv)
{
  vrexCommandLineParser parser;
  vrex::cmdapps::SetUpPixelDumpParser(parser);
  const std::map<std::string, px::Any> parsedArgs = vrex::cmdapps::ParseCommandLine(parser, argc, argv);
  const vrex::PreferenceListReaderOptionsFunctor readerOptions = vrex::cmdapps::CreateReaderOptions();

  if (!vrex::cmdapps::ConfigureSettings(configureApplicationSettings, parsedArgs))
  {
    return EXIT_FAILURE;
  }

  if (vrex::cmdapps::IsHelpRequested(parsedArgs))
  {
    std::cout << parser.helpText();
    return EXIT_SUCCESS;
  }

  const std::string unknown = vrex::cmdapps::CheckUnknownArguments(parser);
  if (!unknown.empty())
  {
    vrex::cmdapps::ReportCommandLineError(parser, unknown);
    return EXIT_FAILURE;
  }

  const std::string captionError = vrex::cmdapps::CheckPixelDumpCaptions(settings);
  if (!captionError.empty())
  {
    vrex::cmdapps::ReportRefusal(captionError);
    return EXIT_FAILURE;
  }

  const auto failure = vrex::cmdapps::RunGuarded([&] {
    vrex::cmdapps::CheckOutputLocation(outFileName);

    std::cout << "Load images:" << std::endl;
    for (const std::string& path : inFilenames)
    {
      std::cout << "Input: " << path << std::endl;
      images.push_back(vrex::cmdapps::LoadImage(path, readerOptions, "input"));
    }

    if (!maskFileName.empty())
    {
      mask = vrex::cmdapps::LoadImage(maskFileName, readerOptions, "mask");
      std::cout << "Mask:  " << maskFileName << std::endl;
    }
    else
    {
      std::cout << "Mask:  none" << std::endl;
    }

    doDumping();
    storeCSV();

    std::cout << "Processing finished." << std::endl;
  });
  if (failure)
  {
    VREX_ERROR << *failure;
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}
