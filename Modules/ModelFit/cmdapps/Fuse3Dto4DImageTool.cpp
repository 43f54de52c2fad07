// Fuse3Dto4DImageTool: joins 3D images of one geometry into one 3D+t image,
// input k being time step k, with proportional or explicit time bounds (ms).

#include "vrexCommandLineProgram.h"

#include <vrexCommandLineParser.h>
#include <vrexIOUtil.h>
#include <vrexImage.h>
#include <vrexPseudoLogStream.h>
#include <vrexTemporalJoinImagesFilter.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <locale>
#include <sstream>

namespace
{
  std::vector<std::string> inFilenames;
  std::string outFileName;
  std::vector<double> timebounds;
  std::vector<vrex::Image::Pointer> images;

  void setupParser(vrexCommandLineParser& parser)
  {
    vrex::cmdapps::SetUpProgramHeader(
      parser, "Dynamic Data Analysis Tools", "Fuse 3D to 4D Image",
      "MiniApp that allows to fuse several 3D images (with same geometry) into a 3D+t (4D) image that can be "
      "processed as dynamic data.");

    parser.beginGroup("Required I/O parameters");
    parser.addArgument("inputs", "i", vrexCommandLineParser::StringList, "Input files",
                       "Pathes to the input images that should be fused", px::Any(), false, false, false,
                       vrexCommandLineParser::Input);
    parser.addArgument("output", "o", vrexCommandLineParser::File, "Output file path",
                       "Path to the fused 3D+t image.", px::Any(), false, false, false,
                       vrexCommandLineParser::Output);
    parser.endGroup();

    parser.beginGroup("Optional parameters");
    parser.addArgument(
      "time", "t", vrexCommandLineParser::StringList, "Time bounds",
      "Defines the time geometry of the resulting dynamic image in [ms]. The first number is the start time point of "
      "the first time step. All other numbers are the max bound of a time step. So the structure is [minBound0 "
      "maxBound1 [maxBound2 [... maxBoundN]]]; e.g. \"2 3.5 10\" encodes a time geometry with two time steps and that "
      "starts at 2 ms and the second time step starts at 3.5 ms and ends at 10 ms. If not set e propertional time "
      "geometry with 1 ms duration will be generated!",
      px::Any(), true, false, false, vrexCommandLineParser::Input);
    parser.addArgument("help", "h", vrexCommandLineParser::Bool, "Help:", "Show this help text");
    parser.endGroup();
  }

  /** One time bound: the whole token must be one finite number in the "C"
   *  locale, so "3,5", "2.5ms" and words are refused instead of being read as
   *  3, 2.5 and 0. */
  double ConvertTimeBound(const std::string& text)
  {
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    double value = 0.0;
    const bool leadingBlank = !text.empty() && std::isspace(static_cast<unsigned char>(text.front()));
    if (leadingBlank || !(stream >> value) || stream.peek() != std::char_traits<char>::eof() ||
        !std::isfinite(value))
    {
      throw vrex::cmdapps::CommandLineError("The time bound \"" + text + "\" is not a number.");
    }
    return value;
  }

  bool configureApplicationSettings(std::map<std::string, px::Any> parsedArgs)
  {
    if (parsedArgs.empty())
    {
      return false;
    }
    inFilenames = vrex::cmdapps::GetStringList(parsedArgs, "inputs");
    outFileName = vrex::cmdapps::GetString(parsedArgs, "output");
    if (parsedArgs.count("time"))
    {
      for (const std::string& text : vrex::cmdapps::GetStringList(parsedArgs, "time"))
      {
        timebounds.push_back(ConvertTimeBound(text));
      }
    }
    return true;
  }

  /** Empty when the bounds increase, else the message naming the first bound
   *  that does not. */
  std::string CheckIncreasingTimeBounds()
  {
    for (std::size_t k = 1; k < timebounds.size(); ++k)
    {
      if (!(timebounds[k] > timebounds[k - 1]))
      {
        std::ostringstream message;
        message.imbue(std::locale::classic());
        message << "Cannot fuse images. The time bounds must increase, but " << timebounds[k] << " follows "
                << timebounds[k - 1] << ".";
        return message.str();
      }
    }
    return {};
  }
}

int main(int argc, char** argv)
{
  vrexCommandLineParser parser;
  setupParser(parser);
  const vrex::PreferenceListReaderOptionsFunctor readerOptions = vrex::cmdapps::CreateReaderOptions();

  const std::map<std::string, px::Any> parsedArgs = parser.parseArguments(argc, argv, nullptr);
  if (!vrex::cmdapps::ConfigureSettings(configureApplicationSettings, parsedArgs))
  {
    return EXIT_FAILURE;
  }

  if (vrex::cmdapps::IsHelpRequested(parsedArgs))
  {
    std::cout << parser.helpText();
    return EXIT_SUCCESS;
  }

  const std::size_t n = inFilenames.size();
  if (!timebounds.empty() && timebounds.size() != n + 1)
  {
    std::cerr << "Cannot fuse images. Explicitly specified time bounds do not match. Use --help for more information "
                 "on how to specify time bounds correctly.";
    return EXIT_FAILURE;
  }
  if (timebounds.empty())
  {
    for (std::size_t k = 0; k <= n; ++k)
    {
      timebounds.push_back(static_cast<double>(k));
    }
  }
  const std::string notIncreasing = CheckIncreasingTimeBounds();
  if (!notIncreasing.empty())
  {
    std::cerr << notIncreasing << std::endl;
    return EXIT_FAILURE;
  }

  const auto failure = vrex::cmdapps::RunGuarded([&] {
    // A typo in the output path must not cost the loading and fusing.
    vrex::cmdapps::CheckImageOutputPath(outFileName, *vrex::cmdapps::CreateSampleImage(2));

    std::cout << "Load images:" << std::endl;
    auto filter = vrex::TemporalJoinImagesFilter::New();
    for (std::size_t k = 0; k < n; ++k)
    {
      std::cout << "Time step #" << static_cast<unsigned int>(k) << " @ " << timebounds[k]
                << " ms: " << inFilenames[k] << std::endl;
      vrex::Image::Pointer image = vrex::cmdapps::LoadImage(inFilenames[k], readerOptions, "input");
      images.push_back(image);
      filter->SetInput(static_cast<unsigned int>(k), image);
    }

    filter->SetFirstMinTimeBound(timebounds.front());
    filter->SetMaxTimeBounds(std::vector<double>(timebounds.begin() + 1, timebounds.end()));

    std::cout << "Fuse the images ..." << std::endl;
    filter->Update();
    vrex::Image::Pointer output = filter->GetOutput();

    std::cout << "Save output image: " << outFileName << std::endl;
    vrex::IOUtil::Save(output, outFileName, false);

    std::cout << "Processing finished." << std::endl;
  });
  if (failure)
  {
    VREX_ERROR << *failure;
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}
