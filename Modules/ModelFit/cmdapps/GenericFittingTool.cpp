// GenericFittingTool: fits the linear model or a formula model to the signal
// over time of a 3D+t image, voxel by voxel or on the mean curve of a mask, and
// writes the parameter images.

#include "vrexCommandLineProgram.h"

#include <vrexCommandLineParser.h>
#include <vrexException.h>
#include <vrexImage.h>
#include <vrexPseudoLogStream.h>

#include <vrexExtractTimeGrid.h>
#include <vrexGenericParamModelParameterizer.h>
#include <vrexLevenbergMarquardtModelFitFunctor.h>
#include <vrexLinearModelParameterizer.h>
#include <vrexMaskedDynamicImageStatisticsGenerator.h>
#include <vrexModelFitResultFileWriter.h>
#include <vrexNormalizedSumOfSquaredDifferencesFitCostFunction.h>
#include <vrexPixelBasedParameterFitImageGenerator.h>
#include <vrexROIBasedParameterFitImageGenerator.h>

#include <itkCommand.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <locale>
#include <sstream>

namespace
{
  // The concrete parameterizer of the linear model (ConcreteModelParameterizerBase
  // gives no default start values of its own).
  using LinearModelParameterizer = vrex::LinearModelParameterizer;

  /** The formula models take 1 to 10 parameters (a ... j). */
  constexpr unsigned int MaximumFormulaParameters = 10;

  std::string inFilename;
  std::string outFileName;
  std::string maskFileName;
  std::string functionName;
  std::string formular;
  bool verbose = false;
  bool roibased = false;
  vrex::Image::Pointer image;
  vrex::Image::Pointer mask;

  /** Number of parameters of the formula model; 0 selects the linear model. */
  unsigned int formulaParameters = 0;

  void setupParser(vrexCommandLineParser& parser)
  {
    vrex::cmdapps::SetUpProgramHeader(parser, "Dynamic Data Analysis Tools", "Generic Fitting",
                                      "MiniApp that allows to make a pixel based fitting on the intensity signal over "
                                      "time for a given model function.");

    parser.beginGroup("Model parameters");
    parser.addArgument("function", "f", vrexCommandLineParser::String, "Model function",
                       "Function that should be used to fit the intensity signals. Options are: \"Linear\" or "
                       "\"<Parameter Number>\" (for generic formulas).",
                       px::Any(std::string("Linear")));
    parser.addArgument("formular", "y", vrexCommandLineParser::String, "Generic model function formular",
                       "Formular of a generic model (if selected) that will be parsed and fitted.");
    parser.endGroup();

    parser.beginGroup("Required I/O parameters");
    parser.addArgument("input", "i", vrexCommandLineParser::File, "Input file", "input 3D+t image file", px::Any(),
                       false, false, false, vrexCommandLineParser::Input);
    parser.addArgument("output", "o", vrexCommandLineParser::File, "Output file template",
                       "where to save the output parameter images. The specified path will be used as template to "
                       "determine the format (via extension) and the name \"root\". For each parameter a suffix will "
                       "be added to the name.",
                       px::Any(), false, false, false, vrexCommandLineParser::Output);
    parser.endGroup();

    parser.beginGroup("Optional parameters");
    parser.addArgument("mask", "m", vrexCommandLineParser::File, "Mask file",
                       "Mask that defines the spatial image region that should be fitted. Must have the same geometry "
                       "as the input image!",
                       px::Any(), true, false, false, vrexCommandLineParser::Input);
    parser.addArgument("verbose", "v", vrexCommandLineParser::Bool, "Verbose Output",
                       "Whether to produce verbose output");
    parser.addArgument("roibased", "r", vrexCommandLineParser::Bool, "Roi based fitting",
                       "Will compute a mean intesity signal over the ROI before fitting it. If this mode is used a "
                       "mask must be specified.");
    parser.addArgument("help", "h", vrexCommandLineParser::Bool, "Help:", "Show this help text");
    parser.endGroup();
  }

