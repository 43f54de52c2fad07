#ifndef VREXIMAGESTATISTICSCALCULATOR_H
#define VREXIMAGESTATISTICSCALCULATOR_H

#include "vrexImageStatisticsContainer.h"
#include "vrexMaskGenerator.h"

#include <vrexImage.h>

#include <itkObject.h>

namespace vrex
{
// Computes the statistics of a scalar image (2D or 3D, any number of time
// steps, any scalar pixel type), per region and time step, with histograms
// of SetNBinsForHistogramStatistics() bins (100 by default). The statistics,
// their order, the histogram's rule and the label values of the regions are
// those documented on ImageStatisticsContainer.
//
// Masks:
// - The primary mask (SetMask) gives the regions; without one the whole
//   image is one region under NO_MASK_LABEL_VALUE.
// - The secondary mask (SetSecondaryMask, usually an
//   IgnorePixelMaskGenerator) removes the voxels where it is 0.
// - A mask with one time step applies to every step of the image, one with
//   the image's step count step by step; any other count is refused.
// - Voxels whose value is not finite (NaN, infinity) belong to no region.
//
// GetStatistics() throws vrex::Exception, with a text that names what is
// wrong, for: no input image, a multi-component image, nBins 0, and a mask
// that the image does not fit (another grid, another step count, a tilted
// or outside planar figure, an open polygon).
//
// GetStatistics() returns the same container object until the input
// image's, a mask generator's (which includes its inputs) or the
// calculator's own modification time changes; settings call Modified() only
// on a change. Pixels changed through a view count once the image's
// Modified() is called.
//
// Thread rule: a calculator is used by one thread at a time. It only reads
// its inputs, so several calculators may read one image at once. It
// computes on ITK's thread pool (ITK's default number of threads); the
// results do not depend on that number.
class VREXIMAGESTATISTICS_EXPORT ImageStatisticsCalculator : public itk::Object
{
public:
  vrexClassMacro(ImageStatisticsCalculator, itk::Object);
  vrexNewMacro(Self);

  void SetInputImage(const Image* image);
  const Image* GetInputImage() const { return m_InputImage; }
  // Null clears.
  void SetMask(MaskGenerator* mask);
  MaskGenerator* GetMask() const { return m_Mask; }
  // Null clears.
  void SetSecondaryMask(MaskGenerator* mask);
  MaskGenerator* GetSecondaryMask() const { return m_SecondaryMask; }
  void SetNBinsForHistogramStatistics(unsigned int nBins);
  unsigned int GetNBinsForHistogramStatistics() const { return m_NBins; }

  // The statistics, computed when they are not up to date (see above).
  ImageStatisticsContainer::Pointer GetStatistics();

protected:
  ImageStatisticsCalculator();
  ~ImageStatisticsCalculator() override;

private:
  ImageStatisticsCalculator(const ImageStatisticsCalculator&) = delete;
  ImageStatisticsCalculator& operator=(const ImageStatisticsCalculator&) = delete;

  itk::ModifiedTimeType InputsMTime() const;
  ImageStatisticsContainer::Pointer Compute() const;

  Image::ConstPointer m_InputImage;
  MaskGenerator::Pointer m_Mask;
  MaskGenerator::Pointer m_SecondaryMask;
  unsigned int m_NBins = 100;

  ImageStatisticsContainer::Pointer m_Statistics;
  // The inputs' newest modification time when m_Statistics was computed.
  itk::ModifiedTimeType m_StatisticsInputsTime = 0;
};
} // namespace vrex

#endif
