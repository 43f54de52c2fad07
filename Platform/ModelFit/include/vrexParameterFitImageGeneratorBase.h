#ifndef VREXPARAMETERFITIMAGEGENERATORBASE_H
#define VREXPARAMETERFITIMAGEGENERATORBASE_H

#include "vrexModelFitExports.h"

#include <vrexCommon.h>
#include <vrexImage.h>

#include <itkObject.h>

#include <atomic>
#include <cstddef>
#include <map>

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
  // How many fits of the last successful run ended at their start values
  // (within the solver's tolerance): voxels of a pixel-based fit, 0 or 1
  // for the one curve of a region fit. Such results say nothing about the
  // data (the model did not change with its parameters, or the start was
  // already the minimum), so the callers tell the user.
  std::size_t GetNumberOfUnmovedFits() const { return m_UnmovedFits; }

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
    std::size_t unmovedFits = 0;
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
  std::size_t m_UnmovedFits = 0;
};
} // namespace vrex

#endif
