#include "vrexParameterFitImageGeneratorBase.h"

#include <itkEventObject.h>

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
  m_UnmovedFits = results.unmovedFits;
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
} // namespace vrex
