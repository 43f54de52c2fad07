/*
 * Reduces the voxels selected by a mask to three curves over time: mean, maximum and minimum. The
 * dynamic image must be set before Generate, which collects the voxel list once and reuses it for
 * each time step. The setters do not recompute anything, so the curves stay those of the last
 * successful Generate.
 */
#include "vrexMaskedDynamicImageStatisticsGenerator.h"

#include "vrexDynamicImageCurveReader.h"

#include <algorithm>
#include <limits>

namespace vrex
{
MaskedDynamicImageStatisticsGenerator::MaskedDynamicImageStatisticsGenerator() = default;
MaskedDynamicImageStatisticsGenerator::~MaskedDynamicImageStatisticsGenerator() = default;

void MaskedDynamicImageStatisticsGenerator::SetMask(const Image* mask)
{
  m_Mask = mask;
  this->Modified();
}

void MaskedDynamicImageStatisticsGenerator::SetDynamicImage(const Image* image)
{
  m_DynamicImage = image;
  this->Modified();
}

void MaskedDynamicImageStatisticsGenerator::Generate()
{
  if (!m_DynamicImage || !m_DynamicImage->IsInitialized())
    vrexThrow() << "Cannot compute region statistics without a dynamic image.";
  const std::vector<std::size_t> voxels = CollectMaskVoxels(m_Mask, m_DynamicImage);
  if (voxels.empty())
    vrexThrow() << "The mask holds no voxel inside (no value > 0).";
  const DynamicImageCurveReader reader(m_DynamicImage);
  const unsigned int steps = reader.GetNumberOfTimeSteps();
  ResultType mean(steps), maximum(steps), minimum(steps);
  for (unsigned int t = 0; t < steps; ++t)
  {
    double sum = 0.0;
    // Starting at the infinities lets the first number replace both extremes. A NaN sample fails
    // both comparisons and leaves them alone, but it turns the mean into NaN.
    double high = -std::numeric_limits<double>::infinity();
    double low = std::numeric_limits<double>::infinity();
    for (const std::size_t voxel : voxels)
    {
      const double value = reader.Read(voxel, t);
      sum += value;
      high = std::max(high, value);
      low = std::min(low, value);
    }
    mean[t] = sum / static_cast<double>(voxels.size());
    maximum[t] = high;
    minimum[t] = low;
  }
  // Stored only after the loops, so an exception on the way leaves the previous curves in place.
  m_Mean = mean;
  m_Maximum = maximum;
  m_Minimum = minimum;
  this->Modified();
}
} // namespace vrex
