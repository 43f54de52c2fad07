#ifndef crgGenericVectorFieldTransform_tpp
#define crgGenericVectorFieldTransform_tpp

#include "crgGenericVectorFieldTransform.h"

#include <itkVectorLinearInterpolateImageFunction.h>

#include <cmath>
#include <limits>

namespace itk
{
template <typename TScalar, unsigned int NIn, unsigned int NOut>
GenericVectorFieldTransform<TScalar, NIn, NOut>::GenericVectorFieldTransform()
  : Superclass(0)
{
  this->m_FixedParameters.SetSize(NumberOfFixedParameters);
  this->m_FixedParameters.Fill(0.0);

  using DefaultInterpolatorType = VectorLinearInterpolateImageFunction<DisplacementFieldType, ScalarType>;
  m_Interpolator = DefaultInterpolatorType::New().GetPointer();

  m_NullPoint.Fill(std::numeric_limits<typename NullPointType::ValueType>::lowest());

  // m_Parameters owns the helper from here on.
  this->m_Parameters.SetHelper(new OptimizerParametersHelperType);
}

template <typename TScalar, unsigned int NIn, unsigned int NOut>
void
GenericVectorFieldTransform<TScalar, NIn, NOut>::SetDisplacementField(DisplacementFieldType * field)
{
  if (m_DisplacementField != field)
  {
    m_DisplacementField = field;
    this->Modified();
    m_DisplacementFieldSetTime = this->GetMTime();
    if (m_DisplacementField.IsNotNull())
    {
      if (m_Interpolator.IsNotNull())
      {
        m_Interpolator->SetInputImage(m_DisplacementField);
      }
      this->m_Parameters.SetParametersObject(m_DisplacementField);
    }
    else
    {
      // Drop the view of the released buffer.
      this->m_Parameters.SetParametersObject(nullptr);
      this->m_Parameters.SetData(nullptr, 0, false);
    }
  }
  this->SetFixedParametersFromGenericVectorField();
}

template <typename TScalar, unsigned int NIn, unsigned int NOut>
auto
GenericVectorFieldTransform<TScalar, NIn, NOut>::GetDisplacementField() const -> const DisplacementFieldType *
{
  return m_DisplacementField.GetPointer();
}

template <typename TScalar, unsigned int NIn, unsigned int NOut>
auto
GenericVectorFieldTransform<TScalar, NIn, NOut>::GetDisplacementField() -> DisplacementFieldType *
{
  return m_DisplacementField.GetPointer();
}

template <typename TScalar, unsigned int NIn, unsigned int NOut>
auto
GenericVectorFieldTransform<TScalar, NIn, NOut>::GetModifiableDisplacementField() -> DisplacementFieldType *
{
  return m_DisplacementField.GetPointer();
}

template <typename TScalar, unsigned int NIn, unsigned int NOut>
void
GenericVectorFieldTransform<TScalar, NIn, NOut>::SetInterpolator(InterpolatorType * interpolator)
{
  if (m_Interpolator != interpolator)
  {
    m_Interpolator = interpolator;
    this->Modified();
    if (m_DisplacementField.IsNotNull() && m_Interpolator.IsNotNull())
    {
      m_Interpolator->SetInputImage(m_DisplacementField);
    }
  }
}

template <typename TScalar, unsigned int NIn, unsigned int NOut>
auto
GenericVectorFieldTransform<TScalar, NIn, NOut>::GetInterpolator() const -> const InterpolatorType *
{
  return m_Interpolator.GetPointer();
}

template <typename TScalar, unsigned int NIn, unsigned int NOut>
auto
GenericVectorFieldTransform<TScalar, NIn, NOut>::GetInterpolator() -> InterpolatorType *
{
  return m_Interpolator.GetPointer();
}

template <typename TScalar, unsigned int NIn, unsigned int NOut>
auto
GenericVectorFieldTransform<TScalar, NIn, NOut>::GetModifiableInterpolator() -> InterpolatorType *
{
  return m_Interpolator.GetPointer();
}

template <typename TScalar, unsigned int NIn, unsigned int NOut>
ModifiedTimeType
GenericVectorFieldTransform<TScalar, NIn, NOut>::GetDisplacementFieldSetTime() const
{
  return m_DisplacementFieldSetTime;
}

template <typename TScalar, unsigned int NIn, unsigned int NOut>
void
GenericVectorFieldTransform<TScalar, NIn, NOut>::SetNullPoint(const NullPointType & nullPoint)
{
  for (unsigned int i = 0; i < NOut; ++i)
  {
    if (!(m_NullPoint[i] == nullPoint[i]))
    {
      m_NullPoint = nullPoint;
      this->Modified();
      return;
    }
  }
}

template <typename TScalar, unsigned int NIn, unsigned int NOut>
auto
GenericVectorFieldTransform<TScalar, NIn, NOut>::GetNullPoint() const -> const NullPointType &
{
  return m_NullPoint;
}

template <typename TScalar, unsigned int NIn, unsigned int NOut>
void
GenericVectorFieldTransform<TScalar, NIn, NOut>::SetUseNullPoint(bool useNullPoint)
{
  if (m_UseNullPoint != useNullPoint)
  {
    m_UseNullPoint = useNullPoint;
    this->Modified();
  }
}

template <typename TScalar, unsigned int NIn, unsigned int NOut>
bool
GenericVectorFieldTransform<TScalar, NIn, NOut>::GetUseNullPoint() const
{
  return m_UseNullPoint;
}

template <typename TScalar, unsigned int NIn, unsigned int NOut>
void
GenericVectorFieldTransform<TScalar, NIn, NOut>::UseNullPointOn()
{
  this->SetUseNullPoint(true);
}

template <typename TScalar, unsigned int NIn, unsigned int NOut>
void
GenericVectorFieldTransform<TScalar, NIn, NOut>::UseNullPointOff()
{
  this->SetUseNullPoint(false);
}

template <typename TScalar, unsigned int NIn, unsigned int NOut>
void
GenericVectorFieldTransform<TScalar, NIn, NOut>::SetFixedParametersFromGenericVectorField() const
{
  if (m_DisplacementField.IsNull())
  {
    return;
  }
  if (this->m_FixedParameters.Size() != NumberOfFixedParameters)
  {
    this->m_FixedParameters.SetSize(NumberOfFixedParameters);
  }

  const SizeType      size = m_DisplacementField->GetLargestPossibleRegion().GetSize();
  const PointType     origin = m_DisplacementField->GetOrigin();
  const SpacingType   spacing = m_DisplacementField->GetSpacing();
  const DirectionType direction = m_DisplacementField->GetDirection();

  for (unsigned int i = 0; i < NIn; ++i)
  {
    this->m_FixedParameters[i] = static_cast<FixedParametersValueType>(size[i]);
    this->m_FixedParameters[NIn + i] = origin[i];
    this->m_FixedParameters[2 * NIn + i] = spacing[i];
  }
  for (unsigned int row = 0; row < NIn; ++row)
  {
    for (unsigned int col = 0; col < NIn; ++col)
    {
      this->m_FixedParameters[3 * NIn + row * NIn + col] = direction[row][col];
    }
  }
}

template <typename TScalar, unsigned int NIn, unsigned int NOut>
void
GenericVectorFieldTransform<TScalar, NIn, NOut>::SetParameters(const ParametersType & parameters)
{
  if (&(this->m_Parameters) == &parameters)
  {
    return;
  }
  if (parameters.Size() != this->m_Parameters.Size())
  {
    itkExceptionMacro("Input parameters size (" << parameters.Size() << ") does not match internal size ("
                                                << this->m_Parameters.Size() << ").");
  }
  for (NumberOfParametersType i = 0; i < parameters.Size(); ++i)
  {
    this->m_Parameters[i] = parameters[i];
  }
  this->Modified();
}

template <typename TScalar, unsigned int NIn, unsigned int NOut>
void
GenericVectorFieldTransform<TScalar, NIn, NOut>::SetFixedParameters(const FixedParametersType & fixedParameters)
{
  if (fixedParameters.Size() != NumberOfFixedParameters)
  {
    itkExceptionMacro("The fixed parameters are not the right size.");
  }

  SizeType      size;
  PointType     origin;
  SpacingType   spacing;
  DirectionType direction;
  for (unsigned int i = 0; i < NIn; ++i)
  {
    const FixedParametersValueType count = fixedParameters[i];
    // A negative or non-finite count has no grid; refuse it instead of letting
    // the conversion to an unsigned count produce an arbitrary (huge) size.
    if (!std::isfinite(count) || count < 0.0 ||
        count >= static_cast<FixedParametersValueType>(std::numeric_limits<SizeValueType>::max()))
    {
      itkExceptionMacro("The fixed parameters are not valid. Size of axis " << i << " is " << count << ".");
    }
    size[i] = static_cast<SizeValueType>(count);
    origin[i] = fixedParameters[NIn + i];
    spacing[i] = fixedParameters[2 * NIn + i];
  }
  for (unsigned int row = 0; row < NIn; ++row)
  {
    for (unsigned int col = 0; col < NIn; ++col)
    {
      direction[row][col] = fixedParameters[3 * NIn + row * NIn + col];
    }
  }

  auto field = DisplacementFieldType::New();
  field->SetSpacing(spacing);
  field->SetOrigin(origin);
  field->SetDirection(direction);
  IndexType start;
  start.Fill(0);
  const RegionType region(start, size);
  field->SetRegions(region);
  field->Allocate();
  PixelType zero;
  zero.Fill(0.0);
  field->FillBuffer(zero);

  this->SetDisplacementField(field);
}

template <typename TScalar, unsigned int NIn, unsigned int NOut>
auto
GenericVectorFieldTransform<TScalar, NIn, NOut>::TransformPoint(const InputPointType & point) const
  -> OutputPointType
{
  if (m_DisplacementField.IsNull())
  {
    itkExceptionMacro("No displacement field is specified.");
  }
  if (m_Interpolator.IsNull())
  {
    itkExceptionMacro("No interpolator is specified.");
  }

  using ContinuousIndexType = typename InterpolatorType::ContinuousIndexType;
  typename InterpolatorType::PointType fieldPoint;
  fieldPoint.CastFrom(point);

  // Between spaces of different dimension the input point is carried over
  // component by component and missing output components start at 0.
  OutputPointType result;
  for (unsigned int i = 0; i < NOut; ++i)
  {
    result[i] = i < NIn ? static_cast<typename OutputPointType::ValueType>(point[i]) : 0.0;
  }

  // One conversion serves the buffer test and the evaluation; it is the same
  // conversion the interpolator's point-based buffer test would make.
  ContinuousIndexType cindex;
  m_DisplacementField->TransformPhysicalPointToContinuousIndex(fieldPoint, cindex);
  if (m_Interpolator->IsInsideBuffer(cindex))
  {
    const typename InterpolatorType::OutputType displacement = m_Interpolator->EvaluateAtContinuousIndex(cindex);
    bool isNull = true;
    for (unsigned int i = 0; i < NOut; ++i)
    {
      if (!(displacement[i] == m_NullPoint[i]))
      {
        isNull = false;
        break;
      }
    }
    if (isNull)
    {
      return m_NullPoint;
    }
    for (unsigned int i = 0; i < NOut; ++i)
    {
      result[i] += displacement[i];
    }
    return result;
  }

  if (m_UseNullPoint)
  {
    return m_NullPoint;
  }
  return result;
}

template <typename TScalar, unsigned int NIn, unsigned int NOut>
auto
GenericVectorFieldTransform<TScalar, NIn, NOut>::TransformVector(const InputVectorType &) const -> OutputVectorType
{
  itkExceptionMacro("TransformVector(Vector) unimplemented, use TransformVector(Vector,Point)");
}

template <typename TScalar, unsigned int NIn, unsigned int NOut>
auto
GenericVectorFieldTransform<TScalar, NIn, NOut>::TransformVector(const InputVnlVectorType &) const
  -> OutputVnlVectorType
{
  itkExceptionMacro("TransformVector(Vector) unimplemented, use TransformVector(Vector,Point)");
}

template <typename TScalar, unsigned int NIn, unsigned int NOut>
auto
GenericVectorFieldTransform<TScalar, NIn, NOut>::TransformVector(const InputVectorPixelType &) const
  -> OutputVectorPixelType
{
  itkExceptionMacro("TransformVector(Vector) unimplemented, use TransformVector(Vector,Point)");
}

template <typename TScalar, unsigned int NIn, unsigned int NOut>
auto
GenericVectorFieldTransform<TScalar, NIn, NOut>::TransformCovariantVector(const InputCovariantVectorType &) const
  -> OutputCovariantVectorType
{
  itkExceptionMacro(
    "TransformCovariantVector(CovariantVector) unimplemented, use TransformCovariantVector(CovariantVector,Point)");
}

template <typename TScalar, unsigned int NIn, unsigned int NOut>
auto
GenericVectorFieldTransform<TScalar, NIn, NOut>::TransformCovariantVector(const InputVectorPixelType &) const
  -> OutputVectorPixelType
{
  itkExceptionMacro(
    "TransformCovariantVector(CovariantVector) unimplemented, use TransformCovariantVector(CovariantVector,Point)");
}

template <typename TScalar, unsigned int NIn, unsigned int NOut>
void
GenericVectorFieldTransform<TScalar, NIn, NOut>::ComputeJacobianWithRespectToParameters(const InputPointType &,
                                                                                        JacobianType &) const
{
  itkExceptionMacro("ComputeJacobianWithRespectToParameters unimplemented");
}

template <typename TScalar, unsigned int NIn, unsigned int NOut>
void
GenericVectorFieldTransform<TScalar, NIn, NOut>::ComputeJacobianWithRespectToParameters(const IndexType &,
                                                                                        JacobianType &) const
{
  itkExceptionMacro("ComputeJacobianWithRespectToParameters unimplemented");
}

template <typename TScalar, unsigned int NIn, unsigned int NOut>
void
GenericVectorFieldTransform<TScalar, NIn, NOut>::ComputeJacobianWithRespectToPosition(const InputPointType &,
                                                                                      JacobianType &) const
{
  itkExceptionMacro("ComputeJacobianWithRespectToPosition unimplemented");
}

template <typename TScalar, unsigned int NIn, unsigned int NOut>
void
GenericVectorFieldTransform<TScalar, NIn, NOut>::ComputeJacobianWithRespectToPosition(const IndexType &,
                                                                                      JacobianType &) const
{
  itkExceptionMacro("ComputeJacobianWithRespectToPosition unimplemented");
}

template <typename TScalar, unsigned int NIn, unsigned int NOut>
void
GenericVectorFieldTransform<TScalar, NIn, NOut>::ComputeInverseJacobianWithRespectToPosition(const InputPointType &,
                                                                                             JacobianType &) const
{
  itkExceptionMacro("ComputeInverseJacobianWithRespectToPosition unimplemented");
}

template <typename TScalar, unsigned int NIn, unsigned int NOut>
void
GenericVectorFieldTransform<TScalar, NIn, NOut>::GetInverseJacobianOfForwardFieldWithRespectToPosition(
  const InputPointType &,
  JacobianType &,
  bool) const
{
  itkExceptionMacro("GetInverseJacobianOfForwardFieldWithRespectToPosition unimplemented");
}

template <typename TScalar, unsigned int NIn, unsigned int NOut>
void
GenericVectorFieldTransform<TScalar, NIn, NOut>::GetInverseJacobianOfForwardFieldWithRespectToPosition(
  const IndexType &,
  JacobianType &,
  bool) const
{
  itkExceptionMacro("GetInverseJacobianOfForwardFieldWithRespectToPosition unimplemented");
}

template <typename TScalar, unsigned int NIn, unsigned int NOut>
void
GenericVectorFieldTransform<TScalar, NIn, NOut>::UpdateTransformParameters(const DerivativeType & update,
                                                                           ScalarType             factor)
{
  Superclass::UpdateTransformParameters(update, factor);
}

template <typename TScalar, unsigned int NIn, unsigned int NOut>
void
GenericVectorFieldTransform<TScalar, NIn, NOut>::PrintSelf(std::ostream & os, Indent indent) const
{
  // Only the object part of the base: the transform base would print the whole
  // parameter array, which here is the complete field.
  Object::PrintSelf(os, indent);

  os << indent << "Interpolator: " << std::endl;
  os << indent << indent;
  if (m_Interpolator.IsNotNull())
  {
    m_Interpolator->Print(os, indent.GetNextIndent());
  }
  else
  {
    os << "(null)";
  }
  os << std::endl;

  os << indent << "UseNullPoint: " << (m_UseNullPoint ? 1 : 0) << std::endl;
  os << indent << "NullPoint: " << m_NullPoint << std::endl;

  if (m_DisplacementField.IsNotNull())
  {
    os << indent << "Displacement Field: " << std::endl;
    os << indent << indent;
    m_DisplacementField->Print(os, indent.GetNextIndent());
    os << std::endl;
  }
  else
  {
    os << "Displacement field not set." << std::endl;
  }
}
} // namespace itk

#endif
