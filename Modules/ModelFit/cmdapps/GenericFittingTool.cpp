// GenericFittingTool: fits the linear model or a formula model to the signal
// over time of a 3D+t image, voxel by voxel or on the mean curve of a mask, and
// writes the parameter images.

#include "vrexCommandLineProgram.h"
#include "vrexModelFitProgramArguments.h"

#include <vrexCommandLineParser.h>
#include <vrexException.h>
#include <vrexImage.h>
#include <vrexPseudoLogStream.h>

#include <vrexDynamicImageCurveReader.h>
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

  vrex::cmdapps::GenericFitSettings settings;
  const std::string& inFilename = settings.input;
  const std::string& outFileName = settings.output;
  const std::string& maskFileName = settings.mask;
  const std::string& formular = settings.formula;
  const bool& roibased = settings.roiBased;
  /** -v: the fit's progress and the solver's lines (its set-up before the fit, its counts after it). */
  const bool& verbose = settings.verbose;
  vrex::Image::Pointer image;
  vrex::Image::Pointer mask;

  /** Number of parameters of the formula model; 0 selects the linear model. */
  unsigned int formulaParameters = 0;

  bool configureApplicationSettings(std::map<std::string, px::Any> parsedArgs)
  {
    return vrex::cmdapps::ReadGenericFitSettings(parsedArgs, settings);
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

  /** A mask must lie on the input's grid and select a voxel: the maps of a fit of nothing would hold 0, which
   *  reads as a fitted 0. */
  void CheckMask()
  {
    if (!vrex::HaveSameGrid(mask, image))
    {
      vrexThrow() << "The mask \"" << maskFileName << "\" does not lie on the grid of the input \"" << inFilename
                  << "\": it must have the same size, spacing, origin and direction. The fit is not started.";
    }
    if (vrex::CollectMaskVoxels(mask, image).empty())
    {
      vrexThrow() << vrex::cmdapps::EmptyMaskMessage(maskFileName, "the fit is not started.");
    }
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

  /** The solver's set-up: method, cost, what is fitted and the start value of each parameter. */
  void writeSolverSetUp(const vrex::ModelParameterizerBase* parameterizer)
  {
    const auto model = parameterizer->GenerateParameterizedModel();
    const auto names = model->GetParameterNames();
    const auto start = parameterizer->GetDefaultInitialParameterization();
    std::ostringstream line;
    line.imbue(std::locale::classic());
    line << "Solver: Levenberg-Marquardt, least squares (Chi^2: normalized sum of squared differences), on "
         << (roibased          ? "the mask's mean curve"
             : mask.IsNull() ? "every voxel's curve"
                             : "the curve of every mask voxel")
         << "; start values";
    for (std::size_t k = 0; k < names.size() && k < start.size(); ++k)
      line << (k == 0 ? " " : ", ") << names[k] << " = " << start[k];
    std::cout << line.str() << std::endl;
  }

  /** The solver's counts of a finished fit. */
  void writeSolverCounts(const vrex::ParameterFitImageGeneratorBase::FitSummary& summary)
  {
    std::cout << "Solver: " << summary.fittedCurves << (summary.fittedCurves == 1 ? " curve" : " curves")
              << " fitted, " << summary.unmovedFits << " of them ended at their start values; "
              << summary.nanCurves + summary.infiniteCurves << " not fitted (NaN or infinite values)." << std::endl;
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
    if (verbose)
      writeSolverSetUp(parameterizer);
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
    if (verbose)
      writeSolverSetUp(parameterizer);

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
    if (generator && verbose)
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
    // The progress line ends here.
    if (verbose)
      std::cout << std::endl;
    std::cout << "Finished fitting process" << std::endl;
    // Fits that never left their start values say nothing about the data: the user is told how many.
    const vrex::ParameterFitImageGeneratorBase::FitSummary& summary = generator->GetFitSummary();
    if (verbose)
      writeSolverCounts(summary);
    const std::size_t unmoved = summary.unmovedFits;
    if (unmoved > 0)
    {
      const std::string what = roibased    ? std::string("The fit of the mask's mean curve did not move from its")
                               : unmoved == 1 ? std::string("1 voxel did not move from its")
                                              : std::to_string(unmoved) + " voxels did not move from their";
      std::cout << "Warning: " << what
                << " start values: their parameter values are the start values (the model did not change with its "
                   "parameters, or the start values already were the best fit)."
                << std::endl;
    }
    // Parameters that stayed where others moved, and curves left out for their NaN or infinite values.
    for (const std::string& note : vrex::DescribeFitSummary(summary))
    {
      std::cout << "Warning: " << note << std::endl;
    }
    // Maps without a finite value are no result, whatever the cause.
    const std::string nothing = vrex::DescribeNothingFitted(summary);
    if (!nothing.empty())
    {
      vrexThrow() << "Nothing was fitted: " << nothing << ". No result is written to \"" << outFileName << "\".";
    }

    vrex::storeModelFitGeneratorResults(outFileName, generator, nullptr);
  }
}

int main(int argc, char** argv)
{
  vrexCommandLineParser parser;
  vrex::cmdapps::SetUpGenericFitParser(parser);
  const vrex::PreferenceListReaderOptionsFunctor readerOptions = vrex::cmdapps::CreateReaderOptions();

  const std::map<std::string, px::Any> parsedArgs = vrex::cmdapps::ParseCommandLine(parser, argc, argv);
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

  // A wrong model choice is refused before a possibly long load.
  const std::string modelError = vrex::cmdapps::SelectGenericFitModel(settings, formulaParameters);
  if (!modelError.empty())
  {
    vrex::cmdapps::ReportRefusal(modelError);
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
      CheckMask();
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
