/*
 * Computes the statistics of one image in a pool thread. RunComputation turns the ROI data and the
 * zero flag into masks for the calculator, runs it and keeps the container, which GetResults hands
 * out. Initialize and the setters belong before the start of the job, since the run reads the same
 * members without a lock. When a mask or the calculation throws, the run returns false with the
 * reason in m_LastErrorMessage.
 */
#include "QvrexImageStatisticsCalculationRunnable.h"

#include "vrexStatisticsGenerationHelpers.h"

#include <vrexException.h>
#include <vrexIgnorePixelMaskGenerator.h>
#include <vrexImageMaskGenerator.h>
#include <vrexImageStatisticsCalculator.h>
#include <vrexLabelSetImage.h>
#include <vrexMultiLabelMaskGenerator.h>
#include <vrexPlanarFigure.h>
#include <vrexPlanarFigureMaskGenerator.h>
#include <vrexPseudoLogStream.h>

#include <exception>

QvrexImageStatisticsCalculationRunnable::QvrexImageStatisticsCalculationRunnable() = default;

QvrexImageStatisticsCalculationRunnable::~QvrexImageStatisticsCalculationRunnable() = default;

void QvrexImageStatisticsCalculationRunnable::Initialize(const vrex::Image* image, const vrex::BaseData* roi)
{
  // A null ROI passes, meaning the whole image. The check precedes both assignments, so a throw
  // leaves the earlier inputs in place.
  if (roi != nullptr && dynamic_cast<const vrex::LabelSetImage*>(roi) == nullptr &&
      dynamic_cast<const vrex::Image*>(roi) == nullptr && dynamic_cast<const vrex::PlanarFigure*>(roi) == nullptr)
  {
    vrexThrow() << "Cannot initialize QvrexImageStatisticsCalculationRunnable. Mask data is not a supported type.";
  }
  m_StatisticsImage = image;
  m_MaskData = roi;
}

void QvrexImageStatisticsCalculationRunnable::SetIgnoreZeroValueVoxel(bool ignoreZeroValueVoxel)
{
  m_IgnoreZeroValueVoxel = ignoreZeroValueVoxel;
}

bool QvrexImageStatisticsCalculationRunnable::GetIgnoreZeroValueVoxel() const
{
  return m_IgnoreZeroValueVoxel;
}

void QvrexImageStatisticsCalculationRunnable::SetHistogramNBins(unsigned int nBins)
{
  m_HistogramNBins = nBins;
}

unsigned int QvrexImageStatisticsCalculationRunnable::GetHistogramNBins() const
{
  return m_HistogramNBins;
}

const vrex::Image* QvrexImageStatisticsCalculationRunnable::GetStatisticsImage() const
{
  return m_StatisticsImage;
}

const vrex::BaseData* QvrexImageStatisticsCalculationRunnable::GetMaskData() const
{
  return m_MaskData;
}

const vrex::ImageStatisticsContainer* QvrexImageStatisticsCalculationRunnable::GetStatisticsData() const
{
  return m_StatisticsContainer;
}

QvrexDataGenerationJobBase::ResultMapType QvrexImageStatisticsCalculationRunnable::GetResults() const
{
  return ResultMapType{ { "statistics", vrex::BaseData::Pointer(m_StatisticsContainer.GetPointer()) } };
}

bool QvrexImageStatisticsCalculationRunnable::RunComputation()
{
  // Remembers whether the calculator got everything asked for. A mask that fails below does not
  // end the run at once; the flag turns the outcome into a failure after the calculation.
  bool configured = m_StatisticsImage.IsNotNull();
  auto calculator = vrex::ImageStatisticsCalculator::New();
  if (m_StatisticsImage.IsNotNull())
  {
    calculator->SetInputImage(m_StatisticsImage);
  }

  if (m_MaskData.IsNotNull())
  {
    try
    {
      // Tested before the plain image, so a label set that is also a vrex::Image still gets the
      // multi-label mask.
      if (const auto* labelSet = dynamic_cast<const vrex::LabelSetImage*>(m_MaskData.GetPointer()))
      {
        auto mask = vrex::MultiLabelMaskGenerator::New();
        mask->SetLabelSetImage(labelSet);
        calculator->SetMask(mask);
      }
      else if (const auto* maskImage = dynamic_cast<const vrex::Image*>(m_MaskData.GetPointer()))
      {
        auto mask = vrex::ImageMaskGenerator::New();
        mask->SetInputImage(m_StatisticsImage);
        mask->SetImageMask(maskImage);
        calculator->SetMask(mask);
      }
      else if (const auto* figure = dynamic_cast<const vrex::PlanarFigure*>(m_MaskData.GetPointer()))
      {
        auto mask = vrex::PlanarFigureMaskGenerator::New();
        mask->SetInputImage(m_StatisticsImage);
        // The mask generator gets its own clone and cannot alter the stored figure.
        mask->SetPlanarFigure(figure->Clone());
        calculator->SetMask(mask);
      }
    }
    catch (const std::exception& e)
    {
      VREX_ERROR << "Error while configuring the statistics calculator: " << e.what();
      m_LastErrorMessage = e.what();
      configured = false;
    }
  }

  // Set as a second mask, so it works together with the ROI mask instead of replacing it. For ROI
  // voxels 0, 0, 4 and 8 the mean is 3 with zeros and 6 without.
  if (m_IgnoreZeroValueVoxel)
  {
    auto ignoreZeros = vrex::IgnorePixelMaskGenerator::New();
    ignoreZeros->SetIgnoredPixelValue(0.0);
    ignoreZeros->SetInputImage(m_StatisticsImage);
    calculator->SetSecondaryMask(ignoreZeros);
  }
  else
  {
    calculator->SetSecondaryMask(nullptr);
  }
  calculator->SetNBinsForHistogramStatistics(m_HistogramNBins);

  try
  {
    // The calculation happens in this call, so its exceptions are caught here. If a mask had
    // failed before, this message replaces the mask's.
    calculator->GetStatistics();
  }
  catch (const std::exception& e)
  {
    m_LastErrorMessage = std::string("Failure while calculating the statistics: ") + e.what();
    VREX_ERROR << m_LastErrorMessage;
    return false;
  }
  if (!configured)
  {
    // The calculator has computed without the mask that was asked for.
    return false;
  }

  // Computed once above: the calculator's cache hands out the same container.
  m_StatisticsContainer = calculator->GetStatistics();
  // The data generator looks results up by their sources, bin count and zero flag, so the
  // container must carry the values this run really used.
  vrex::statisticsgeneration::ConnectToSources(m_StatisticsContainer, m_StatisticsImage, m_MaskData);
  vrex::statisticsgeneration::SetSettings(m_StatisticsContainer, m_HistogramNBins, m_IgnoreZeroValueVoxel);
  return true;
}
