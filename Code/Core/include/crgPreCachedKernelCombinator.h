#ifndef CRG_PRE_CACHED_KERNEL_COMBINATOR_H
#define CRG_PRE_CACHED_KERNEL_COMBINATOR_H

#include "crgPreCachedRegistrationKernel.h"
#include "crgRegistrationKernelCombinatorBase.h"

#include <string>

namespace crg
{
  namespace core
  {
    /** The work of the pre-cached kernel combinator. */
    template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
    class PreCachedKernelCombinatorHelper
    {
    public:
      using BaseType = RegistrationKernelCombinatorBase<VInputDimensions, VInterimDimensions, VOutputDimensions>;
      using RequestType = typename BaseType::RequestType;
      using CombinedKernelBasePointer = typename BaseType::CombinedKernelBasePointer;
      using FieldRepresentationType = typename BaseType::FieldRepresentationType;
      using PaddingVectorType = typename BaseType::PaddingVectorType;
      using Kernel1Type = PreCachedRegistrationKernel<VInputDimensions, VInterimDimensions>;
      using Kernel2Type = PreCachedRegistrationKernel<VInterimDimensions, VOutputDimensions>;
      using CombinedKernelType = PreCachedRegistrationKernel<VInputDimensions, VOutputDimensions>;
      using CombinedKernelPointer = typename CombinedKernelType::Pointer;

      /** A new pre-cached kernel of both models (the representation and the
       * padding are not used). Throws crg::core::ServiceException when a
       * kernel is not pre-cached or has no model. */
      static CombinedKernelBasePointer combineKernels(const RequestType& request,
                                                      const FieldRepresentationType* pFieldRepresentation,
                                                      bool usePadding, const PaddingVectorType& paddingVector);

      /** A new pre-cached kernel with one matrix-offset transform when both
       * models are matrix-offset transforms; null otherwise. The transform is
       * of the second model's class when that class can hold the product,
       * else an itk::AffineTransform. The source models are only read. */
      static CombinedKernelPointer combineAsMatrixKernels(const Kernel1Type* first, const Kernel2Type* second);
    };

    /** Combines two pre-cached kernels into one pre-cached kernel: one matrix-offset
     * transform when both models are matrix-offset transforms, else a composite of
     * both models.
     * Thread rule: stateless; one instance is shared by all users of the
     * kernel-combinator stack. */
    template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
    class PreCachedKernelCombinator
      : public RegistrationKernelCombinatorBase<VInputDimensions, VInterimDimensions, VOutputDimensions>
    {
    public:
      using Self = PreCachedKernelCombinator<VInputDimensions, VInterimDimensions, VOutputDimensions>;
      using Superclass = RegistrationKernelCombinatorBase<VInputDimensions, VInterimDimensions, VOutputDimensions>;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(PreCachedKernelCombinator, RegistrationKernelCombinatorBase);

      using typename Superclass::RequestType;
      using typename Superclass::CombinedKernelBasePointer;
      using typename Superclass::FieldRepresentationType;
      using typename Superclass::PaddingVectorType;

      bool canHandleRequest(const RequestType& request) const override;

      /** "PreCachedKernelCombinator<I,M,O>". */
      static std::string getStaticProviderName();
      std::string getProviderName() const override;
      std::string getDescription() const override;

      /** See PreCachedKernelCombinatorHelper::combineKernels. */
      CombinedKernelBasePointer combineKernels(const RequestType& request,
                                               const FieldRepresentationType* pFieldRepresentation, bool usePadding,
                                               const PaddingVectorType& paddingVector) const override;

    protected:
      PreCachedKernelCombinator() = default;
      ~PreCachedKernelCombinator() override = default;
    };

    extern template class PreCachedKernelCombinatorHelper<3, 3, 3>;
    extern template class PreCachedKernelCombinator<3, 3, 3>;
  } // namespace core
} // namespace crg

#include "crgPreCachedKernelCombinator.tpp"

#endif
