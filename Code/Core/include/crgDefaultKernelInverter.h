#ifndef CRG_DEFAULT_KERNEL_INVERTER_H
#define CRG_DEFAULT_KERNEL_INVERTER_H

#include "crgRegistrationKernelInverterBase.h"

#include <cstdint>
#include <string>

namespace crg
{
  namespace core
  {
    /** Inverts every kernel with a transform model: analytically into a
     * pre-cached kernel when the model has a closed-form inverse, otherwise
     * into an inverting kernel whose field over the inverse field
     * representation is generated on first use (by field inversion for field
     * models, by an iterative search for every other model).
     * Thread rule: stateless apart from its fixed settings; shared. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class DefaultKernelInverter : public RegistrationKernelInverterBase<VInputDimensions, VOutputDimensions>
    {
    public:
      using Self = DefaultKernelInverter<VInputDimensions, VOutputDimensions>;
      using Superclass = RegistrationKernelInverterBase<VInputDimensions, VOutputDimensions>;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(DefaultKernelInverter, RegistrationKernelInverterBase);

      using typename Superclass::KernelBaseType;
      using typename Superclass::InverseKernelBasePointer;
      using typename Superclass::FieldRepresentationType;
      using typename Superclass::InverseFieldRepresentationType;
      using typename Superclass::NullPointType;

      /** Accepts every model-based kernel (crg::core::RegistrationKernel). */
      bool canHandleRequest(const KernelBaseType& kernel) const override;

      /** "DefaultKernelInverter<I,O>". */
      static std::string getStaticProviderName();
      std::string getProviderName() const override;
      std::string getDescription() const override;

      /** Throws crg::core::ServiceException for a kernel that is not model
       * based or has no model, and when a generated inverse is needed but no
       * inverse field representation is given. Nothing is generated here. */
      InverseKernelBasePointer invertKernel(const KernelBaseType& kernel,
                                            const FieldRepresentationType* pFieldRepresentation,
                                            const InverseFieldRepresentationType* pInverseFieldRepresentation,
                                            bool useNullPoint, const NullPointType& nullPoint) const override;

      /** Handed to every inversion functor this inverter creates. */
      uint64_t getNumberOfIterations() const
      {
        return _numberOfIterations;
      }
      double getStopValue() const
      {
        return _stopValue;
      }

    protected:
      DefaultKernelInverter() = default;
      ~DefaultKernelInverter() override = default;

    private:
      uint64_t _numberOfIterations = 20;
      double _stopValue = 0.0;
    };

    extern template class DefaultKernelInverter<2, 2>;
    extern template class DefaultKernelInverter<3, 3>;
  } // namespace core
} // namespace crg

#include "crgDefaultKernelInverter.tpp"

#endif
