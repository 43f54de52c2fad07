#include "vrexImageStatisticsCalculator.h"

#include "vrexStatisticsImageHelpers.h"

#include <itkMultiThreaderBase.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <type_traits>

namespace vrex
{
namespace
{
using StatisticsObject = ImageStatisticsContainer::ImageStatisticsObject;
using LabelValueType = ImageStatisticsContainer::LabelValueType;
using HistogramType = ImageStatisticsContainer::HistogramType;
using MaskPixelType = MaskGenerator::MaskPixelType;

constexpr std::size_t LabelCount = std::numeric_limits<LabelValueType>::max() + std::size_t(1);
// Sums run in double over blocks of this many values and add the block sums
// in long double, which keeps the relative error near 1e-15 for any count.
constexpr std::size_t SumBlock = 4096;
// Voxels per chunk, at least, when a time step is sorted into regions on
// several threads.
constexpr std::size_t ChunkVoxels = 1 << 18;
// Regions of at least this many voxels are computed on several threads.
constexpr std::size_t LargeRegion = 1 << 20;

// Which voxels of one time step belong to which region.
struct RegionMasks
{
  const MaskPixelType* primary = nullptr;   // label values, or null: one region
  const MaskPixelType* secondary = nullptr; // 0 removes the voxel, or null
  bool zeroIsRegion = false;
};

// One region's voxel values (gathered in voxel order) and extremes.
struct Region
{
  LabelValueType label = 0;
  std::size_t offset = 0;
  std::size_t count = 0;
  double min = std::numeric_limits<double>::infinity();
  double max = -std::numeric_limits<double>::infinity();
  std::size_t minVoxel = 0;
  std::size_t maxVoxel = 0;
};

template <class T>
bool IsFiniteValue(T value)
{
  if constexpr (std::is_floating_point_v<T>)
    return std::isfinite(value);
  else
    return true;
}

// The label of voxel i, or -1 when it belongs to no region.
inline int LabelOf(const RegionMasks& masks, std::size_t i)
{
  if (masks.secondary && masks.secondary[i] == 0)
    return -1;
  if (!masks.primary)
    return ImageStatisticsContainer::NO_MASK_LABEL_VALUE;
  const MaskPixelType label = masks.primary[i];
  if (label == 0 && !masks.zeroIsRegion)
    return -1;
  return label;
}

// Sorts the voxels of one time step into regions: values[offset .. offset +
// count) of each region hold its values in voxel order. Voxels whose value is
// not finite belong to no region. The voxels are taken in contiguous chunks
// on the thread pool; each chunk writes its own part of every region, in
// chunk order, and the extremes of the first chunk that holds them win, so
// the result does not depend on the number of threads.
template <class T>
std::vector<Region> GatherRegions(const T* pixels, std::size_t voxels, const RegionMasks& masks,
                                  std::vector<double>& values, itk::MultiThreaderBase* threader)
{
  const std::size_t chunks = std::max<std::size_t>(
    1, std::min<std::size_t>(itk::MultiThreaderBase::GetGlobalDefaultNumberOfThreads(), voxels / ChunkVoxels));
  auto chunkBegin = [&](std::size_t c) { return voxels * c / chunks; };
  auto forEachChunk = [&](const std::function<void(std::size_t)>& work) {
    if (chunks == 1)
      work(0);
    else
      threader->ParallelizeArray(0, chunks, [&](itk::SizeValueType c) { work(c); }, nullptr);
  };

  std::vector<std::vector<std::size_t>> counts(chunks);
  forEachChunk([&](std::size_t c) {
    auto& count = counts[c];
    count.assign(LabelCount, 0);
    for (std::size_t i = chunkBegin(c), end = chunkBegin(c + 1); i < end; ++i)
    {
      const int label = LabelOf(masks, i);
      if (label >= 0 && IsFiniteValue(pixels[i]))
        ++count[label];
    }
  });
  std::vector<Region> regions;
  std::vector<int> slotOfLabel(LabelCount, -1);
  std::size_t total = 0;
  for (std::size_t label = 0; label < LabelCount; ++label)
  {
    std::size_t count = 0;
    for (const auto& chunk : counts)
      count += chunk[label];
    if (count == 0)
      continue;
    Region region;
    region.label = static_cast<LabelValueType>(label);
    region.offset = total;
    region.count = count;
    slotOfLabel[label] = static_cast<int>(regions.size());
    regions.push_back(region);
    total += count;
  }
  values.resize(total);
  // Where each chunk writes each region's values, and its own extremes.
  std::vector<std::vector<std::size_t>> cursors(chunks, std::vector<std::size_t>(regions.size()));
  for (std::size_t s = 0; s < regions.size(); ++s)
  {
    std::size_t position = regions[s].offset;
    for (std::size_t c = 0; c < chunks; ++c)
    {
      cursors[c][s] = position;
      position += counts[c][regions[s].label];
    }
  }
  std::vector<std::vector<Region>> extremes(chunks, regions);
  forEachChunk([&](std::size_t c) {
    auto& cursor = cursors[c];
    auto& extreme = extremes[c];
    for (std::size_t i = chunkBegin(c), end = chunkBegin(c + 1); i < end; ++i)
    {
      const int label = LabelOf(masks, i);
      if (label < 0 || !IsFiniteValue(pixels[i]))
        continue;
      const int slot = slotOfLabel[label];
      Region& region = extreme[slot];
      const double value = static_cast<double>(pixels[i]);
      values[cursor[slot]++] = value;
      // Strict comparisons keep the first voxel that holds the extreme.
      if (value < region.min)
      {
        region.min = value;
        region.minVoxel = i;
      }
      if (value > region.max)
      {
        region.max = value;
        region.maxVoxel = i;
      }
    }
  });
  for (std::size_t c = 0; c < chunks; ++c)
    for (std::size_t s = 0; s < regions.size(); ++s)
    {
      const Region& extreme = extremes[c][s];
      if (extreme.min < regions[s].min)
      {
        regions[s].min = extreme.min;
        regions[s].minVoxel = extreme.minVoxel;
      }
      if (extreme.max > regions[s].max)
      {
        regions[s].max = extreme.max;
        regions[s].maxVoxel = extreme.maxVoxel;
      }
    }
  return regions;
}

// Geometry of the image that the statistics need.
struct GridInfo
{
  std::size_t size[3] = { 1, 1, 1 };
  unsigned int spatialDimension = 3;
  double voxelVolume = 1.0;
};

ImageStatisticsContainer::IndexType VoxelPosition(const GridInfo& grid, std::size_t voxel)
{
  ImageStatisticsContainer::IndexType position(grid.spatialDimension);
  const std::size_t index[3] = { voxel % grid.size[0], (voxel / grid.size[0]) % grid.size[1],
                                 voxel / (grid.size[0] * grid.size[1]) };
  for (unsigned int i = 0; i < grid.spatialDimension; ++i)
    position[i] = static_cast<int>(index[i]);
  return position;
}

// The bin of value under numpy.histogram's rule for equal bins: e_i <= v <
// e_i+1, the last bin closed. The index estimated from the value is off by
// at most one near an edge; the edges themselves decide.
inline std::size_t BinOf(double value, const std::vector<double>& edges, double first, double binsPerUnit,
                         std::size_t nBins)
{
  std::size_t bin = static_cast<std::size_t>((value - first) * binsPerUnit);
  if (bin >= nBins)
    bin = nBins - 1;
  if (value < edges[bin] && bin > 0)
    --bin;
  else if (bin != nBins - 1 && value >= edges[bin + 1])
    ++bin;
  return bin;
}

// Calls work(begin, end) for consecutive blocks of blockSize values of
// [0, n), on the thread pool when a threader is given, and returns the
// blocks' results in block order (so sums combined from them do not depend
// on the threads).
template <class Result, class Work>
std::vector<Result> ForEachBlock(std::size_t n, std::size_t blockSize, itk::MultiThreaderBase* threader,
                                 const Work& work)
{
  const std::size_t blocks = (n + blockSize - 1) / blockSize;
  std::vector<Result> results(blocks);
  auto run = [&](itk::SizeValueType b) { results[b] = work(b * blockSize, std::min(n, (b + 1) * blockSize)); };
  if (threader && blocks > 1)
    threader->ParallelizeArray(0, blocks, run, nullptr);
  else
    for (std::size_t b = 0; b < blocks; ++b)
      run(b);
  return results;
}

struct HistogramPart
{
  std::vector<uint64_t> frequencies, positiveFrequencies;
  double positiveSum = 0;
  std::size_t positives = 0;
};

// The statistics of one region; with a threader, its passes over the values
// run on the thread pool (for large regions).
StatisticsObject ComputeRegion(Region& region, double* values, const GridInfo& grid, unsigned int nBins,
                               itk::MultiThreaderBase* threader)
{
  const std::size_t n = region.count;
  double* v = values + region.offset;
  const double count = static_cast<double>(n);

  long double sum = 0, sumSquares = 0;
  for (const auto& block : ForEachBlock<std::array<double, 2>>(n, SumBlock, threader, [v](std::size_t begin, std::size_t end) {
         std::array<double, 2> s = { 0, 0 };
         for (std::size_t i = begin; i < end; ++i)
         {
           s[0] += v[i];
           s[1] += v[i] * v[i];
         }
         return s;
       }))
  {
    sum += block[0];
    sumSquares += block[1];
  }
  const double mean = static_cast<double>(sum / n);

  long double d2 = 0, d3 = 0, d4 = 0;
  for (const auto& block :
       ForEachBlock<std::array<double, 3>>(n, SumBlock, threader, [v, mean](std::size_t begin, std::size_t end) {
         std::array<double, 3> s = { 0, 0, 0 };
         for (std::size_t i = begin; i < end; ++i)
         {
           const double d = v[i] - mean;
           const double dd = d * d;
           s[0] += dd;
           s[1] += dd * d;
           s[2] += dd * dd;
         }
         return s;
       }))
  {
    d2 += block[0];
    d3 += block[1];
    d4 += block[2];
  }
  const double variance = n > 1 ? static_cast<double>(d2 / (n - 1)) : 0.0;
  const double m2 = static_cast<double>(d2 / n);
  const double m3 = static_cast<double>(d3 / n);
  const double m4 = static_cast<double>(d4 / n);
  const double skewness = m2 > 0 ? m3 / std::pow(m2, 1.5) : 0.0;
  const double kurtosis = m2 > 0 ? m4 / (m2 * m2) : 0.0;

  // Edges as numpy.linspace gives them: first + i * step, the last edge
  // exactly the upper end.
  double first = region.min, last = region.max;
  if (first == last)
  {
    first -= 0.5;
    last += 0.5;
  }
  const double width = last - first;
  const double step = width / nBins;
  std::vector<double> edges(nBins + 1);
  for (unsigned int i = 0; i < nBins; ++i)
    edges[i] = i * step + first;
  edges[nBins] = last;
  const double binsPerUnit = nBins / width;
  std::vector<uint64_t> frequencies(nBins, 0), positiveFrequencies(nBins, 0);
  long double positiveSum = 0;
  std::size_t positives = 0;
  const std::size_t partSize = std::max(SumBlock, (n + 63) / 64);
  for (const auto& part : ForEachBlock<HistogramPart>(n, partSize, threader, [&](std::size_t begin, std::size_t end) {
         HistogramPart result;
         result.frequencies.assign(nBins, 0);
         result.positiveFrequencies.assign(nBins, 0);
         for (std::size_t i = begin; i < end; ++i)
         {
           const std::size_t bin = BinOf(v[i], edges, first, binsPerUnit, nBins);
           ++result.frequencies[bin];
           if (v[i] > 0)
           {
             ++result.positiveFrequencies[bin];
             result.positiveSum += v[i];
             ++result.positives;
           }
         }
         return result;
       }))
  {
    for (unsigned int i = 0; i < nBins; ++i)
    {
      frequencies[i] += part.frequencies[i];
      positiveFrequencies[i] += part.positiveFrequencies[i];
    }
    positiveSum += part.positiveSum;
    positives += part.positives;
  }
  double uniformity = 0, entropy = 0, positiveUniformity = 0;
  for (unsigned int i = 0; i < nBins; ++i)
  {
    if (frequencies[i] > 0)
    {
      const double p = frequencies[i] / count;
      uniformity += p * p;
      entropy -= p * std::log2(p);
    }
    if (positiveFrequencies[i] > 0)
    {
      const double p = static_cast<double>(positiveFrequencies[i]) / static_cast<double>(positives);
      positiveUniformity += p * p;
    }
  }

  auto histogram = HistogramType::New();
  histogram->SetMeasurementVectorSize(1);
  HistogramType::SizeType histogramSize(1);
  histogramSize[0] = nBins;
  HistogramType::MeasurementVectorType lower(1), upper(1);
  lower[0] = first;
  upper[0] = last;
  histogram->Initialize(histogramSize, lower, upper);
  for (unsigned int i = 0; i < nBins; ++i)
  {
    histogram->SetBinMin(0, i, edges[i]);
    histogram->SetBinMax(0, i, edges[i + 1]);
    histogram->SetFrequency(i, frequencies[i]);
  }

  // The median last: nth_element reorders the values.
  const std::size_t middle = n / 2;
  std::nth_element(v, v + middle, v + n);
  double median = v[middle];
  if (n % 2 == 0)
    median = (*std::max_element(v, v + middle) + median) / 2.0;

  StatisticsObject statistics;
  statistics.AddStatistic("Mean", mean);
  statistics.AddStatistic("Median", median);
  statistics.AddStatistic("StandardDeviation", std::sqrt(variance));
  statistics.AddStatistic("Variance", variance);
  statistics.AddStatistic("RMS", std::sqrt(static_cast<double>(sumSquares / n)));
  statistics.AddStatistic("Min", region.min);
  statistics.AddStatistic("Max", region.max);
  statistics.AddStatistic("MinPosition", VoxelPosition(grid, region.minVoxel));
  statistics.AddStatistic("MaxPosition", VoxelPosition(grid, region.maxVoxel));
  statistics.AddStatistic("NumberOfVoxels", static_cast<ImageStatisticsContainer::VoxelCountType>(n));
  statistics.AddStatistic("Volume", count * grid.voxelVolume);
  statistics.AddStatistic("Skewness", skewness);
  statistics.AddStatistic("Kurtosis", kurtosis);
  statistics.AddStatistic("Uniformity", uniformity);
  statistics.AddStatistic("Entropy", entropy);
  if (positives > 0)
  {
    statistics.AddStatistic("MPP", static_cast<double>(positiveSum / positives));
    statistics.AddStatistic("UPP", positiveUniformity);
  }
  statistics.m_Histogram = histogram.GetPointer();
  return statistics;
}
} // namespace

ImageStatisticsCalculator::ImageStatisticsCalculator() = default;
ImageStatisticsCalculator::~ImageStatisticsCalculator() = default;

void ImageStatisticsCalculator::SetInputImage(const Image* image)
{
  if (m_InputImage.GetPointer() == image)
    return;
  m_InputImage = image;
  Modified();
}

void ImageStatisticsCalculator::SetMask(MaskGenerator* mask)
{
  if (m_Mask.GetPointer() == mask)
    return;
  m_Mask = mask;
  Modified();
}

void ImageStatisticsCalculator::SetSecondaryMask(MaskGenerator* mask)
{
  if (m_SecondaryMask.GetPointer() == mask)
    return;
  m_SecondaryMask = mask;
  Modified();
}

void ImageStatisticsCalculator::SetNBinsForHistogramStatistics(unsigned int nBins)
{
  if (m_NBins == nBins)
    return;
  m_NBins = nBins;
  Modified();
}

itk::ModifiedTimeType ImageStatisticsCalculator::InputsMTime() const
{
  auto time = GetMTime();
  if (m_InputImage)
    time = std::max(time, m_InputImage->GetMTime());
  if (m_Mask)
    time = std::max(time, m_Mask->GetMTime());
  if (m_SecondaryMask)
    time = std::max(time, m_SecondaryMask->GetMTime());
  return time;
}

ImageStatisticsContainer::Pointer ImageStatisticsCalculator::GetStatistics()
{
  if (!m_InputImage)
    vrexThrow() << "No input image is set: the statistics calculator needs an image.";
  statistics::CheckScalarImage(m_InputImage, "input image");
  if (m_NBins == 0)
    vrexThrow() << "The number of histogram bins is 0: the histograms need at least one bin.";
  const auto time = InputsMTime();
  if (m_Statistics && time == m_StatisticsInputsTime)
    return m_Statistics;
  if (m_Mask)
    m_Mask->CheckMaskFitsImage(m_InputImage);
  if (m_SecondaryMask)
    m_SecondaryMask->CheckMaskFitsImage(m_InputImage);
  m_Statistics = Compute();
  m_StatisticsInputsTime = time;
  return m_Statistics;
}

ImageStatisticsContainer::Pointer ImageStatisticsCalculator::Compute() const
{
  const Image* image = m_InputImage;
  GridInfo grid;
  statistics::SpatialSize(image, grid.size);
  grid.spatialDimension = image->GetSpatialDimension();
  const Vector3D spacing = image->GetGeometry(0)->GetSpacing();
  for (unsigned int i = 0; i < grid.spatialDimension; ++i)
    grid.voxelVolume *= spacing[i];
  const std::size_t voxels = statistics::VoxelsPerStep(image);

  auto container = ImageStatisticsContainer::New();
  container->SetTimeGeometry(image->GetTimeGeometry()->Clone());
  auto threader = itk::MultiThreaderBase::New();
  std::vector<double> values;
  for (unsigned int t = 0; t < image->GetTimeSteps(); ++t)
  {
    // The mask images stay referenced while their buffers are read.
    MaskGenerator::MaskImageType::Pointer primary, secondary;
    RegionMasks masks;
    if (m_Mask)
    {
      primary = m_Mask->GetMask(t);
      masks.primary = primary->GetBufferPointer();
      masks.zeroIsRegion = m_Mask->IsZeroARegion();
    }
    if (m_SecondaryMask)
    {
      secondary = m_SecondaryMask->GetMask(t);
      masks.secondary = secondary->GetBufferPointer();
    }
    const ImageDataItem::Pointer item = image->GetVolumeData(static_cast<int>(t));
    std::vector<Region> regions;
    statistics::DispatchComponentType(image->GetPixelType().GetComponentType(), [&](auto typeTag) {
      using T = std::remove_const_t<std::remove_pointer_t<decltype(typeTag)>>;
      regions = GatherRegions(static_cast<const T*>(item->GetData()), voxels, masks, values, threader);
    });
    // Large regions one after the other, each on the whole pool; the others
    // side by side.
    std::vector<StatisticsObject> results(regions.size());
    std::vector<std::size_t> small;
    for (std::size_t s = 0; s < regions.size(); ++s)
    {
      if (regions[s].count >= LargeRegion)
        results[s] = ComputeRegion(regions[s], values.data(), grid, m_NBins, threader);
      else
        small.push_back(s);
    }
    const unsigned int nBins = m_NBins;
    auto computeRegion = [&](itk::SizeValueType k) {
      results[small[k]] = ComputeRegion(regions[small[k]], values.data(), grid, nBins, nullptr);
    };
    if (small.size() > 1)
      threader->ParallelizeArray(0, small.size(), computeRegion, nullptr);
    else if (small.size() == 1)
      computeRegion(0);
    for (std::size_t s = 0; s < regions.size(); ++s)
      container->SetStatistics(regions[s].label, t, results[s]);
  }
  return container;
}
} // namespace vrex
