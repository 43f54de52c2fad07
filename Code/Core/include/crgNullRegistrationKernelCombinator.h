#ifndef CRG_NULL_REGISTRATION_KERNEL_COMBINATOR_H
#define CRG_NULL_REGISTRATION_KERNEL_COMBINATOR_H

#include "crgRegistrationKernelCombinatorBase.h"

#include <string>

namespace crg
{
  namespace core
  {
    /** Combines every pair with a null kernel on either side into a null kernel.
     * Thread rule: stateless; one instance is shared by all users of the
     * kernel-combinator stack. */
    template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
    class NullRegistrationKernelCombinator
      : public RegistrationKernelCombinatorBase<VInputDimensions, VInterimDimensions, VOutputDimensions>
    {
    public:
      using Self = NullRegistrationKernelCombinator<VInputDimensions, VInterimDimensions, VOutputDimensions>;
      using Superclass = RegistrationKernelCombinatorBase<VInputDimensions, VInterimDimensions, VOutputDimensions>;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(NullRegistrationKernelCombinator, RegistrationKernelCombinatorBase);

      using typename Superclass::RequestType;
      using typename Superclass::CombinedKernelBasePointer;
      using typename Superclass::FieldRepresentationType;
      using typename Superclass::PaddingVectorType;

      bool canHandleRequest(const RequestType& request) const override;

      /** "NullRegistrationKernelCombinator<I,M,O>". */
      static std::string getStaticProviderName();
      std::string getProviderName() const override;
      std::string getDescription() const override;

      /** A new null kernel; throws crg::core::ServiceException when neither
       * kernel is a null kernel. */
      CombinedKernelBasePointer combineKernels(const RequestType& request,
                                               const FieldRepresentationType* pFieldRepresentation, bool usePadding,
                                               const PaddingVectorType& paddingVector) const override;

    protected:
      NullRegistrationKernelCombinator() = default;
      ~NullRegistrationKernelCombinator() override = default;
    };

    extern template class NullRegistrationKernelCombinator<3, 3, 3>;
  } // namespace core
} // namespace crg

#include "crgNullRegistrationKernelCombinator.tpp"

#endif
