#ifndef VREXPARAMETERFITIMAGEGENERATORBASE_H
#define VREXPARAMETERFITIMAGEGENERATORBASE_H

#include "vrexModelFitExports.h"

#include <vrexCommon.h>
#include <vrexImage.h>

#include <itkObject.h>

#include <atomic>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vrex
{
// Base of the fit generators. Generate() blocks until the fit is done and
// sends, all from the calling thread: itk::InitializeEvent, then (once the
// inputs are checked) itk::StartEvent, itk::ProgressEvent at least every 1 %
// (GetProgress() monotone, ending at 1.0) and itk::EndEvent. A failing
// Generate() throws vrex::Exception, sends no EndEvent and leaves the
// results of the previous run as they were. RequestStop (from any thread)
// ends a running or later Generate() that way, with no results.
//
// Results are name-to-image tables of 3D double images. With the functor's
// debug outputs on, the debug images are part of the criterion images.
class VREXMODELFIT_EXPORT ParameterFitImageGeneratorBase : public itk::Object
{
public:
  vrexClassMacro(ParameterFitImageGeneratorBase, itk::Object);

  using ParameterImageMapType = std::map<std::string, Image::Pointer>;

  void Generate();
  double GetProgress() const { return m_Progress; }
  // Asks the fit to stop: Generate() throws "The fit was stopped." once the
  // voxels being fitted are done. A generator once stopped stays stopped.
  void RequestStop() { m_StopRequested = true; }
  bool IsStopRequested() const { return m_StopRequested; }

  ParameterImageMapType GetParameterImages() const { return m_ParameterImages; }
  ParameterImageMapType GetDerivedParameterImages() const { return m_DerivedParameterImages; }
  ParameterImageMapType GetCriterionImages() const { return m_CriterionImages; }
  ParameterImageMapType GetEvaluationParameterImages() const { return m_EvaluationParameterImages; }
  // What the last successful run fitted. A fit counts as ended at its start
  // values where the solver left every parameter bit-equal to its start
  // (it took no accepted step); such results say nothing about the data
  // (the model did not change with its parameters, or the start was already
  // the minimum), so the callers tell the user. Curves that hold a NaN or an
  // infinite value are not fitted (their maps are NaN) and count for nothing
  // else.
  struct FitSummary
  {
    // A region fit: one curve, the mask's mean.
    bool regionFit = false;
    // Curves fitted: voxels of a pixel-based fit, 0 or 1 for a region fit.
    std::size_t fittedCurves = 0;
    // Fitted curves whose fit gave finite parameter values (the others
    // failed: their maps are NaN).
    std::size_t curvesWithValues = 0;
    // Fitted curves whose every parameter ended at its start value.
    std::size_t unmovedFits = 0;
    // Per parameter (the model's names and order): the fitted curves where
    // that parameter ended at its start value.
    std::vector<std::string> parameterNames;
    std::vector<std::size_t> unmovedParameters;
    // Per parameter: the model's physical range (lower, upper; infinite
    // where there is no bound), and the fitted curves whose finite value
    // lies outside it. The maps keep such values.
    std::vector<std::pair<double, double>> parameterRanges;
    std::vector<std::size_t> outsideRange;
    // Curves left out: with a NaN, and with an infinite value but no NaN.
    std::size_t nanCurves = 0;
    std::size_t infiniteCurves = 0;
  };
  const FitSummary& GetFitSummary() const { return m_Summary; }
  std::size_t GetNumberOfUnmovedFits() const { return m_Summary.unmovedFits; }

  // Worker threads for the voxels; 0 (the default) takes ITK's global
  // default thread count.
  itkSetMacro(NumberOfThreads, unsigned int);
  itkGetConstMacro(NumberOfThreads, unsigned int);

protected:
  ParameterFitImageGeneratorBase();
  ~ParameterFitImageGeneratorBase() override;

  struct Results
  {
    ParameterImageMapType parameters;
    ParameterImageMapType derived;
    ParameterImageMapType criteria;
    ParameterImageMapType evaluation;
    FitSummary summary;
  };
  // Checks the inputs, calls SignalStart, fits and fills results.
  virtual void DoGenerate(Results& results) = 0;
  // Sends StartEvent (progress 0).
  void SignalStart();
  // Sets the progress and sends ProgressEvent.
  void SignalProgress(double progress);
  // The flag RequestStop sets, for the voxel loops.
  const std::atomic<bool>* GetStopFlag() const { return &m_StopRequested; }

private:
  ParameterFitImageGeneratorBase(const ParameterFitImageGeneratorBase&) = delete;
  ParameterFitImageGeneratorBase& operator=(const ParameterFitImageGeneratorBase&) = delete;

  double m_Progress = 0.0;
  std::atomic<bool> m_StopRequested{ false };
  unsigned int m_NumberOfThreads = 0;
  ParameterImageMapType m_ParameterImages;
  ParameterImageMapType m_DerivedParameterImages;
  ParameterImageMapType m_CriterionImages;
  ParameterImageMapType m_EvaluationParameterImages;
  FitSummary m_Summary;
};

// The notes of a fit summary beyond its count of fits that ended at their
// start values (which each caller words itself), one sentence each:
// "b did not move from its start value in 48 of 48 voxels: ..." for a
// parameter that stayed in more fits than the whole fits did, "ve lies
// outside 0..1 in 2,993 of 94,464 voxels; ..." for values outside a
// parameter's physical range, and "8 voxels hold NaN values and were not
// fitted: ..." (or infinite values). Empty when there is nothing to say.
VREXMODELFIT_EXPORT std::vector<std::string> DescribeFitSummary(const ParameterFitImageGeneratorBase::FitSummary& summary);

// Empty when the run gave a finite parameter value somewhere, else why it
// gave none, to follow "Nothing was fitted: ": "every curve holds NaN or
// infinite values", "the mask's mean curve holds NaN or infinite values",
// or that the fit of every curve failed (the model is not finite).
VREXMODELFIT_EXPORT std::string DescribeNothingFitted(const ParameterFitImageGeneratorBase::FitSummary& summary);
} // namespace vrex

#endif
