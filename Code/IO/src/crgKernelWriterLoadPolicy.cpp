#include "crgKernelWriterLoadPolicy.tpp"

namespace crg
{
  namespace core
  {
    namespace services
    {
      template class GenericStaticLoadPolicyBase<io::RegistrationKernelWriterBase<3, 3>>;
    } // namespace services
  } // namespace core

  namespace io
  {
    template class KernelWriterLoadPolicy<3, 3>;
  } // namespace io
} // namespace crg
