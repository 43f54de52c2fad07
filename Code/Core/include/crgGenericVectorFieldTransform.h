#ifndef crgGenericVectorFieldTransform_h
#define crgGenericVectorFieldTransform_h

#include <itkImage.h>
#include <itkImageVectorOptimizerParametersHelper.h>
#include <itkTransform.h>
#include <itkVectorInterpolateImageFunction.h>

namespace itk
{
/** Displacement-field transform of the registration framework.
 *
 * A point is mapped by adding the displacement an interpolator reads from a
 * vector image at that point. Outside the field the transform is the identity,
 * unless the null point is in use: then it answers the null point, the marker
 * for "not mappable". An interpolated displacement that equals the null point
 * in every component is answered with the null point as well, so fields can
 * mark voxels without a valid displacement.
 *
 * The parameters are a view of the field's pixel buffer; the fixed parameters
 * hold size, origin, spacing and direction (row by row) of the field.
 *
 * Thread rule: TransformPoint only reads and may run concurrently; the setters
 * belong to the building phase. */
template <typename TScalar, unsigned int NInputDimensions = 3, unsigned int NOutputDimensions = 3>
class ITK_TEMPLATE_EXPORT GenericVectorFieldTransform : public Transform<TScalar, NInputDimensions, NOutputDimensions>
{
public:
  ITK_DISALLOW_COPY_AND_MOVE(GenericVectorFieldTransform);

  using Self = GenericVectorFieldTransform;
  using Superclass = Transform<TScalar, NInputDimensions, NOutputDimensions>;
  using Pointer = SmartPointer<Self>;
  using ConstPointer = SmartPointer<const Self>;

  itkNewMacro(Self);
  itkTypeMacro(GenericVectorFieldTransform, Transform);

  static constexpr unsigned int InputSpaceDimension = NInputDimensions;
  static constexpr unsigned int OutputSpaceDimension = NOutputDimensions;

  using ScalarType = typename Superclass::ScalarType;
  using ParametersType = typename Superclass::ParametersType;
  using ParametersValueType = typename Superclass::ParametersValueType;
  using FixedParametersType = typename Superclass::FixedParametersType;
  using FixedParametersValueType = typename Superclass::FixedParametersValueType;
  using NumberOfParametersType = typename Superclass::NumberOfParametersType;
  using DerivativeType = typename Superclass::DerivativeType;
  using JacobianType = typename Superclass::JacobianType;
  using TransformCategoryEnum = typename Superclass::TransformCategoryEnum;

  using InputPointType = typename Superclass::InputPointType;
  using OutputPointType = typename Superclass::OutputPointType;
  using InputVectorType = typename Superclass::InputVectorType;
  using OutputVectorType = typename Superclass::OutputVectorType;
  using InputVnlVectorType = typename Superclass::InputVnlVectorType;
  using OutputVnlVectorType = typename Superclass::OutputVnlVectorType;
  using InputVectorPixelType = typename Superclass::InputVectorPixelType;
  using OutputVectorPixelType = typename Superclass::OutputVectorPixelType;
  using InputCovariantVectorType = typename Superclass::InputCovariantVectorType;
  using OutputCovariantVectorType = typename Superclass::OutputCovariantVectorType;

  /** The displacement field: an image over the input space holding vectors of
   * the output space. */
  using DisplacementFieldType = Image<OutputVectorType, NInputDimensions>;
  using DisplacementFieldPointer = typename DisplacementFieldType::Pointer;
  using DisplacementFieldConstPointer = typename DisplacementFieldType::ConstPointer;
  using IndexType = typename DisplacementFieldType::IndexType;
  using RegionType = typename DisplacementFieldType::RegionType;
  using SizeType = typename DisplacementFieldType::SizeType;
  using SpacingType = typename DisplacementFieldType::SpacingType;
  using DirectionType = typename DisplacementFieldType::DirectionType;
  using PointType = typename DisplacementFieldType::PointType;
  using PixelType = typename DisplacementFieldType::PixelType;

  using InterpolatorType = VectorInterpolateImageFunction<DisplacementFieldType, ScalarType>;
  using InterpolatorPointer = typename InterpolatorType::Pointer;
  using InterpolatorConstPointer = typename InterpolatorType::ConstPointer;

  using OptimizerParametersHelperType =
    ImageVectorOptimizerParametersHelper<ScalarType, NOutputDimensions, NInputDimensions>;

  /** Number of fixed parameters: size, origin, spacing and direction. */
  static constexpr unsigned int NumberOfFixedParameters =
    NInputDimensions + NInputDimensions + NInputDimensions + NInputDimensions * NInputDimensions;

