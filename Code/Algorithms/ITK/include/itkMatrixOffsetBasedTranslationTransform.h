#ifndef itkMatrixOffsetBasedTranslationTransform_h
#define itkMatrixOffsetBasedTranslationTransform_h

#include "itkMatrixOffsetTransformBase.h"

namespace itk
{
/** \class MatrixOffsetBasedTranslationTransform
 * \brief Translation-only transform on the matrix-and-offset base.
 *
 * The parameters are the components of the translation; the matrix is the identity and stays
 * so, hence the offset equals the translation whatever the centre. Because it is a
 * MatrixOffsetTransformBase, everything that works on that family (centred initialisation,
 * analytic inverse, cloning) works on it unchanged. There are no fixed parameters.
 *
 * GetParameters and GetFixedParameters write into the transform's own arrays; share a transform
 * between threads only with external serialisation. */
template <typename TParametersValueType = double, unsigned int NDimensions = 3>
class ITK_TEMPLATE_EXPORT MatrixOffsetBasedTranslationTransform
  : public MatrixOffsetTransformBase<TParametersValueType, NDimensions, NDimensions>
{
public:
  ITK_DISALLOW_COPY_AND_MOVE(MatrixOffsetBasedTranslationTransform);

  using Self = MatrixOffsetBasedTranslationTransform;
  using Superclass = MatrixOffsetTransformBase<TParametersValueType, NDimensions, NDimensions>;
  using Pointer = SmartPointer<Self>;
  using ConstPointer = SmartPointer<const Self>;

  itkNewMacro(Self);
  itkTypeMacro(MatrixOffsetBasedTranslationTransform, MatrixOffsetTransformBase);

  static constexpr unsigned int SpaceDimension = NDimensions;
  static constexpr unsigned int ParametersDimension = NDimensions;

  using typename Superclass::ParametersType;
  using typename Superclass::FixedParametersType;
  using typename Superclass::JacobianType;
  using typename Superclass::InputPointType;
  using typename Superclass::InverseTransformBaseType;
  using typename Superclass::InverseTransformBasePointer;

  /** The translation in the first NDimensions elements; the array keeps its size. */
  const ParametersType &
  GetParameters() const override;

  /** The translation becomes the first NDimensions elements; throws for fewer elements, leaving
   * the transform unchanged. Longer arrays are kept as they are. */
  void
  SetParameters(const ParametersType & parameters) override;

  /** Ignored: the transform has no fixed parameters. */
  void
  SetFixedParameters(const FixedParametersType & fixedParameters) override;

  /** Always empty. */
  const FixedParametersType &
  GetFixedParameters() const override;

  /** A transform of this class with the negated translation; null when the base cannot invert. */
  InverseTransformBasePointer
  GetInverseTransform() const override;

  using Superclass::ComputeJacobianWithRespectToParameters;
  /** The identity, independent of the point. */
  void
  ComputeJacobianWithRespectToParameters(const InputPointType & point, JacobianType & jacobian) const override;

protected:
  MatrixOffsetBasedTranslationTransform();
  ~MatrixOffsetBasedTranslationTransform() override = default;

  void
  PrintSelf(std::ostream & os, Indent indent) const override;

private:
  JacobianType m_IdentityJacobian;
};
} // namespace itk

#include "itkMatrixOffsetBasedTranslationTransform.hxx"

#endif
