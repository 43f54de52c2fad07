/*
 * Frames the generation of parameter images with progress values and ITK events, while DoGenerate
 * does the work.
 */
#include "vrexDescriptionParameterImageGeneratorBase.h"

#include <itkEventObject.h>

namespace vrex
{
DescriptionParameterImageGeneratorBase::DescriptionParameterImageGeneratorBase() = default;
DescriptionParameterImageGeneratorBase::~DescriptionParameterImageGeneratorBase() = default;

void DescriptionParameterImageGeneratorBase::Generate()
{
  m_Progress = 0.0;
  this->InvokeEvent(itk::InitializeEvent());
  ParameterImageMapType images = this->DoGenerate();
  // Stored only after DoGenerate has returned, so an exception keeps the earlier images, and
  // before EndEvent, so observers of it find the new ones.
  m_ParameterImages = images;
  m_Progress = 1.0;
  this->InvokeEvent(itk::EndEvent());
}

void DescriptionParameterImageGeneratorBase::SignalStart()
{
  m_Progress = 0.0;
  this->InvokeEvent(itk::StartEvent());
}

void DescriptionParameterImageGeneratorBase::SignalProgress(double progress)
{
  m_Progress = progress;
  this->InvokeEvent(itk::ProgressEvent());
}
} // namespace vrex
