/*
 * Runs a list of registered description parameters over one signal and joins their results into a
 * flat array. Names and values are both built by walking the list in registration order, so entry
 * i of the names describes entry i of the output. The grid must be set before Compute and have the
 * signal's length.
 */
#include "vrexCurveParameterFunctor.h"

#include <vrexException.h>

namespace vrex
{
CurveParameterFunctor::CurveParameterFunctor() = default;
CurveParameterFunctor::~CurveParameterFunctor() = default;

void CurveParameterFunctor::SetGrid(const GridType& grid)
{
  m_Grid = grid;
  this->Modified();
}

void CurveParameterFunctor::RegisterDescriptionParameter(const std::string& name,
                                                         CurveDescriptionParameterBase* parameter)
{
  if (!parameter || name.empty())
    vrexThrow() << "A description parameter needs a name and a parameter object.";
  // Registering a known name replaces the object in place, so the output position of that name
  // does not change.
  for (auto& entry : m_Parameters)
    if (entry.first == name)
    {
      entry.second = parameter;
      this->Modified();
      return;
    }
  m_Parameters.emplace_back(name, parameter);
  this->Modified();
}

CurveParameterFunctor::ParameterNamesType CurveParameterFunctor::GetDescriptionParameterNames() const
{
  ParameterNamesType names;
  for (const auto& [name, parameter] : m_Parameters)
  {
    const auto valueNames = parameter->GetDescriptionParameterNames();
    // A parameter with one value goes by its registered name alone. One registered as "Peak" with
    // values "Max" and "Time" gives "Peak_Max" and "Peak_Time".
    if (valueNames.size() == 1)
      names.push_back(name);
    else
      for (const auto& valueName : valueNames)
        names.push_back(name + "_" + valueName);
  }
  return names;
}

CurveParameterFunctor::OutputType CurveParameterFunctor::Compute(const SignalType& signal) const
{
  if (signal.GetSize() != m_Grid.GetSize())
    vrexThrow() << "Cannot describe a signal of " << signal.GetSize() << " values on a grid of " << m_Grid.GetSize()
                << " points.";
  // Collected in a growing vector first, since the total number of values is known only after
  // every parameter has run.
  std::vector<double> values;
  for (const auto& entry : m_Parameters)
  {
    const auto results = entry.second->GetCurveDescriptionParameter(signal, m_Grid);
    values.insert(values.end(), results.begin(), results.end());
  }
  OutputType output(static_cast<unsigned int>(values.size()));
  for (unsigned int i = 0; i < output.GetSize(); ++i)
    output[i] = values[i];
  return output;
}
} // namespace vrex
