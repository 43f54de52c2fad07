#include "vrexParameterFitImageGeneratorBase.h"

#include <itkEventObject.h>

#include <string>

namespace vrex
{
ParameterFitImageGeneratorBase::ParameterFitImageGeneratorBase() = default;
ParameterFitImageGeneratorBase::~ParameterFitImageGeneratorBase() = default;

void ParameterFitImageGeneratorBase::Generate()
{
  m_Progress = 0.0;
  this->InvokeEvent(itk::InitializeEvent());
  Results results;
  try
  {
    if (m_StopRequested)
      vrexThrow() << "The fit was stopped.";
    this->DoGenerate(results);
  }
  catch (const Exception&)
  {
    if (m_StopRequested)
      vrexThrow() << "The fit was stopped.";
    throw;
  }
  catch (const std::exception& e)
  {
    vrexThrow() << "The fit failed: " << e.what();
  }
  // A region fit has no voxel loop: stopped during its one fit, it keeps
  // no results either.
  if (m_StopRequested)
    vrexThrow() << "The fit was stopped.";
  m_ParameterImages = results.parameters;
  m_DerivedParameterImages = results.derived;
  m_CriterionImages = results.criteria;
  m_EvaluationParameterImages = results.evaluation;
  m_Summary = results.summary;
  m_Progress = 1.0;
  this->InvokeEvent(itk::EndEvent());
}

void ParameterFitImageGeneratorBase::SignalStart()
{
  m_Progress = 0.0;
  this->InvokeEvent(itk::StartEvent());
}

void ParameterFitImageGeneratorBase::SignalProgress(double progress)
{
  m_Progress = progress;
  this->InvokeEvent(itk::ProgressEvent());
}
namespace
{
std::string Count(std::size_t count, const char* one, const char* many)
{
  return std::to_string(count) + " " + (count == 1 ? one : many);
}
} // namespace

std::vector<std::string> DescribeFitSummary(const ParameterFitImageGeneratorBase::FitSummary& summary)
{
  std::vector<std::string> notes;
  // A parameter that stayed where the others moved: the all-parameters
  // count does not show it.
  for (std::size_t i = 0; i < summary.parameterNames.size() && i < summary.unmovedParameters.size(); ++i)
  {
    const std::size_t count = summary.unmovedParameters[i];
    if (count <= summary.unmovedFits)
      continue;
    const std::string& name = summary.parameterNames[i];
    const std::string where = summary.regionFit ? "in the fit of the mean curve"
                                                : "in " + std::to_string(count) + " of " +
                                                    Count(summary.fittedCurves, "voxel", "voxels");
    notes.push_back(name + " did not move from its start value " + where + ": there its value is the start value, " +
                    "not a fit of the data (the model did not change with " + name +
                    ", or its start value already was the best fit).");
  }
  const auto left = [&](std::size_t count, const char* what) {
    if (count == 0)
      return;
    if (summary.regionFit)
      notes.push_back(std::string("The mean curve holds ") + what + " values and was not fitted: its maps are NaN.");
    else
      notes.push_back(Count(count, "voxel holds ", "voxels hold ") + what + " values and " +
                      std::string(count == 1 ? "was not fitted: its" : "were not fitted: their") + " maps are NaN there.");
  };
  left(summary.nanCurves, "NaN");
  left(summary.infiniteCurves, "infinite");
  return notes;
}
} // namespace vrex
