/*
 * Fits the model to the curve of every voxel in the mask and sorts the resulting maps into
 * parameters, derived parameters, criteria and evaluation values. DoGenerate first checks the
 * inputs, settles the time grid and evaluates the model once, all on the calling thread. It then
 * hands a per-voxel function to ParallelVoxelProcessor, whose workers share the parameterizer and
 * the functor but build their own model for each voxel. The fit summary is the one object they
 * write jointly, under a mutex.
 */
#include "vrexPixelBasedParameterFitImageGenerator.h"

#include "vrexExtractTimeGrid.h"
#include "vrexFitOutputTables.h"
#include "vrexParallelVoxelProcessor.h"

#include <mutex>

namespace vrex
{
PixelBasedParameterFitImageGenerator::PixelBasedParameterFitImageGenerator() = default;
PixelBasedParameterFitImageGenerator::~PixelBasedParameterFitImageGenerator() = default;

void PixelBasedParameterFitImageGenerator::SetModelParameterizer(ModelParameterizerBase* parameterizer)
{
  m_Parameterizer = parameterizer;
  this->Modified();
}

void PixelBasedParameterFitImageGenerator::SetMask(const Image* mask)
{
  m_Mask = mask;
  this->Modified();
}

void PixelBasedParameterFitImageGenerator::SetDynamicImage(const Image* image)
{
  m_DynamicImage = image;
  this->Modified();
}

void PixelBasedParameterFitImageGenerator::SetFitFunctor(const ModelFitFunctorBase* functor)
{
  m_Functor = functor;
  this->Modified();
}

void PixelBasedParameterFitImageGenerator::DoGenerate(Results& results)
{
  if (!m_Parameterizer)
    vrexThrow() << "Cannot fit without a model parameterizer.";
  if (!m_Functor)
    vrexThrow() << "Cannot fit without a fit functor.";
  if (!m_DynamicImage || !m_DynamicImage->IsInitialized())
    vrexThrow() << "Cannot fit without a dynamic image.";
  const unsigned int steps = static_cast<unsigned int>(m_DynamicImage->GetTimeSteps());
  // An empty grid is filled from the image. It stays in the parameterizer, so a later run with the
  // same parameterizer finds it set and has to match it.
  if (m_Parameterizer->GetDefaultTimeGrid().GetSize() == 0)
    m_Parameterizer->SetDefaultTimeGrid(ExtractTimeGrid(m_DynamicImage));
  if (m_Parameterizer->GetDefaultTimeGrid().GetSize() != steps)
    vrexThrow() << "The time grid of the fit has " << m_Parameterizer->GetDefaultTimeGrid().GetSize()
                << " points, but the image has " << steps << " time steps.";
  // With fewer samples than parameters the data cannot determine the fit; 3 time steps for 4
  // parameters are refused, 4 are accepted.
  if (steps < m_Parameterizer->GetNumberOfParameters())
    vrexThrow() << "The image has " << steps << " time steps, fewer than the " << m_Parameterizer->GetNumberOfParameters()
                << " parameters of model \"" << m_Parameterizer->GetModelDisplayName() << "\".";
  const std::vector<std::size_t> voxels = CollectMaskVoxels(m_Mask, m_DynamicImage);
  // Has to come before the first request for start values, because a start value delegate is given
  // this geometry.
  m_Parameterizer->SetReferenceGeometry(m_DynamicImage->GetGeometry(0));

  // One model evaluated before any voxel: a model that cannot be evaluated
  // (an invalid formula) fails here, with its own message.
  const ModelParameterizerBase::IndexType origin{ { 0, 0, 0 } };
  const ModelBase::Pointer probe = m_Parameterizer->GenerateParameterizedModel(origin);
  probe->GetSignal(m_Parameterizer->GetInitialParameterization(origin));
  const std::vector<std::string> names = m_Functor->GetParameterNames(probe);
  // The maps are stored by output name, so two equal names would overwrite each other.
  detail::CheckUniqueOutputNames(names);
  const std::vector<int> tables = detail::OutputTables(m_Functor, probe);

  // Sent after all checks, so observers see no start event for a fit that was refused.
  this->SignalStart();
  ParallelVoxelProcessor processor;
  processor.SetNumberOfThreads(this->GetNumberOfThreads());
  processor.SetStopFlag(this->GetStopFlag());
  // The workers reach both objects through const pointers, so the parameterizer and the functor
  // must allow their const methods to be called from several threads at once.
  const ModelParameterizerBase* parameterizer = m_Parameterizer;
  const ModelFitFunctorBase* functor = m_Functor;
  // One lock per voxel costs nothing beside its fit.
  std::mutex summaryMutex;
  FitSummary& summary = results.summary;
  detail::StartSummary(summary, probe);
  const auto images = processor.Run(
    m_DynamicImage, voxels, names,
    [parameterizer, functor, &summaryMutex, &summary](const ParallelVoxelProcessor::IndexType& index,
                                                                 const ParallelVoxelProcessor::CurveType& curve,
                                                                 double* outputs) {
      const ModelBase::Pointer model = parameterizer->GenerateParameterizedModel(index);
      const auto start = parameterizer->GetInitialParameterization(index);
      // The fit runs outside the lock, so voxels are really fitted in parallel; the lock covers
      // only the counters.
      const auto values = functor->Compute(curve, model, start);
      // Curves with NaN (1) or infinite values (2) are counted apart and kept out of the fit
      // statistics. Their outputs are still written to the maps.
      const int nonFinite = detail::NonFiniteKind(curve);
      {
        std::lock_guard<std::mutex> lock(summaryMutex);
        if (nonFinite == 1)
          ++summary.nanCurves;
        else if (nonFinite == 2)
          ++summary.infiniteCurves;
        else
          detail::CountFit(summary, values, start);
      }
      // The buffer has one slot per output name, so the functor must not return more values than
      // names, and in the same order.
      std::copy(values.begin(), values.end(), outputs);
    },
    [this](double progress) { this->SignalProgress(progress); });

  ParameterImageMapType* targets[] = { &results.parameters, &results.derived, &results.criteria,
                                       &results.evaluation };
  // Each table number is an index into targets: an output with number 2 goes to the criteria. The
  // maps are looked up by name, not by position.
  for (std::size_t i = 0; i < names.size(); ++i)
    (*targets[tables[i]])[names[i]] = images.at(names[i]);
}
} // namespace vrex
