/*
 * Keeps the translation in two places, the base class's vector and its parameter array, and moves
 * values between them. SetParameters fills the array first, then the vector, and lets the base
 * derive the offset applied to points; GetParameters goes the other way and refreshes the array
 * from the vector. No method here writes this transform's own matrix, so the Jacobian is constant
 * and is built once in the constructor.
 */
#ifndef itkMatrixOffsetBasedTranslationTransform_hxx
#define itkMatrixOffsetBasedTranslationTransform_hxx

#include "itkMatrixOffsetBasedTranslationTransform.h"

namespace itk
{
template <typename TParametersValueType, unsigned int NDimensions>
MatrixOffsetBasedTranslationTransform<TParametersValueType, NDimensions>::MatrixOffsetBasedTranslationTransform()
  : Superclass(ParametersDimension)
  , m_IdentityJacobian(NDimensions, NDimensions)
{
  m_IdentityJacobian.Fill(0.0);
  for (unsigned int i = 0; i < NDimensions; ++i)
  {
    m_IdentityJacobian(i, i) = 1.0;
  }
}

template <typename TParametersValueType, unsigned int NDimensions>
auto
MatrixOffsetBasedTranslationTransform<TParametersValueType, NDimensions>::GetParameters() const
  -> const ParametersType &
{
  // Read from the base because its own setters can change the translation without touching the
  // parameter array.
  const auto & translation = this->GetTranslation();
  for (unsigned int i = 0; i < NDimensions; ++i)
  {
    this->m_Parameters[i] = translation[i];
  }
  return this->m_Parameters;
}

template <typename TParametersValueType, unsigned int NDimensions>
void
MatrixOffsetBasedTranslationTransform<TParametersValueType, NDimensions>::SetParameters(
  const ParametersType & parameters)
{
  if (parameters.Size() < NDimensions)
  {
    itkExceptionMacro(<< "Error setting parameters: parameters array size (" << parameters.Size()
                      << ") is less than expected "
                      << " (NDimensions) "
                      << " (" << NDimensions << ")");
  }

  // A caller may pass back the reference obtained from GetParameters; source and destination are
  // then one array and the copy is skipped.
  if (&parameters != &(this->m_Parameters))
  {
    if (this->m_Parameters.Size() != parameters.Size())
    {
      this->m_Parameters.SetSize(parameters.Size());
    }
    for (unsigned int i = 0; i < parameters.Size(); ++i)
    {
      this->m_Parameters[i] = parameters[i];
    }
  }

  typename Superclass::OutputVectorType translation;
  for (unsigned int i = 0; i < NDimensions; ++i)
  {
    translation[i] = this->m_Parameters[i];
  }
  // SetVarTranslation stores the vector only, so ComputeOffset must follow; it yields translation
  // + centre - matrix * centre. With the identity, translation (1, 2, 3) and centre (10, 0, 0)
  // give offset (1, 2, 3).
  this->SetVarTranslation(translation);
  this->ComputeOffset();
  this->Modified();
}

// The base class would take its centre from this array; the empty body leaves the centre as it is.
template <typename TParametersValueType, unsigned int NDimensions>
void
MatrixOffsetBasedTranslationTransform<TParametersValueType, NDimensions>::SetFixedParameters(
  const FixedParametersType &)
{}

template <typename TParametersValueType, unsigned int NDimensions>
auto
MatrixOffsetBasedTranslationTransform<TParametersValueType, NDimensions>::GetFixedParameters() const
  -> const FixedParametersType &
{
  if (this->m_FixedParameters.Size() != 0)
  {
    this->m_FixedParameters.SetSize(0);
  }
  return this->m_FixedParameters;
}

template <typename TParametersValueType, unsigned int NDimensions>
auto
MatrixOffsetBasedTranslationTransform<TParametersValueType, NDimensions>::GetInverseTransform() const
  -> InverseTransformBasePointer
{
  Pointer inverse = New();
  // The base fills the new transform from this one's matrix and offset: (1, 2, 3) comes back as
  // (-1, -2, -3).
  if (this->GetInverse(inverse.GetPointer()))
  {
    return inverse.GetPointer();
  }
  return nullptr;
}

template <typename TParametersValueType, unsigned int NDimensions>
void
MatrixOffsetBasedTranslationTransform<TParametersValueType, NDimensions>::ComputeJacobianWithRespectToParameters(
  const InputPointType &,
  JacobianType & jacobian) const
{
  jacobian = m_IdentityJacobian;
}

template <typename TParametersValueType, unsigned int NDimensions>
void
MatrixOffsetBasedTranslationTransform<TParametersValueType, NDimensions>::PrintSelf(std::ostream & os,
                                                                                   Indent         indent) const
{
  Superclass::PrintSelf(os, indent);
}
} // namespace itk

#endif
