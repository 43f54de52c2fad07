#ifndef VREXIMAGESTATISTICSCONTAINER_H
#define VREXIMAGESTATISTICSCONTAINER_H

#include "vrexImageStatisticsExports.h"

#include <vrexBaseData.h>
#include <vrexException.h>

#include <itkHistogram.h>
#include <vnl/vnl_vector.h>

#include <boost/variant.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vrex
{
// The statistics of one image, one statistics object per region (label
// value) and time step.
//
// Regions and label values:
// - Without a primary mask the whole image is stored under
//   NO_MASK_LABEL_VALUE (1). So are a mask image (non-zero is inside) and a
//   planar figure.
// - A label set gives one entry per value present in its active layer, 0
//   included (the voxels in no label).
// - A label value whose region is empty (after the secondary mask, too) has
//   no entry at that time step; a container may have no label values at all.
//
// The time geometry is a clone of the image's. A container that carries
// STATS_GENERATION_STATUS_PROPERTY_NAME is a placeholder for statistics
// still being computed (IsWIP()). Not synchronised: filled by one thread,
// then only read.
class VREXIMAGESTATISTICS_EXPORT ImageStatisticsContainer : public BaseData
{
public:
  vrexClassMacro(ImageStatisticsContainer, BaseData);
  vrexNewMacro(Self);
  // Deep copy of every statistics object (histograms are shared: they are
  // never changed once stored).
  vrexCloneMacro(Self);

  using LabelValueType = unsigned short;
  static constexpr LabelValueType NO_MASK_LABEL_VALUE = 1;

  using HistogramType = itk::Statistics::Histogram<double, itk::Statistics::DenseFrequencyContainer2>;
  using RealType = double;
  using VoxelCountType = uint64_t;
  using IndexType = vnl_vector<int>;
  using StatisticsVariantType = boost::variant<RealType, VoxelCountType, IndexType>;
  using StatisticNameVector = std::vector<std::string>;

  // The statistics of one region at one time step: named values plus the
  // region's histogram.
  //
  // The statistics the calculator stores, in the order of
  // GetDefaultStatisticNames(); N is the region's voxel count:
  //   "Mean"               sum(x) / N
  //   "Median"             the middle of the sorted values, the mean of the
  //                        two middle ones for even N (exact)
  //   "StandardDeviation"  sqrt(Variance)
  //   "Variance"           sum((x - Mean)^2) / (N - 1); 0 for N = 1
  //   "RMS"                sqrt(sum(x^2) / N)
  //   "Min", "Max"
  //   "MinPosition", "MaxPosition"
  //                        index (IndexType, one entry per spatial axis) of
  //                        the first voxel in x-fastest order that holds
  //                        Min or Max
  //   "NumberOfVoxels"     N (VoxelCountType)
  //   "Volume"             N times the voxel volume, in mm^3
  //   "Skewness", "Kurtosis"
  //                        m3 / m2^1.5 and m4 / m2^2 of the central moments
  //                        mk = sum((x - Mean)^k) / N (Pearson kurtosis: 3
  //                        for a normal distribution); 0 when m2 = 0
  //   "Uniformity", "Entropy"
  //                        sum(p_i^2) and -sum(p_i log2 p_i) over the
  //                        histogram's bins, p_i = frequency_i / N, empty
  //                        bins left out
  //   "MPP", "UPP"         the mean, and the uniformity on the same bins, of
  //                        the voxels above 0; absent when there is none
  // Every value but NumberOfVoxels and the positions is a RealType.
  //
  // m_Histogram (measurement-vector size 1) has nBins equal-width bins over
  // [Min, Max] of the region with edges e_i = Min + i (Max - Min) / nBins; a
  // value v belongs to the bin with e_i <= v < e_i+1, the last bin includes
  // Max (numpy.histogram's rule). For Min = Max the bins span
  // [Min - 0.5, Max + 0.5]. The bins' bounds are the edges, a bin's
  // measurement is its centre and the frequencies are voxel counts.
  class VREXIMAGESTATISTICS_EXPORT ImageStatisticsObject
  {
  public:
    ImageStatisticsObject();

    // Adds the statistic or replaces its value.
    void AddStatistic(const std::string& name, const StatisticsVariantType& value);
    bool HasStatistic(const std::string& name) const;
    // Throws vrex::Exception for a statistic the object does not hold.
    StatisticsVariantType GetValueNonConverted(const std::string& name) const;
    // The value as T: the stored alternative itself, or a numeric value
    // converted to a numeric T. Throws vrex::Exception for a missing
    // statistic or a value that does not convert (a position to a number).
    template <class T>
    T GetValueConverted(const std::string& name) const;

    // The held names: the default names first, in their order, then the
    // others in the order they were added.
    StatisticNameVector GetExistingStatisticNames() const;
    // The held names that are not default names, in the order added.
    StatisticNameVector GetCustomStatisticNames() const;
    static const StatisticNameVector& GetDefaultStatisticNames();

    // Forgets every value and the histogram.
    void Reset();

    HistogramType::ConstPointer m_Histogram;

  private:
    std::map<std::string, StatisticsVariantType> m_Statistics;
    StatisticNameVector m_CustomNames;
  };

  using TimeStepMapType = std::map<TimeStepType, ImageStatisticsObject>;
  using LabelMapType = std::map<LabelValueType, TimeStepMapType>;

  // Throws vrex::Exception (naming label and step) when absent.
  const ImageStatisticsObject& GetStatistics(LabelValueType labelValue, TimeStepType timeStep) const;
  bool StatisticsExist(LabelValueType labelValue, TimeStepType timeStep) const;
  // Adds or replaces; calls Modified().
  void SetStatistics(LabelValueType labelValue, TimeStepType timeStep, const ImageStatisticsObject& statistics);
  // The label values with statistics at some time step, ascending.
  std::vector<LabelValueType> GetExistingLabelValues() const;
  // The time steps with statistics for the label value, ascending.
  std::vector<TimeStepType> GetExistingTimeSteps(LabelValueType labelValue) const;
  // Forgets every statistics object.
  void Reset();

  // True when the data carries STATS_GENERATION_STATUS_PROPERTY_NAME.
  bool IsWIP() const;

  void SetRequestedRegionToLargestPossibleRegion() override;
  bool RequestedRegionIsOutsideOfTheBufferedRegion() override;
  bool VerifyRequestedRegion() override;
  void SetRequestedRegion(const itk::DataObject* data) override;

protected:
  ImageStatisticsContainer();
  ImageStatisticsContainer(const ImageStatisticsContainer& other);
  ~ImageStatisticsContainer() override;
  void PrintSelf(std::ostream& os, itk::Indent indent) const override;

private:
  ImageStatisticsContainer& operator=(const ImageStatisticsContainer&) = delete;

  LabelMapType m_Statistics;
};

// The statistic names over the containers: the default names in their
// order, then every other name in the order first seen (container by
// container, label by label, time step by time step). Null containers are
// skipped.
VREXIMAGESTATISTICS_EXPORT std::vector<std::string> GetAllStatisticNames(
  const std::vector<ImageStatisticsContainer::ConstPointer>& containers);
VREXIMAGESTATISTICS_EXPORT std::vector<std::string> GetAllStatisticNames(const ImageStatisticsContainer* container);

template <class T>
T ImageStatisticsContainer::ImageStatisticsObject::GetValueConverted(const std::string& name) const
{
  const StatisticsVariantType value = GetValueNonConverted(name);
  if constexpr (std::is_same_v<T, RealType> || std::is_same_v<T, VoxelCountType> || std::is_same_v<T, IndexType>)
  {
    if (const T* exact = boost::get<T>(&value))
      return *exact;
  }
  if constexpr (std::is_arithmetic_v<T>)
  {
    if (const RealType* real = boost::get<RealType>(&value))
      return static_cast<T>(*real);
    if (const VoxelCountType* count = boost::get<VoxelCountType>(&value))
      return static_cast<T>(*count);
  }
  vrexThrow() << "The statistic \"" << name << "\" cannot be converted to the requested type.";
}
} // namespace vrex

#endif