  bool configureApplicationSettings(std::map<std::string, px::Any> parsedArgs)
  {
    if (parsedArgs.empty())
    {
      return false;
    }
    functionName = "Linear";
    if (parsedArgs.count("function"))
    {
      functionName = vrex::cmdapps::GetString(parsedArgs, "function");
    }
    if (parsedArgs.count("formular"))
    {
      formular = vrex::cmdapps::GetString(parsedArgs, "formular");
    }
    inFilename = vrex::cmdapps::GetString(parsedArgs, "input");
    outFileName = vrex::cmdapps::GetString(parsedArgs, "output");
    verbose = parsedArgs.count("verbose") ? vrex::cmdapps::GetBool(parsedArgs, "verbose") : false;
    roibased = parsedArgs.count("roibased") ? vrex::cmdapps::GetBool(parsedArgs, "roibased") : false;
    if (parsedArgs.count("mask"))
    {
      maskFileName = vrex::cmdapps::GetString(parsedArgs, "mask");
    }
    return true;
  }

  /** Reads the model choice: "Linear" (exactly) or a whole number of formula
   *  parameters from 1 to 10, which needs a formula. Empty when the choice is
   *  valid, else the message. */
  std::string SelectModel()
  {
    if (functionName == "Linear")
    {
      formulaParameters = 0;
      return {};
    }
    std::istringstream stream(functionName);
    stream.imbue(std::locale::classic());
    unsigned int count = 0;
    const bool whole = !functionName.empty() && std::isdigit(static_cast<unsigned char>(functionName.front())) &&
                       (stream >> count) && stream.peek() == std::char_traits<char>::eof();
    if (!whole || count < 1 || count > MaximumFormulaParameters)
    {
      return "Cannot fit. The function \"" + functionName +
             "\" is neither \"Linear\" nor a number of formula parameters from 1 to 10.";
    }
    if (formular.empty())
    {
      return "Cannot fit. A formula model with " + functionName +
             " parameters needs its formula (option \"--formular\").";
    }
    formulaParameters = count;
    return {};
  }

  /** The path of the result files must be writable by an image writer; without
   *  an extension the results are written as NRRD. */
  void CheckOutputTemplate()
  {
    std::string path = outFileName;
    const std::string name = std::filesystem::path(outFileName).filename().string();
    if (name.find('.', 1) == std::string::npos)
    {
      path += ".nrrd";
    }
    vrex::cmdapps::CheckImageOutputPath(path, *vrex::cmdapps::CreateSampleImage(1));
  }

  void configureInitialParametersOfParameterizer(vrex::ModelParameterizerBase* parameterizer)
  {
    auto* generic = dynamic_cast<vrex::GenericParamModelParameterizer*>(parameterizer);
    if (generic)
    {
      generic->SetNumberOfParameters(formulaParameters);
      generic->SetFunctionString(formular);
    }
  }

  vrex::ModelFitFunctorBase::Pointer createDefaultFitFunctor(const vrex::ModelParameterizerBase* parameterizer)
  {
    auto functor = vrex::LevenbergMarquardtModelFitFunctor::New();
    auto chi2 = vrex::NormalizedSumOfSquaredDifferencesFitCostFunction::New();
    functor->RegisterEvaluationParameter("Chi^2", chi2);

    const auto model = parameterizer->GenerateParameterizedModel();
    vrex::ModelTraitsInterface::ParametersType scales(model->GetNumberOfParameters());
    scales.Fill(1.0);
    functor->SetParameterScales(scales);
    functor->SetDebugParameterMaps(true);
    return functor.GetPointer();
  }

  template <class TParameterizer>
  void setUpPixelBasedGenerator(vrex::ParameterFitImageGeneratorBase::Pointer& generator)
  {
    auto fitGenerator = vrex::PixelBasedParameterFitImageGenerator::New();
    auto parameterizer = TParameterizer::New();
    configureInitialParametersOfParameterizer(parameterizer);
    vrex::ModelFitFunctorBase::Pointer functor = createDefaultFitFunctor(parameterizer);

    fitGenerator->SetModelParameterizer(parameterizer);
    fitGenerator->SetMask(mask);
    fitGenerator->SetDynamicImage(image);
    fitGenerator->SetFitFunctor(functor);
    generator = fitGenerator.GetPointer();
  }

