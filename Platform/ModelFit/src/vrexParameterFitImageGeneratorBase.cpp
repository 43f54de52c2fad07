/*
 * Runs a fit through DoGenerate, publishes its results and turns its summary into sentences for
 * the user. Generate sends the initialize event, lets the derived class fill a local result set,
 * and copies that set to the members only after success, followed by the end event. Derived
 * classes report through SignalStart and SignalProgress while they work. The two Describe
 * functions read nothing but the summary they are given.
 */
#include "vrexParameterFitImageGeneratorBase.h"

#include <itkEventObject.h>

#include <cmath>
#include <locale>
#include <sstream>
#include <string>

namespace vrex
{
ParameterFitImageGeneratorBase::ParameterFitImageGeneratorBase() = default;
ParameterFitImageGeneratorBase::~ParameterFitImageGeneratorBase() = default;

void ParameterFitImageGeneratorBase::Generate()
{
  m_Progress = 0.0;
  this->InvokeEvent(itk::InitializeEvent());
  // Results are collected in a local variable, so a run that fails or is stopped leaves the images
  // and summary of the previous run in place.
  Results results;
  try
  {
    if (m_StopRequested)
      vrexThrow() << "The fit was stopped.";
    this->DoGenerate(results);
  }
  catch (const Exception&)
  {
    // After a stop request, whatever exception of this type ended the fit is replaced by one
    // uniform message.
    if (m_StopRequested)
      vrexThrow() << "The fit was stopped.";
    throw;
  }
  catch (const std::exception& e)
  {
    // Standard exceptions are converted to the toolkit's type, with their text kept, so that
    // callers can handle them like the other fit errors.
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

// Derived classes call this once their input checks have passed, so a start event means that the
// actual fitting begins.
void ParameterFitImageGeneratorBase::SignalStart()
{
  m_Progress = 0.0;
  this->InvokeEvent(itk::StartEvent());
}

void ParameterFitImageGeneratorBase::SignalProgress(double progress)
{
  // The value is stored before the event is sent, so that observers can read the current progress.
  m_Progress = progress;
  this->InvokeEvent(itk::ProgressEvent());
}
namespace
{
std::string Count(std::size_t count, const char* one, const char* many)
{
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// 94464 as "94,464".
std::string Grouped(std::size_t count)
{
  std::string digits = std::to_string(count);
  // Works from the right, so that positions further left stay valid after an insertion: 1234567
  // becomes 1234,567 at k = 7 and 1,234,567 at k = 4; k = 1 ends the loop.
  for (std::size_t k = digits.size(); k > 3; k -= 3)
    digits.insert(k - 3, ",");
  return digits;
}

std::string Number(double value)
{
  std::ostringstream text;
  // The classic locale keeps the decimal point a point, whatever the global locale is.
  text.imbue(std::locale::classic());
  text << value;
  return text.str();
}
} // namespace

// Builds one note per finding, in a fixed order: parameters that did not move, parameters outside
// their range, then curves left out for NaN or infinite values. An empty list means there is
// nothing to tell.
std::vector<std::string> DescribeFitSummary(const ParameterFitImageGeneratorBase::FitSummary& summary)
{
  std::vector<std::string> notes;
  // A parameter that stayed where the others moved: the all-parameters
  // count does not show it.
  for (std::size_t i = 0; i < summary.parameterNames.size() && i < summary.unmovedParameters.size(); ++i)
  {
    const std::size_t count = summary.unmovedParameters[i];
    // Fits in which no parameter moved are part of every parameter's count. With 10 such fits, a
    // count of 10 says nothing about this parameter, while 12 means it stayed alone in 2 more; the
    // note then gives the full 12.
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
  // Values the model does not allow physically: the fit is unconstrained
  // (or its constraints differ), and the user is pointed to them.
  for (std::size_t i = 0; i < summary.parameterNames.size() && i < summary.outsideRange.size() &&
                          i < summary.parameterRanges.size();
       ++i)
  {
    const std::size_t count = summary.outsideRange[i];
    if (count == 0)
      continue;
    const double lower = summary.parameterRanges[i].first;
    const double upper = summary.parameterRanges[i].second;
    const bool bothBounds = std::isfinite(lower) && std::isfinite(upper);
    // An infinite bound is no limit, so only finite bounds are named: a range of 0 to 1 gives
    // "outside 0..1", one from 0 to infinity gives "below 0".
    const std::string range = bothBounds           ? "outside " + Number(lower) + ".." + Number(upper)
                              : std::isfinite(lower) ? "below " + Number(lower)
                                                     : "above " + Number(upper);
    const std::string where = summary.regionFit ? "in the fit of the mean curve"
                                                : "in " + Grouped(count) + " of " + Grouped(summary.fittedCurves) +
                                                    (summary.fittedCurves == 1 ? " voxel" : " voxels");
    notes.push_back(summary.parameterNames[i] + " lies " + range + " " + where +
                    "; the model's constraints keep it there (Enter Constraints for Fit Parameters).");
  }
  // Both kinds of left-out curves share this wording. A region fit has a single curve, so its
  // sentence needs no count.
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

// Returns an empty string as soon as one curve gave values. Otherwise it gives the reason in lower
// case and without a full stop, ready to be put into a longer message.
std::string DescribeNothingFitted(const ParameterFitImageGeneratorBase::FitSummary& summary)
{
  if (summary.curvesWithValues > 0)
    return {};
  // Tested before the model is blamed: if no curve was fitted at all, the cause lies in the data.
  if (summary.fittedCurves == 0)
    return summary.regionFit ? "the mask's mean curve holds NaN or infinite values"
                             : "every curve holds NaN or infinite values";
  if (summary.regionFit)
    return "the fit of the mask's mean curve gave no finite parameter value (the model is not finite there, for "
           "example a formula that divides by zero)";
  return "the fit gave no finite parameter value in any of the " + Count(summary.fittedCurves, "curve", "curves") +
         " (the model is not finite there, for example a formula that divides by zero)";
}
} // namespace vrex