  using NullPointType = OutputPointType;

  virtual void
  SetDisplacementField(DisplacementFieldType * field);
  virtual const DisplacementFieldType *
  GetDisplacementField() const;
  virtual DisplacementFieldType *
  GetDisplacementField();
  virtual DisplacementFieldType *
  GetModifiableDisplacementField();

  virtual void
  SetInterpolator(InterpolatorType * interpolator);
  virtual const InterpolatorType *
  GetInterpolator() const;
  virtual InterpolatorType *
  GetInterpolator();
  virtual InterpolatorType *
  GetModifiableInterpolator();

  /** Modified time of the transform when the current field was set. */
  virtual ModifiedTimeType
  GetDisplacementFieldSetTime() const;

  virtual void
  ComputeJacobianWithRespectToParameters(const IndexType & index, JacobianType & jacobian) const;
  void
  ComputeJacobianWithRespectToParameters(const InputPointType & point, JacobianType & jacobian) const override;

  using Superclass::ComputeJacobianWithRespectToPosition;
  using Superclass::ComputeInverseJacobianWithRespectToPosition;
#if !defined(ITK_LEGACY_REMOVE)
  void
  ComputeJacobianWithRespectToPosition(const InputPointType & point, JacobianType & jacobian) const override;
  void
  ComputeInverseJacobianWithRespectToPosition(const InputPointType & point, JacobianType & jacobian) const override;
#else
  virtual void
  ComputeJacobianWithRespectToPosition(const InputPointType & point, JacobianType & jacobian) const;
  virtual void
  ComputeInverseJacobianWithRespectToPosition(const InputPointType & point, JacobianType & jacobian) const;
#endif
  virtual void
  ComputeJacobianWithRespectToPosition(const IndexType & index, JacobianType & jacobian) const;
  virtual void
  GetInverseJacobianOfForwardFieldWithRespectToPosition(const InputPointType & point,
                                                        JacobianType &         jacobian,
                                                        bool                   useSVD = false) const;
  virtual void
  GetInverseJacobianOfForwardFieldWithRespectToPosition(const IndexType & index,
                                                        JacobianType &    jacobian,
                                                        bool              useSVD = false) const;

  /** The point answered for positions that cannot be mapped. */
  virtual void
  SetNullPoint(const NullPointType & nullPoint);
  virtual const NullPointType &
  GetNullPoint() const;
  virtual void
  SetUseNullPoint(bool useNullPoint);
  virtual bool
  GetUseNullPoint() const;
  virtual void
  UseNullPointOn();
  virtual void
  UseNullPointOff();

  /** Refills the fixed parameters from the current field's geometry. */
  virtual void
  SetFixedParametersFromGenericVectorField() const;

  void
  SetParameters(const ParametersType & parameters) override;
  void
  SetFixedParameters(const FixedParametersType & fixedParameters) override;

  TransformCategoryEnum
  GetTransformCategory() const override
  {
    return TransformCategoryEnum::DisplacementField;
  }

  NumberOfParametersType
  GetNumberOfLocalParameters() const override
  {
    return NOutputDimensions;
  }

  OutputPointType
  TransformPoint(const InputPointType & point) const override;

  using Superclass::TransformVector;
  OutputVectorType
  TransformVector(const InputVectorType &) const override;
  OutputVnlVectorType
  TransformVector(const InputVnlVectorType &) const override;
  OutputVectorPixelType
  TransformVector(const InputVectorPixelType &) const override;

  using Superclass::TransformCovariantVector;
  OutputCovariantVectorType
  TransformCovariantVector(const InputCovariantVectorType &) const override;
  OutputVectorPixelType
  TransformCovariantVector(const InputVectorPixelType &) const override;

  void
  UpdateTransformParameters(const DerivativeType & update, ScalarType factor = 1.0) override;

protected:
  GenericVectorFieldTransform();
  ~GenericVectorFieldTransform() override = default;

  void
  PrintSelf(std::ostream & os, Indent indent) const override;

private:
  DisplacementFieldPointer m_DisplacementField;
  InterpolatorPointer      m_Interpolator;
  ModifiedTimeType         m_DisplacementFieldSetTime{ 0 };
  NullPointType            m_NullPoint;
  bool                     m_UseNullPoint{ false };
};

extern template class GenericVectorFieldTransform<double, 2, 2>;
extern template class GenericVectorFieldTransform<double, 3, 3>;
} // namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#  include "crgGenericVectorFieldTransform.tpp"
#endif

#endif
