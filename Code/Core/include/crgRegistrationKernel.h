#ifndef CRG_REGISTRATION_KERNEL_H
#define CRG_REGISTRATION_KERNEL_H

#include "crgRegistrationKernelBase.h"

#include "itkMatrix.h"
#include "itkTransform.h"
#include "itkVector.h"

#include <string>

namespace crg
{
  namespace core
  {
    /** A kernel whose mapping is an ITK transform (its transform model), with an
     * optional null point that marks unmappable results. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class RegistrationKernel : public RegistrationKernelBase<VInputDimensions, VOutputDimensions>
    {
    public:
      using Self = RegistrationKernel<VInputDimensions, VOutputDimensions>;
      using Superclass = RegistrationKernelBase<VInputDimensions, VOutputDimensions>;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkTypeMacro(RegistrationKernel, RegistrationKernelBase);

      using typename Superclass::InputPointType;
      using typename Superclass::OutputPointType;
      using TransformType = itk::Transform<double, VInputDimensions, VOutputDimensions>;
      using TransformPointer = typename TransformType::Pointer;
      using TransformConstPointer = typename TransformType::ConstPointer;
      /** A = matrix (O rows, I columns), t = offset: output = A * input + t. */
      using MatrixType = itk::Matrix<double, VOutputDimensions, VInputDimensions>;
      using OffsetType = itk::Vector<double, VOutputDimensions>;

      /** Makes the transform model ready; throws when it cannot. */
      void precomputeKernel() const override;

      /** Transforms through the model; false when the null point is in use and
       * the result equals it in every coordinate. */
      bool doMapPoint(const InputPointType& inPoint, OutputPointType& outPoint) const override;

      /** The transform model (made ready if the kernel can), null when none. */
      virtual const TransformType* getTransformModel() const = 0;

      /** Whether a transform model is present now; never makes one. */
      virtual bool transformExists() const = 0;

      /** The model's class name, or "Unkown" when there is no model yet. */
      virtual std::string getModelName() const;

      /** Matrix and offset of a matrix-offset, translation or identity model
       * that exists already; false otherwise (nothing is generated). */
      virtual bool getAffineMatrixDecomposition(MatrixType& matrix, OffsetType& offset) const;

      virtual OutputPointType getNullPoint() const = 0;
      virtual bool usesNullPoint() const = 0;

      /** Makes the model available if it can; whether it is. */
      virtual bool checkAndPrepareTransform() const = 0;

    protected:
      RegistrationKernel() = default;
      ~RegistrationKernel() override = default;
    };

    extern template class RegistrationKernel<2, 2>;
    extern template class RegistrationKernel<3, 3>;
  } // namespace core
} // namespace crg

#include "crgRegistrationKernel.tpp"

#endif
