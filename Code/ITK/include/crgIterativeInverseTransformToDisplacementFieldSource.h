#ifndef crgIterativeInverseTransformToDisplacementFieldSource_h
#define crgIterativeInverseTransformToDisplacementFieldSource_h

#include <itkImageSource.h>
#include <itkTransform.h>

namespace itk
{
namespace crg
{
/** Samples the inverse of a transform on a regular grid as a displacement field.
 *
 * For every output voxel p the source searches the point x whose forward image
 * T(x) lands on p and writes x - p, so that the field maps p to x. The search
 * starts from the first guess p + F(p + F(p)), with F(q) = q - T(q) the negated
 * forward displacement sampled on the output grid (ITK's warp of F by itself),
 * and refines it by a compass search: each iteration probes +/- step along every
 * axis and takes the best strictly improving probe; an iteration that does not
 * move the point halves the step for the next one. The search needs nothing of
 * the transform but TransformPoint (no Jacobian), so any model can be inverted.
 *
 * Every voxel receives its best point, also where the search did not converge.
 *
 * Thread rule: GenerateData calls the forward transform only from the calling
 * thread; only the first-guess warp runs multi-threaded inside ITK. */
template <typename TOutputImage, typename TTransformPrecisionType = double>
class ITK_TEMPLATE_EXPORT IterativeInverseTransformToDisplacementFieldSource : public ImageSource<TOutputImage>
{
public:
  ITK_DISALLOW_COPY_AND_MOVE(IterativeInverseTransformToDisplacementFieldSource);

  using Self = IterativeInverseTransformToDisplacementFieldSource;
  using Superclass = ImageSource<TOutputImage>;
  using Pointer = SmartPointer<Self>;
  using ConstPointer = SmartPointer<const Self>;

  itkNewMacro(Self);
  itkTypeMacro(IterativeInverseTransformToDisplacementFieldSource, ImageSource);

  using OutputImageType = TOutputImage;
  using OutputImagePointer = typename OutputImageType::Pointer;
  using OutputImageRegionType = typename OutputImageType::RegionType;
  using PixelType = typename OutputImageType::PixelType;
  using IndexType = typename OutputImageType::IndexType;
  using SizeType = typename OutputImageType::SizeType;
  using SpacingType = typename OutputImageType::SpacingType;
  using OriginPointType = typename OutputImageType::PointType;
  using DirectionType = typename OutputImageType::DirectionType;

  static constexpr unsigned int ImageDimension = TOutputImage::ImageDimension;

  using TransformType = Transform<TTransformPrecisionType, ImageDimension, ImageDimension>;
  using TransformPointerType = typename TransformType::ConstPointer;
  using PointType = typename TransformType::InputPointType;

  /** Refinement iterations per voxel; 0 keeps the first guess. Default 5. */
  itkSetMacro(NumberOfIterations, uint32_t);
  itkGetConstMacro(NumberOfIterations, uint32_t);

  /** A voxel stops refining once its error (a distance in physical units) is
   * below this value. Default 0, so every voxel runs all iterations. */
  itkSetMacro(StopValue, double);
  itkGetConstMacro(StopValue, double);

  /** The forward model to invert. */
  itkSetConstObjectMacro(Transform, TransformType);
  itkGetConstObjectMacro(Transform, TransformType);

  /** Geometry of the output grid (start index always 0). */
  itkSetMacro(Size, SizeType);
  itkGetConstReferenceMacro(Size, SizeType);
  itkSetMacro(Spacing, SpacingType);
  itkGetConstReferenceMacro(Spacing, SpacingType);
  itkSetMacro(Origin, OriginPointType);
  itkGetConstReferenceMacro(Origin, OriginPointType);
  itkSetMacro(Direction, DirectionType);
  itkGetConstReferenceMacro(Direction, DirectionType);

  /** Seconds taken by the last generation (diagnostic only). */
  double
  GetElapsedTime() const
  {
    return m_Time;
  }

protected:
  IterativeInverseTransformToDisplacementFieldSource();
  ~IterativeInverseTransformToDisplacementFieldSource() override = default;

  void
  GenerateOutputInformation() override;

  void
  GenerateData() override;

  void
  PrintSelf(std::ostream & os, Indent indent) const override;

private:
  /** Euclidean distance, squares summed from axis 0 upwards. */
  static double
  ComputeError(const PointType & mapped, const PointType & target);

  uint32_t             m_NumberOfIterations{ 5 };
  double               m_StopValue{ 0.0 };
  double               m_Time{ 0.0 };
  TransformPointerType m_Transform;
  SizeType             m_Size;
  SpacingType          m_Spacing;
  OriginPointType      m_Origin;
  DirectionType        m_Direction;
};
} // namespace crg
} // namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#  include "crgIterativeInverseTransformToDisplacementFieldSource.tpp"
#endif

#endif
