#ifndef CRG_NULL_REGISTRATION_KERNEL_INVERTER_H
#define CRG_NULL_REGISTRATION_KERNEL_INVERTER_H

#include "crgRegistrationKernelInverterBase.h"

#include <string>

namespace crg
{
  namespace core
  {
    /** Inverts a null kernel into a null kernel of the opposite direction.
     * Thread rule: stateless; shared. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class NullRegistrationKernelInverter : public RegistrationKernelInverterBase<VInputDimensions, VOutputDimensions>
    {
    public:
      using Self = NullRegistrationKernelInverter<VInputDimensions, VOutputDimensions>;
      using Superclass = RegistrationKernelInverterBase<VInputDimensions, VOutputDimensions>;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(NullRegistrationKernelInverter, RegistrationKernelInverterBase);

      using typename Superclass::KernelBaseType;
      using typename Superclass::InverseKernelBasePointer;
      using typename Superclass::FieldRepresentationType;
      using typename Superclass::InverseFieldRepresentationType;
      using typename Superclass::NullPointType;

      /** Accepts every crg::core::NullRegistrationKernel. */
      bool canHandleRequest(const KernelBaseType& kernel) const override;

      /** "NullRegistrationKernelInverter<I,O>". */
      static std::string getStaticProviderName();
      std::string getProviderName() const override;
      std::string getDescription() const override;

      /** A new null kernel (O to I); throws crg::core::ServiceException for any
       * other kernel. Representations and null-point settings are not used. */
      InverseKernelBasePointer invertKernel(const KernelBaseType& kernel,
                                            const FieldRepresentationType* pFieldRepresentation,
                                            const InverseFieldRepresentationType* pInverseFieldRepresentation,
                                            bool useNullPoint, const NullPointType& nullPoint) const override;

    protected:
      NullRegistrationKernelInverter() = default;
      ~NullRegistrationKernelInverter() override = default;
    };

    extern template class NullRegistrationKernelInverter<2, 2>;
    extern template class NullRegistrationKernelInverter<3, 3>;
  } // namespace core
} // namespace crg

#include "crgNullRegistrationKernelInverter.tpp"

#endif
