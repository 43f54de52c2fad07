/*
 * Turns a dynamic image into one image per description parameter by running a curve functor on
 * each voxel the mask selects. The functor, image and optional time grid must be in place before
 * generation starts; the checks come first, then the voxels are collected and processed in
 * parallel. All threads share the one functor.
 */
#include "vrexPixelBasedDescriptionParameterImageGenerator.h"

#include <vrexExtractTimeGrid.h>
#include <vrexParallelVoxelProcessor.h>

namespace vrex
{
PixelBasedDescriptionParameterImageGenerator::PixelBasedDescriptionParameterImageGenerator() = default;
PixelBasedDescriptionParameterImageGenerator::~PixelBasedDescriptionParameterImageGenerator() = default;

void PixelBasedDescriptionParameterImageGenerator::SetFunctor(CurveParameterFunctor* functor)
{
  m_Functor = functor;
  this->Modified();
}

void PixelBasedDescriptionParameterImageGenerator::SetDynamicImage(const Image* image)
{
  m_DynamicImage = image;
  this->Modified();
}

void PixelBasedDescriptionParameterImageGenerator::SetMask(const Image* mask)
{
  m_Mask = mask;
  this->Modified();
}

PixelBasedDescriptionParameterImageGenerator::ParameterImageMapType PixelBasedDescriptionParameterImageGenerator::
  DoGenerate()
{
  if (!m_Functor)
    vrexThrow() << "Cannot compute description parameters without a functor.";
  if (!m_DynamicImage || !m_DynamicImage->IsInitialized())
    vrexThrow() << "Cannot compute description parameters without a dynamic image.";
  // A grid already set on the functor wins over the image's own. The extracted grid stays in the
  // functor, so a later run with another image reuses it.
  if (m_Functor->GetGrid().GetSize() == 0)
    m_Functor->SetGrid(ExtractTimeGrid(m_DynamicImage));
  // Only the number of points is compared, not the times themselves.
  if (m_Functor->GetGrid().GetSize() != m_DynamicImage->GetTimeSteps())
    vrexThrow() << "The grid of the description has " << m_Functor->GetGrid().GetSize()
                << " points, but the image has " << m_DynamicImage->GetTimeSteps() << " time steps.";
  const auto voxels = CollectMaskVoxels(m_Mask, m_DynamicImage);
  const auto names = m_Functor->GetDescriptionParameterNames();
  this->SignalStart();
  ParallelVoxelProcessor processor;
  processor.SetNumberOfThreads(this->GetNumberOfThreads());
  const CurveParameterFunctor* functor = m_Functor;
  return processor.Run(
    m_DynamicImage, voxels, names,
    [functor](const ParallelVoxelProcessor::IndexType&, const ParallelVoxelProcessor::CurveType& curve,
              double* outputs) {
      // Runs concurrently on worker threads, so Compute must not change shared state. It must
      // return no more values than there are names.
      const auto values = functor->Compute(curve);
      std::copy(values.begin(), values.end(), outputs);
    },
    [this](double progress) { this->SignalProgress(progress); });
}
} // namespace vrex
