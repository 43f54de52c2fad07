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
      // A refused provider is reported by its own class name and skipped.
      this->addProvider(lazyField.GetPointer());
      this->addProvider(preCached.GetPointer());
      this->addProvider(nullKernel.GetPointer());
    }
  } // namespace core
} // namespace crg

#endif
