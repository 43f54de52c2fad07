#ifndef CRG_INVERSE_REGISTRATION_KERNEL_GENERATOR_H
#define CRG_INVERSE_REGISTRATION_KERNEL_GENERATOR_H

#include "crgFieldRepresentationDescriptor.h"
#include "crgKernelInverterStack.h"
#include "crgRegistrationKernelBase.h"

#include "itkObject.h"
#include "itkObjectFactory.h"
#include "itkPoint.h"

namespace crg
{
  namespace core
  {
    /** The entry point of kernel inversion: asks the kernel-inverter stack for
     * an inverter that accepts a kernel and lets it build the inverse kernel.
     * Its settings are the null point and its usage of generated inverse
     * fields.
     * Thread rule: generateInverse may run in several threads at once (the
     * look-up is serialised by the stack); the settings are set beforehand. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class InverseRegistrationKernelGenerator : public itk::Object
    {
    public:
      using Self = InverseRegistrationKernelGenerator<VInputDimensions, VOutputDimensions>;
      using Superclass = itk::Object;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(InverseRegistrationKernelGenerator, itk::Object);

      using KernelBaseType = RegistrationKernelBase<VInputDimensions, VOutputDimensions>;
      using InverseKernelBaseType = RegistrationKernelBase<VOutputDimensions, VInputDimensions>;
      using InverseKernelBasePointer = typename InverseKernelBaseType::Pointer;
      using FieldRepresentationType = FieldRepresentationDescriptor<VInputDimensions>;
      using InverseFieldRepresentationType = FieldRepresentationDescriptor<VOutputDimensions>;
      using NullPointType = itk::Point<double, VInputDimensions>;
      using InverterStackType = KernelInverterStaticStack<VInputDimensions, VOutputDimensions>;

      /** Store the value and mark the generator modified when it differs. */
      virtual void setNullPoint(const NullPointType& nullPoint);
      virtual NullPointType getNullPoint() const;
      virtual void setNullPointUsage(bool use);
      virtual bool getNullPointUsage() const;

      /** The inverse of the kernel, from the first inverter that accepts it.
       * Throws crg::core::MissingProviderException when none does; the
       * inverter's own errors pass through. */
      InverseKernelBasePointer generateInverse(const KernelBaseType& kernel,
                                               const FieldRepresentationType* pFieldRepresentation,
                                               const InverseFieldRepresentationType* pInverseFieldRepresentation) const;

    protected:
      InverseRegistrationKernelGenerator();
      ~InverseRegistrationKernelGenerator() override = default;

    private:
      NullPointType _nullPoint;
      bool _useNullPoint = false;
    };

    extern template class InverseRegistrationKernelGenerator<2, 2>;
    extern template class InverseRegistrationKernelGenerator<3, 3>;
  } // namespace core
} // namespace crg

#include "crgInverseRegistrationKernelGenerator.tpp"

#endif
