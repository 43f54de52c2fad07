#ifndef QVREXIMAGESTATISTICSCALCULATIONRUNNABLE_H
#define QVREXIMAGESTATISTICSCALCULATIONRUNNABLE_H

#include "QvrexDataGenerationJobBase.h"

#include <vrexImage.h>
#include <vrexImageStatisticsContainer.h>

// The background job of the statistics generator: the statistics of one
// image, under an optional ROI (a label set, a mask image or a planar
// figure), with or without zero-valued voxels, by vrex::ImageStatisticsCalculator
// with SetHistogramNBins() bins (100 by default, zeros included). The result,
// under the label "statistics", is the container, related to the image and
// the ROI data and carrying the bin count and the ignore-zero flag (and no
// generation status).
//
// Failures end as the base's Error: a mask that cannot be configured (its
// text), or a failed calculation ("Failure while calculating the statistics:
// " and the text), each also logged at Error.
//
// The image and the ROI data are the stored objects, read in the pool thread
// without a copy; they must not change while the job runs.
class VREXIMAGESTATISTICSUI_EXPORT QvrexImageStatisticsCalculationRunnable : public QvrexDataGenerationJobBase
{
  Q_OBJECT

public:
  QvrexImageStatisticsCalculationRunnable();
  ~QvrexImageStatisticsCalculationRunnable() override;

  // Stores the image (not checked here) and the ROI data. ROI data of another
  // kind than vrex::LabelSetImage, vrex::Image or vrex::PlanarFigure throws
  // vrex::Exception "Cannot initialize QvrexImageStatisticsCalculationRunnable.
  // Mask data is not a supported type." and changes nothing.
  void Initialize(const vrex::Image* image, const vrex::BaseData* roi);

  void SetIgnoreZeroValueVoxel(bool ignoreZeroValueVoxel);
  bool GetIgnoreZeroValueVoxel() const;
  void SetHistogramNBins(unsigned int nBins);
  unsigned int GetHistogramNBins() const;

  const vrex::Image* GetStatisticsImage() const;
  const vrex::BaseData* GetMaskData() const;
  // Null before a successful run.
  const vrex::ImageStatisticsContainer* GetStatisticsData() const;

  // "statistics" to the container (null before a successful run).
  ResultMapType GetResults() const override;

protected:
  bool RunComputation() override;

private:
  vrex::Image::ConstPointer m_StatisticsImage;
  vrex::BaseData::ConstPointer m_MaskData;
  vrex::ImageStatisticsContainer::Pointer m_StatisticsContainer;
  bool m_IgnoreZeroValueVoxel = false;
  unsigned int m_HistogramNBins = 100;
};

#endif
