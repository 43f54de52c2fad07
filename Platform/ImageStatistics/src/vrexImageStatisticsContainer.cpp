/*
 * Stores computed statistics by label value and then by time step, each entry an object of named
 * values with a histogram. The object records custom names apart from the values, so that name
 * lists start with the defaults in a fixed order and end with the custom ones. Changes to the
 * container's entries update its modified time, which the container manager compares with that of
 * the image and mask to judge whether the statistics are current.
 */
#include "vrexImageStatisticsContainer.h"

#include "vrexImageStatisticsConstants.h"

#include <algorithm>

namespace vrex
{
using ImageStatisticsObject = ImageStatisticsContainer::ImageStatisticsObject;

ImageStatisticsObject::ImageStatisticsObject() = default;

// The list is built once, on the first call. Its order is the order in which the name lists report
// the defaults.
const ImageStatisticsContainer::StatisticNameVector& ImageStatisticsObject::GetDefaultStatisticNames()
{
  static const StatisticNameVector names = { "Mean",           "Median",      "StandardDeviation", "Variance",
                                             "RMS",            "Min",         "Max",               "MinPosition",
                                             "MaxPosition",    "NumberOfVoxels", "Volume",         "Skewness",
                                             "Kurtosis",       "Uniformity",  "Entropy",           "MPP",
                                             "UPP" };
  return names;
}

namespace
{
bool IsDefaultName(const std::string& name)
{
  const auto& names = ImageStatisticsObject::GetDefaultStatisticNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}
} // namespace

void ImageStatisticsObject::AddStatistic(const std::string& name, const StatisticsVariantType& value)
{
  // The second member is true only for a new name, so overwriting a value does not list its name
  // twice. Adding a custom "X" as 1 and then as 2 leaves one "X" in the list, with the value 2.
  const auto inserted = m_Statistics.insert_or_assign(name, value);
  if (inserted.second && !IsDefaultName(name))
    m_CustomNames.push_back(name);
}

bool ImageStatisticsObject::HasStatistic(const std::string& name) const
{
  return m_Statistics.find(name) != m_Statistics.end();
}

ImageStatisticsContainer::StatisticsVariantType ImageStatisticsObject::GetValueNonConverted(
  const std::string& name) const
{
  const auto found = m_Statistics.find(name);
  // A missing name throws instead of giving a default value. The calculator adds "MPP" and "UPP"
  // only for regions with positive voxels, so callers should ask HasStatistic first.
  if (found == m_Statistics.end())
    vrexThrow() << "The statistics object holds no statistic \"" << name << "\".";
  return found->second;
}

ImageStatisticsContainer::StatisticNameVector ImageStatisticsObject::GetExistingStatisticNames() const
{
  StatisticNameVector names;
  for (const auto& name : GetDefaultStatisticNames())
    if (HasStatistic(name))
      names.push_back(name);
  // No name can appear twice, because AddStatistic keeps default names out of the custom list.
  names.insert(names.end(), m_CustomNames.begin(), m_CustomNames.end());
  return names;
}

ImageStatisticsContainer::StatisticNameVector ImageStatisticsObject::GetCustomStatisticNames() const
{
  return m_CustomNames;
}

void ImageStatisticsObject::Reset()
{
  // Values and custom names must be cleared together: a name left behind would be listed without a
  // value, and listed twice once it was added again.
  m_Statistics.clear();
  m_CustomNames.clear();
  m_Histogram = nullptr;
}

ImageStatisticsContainer::ImageStatisticsContainer() = default;

ImageStatisticsContainer::ImageStatisticsContainer(const ImageStatisticsContainer& other)
  : BaseData(other)
  , m_Statistics(other.m_Statistics)
{
}

ImageStatisticsContainer::~ImageStatisticsContainer() = default;

// The reference points into the container, so it ends with Reset or the container's destruction,
// and storing the same label and step again changes what it shows.
const ImageStatisticsObject& ImageStatisticsContainer::GetStatistics(LabelValueType labelValue,
                                                                     TimeStepType timeStep) const
{
  const auto label = m_Statistics.find(labelValue);
  if (label != m_Statistics.end())
  {
    const auto step = label->second.find(timeStep);
    if (step != label->second.end())
      return step->second;
  }
  vrexThrow() << "There are no statistics for label value " << labelValue << " at time step " << timeStep << ".";
}

bool ImageStatisticsContainer::StatisticsExist(LabelValueType labelValue, TimeStepType timeStep) const
{
  const auto label = m_Statistics.find(labelValue);
  return label != m_Statistics.end() && label->second.find(timeStep) != label->second.end();
}

void ImageStatisticsContainer::SetStatistics(LabelValueType labelValue,
                                             TimeStepType timeStep,
                                             const ImageStatisticsObject& statistics)
{
  // The index operators create the entry for a new label or step; an existing entry is replaced
  // whole, not merged.
  m_Statistics[labelValue][timeStep] = statistics;
  Modified();
}

std::vector<ImageStatisticsContainer::LabelValueType> ImageStatisticsContainer::GetExistingLabelValues() const
{
  std::vector<LabelValueType> values;
  for (const auto& label : m_Statistics)
    values.push_back(label.first);
  return values;
}

// An unknown label gives an empty list, whereas GetStatistics throws for it.
std::vector<TimeStepType> ImageStatisticsContainer::GetExistingTimeSteps(LabelValueType labelValue) const
{
  std::vector<TimeStepType> steps;
  const auto label = m_Statistics.find(labelValue);
  if (label != m_Statistics.end())
    for (const auto& step : label->second)
      steps.push_back(step.first);
  return steps;
}

void ImageStatisticsContainer::Reset()
{
  // An empty container keeps its modified time, so a reset without effect does not make it look
  // newer.
  if (m_Statistics.empty())
    return;
  m_Statistics.clear();
  Modified();
}

bool ImageStatisticsContainer::IsWIP() const
{
  // Only the presence of the property counts, not its value: the container is in progress until
  // the property is removed.
  return GetProperty(STATS_GENERATION_STATUS_PROPERTY_NAME).IsNotNull();
}

// Statistics have no pixel region to request, so both setters do nothing and the two queries give
// fixed answers that ask for no update and report no error.
void ImageStatisticsContainer::SetRequestedRegionToLargestPossibleRegion() {}

bool ImageStatisticsContainer::RequestedRegionIsOutsideOfTheBufferedRegion()
{
  return false;
}

bool ImageStatisticsContainer::VerifyRequestedRegion()
{
  return true;
}

void ImageStatisticsContainer::SetRequestedRegion(const itk::DataObject*) {}

void ImageStatisticsContainer::PrintSelf(std::ostream& os, itk::Indent indent) const
{
  BaseData::PrintSelf(os, indent);
  os << indent << "Label values:";
  for (const auto& label : m_Statistics)
    os << " " << label.first << " (" << label.second.size() << " time steps)";
  os << "\n";
}

// The result starts with all default names, even those no container holds, and adds each custom
// name where it first appears. A listed name may therefore be missing for a given label and step.
std::vector<std::string> GetAllStatisticNames(const std::vector<ImageStatisticsContainer::ConstPointer>& containers)
{
  std::vector<std::string> names = ImageStatisticsObject::GetDefaultStatisticNames();
  for (const auto& container : containers)
  {
    if (!container)
      continue;
    for (const auto label : container->GetExistingLabelValues())
      for (const auto step : container->GetExistingTimeSteps(label))
        for (const auto& name : container->GetStatistics(label, step).GetCustomStatisticNames())
          if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
  }
  return names;
}

std::vector<std::string> GetAllStatisticNames(const ImageStatisticsContainer* container)
{
  // A null container becomes a null list entry, which the other overload skips, leaving just the
  // default names.
  return GetAllStatisticNames(std::vector<ImageStatisticsContainer::ConstPointer>{ container });
}
} // namespace vrex
