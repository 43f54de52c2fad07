#ifndef CRG_KERNEL_COMBINATOR_LOAD_POLICY_TPP
#define CRG_KERNEL_COMBINATOR_LOAD_POLICY_TPP

#include "crgKernelCombinatorLoadPolicy.h"

#include "crgLazyFieldKernelCombinator.h"
#include "crgNullRegistrationKernelCombinator.h"
#include "crgPreCachedKernelCombinator.h"

namespace crg
{
  namespace core
  {
    template <class TProviderBase>
    void KernelCombinatorLoadPolicy<TProviderBase>::doLoading()
    {
      constexpr unsigned int input = TProviderBase::InputDimensions;
      constexpr unsigned int interim = TProviderBase::InterimDimensions;
      constexpr unsigned int output = TProviderBase::OutputDimensions;
      using PreCachedType = PreCachedKernelCombinator<input, interim, output>;
      using LazyFieldType = LazyFieldKernelCombinator<input, interim, output>;
      using NullType = NullRegistrationKernelCombinator<input, interim, output>;

      typename PreCachedType::Pointer preCached = PreCachedType::New();
      typename LazyFieldType::Pointer lazyField = LazyFieldType::New();
      typename NullType::Pointer nullKernel = NullType::New();
      // A refused provider is reported and skipped; the reported names are
      // the established texts of these warnings.
      this->addProvider(lazyField.GetPointer(), "ModelModelKernelCombinator");
      this->addProvider(preCached.GetPointer(), "FieldModelKernelCombinator");
      this->addProvider(nullKernel.GetPointer(), "NullRegistationKernelCombinator");
    }
  } // namespace core
} // namespace crg

#endif
