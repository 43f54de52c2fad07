#ifndef CRG_LAZY_FIELD_KERNEL_COMBINATOR_H
#define CRG_LAZY_FIELD_KERNEL_COMBINATOR_H

#include "crgRegistrationKernelCombinatorBase.h"

#include <string>

namespace crg
{
  namespace core
  {
    /** Combines any other two model-based kernels into a combined kernel that maps
     * through both and generates their chained field over a given field
     * representation when its model is needed.
     * Thread rule: stateless; one instance is shared by all users of the
     * kernel-combinator stack. */
    template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
    class LazyFieldKernelCombinator
      : public RegistrationKernelCombinatorBase<VInputDimensions, VInterimDimensions, VOutputDimensions>
    {
    public:
      using Self = LazyFieldKernelCombinator<VInputDimensions, VInterimDimensions, VOutputDimensions>;
      using Superclass = RegistrationKernelCombinatorBase<VInputDimensions, VInterimDimensions, VOutputDimensions>;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(LazyFieldKernelCombinator, RegistrationKernelCombinatorBase);

      using typename Superclass::RequestType;
      using typename Superclass::CombinedKernelBasePointer;
      using typename Superclass::FieldRepresentationType;
      using typename Superclass::PaddingVectorType;

      bool canHandleRequest(const RequestType& request) const override;

      /** "LazyFieldKernelCombinator<I,M,O>". */
      static std::string getStaticProviderName();
      std::string getProviderName() const override;
      std::string getDescription() const override;

      /** A new crg::core::CombinedRegistrationKernel whose functor holds both
       * kernels and the representation, with the padding as its null point.
       * Nothing is generated. Throws crg::core::ServiceException without a
       * representation or for a kernel that is not model based. */
      CombinedKernelBasePointer combineKernels(const RequestType& request,
                                               const FieldRepresentationType* pFieldRepresentation, bool usePadding,
                                               const PaddingVectorType& paddingVector) const override;

    protected:
      LazyFieldKernelCombinator() = default;
      ~LazyFieldKernelCombinator() override = default;
    };

    extern template class LazyFieldKernelCombinator<3, 3, 3>;
  } // namespace core
} // namespace crg

#include "crgLazyFieldKernelCombinator.tpp"

#endif
