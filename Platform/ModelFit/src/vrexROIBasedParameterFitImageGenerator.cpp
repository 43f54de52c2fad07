/*
 * Fits the model once, to a single given signal, and writes each resulting value into all voxels
 * of the mask. DoGenerate checks that signal, time grid and mask go together, evaluates the model
 * once as a test, and then runs the functor on the calling thread. The maps are sorted into the
 * same four groups as in the voxel-wise fit, and the summary is marked as that of a region fit.
 * The signal comes from the caller; it is not computed from the mask here.
 */
#include "vrexROIBasedParameterFitImageGenerator.h"

#include "vrexFitOutputTables.h"
#include "vrexParallelVoxelProcessor.h"

namespace vrex
{
ROIBasedParameterFitImageGenerator::ROIBasedParameterFitImageGenerator() = default;
ROIBasedParameterFitImageGenerator::~ROIBasedParameterFitImageGenerator() = default;

void ROIBasedParameterFitImageGenerator::SetModelParameterizer(ModelParameterizerBase* parameterizer)
{
  m_Parameterizer = parameterizer;
  this->Modified();
}

void ROIBasedParameterFitImageGenerator::SetMask(const Image* mask)
{
  m_Mask = mask;
  this->Modified();
}

void ROIBasedParameterFitImageGenerator::SetFitFunctor(const ModelFitFunctorBase* functor)
{
  m_Functor = functor;
  this->Modified();
}

void ROIBasedParameterFitImageGenerator::SetSignal(const SignalType& signal)
{
  m_Signal = signal;
  this->Modified();
}

void ROIBasedParameterFitImageGenerator::SetTimeGrid(const TimeGridType& grid)
{
  m_TimeGrid = grid;
  this->Modified();
}

void ROIBasedParameterFitImageGenerator::DoGenerate(Results& results)
{
  if (!m_Parameterizer)
    vrexThrow() << "Cannot fit without a model parameterizer.";
  if (!m_Functor)
    vrexThrow() << "Cannot fit without a fit functor.";
  if (!m_Mask || !m_Mask->IsInitialized())
    vrexThrow() << "Cannot fit a region without a mask.";
  if (m_Signal.GetSize() == 0)
    vrexThrow() << "Cannot fit a region without a signal.";
  // A grid set on this generator takes precedence over the default grid of the parameterizer.
  const TimeGridType grid = m_TimeGrid.GetSize() ? m_TimeGrid : m_Parameterizer->GetDefaultTimeGrid();
  // Also catches the case that neither grid was set: the signal is known to hold values here, so
  // an empty grid cannot match.
  if (grid.GetSize() != m_Signal.GetSize())
    vrexThrow() << "The signal has " << m_Signal.GetSize() << " values, but the time grid " << grid.GetSize()
                << " points.";
  if (m_Signal.GetSize() < m_Parameterizer->GetNumberOfParameters())
    vrexThrow() << "The signal has " << m_Signal.GetSize() << " values, fewer than the "
                << m_Parameterizer->GetNumberOfParameters() << " parameters of model \""
                << m_Parameterizer->GetModelDisplayName() << "\".";
  // The mask serves as its own reference image, so the offsets apply to the mask's grid, on which
  // the result maps are created too.
  const std::vector<std::size_t> voxels = CollectMaskVoxels(m_Mask, m_Mask);
  if (voxels.empty())
    vrexThrow() << "The mask of the region fit holds no voxel inside (no value > 0).";
  m_Parameterizer->SetReferenceGeometry(m_Mask->GetGeometry(0));

  // A region has no single position, so this overload is used and local static parameters do not
  // enter the model.
  const ModelBase::Pointer model = m_Parameterizer->GenerateParameterizedModel();
  // Replaces the parameterizer's default grid, which the model has just received, by the grid
  // checked above. The parameterizer itself is not changed.
  model->SetTimeGrid(grid);
  const auto initial = m_Parameterizer->GetInitialParameterization();
  // The curve is discarded. The call makes a model that cannot be evaluated fail before the start
  // event is sent.
  model->GetSignal(initial);
  const std::vector<std::string> names = m_Functor->GetParameterNames(model);
  detail::CheckUniqueOutputNames(names);
  const std::vector<int> tables = detail::OutputTables(m_Functor, model);

  this->SignalStart();
  const auto values = m_Functor->Compute(m_Signal, model, initial);
  FitSummary& summary = results.summary;
  summary.regionFit = true;
  detail::StartSummary(summary, model);
  // The one curve is either counted as NaN or infinite, or enters the fit statistics, so the
  // counters of this summary describe a single fit.
  const int nonFinite = detail::NonFiniteKind(m_Signal);
  if (nonFinite == 1)
    summary.nanCurves = 1;
  else if (nonFinite == 2)
    summary.infiniteCurves = 1;
  else
    detail::CountFit(summary, values, initial);
  ParameterImageMapType* targets[] = { &results.parameters, &results.derived, &results.criteria,
                                       &results.evaluation };
  for (std::size_t i = 0; i < names.size(); ++i)
  {
    Image::Pointer image = ParallelVoxelProcessor::CreateResultImage(m_Mask);
    auto* buffer = static_cast<double*>(image->GetVolumeData(0, 0)->GetData());
    // Voxels outside the mask keep the 0 that CreateResultImage wrote.
    for (const std::size_t voxel : voxels)
      buffer[voxel] = values[static_cast<unsigned int>(i)];
    (*targets[tables[i]])[names[i]] = image;
  }
  // There is only one fit, so progress goes from the start straight to 1.0.
  this->SignalProgress(1.0);
}
} // namespace vrex
