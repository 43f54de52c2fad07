// Fuse3Dto4DImageTool: joins 3D images of one geometry into one 3D+t image,
// input k being time step k, with proportional or explicit time bounds (ms).

#include "vrexCommandLineProgram.h"
#include "vrexModelFitProgramArguments.h"

#include <vrexCommandLineParser.h>
#include <vrexIOUtil.h>
#include <vrexImage.h>
#include <vrexPseudoLogStream.h>
#include <vrexTemporalJoinImagesFilter.h>

#include <cstdlib>
#include <iostream>

namespace
{
  // Filled by configureApplicationSettings and completed in main before any image is loaded; the
  // references taken in main read this same object.
  vrex::cmdapps::FuseSettings settings;
  // Holds a reference to each loaded input at file scope, so all inputs stay in memory together,
  // even after the lambda in main has returned.
  std::vector<vrex::Image::Pointer> images;

  bool configureApplicationSettings(std::map<std::string, px::Any> parsedArgs)
  {
    return vrex::cmdapps::ReadFuseSettings(parsedArgs, settings);
  }
}

int main(int argc, char** argv)
{
  vrexCommandLineParser parser;
  vrex::cmdapps::SetUpFuseParser(parser);
  const vrex::PreferenceListReaderOptionsFunctor readerOptions = vrex::cmdapps::CreateReaderOptions();

  const std::map<std::string, px::Any> parsedArgs = vrex::cmdapps::ParseCommandLine(parser, argc, argv);
  // Runs before the help check, so a false result ends the program with a failure before help can
  // be printed.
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

  // Must precede the completion of the bounds and the loop, which reads one bound per input by
  // index without a range check.
  const std::string countError = vrex::cmdapps::CheckFuseTimeBoundCount(settings);
  if (!countError.empty())
  {
    vrex::cmdapps::ReportRefusal(countError);
    return EXIT_FAILURE;
  }
  // May change settings.timeBounds, so the increasing check below has to follow it to cover the
  // final list, whether given or filled in.
  vrex::cmdapps::CompleteFuseTimeBounds(settings);
  const std::vector<std::string>& inFilenames = settings.inputs;
  const std::string& outFileName = settings.output;
  const std::vector<double>& timebounds = settings.timeBounds;
  const std::size_t n = inFilenames.size();
  const std::string notIncreasing = vrex::cmdapps::CheckIncreasingTimeBounds(timebounds);
  if (!notIncreasing.empty())
  {
    vrex::cmdapps::ReportRefusal(notIncreasing);
    return EXIT_FAILURE;
  }

  // Errors thrown inside the lambda come back as a value that tests true and holds the message;
  // the captures by reference are fine because it runs before main goes on.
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
      // The fused image is 3D+t: a 2D time series has no writer, and the run
      // would end at the save without a cause.
      vrex::cmdapps::CheckThreeDimensional(*image, inFilenames[k], "input", "Fuse3Dto4DImageTool", "3D images");
      images.push_back(image);
      filter->SetInput(static_cast<unsigned int>(k), image);
    }

    filter->SetFirstMinTimeBound(timebounds.front());
    // n steps need n + 1 bounds, as each step ends where the next begins. With three inputs and
    // bounds 0, 10, 20, 30, the first minimum is 0 and the maxima are 10, 20, 30, so step 1 covers
    // 10 to 20 ms.
    filter->SetMaxTimeBounds(std::vector<double>(timebounds.begin() + 1, timebounds.end()));

    std::cout << "Fuse the images ..." << std::endl;
    // The join happens here, so all inputs and bounds must be set before it and the output is
    // taken after it.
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
