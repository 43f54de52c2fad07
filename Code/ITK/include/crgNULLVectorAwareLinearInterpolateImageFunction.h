#ifndef crgNULLVectorAwareLinearInterpolateImageFunction_h
#define crgNULLVectorAwareLinearInterpolateImageFunction_h

#include <itkImage.h>
#include <itkVector.h>
#include <itkVectorLinearInterpolateImageFunction.h>

#include <limits>

namespace itk
{
namespace crg
{
/** Linear interpolation of a vector image that keeps invalid regions invalid.
 *
 * A voxel holding the null vector marks a place without a valid value. As soon
 * as such a voxel contributes with a non-zero weight to an interpolated value,
 * the null vector itself is returned instead of a blend, so the displacement
 * field transforms that use this interpolator recognise the position as not
 * mappable. Without null vectors the result equals ITK's
 * VectorLinearInterpolateImageFunction bit for bit.
 *
 * Thread rule: evaluation only reads; concurrent evaluations are safe while
 * nobody changes the input image or the null-vector settings. */
template <typename TInputImage, typename TCoordRep = double>
class ITK_TEMPLATE_EXPORT NULLVectorAwareLinearInterpolateImageFunction
  : public VectorLinearInterpolateImageFunction<TInputImage, TCoordRep>
{
public:
  ITK_DISALLOW_COPY_AND_MOVE(NULLVectorAwareLinearInterpolateImageFunction);

  using Self = NULLVectorAwareLinearInterpolateImageFunction;
  using Superclass = VectorLinearInterpolateImageFunction<TInputImage, TCoordRep>;
  using Pointer = SmartPointer<Self>;
  using ConstPointer = SmartPointer<const Self>;

  itkNewMacro(Self);
  itkTypeMacro(NULLVectorAwareLinearInterpolateImageFunction, VectorLinearInterpolateImageFunction);

  using InputImageType = typename Superclass::InputImageType;
  using PixelType = typename Superclass::PixelType;
  using ValueType = typename Superclass::ValueType;
  using RealType = typename Superclass::RealType;
  using IndexType = typename Superclass::IndexType;
  using ContinuousIndexType = typename Superclass::ContinuousIndexType;
  using InternalComputationType = typename ContinuousIndexType::ValueType;
  using OutputType = typename Superclass::OutputType;

  static constexpr unsigned int Dimension = Superclass::Dimension;
  static constexpr unsigned int ImageDimension = Superclass::ImageDimension;

  /** The vector that marks voxels without a valid value. */
  using NullVectorType = OutputType;

  /** Plain accessors; changing them does not mark the interpolator modified. */
  void
  SetUseNullVector(bool useNullVector)
  {
    m_UseNullVector = useNullVector;
  }
  bool
  GetUseNullVector() const
  {
    return m_UseNullVector;
  }
  void
  SetNullVector(const NullVectorType & nullVector)
  {
    m_NullVector = nullVector;
  }
  const NullVectorType &
  GetNullVector() const
  {
    return m_NullVector;
  }

  /** Linear interpolation at a continuous index inside the buffer (the caller
   * checks with IsInsideBuffer). Returns the null vector when a null voxel has
   * a non-zero weight and the null vector is in use. */
  OutputType
  EvaluateAtContinuousIndex(const ContinuousIndexType & index) const override;

protected:
  NULLVectorAwareLinearInterpolateImageFunction();
  ~NULLVectorAwareLinearInterpolateImageFunction() override = default;

  void
  PrintSelf(std::ostream & os, Indent indent) const override;

private:
  bool           m_UseNullVector{ true };
  NullVectorType m_NullVector;
};

// The interpolators of the framework's displacement fields are instantiated in
// libCRGCore, whose field transforms and inversion functors create them; every
// other library uses that one instance.
extern template class NULLVectorAwareLinearInterpolateImageFunction<Image<Vector<double, 2>, 2>, double>;
extern template class NULLVectorAwareLinearInterpolateImageFunction<Image<Vector<double, 3>, 3>, double>;
} // namespace crg
} // namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#  include "crgNULLVectorAwareLinearInterpolateImageFunction.tpp"
#endif

#endif