  template <class TParameterizer>
  void setUpRoiBasedGenerator(vrex::ParameterFitImageGeneratorBase::Pointer& generator)
  {
    auto fitGenerator = vrex::ROIBasedParameterFitImageGenerator::New();
    auto parameterizer = TParameterizer::New();
    configureInitialParametersOfParameterizer(parameterizer);

    auto statistics = vrex::MaskedDynamicImageStatisticsGenerator::New();
    statistics->SetMask(mask);
    statistics->SetDynamicImage(image);
    statistics->Generate();
    const auto signal = statistics->GetMean();

    vrex::ModelFitFunctorBase::Pointer functor = createDefaultFitFunctor(parameterizer);

    fitGenerator->SetModelParameterizer(parameterizer);
    fitGenerator->SetMask(mask);
    fitGenerator->SetFitFunctor(functor);
    fitGenerator->SetSignal(signal);
    fitGenerator->SetTimeGrid(vrex::ExtractTimeGrid(image));
    generator = fitGenerator.GetPointer();
  }

  void onFitEvent(itk::Object* caller, const itk::EventObject& event, void*)
  {
    if (!itk::ProgressEvent().CheckEvent(&event))
    {
      return;
    }
    const auto* generator = dynamic_cast<vrex::ParameterFitImageGeneratorBase*>(caller);
    if (generator)
    {
      std::cout << generator->GetProgress() * 100 << "% ";
    }
  }

  void doFitting()
  {
    auto command = itk::CStyleCommand::New();
    command->SetCallback(onFitEvent);

    vrex::ParameterFitImageGeneratorBase::Pointer generator;
    if (formulaParameters == 0)
    {
      std::cout << "Model:  linear" << std::endl;
      if (roibased)
        setUpRoiBasedGenerator<LinearModelParameterizer>(generator);
      else
        setUpPixelBasedGenerator<LinearModelParameterizer>(generator);
    }
    else
    {
      std::cout << "Model:  generic (" << formulaParameters << " parameter)" << std::endl;
      if (roibased)
        setUpRoiBasedGenerator<vrex::GenericParamModelParameterizer>(generator);
      else
        setUpPixelBasedGenerator<vrex::GenericParamModelParameterizer>(generator);
    }

    if (generator.IsNull())
    {
      vrexThrow() << "Fitting error! Could not initalize fitting job.";
    }

    std::cout << "Started fitting process..." << std::endl;
    generator->AddObserver(itk::AnyEvent(), command);
    generator->Generate();
    std::cout << std::endl << "Finished fitting process" << std::endl;

    vrex::storeModelFitGeneratorResults(outFileName, generator, nullptr);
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

  // A wrong model choice is refused before a possibly long load.
  const std::string modelError = SelectModel();
  if (!modelError.empty())
  {
    std::cerr << modelError << std::endl;
    return EXIT_FAILURE;
  }

  const auto failure = vrex::cmdapps::RunGuarded([&] {
    // A typo in the output path must not cost the fit.
    CheckOutputTemplate();

    image = vrex::cmdapps::LoadImage(inFilename, readerOptions, "input");
    std::cout << "Input: " << inFilename << std::endl;

    if (maskFileName.empty())
    {
      std::cout << "Mask:  none" << std::endl;
    }
    else
    {
      mask = vrex::cmdapps::LoadImage(maskFileName, readerOptions, "mask");
      std::cout << "Mask:  " << maskFileName << std::endl;
    }

    if (roibased && mask.IsNull())
    {
      vrexThrow() << "Error. Cannot fit. Please specify mask if you select roi based fitting.";
    }

    std::cout << "Style: " << (roibased ? "ROI based" : "pixel based") << std::endl;

    doFitting();

    std::cout << "Processing finished." << std::endl;
  });
  if (failure)
  {
    VREX_ERROR << *failure;
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}
