#ifndef VREXHEADSERIES_H
#define VREXHEADSERIES_H

// Real data for the fit tests: the Colin27 head (mricron-data's ch2) and the
// AAL atlas, downsampled onto one grid, and a series of volumes with a known
// linear trend per voxel:
//   value_k(index) = offset(index) + slope(index) * boundsMs[k] / 1000,
// offset being the head and slope a pattern of the index (-1.25 .. 1.25).
// ITK only, for the library's tests and the programs' tests alike.

#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <itkExtractImageFilter.h>
#include <itkImageRegionIterator.h>
#include <itkLabelStatisticsImageFilter.h>
#include <itkShrinkImageFilter.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vrex::testing
{
  using VolumeType = itk::Image<float, 3>;
  using LabelImageType = itk::Image<short, 3>;
  using SeriesType = itk::Image<float, 4>;

  inline const char* const HeadImagePath = "/usr/share/mricron/templates/ch2.nii.gz";
  inline const char* const AtlasImagePath = "/usr/share/mricron/templates/aal.nii.gz";

  /** Whether mricron-data's head and atlas are installed. */
  inline bool HeadDataInstalled()
  {
    return std::filesystem::exists(HeadImagePath) && std::filesystem::exists(AtlasImagePath);
  }

  template <class TImage>
  typename TImage::Pointer ReadImage(const std::string& path)
  {
    auto reader = itk::ImageFileReader<TImage>::New();
    reader->SetFileName(path);
    reader->Update();
    return reader->GetOutput();
  }

  template <class TImage>
  void WriteImage(const TImage* image, const std::string& path)
  {
    auto writer = itk::ImageFileWriter<TImage>::New();
    writer->SetInput(image);
    writer->SetFileName(path);
    writer->Update();
  }

  /** The series: its images in memory, the time bounds, and the files
   *  WriteHeadSeries wrote (empty for MakeHeadSeries). */
  struct HeadSeries
  {
    VolumeType::Pointer offset;
    VolumeType::Pointer slope;
    LabelImageType::Pointer atlas;
    std::vector<double> boundsMs; // steps + 1 bounds
    std::vector<std::string> volumePaths;
    std::string atlasPath;
  };

  /** How the series is built. */
  struct HeadSeriesOptions
  {
    /** Every shrinkFactor-th voxel of the 1 mm templates (9: 21 x 25 x 21 voxels). */
    unsigned int shrinkFactor = 9;
    /** Step k (from 0) lasts stepsMs[k % size] ms. Unequal steps by default,
     *  so that a time geometry of equal steps would show. */
    std::vector<double> stepsMs = { 1000.0, 2500.0 };
  };

  namespace detail
  {
    template <class TImage>
    typename TImage::Pointer Downsampled(const std::string& path, unsigned int factor)
    {
      auto shrink = itk::ShrinkImageFilter<TImage, TImage>::New();
      shrink->SetInput(ReadImage<TImage>(path));
      shrink->SetShrinkFactors(factor);
      shrink->Update();
      typename TImage::Pointer result = shrink->GetOutput();
      result->DisconnectPipeline();
      // Index 0 at the start keeps the CSV rows and the fits easy to map.
      auto region = result->GetLargestPossibleRegion();
      typename TImage::PointType origin;
      result->TransformIndexToPhysicalPoint(region.GetIndex(), origin);
      region.SetIndex({ { 0, 0, 0 } });
      result->SetRegions(region);
      result->SetOrigin(origin);
      return result;
    }

    inline VolumeType::Pointer EmptyLike(const VolumeType* reference)
    {
      auto image = VolumeType::New();
      image->CopyInformation(reference);
      image->SetRegions(reference->GetLargestPossibleRegion());
      image->Allocate(true);
      return image;
    }
  }

  /** The slope of the voxel at that index. */
  inline float HeadSeriesSlope(const VolumeType::IndexType& index)
  {
    return 0.25f * static_cast<float>((index[0] + 2 * index[1] + 3 * index[2]) % 11) - 1.25f;
  }

  /** Builds the series of that many steps in memory. */
  inline HeadSeries MakeHeadSeries(unsigned int steps, const HeadSeriesOptions& options = {})
  {
    HeadSeries series;
    series.offset = detail::Downsampled<VolumeType>(HeadImagePath, options.shrinkFactor);
    series.atlas = detail::Downsampled<LabelImageType>(AtlasImagePath, options.shrinkFactor);
    series.slope = detail::EmptyLike(series.offset);
    itk::ImageRegionIterator<VolumeType> slope(series.slope, series.slope->GetLargestPossibleRegion());
    for (slope.GoToBegin(); !slope.IsAtEnd(); ++slope)
      slope.Set(HeadSeriesSlope(slope.GetIndex()));
    series.boundsMs.push_back(0.0);
    for (unsigned int k = 0; k < steps; ++k)
      series.boundsMs.push_back(series.boundsMs.back() + options.stepsMs[k % options.stepsMs.size()]);
    return series;
  }

  /** Volume k of the series as computed (not read back). */
  inline VolumeType::Pointer SeriesVolume(const HeadSeries& series, unsigned int k)
  {
    auto volume = detail::EmptyLike(series.offset);
    const double seconds = series.boundsMs.at(k) / 1000.0;
    itk::ImageRegionIterator<VolumeType> out(volume, volume->GetLargestPossibleRegion());
    for (out.GoToBegin(); !out.IsAtEnd(); ++out)
    {
      const auto index = out.GetIndex();
      out.Set(static_cast<float>(series.offset->GetPixel(index) + series.slope->GetPixel(index) * seconds));
    }
    return volume;
  }

  /** MakeHeadSeries, with the volumes written as "volume<k>.nrrd" and the
   *  atlas as "aal.nii.gz" into the directory. */
  inline HeadSeries WriteHeadSeries(const std::string& directory, unsigned int steps,
                                    const HeadSeriesOptions& options = {})
  {
    HeadSeries series = MakeHeadSeries(steps, options);
    for (unsigned int k = 0; k < steps; ++k)
    {
      const std::string path = directory + "/volume" + std::to_string(k) + ".nrrd";
      WriteImage(SeriesVolume(series, k).GetPointer(), path);
      series.volumePaths.push_back(path);
    }
    series.atlasPath = directory + "/aal.nii.gz";
    WriteImage(series.atlas.GetPointer(), series.atlasPath);
    return series;
  }

  /// Mean and voxel count of one label in each time step of a series, from
  /// ITK's LabelStatisticsImageFilter: the independent reference the fit
  /// tests compare with.
  struct LabelStepStatistics
  {
    double mean = 0.0;
    itk::SizeValueType count = 0;
  };

  inline std::vector<LabelStepStatistics> LabelStatisticsPerStep(SeriesType* series,
                                                                 const LabelImageType* labels,
                                                                 LabelImageType::PixelType label)
  {
    const auto steps = series->GetLargestPossibleRegion().GetSize(3);
    std::vector<LabelStepStatistics> result(steps);
    for (itk::SizeValueType t = 0; t < steps; ++t)
    {
      auto extract = itk::ExtractImageFilter<SeriesType, VolumeType>::New();
      extract->SetInput(series);
      auto region = series->GetLargestPossibleRegion();
      region.SetSize(3, 0);
      region.SetIndex(3, t);
      extract->SetExtractionRegion(region);
      extract->SetDirectionCollapseToSubmatrix();
      auto labelStatistics = itk::LabelStatisticsImageFilter<VolumeType, LabelImageType>::New();
      labelStatistics->SetInput(extract->GetOutput());
      labelStatistics->SetLabelInput(labels);
      labelStatistics->Update();
      result[t] = {labelStatistics->GetMean(label), labelStatistics->GetCount(label)};
    }
    return result;
  }
}

#endif
