#ifndef CRG_COMBINATION_FUNCTOR_INTERFACE_H
#define CRG_COMBINATION_FUNCTOR_INTERFACE_H

#include "crgRegistrationKernelBase.h"

#include "itkIndent.h"

#include <ostream>

namespace crg
{
  namespace core
  {
    namespace functors
    {
      /** What a combined kernel needs of its functor to map points before its
       * field exists: the two kernels it chains (input to interim, interim to
       * output). */
      template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
      class CombinationFunctorInterface
      {
      public:
        using SourceKernel1BaseType = RegistrationKernelBase<VInputDimensions, VInterimDimensions>;
        using SourceKernel2BaseType = RegistrationKernelBase<VInterimDimensions, VOutputDimensions>;

        virtual const char* GetNameOfClass() const = 0;
        /** The kernel applied first; may be null. */
        virtual const SourceKernel1BaseType* get1stSourceKernelBase() const = 0;
        /** The kernel applied second; may be null. */
        virtual const SourceKernel2BaseType* get2ndSourceKernelBase() const = 0;

        virtual ~CombinationFunctorInterface() = default;

      protected:
        CombinationFunctorInterface() = default;
        CombinationFunctorInterface(const CombinationFunctorInterface&) = default;
        CombinationFunctorInterface& operator=(const CombinationFunctorInterface&) = default;

        virtual void PrintSelf(std::ostream& os, itk::Indent indent) const = 0;
      };
    } // namespace functors
  } // namespace core
} // namespace crg

#endif
