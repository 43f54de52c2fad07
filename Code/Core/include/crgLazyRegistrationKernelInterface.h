/*
 * Gives access to a kernel's generation functor without naming the concrete kernel class, as a
 * pure interface inherited beside the kernel's own base.
 */
#ifndef CRG_LAZY_REGISTRATION_KERNEL_INTERFACE_H
#define CRG_LAZY_REGISTRATION_KERNEL_INTERFACE_H

#include "crgTransformGenerationFunctor.h"

namespace crg
{
  namespace core
  {
    /** Kernels whose transform model is produced by a generation functor. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class LazyRegistrationKernelInterface
    {
    public:
      using TransformGenerationFunctorType = functors::TransformGenerationFunctor<VInputDimensions, VOutputDimensions>;

      virtual void setTransformFunctor(const TransformGenerationFunctorType* functor) = 0;
      virtual const TransformGenerationFunctorType* getTransformFunctor() const = 0;

    protected:
      LazyRegistrationKernelInterface() = default;
      // Protected, so outside code cannot delete a kernel through this interface;
      // LazyRegistrationKernel objects live by their ITK reference count.
      virtual ~LazyRegistrationKernelInterface() = default;
    };
  } // namespace core
} // namespace crg

#endif
