/*
 * Stores strings by time step and slice in nested maps and answers lookups, optionally falling
 * back to the nearest stored key. GetValue and HasValue with coordinates both go through Find,
 * which applies FindClosest first to the time steps and then to the slices of the step it chose.
 * The setters and Clear call Modified only when the stored content changes; New and Assign write
 * the maps directly.
 */
#include "vrexTemporoSpatialStringProperty.h"

#include <iterator>

namespace vrex
{
namespace
{
// The entry of map whose key is key, or (when allowClose) the one closest to
// key, the lower one on a tie; end() when none fits.
template <class Map, class Key>
typename Map::const_iterator FindClosest(const Map& map, const Key& key, bool allowClose)
{
  auto it = map.find(key);
  if (it != map.end() || !allowClose || map.empty())
    return it;
  // The key itself is absent here, so upper is the first greater key and its predecessor the last
  // smaller one. With keys 2 and 6, key 5 has distances 3 and 1 and gives 6, while key 4 ties and
  // gives 2.
  auto upper = map.upper_bound(key);
  if (upper == map.begin())
    return upper;
  auto lower = std::prev(upper);
  if (upper == map.end())
    return lower;
  // Distances computed without signed overflow for unsigned keys.
  const auto below = key - lower->first;
  const auto above = upper->first - key;
  return above < below ? upper : lower;
}
} // namespace

TemporoSpatialStringProperty::TemporoSpatialStringProperty() = default;

TemporoSpatialStringProperty::TemporoSpatialStringProperty(const TemporoSpatialStringProperty& other)
  : StringProperty(other)
  , m_Values(other.m_Values)
{
}

TemporoSpatialStringProperty::~TemporoSpatialStringProperty() = default;

TemporoSpatialStringProperty::Pointer TemporoSpatialStringProperty::New(const std::string& value)
{
  Pointer property = New();
  // Stored at time step 0, slice 0, the place GetValue() looks first.
  property->m_Values[0][0] = value;
  return property;
}

TemporoSpatialStringProperty::Pointer TemporoSpatialStringProperty::New(const char* value)
{
  return New(std::string(value ? value : ""));
}

const std::string* TemporoSpatialStringProperty::Find(TimeStepType timeStep,
                                                      IndexValueType slice,
                                                      bool allowCloseTime,
                                                      bool allowCloseSlice) const
{
  // The time step is settled before slices are considered: if the chosen step lacks a fitting
  // slice, the result is null even when another step has one. The returned pointer refers into
  // m_Values and is valid only while that entry exists.
  const auto step = FindClosest(m_Values, timeStep, allowCloseTime);
  if (step == m_Values.end())
    return nullptr;
  const auto value = FindClosest(step->second, slice, allowCloseSlice);
  return value == step->second.end() ? nullptr : &value->second;
}

std::string TemporoSpatialStringProperty::GetValue() const
{
  // Without an entry at (0, 0), the first slice of the first non-empty time step stands in; an
  // empty property gives an empty string.
  if (const std::string* value = Find(0, 0, false, false))
    return *value;
  for (const auto& step : m_Values)
    if (!step.second.empty())
      return step.second.begin()->second;
  return std::string();
}

std::string TemporoSpatialStringProperty::GetValue(TimeStepType timeStep,
                                                   IndexValueType slice,
                                                   bool allowCloseTime,
                                                   bool allowCloseSlice) const
{
  const std::string* value = Find(timeStep, slice, allowCloseTime, allowCloseSlice);
  // An empty result can mean a missing entry or a stored empty string; HasValue tells them apart.
  return value ? *value : std::string();
}

bool TemporoSpatialStringProperty::HasValue() const
{
  for (const auto& step : m_Values)
    if (!step.second.empty())
      return true;
  return false;
}

bool TemporoSpatialStringProperty::HasValue(TimeStepType timeStep,
                                            IndexValueType slice,
                                            bool allowCloseTime,
                                            bool allowCloseSlice) const
{
  return Find(timeStep, slice, allowCloseTime, allowCloseSlice) != nullptr;
}

std::vector<TimeStepType> TemporoSpatialStringProperty::GetAvailableTimeSteps() const
{
  std::vector<TimeStepType> steps;
  for (const auto& step : m_Values)
    if (!step.second.empty())
      steps.push_back(step.first);
  return steps;
}

std::vector<TemporoSpatialStringProperty::IndexValueType> TemporoSpatialStringProperty::GetAvailableSlices(
  TimeStepType timeStep) const
{
  std::vector<IndexValueType> slices;
  const auto step = m_Values.find(timeStep);
  if (step != m_Values.end())
    for (const auto& value : step->second)
      slices.push_back(value.first);
  return slices;
}

void TemporoSpatialStringProperty::SetValue(TimeStepType timeStep, IndexValueType slice, const std::string& value)
{
  // This adds a missing time step, which the assignment below then fills, so no step is left
  // without slices.
  auto& stored = m_Values[timeStep];
  const auto it = stored.find(slice);
  if (it != stored.end() && it->second == value)
    return;
  stored[slice] = value;
  this->Modified();
}

void TemporoSpatialStringProperty::SetValue(const std::string& value)
{
  TimeMapType values;
  values[0][0] = value;
  // The whole map is compared, so setting the text already held at (0, 0) still counts as a change
  // when other entries are dropped.
  if (values != m_Values)
  {
    m_Values = std::move(values);
    this->Modified();
  }
}

void TemporoSpatialStringProperty::Clear()
{
  if (!m_Values.empty())
  {
    m_Values.clear();
    this->Modified();
  }
}

bool TemporoSpatialStringProperty::IsEqual(const BaseProperty& other) const
{
  return m_Values == static_cast<const Self&>(other).m_Values;
}

void TemporoSpatialStringProperty::Assign(const BaseProperty& other)
{
  m_Values = static_cast<const Self&>(other).m_Values;
}
} // namespace vrex
