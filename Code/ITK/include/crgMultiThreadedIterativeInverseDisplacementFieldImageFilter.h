#ifndef crgMultiThreadedIterativeInverseDisplacementFieldImageFilter_h
#define crgMultiThreadedIterativeInverseDisplacementFieldImageFilter_h

#include <itkImageToImageFilter.h>
#include <itkVectorLinearInterpolateImageFunction.h>

namespace itk
{
namespace crg
{
/** Inverts a displacement field by ITK's iterative method, with the search
 * spread over all threads.
 *
 * The method is that of itk::IterativeInverseDisplacementFieldImageFilter: the
 * first guess of the inverse at p is the negated field warped by itself,
 * -u(p - u(p)); it is refined per voxel by a compass search that probes +/- step
 * along every axis around the current point x and keeps the probe with the
 * smallest |x + u(x) - p| among the probes inside the field; an iteration that
 * does not move the point halves the step (which starts at the first spacing
 * component). The output has the grid of the input field.
 *
 * ITK's filter runs the search in one thread; here every voxel is searched
 * independently, so the voxels are split over ITK's threads. The results equal
 * ITK's bit for bit, except where ITK's first guess lies outside the field:
 * ITK then starts the search with the error left over from the previous voxel,
 * this filter with an infinite error, so that the first probe inside the field
 * is taken.
 *
 * Thread rule: the voxel search runs in ITK's worker threads and only reads the
 * input field and the first guess. */
template <typename TInputImage, typename TOutputImage = TInputImage>
class ITK_TEMPLATE_EXPORT MultiThreadedIterativeInverseDisplacementFieldImageFilter
  : public ImageToImageFilter<TInputImage, TOutputImage>
{
public:
  ITK_DISALLOW_COPY_AND_MOVE(MultiThreadedIterativeInverseDisplacementFieldImageFilter);

  using Self = MultiThreadedIterativeInverseDisplacementFieldImageFilter;
  using Superclass = ImageToImageFilter<TInputImage, TOutputImage>;
  using Pointer = SmartPointer<Self>;
  using ConstPointer = SmartPointer<const Self>;

  itkNewMacro(Self);
  itkTypeMacro(MultiThreadedIterativeInverseDisplacementFieldImageFilter, ImageToImageFilter);

  using InputImageType = TInputImage;
  using OutputImageType = TOutputImage;
  using OutputImageRegionType = typename OutputImageType::RegionType;
  using OutputImagePointer = typename OutputImageType::Pointer;

  static constexpr unsigned int ImageDimension = TInputImage::ImageDimension;

  /** Refinement iterations per voxel; 0 keeps the first guess. Default 5. */
  itkSetMacro(NumberOfIterations, unsigned int);
  itkGetConstMacro(NumberOfIterations, unsigned int);

  /** A voxel stops refining once its error is below this distance. Default 0. */
  itkSetMacro(StopValue, double);
  itkGetConstMacro(StopValue, double);

  /** Seconds taken by the last run (diagnostic only). */
  itkGetConstMacro(Time, double);

protected:
  MultiThreadedIterativeInverseDisplacementFieldImageFilter();
  ~MultiThreadedIterativeInverseDisplacementFieldImageFilter() override = default;

  /** The search reads the whole input and computes the whole output. */
  void
  GenerateInputRequestedRegion() override;
  void
  EnlargeOutputRequestedRegion(DataObject * output) override;

  void
  GenerateData() override;

  void
  DynamicThreadedGenerateData(const OutputImageRegionType & outputRegionForThread) override;

  void
  PrintSelf(std::ostream & os, Indent indent) const override;

private:
  using FieldInterpolatorType = VectorLinearInterpolateImageFunction<TInputImage, double>;

  unsigned int m_NumberOfIterations{ 5 };
  double       m_StopValue{ 0.0 };
  double       m_Time{ 0.0 };

  /** Valid during one run only. */
  OutputImagePointer                      m_FirstGuess;
  typename FieldInterpolatorType::Pointer m_InputInterpolator;
};
} // namespace crg
} // namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#  include "crgMultiThreadedIterativeInverseDisplacementFieldImageFilter.tpp"
#endif

#endif
