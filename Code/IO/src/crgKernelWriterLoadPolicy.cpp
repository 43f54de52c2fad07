#include "crgKernelWriterLoadPolicy.tpp"
// The stack header declares these instances extern; its declarations come
// first wherever this source is compiled together with others.
#include "crgKernelWriterStack.h"

namespace crg
{
  namespace core
  {
    namespace services
    {
      template class GenericStaticLoadPolicyBase<io::RegistrationKernelWriterBase<3, 3>>;
      template class GenericStaticLoadPolicyBase<io::RegistrationKernelWriterBase<3, 2>>;
      template class GenericStaticLoadPolicyBase<io::RegistrationKernelWriterBase<2, 3>>;
      template class GenericStaticLoadPolicyBase<io::RegistrationKernelWriterBase<2, 2>>;
    } // namespace services
  } // namespace core

  namespace io
  {
    template class KernelWriterLoadPolicy<3, 3>;
    template class KernelWriterLoadPolicy<3, 2>;
    template class KernelWriterLoadPolicy<2, 3>;
    template class KernelWriterLoadPolicy<2, 2>;
  } // namespace io
} // namespace crg
