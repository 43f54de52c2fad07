#ifndef CRG_PRE_CACHED_REGISTRATION_KERNEL_INTERFACE_H
#define CRG_PRE_CACHED_REGISTRATION_KERNEL_INTERFACE_H

#include "itkTransform.h"

namespace crg
{
  namespace core
  {
    /** Kernels that receive a ready transform model from outside. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class PreCachedRegistrationKernelInterface
    {
    public:
      using TransformType = itk::Transform<double, VInputDimensions, VOutputDimensions>;

      /** Takes a reference on the model (null allowed) and releases the
       * previous one. */
      virtual void setTransformModel(TransformType* transform) = 0;

    protected:
      PreCachedRegistrationKernelInterface() = default;
      virtual ~PreCachedRegistrationKernelInterface() = default;
    };
  } // namespace core
} // namespace crg

#endif
