#ifndef CRG_REGISTRATION_KERNEL_WRITE_REQUEST_H
#define CRG_REGISTRATION_KERNEL_WRITE_REQUEST_H

#include "crgRegistrationKernelBase.h"

#include <ostream>
#include <string>

namespace crg
{
  namespace io
  {
    /** What the registration file writer asks the kernel-writer stack of the
     * pair (I,O): the kernel to store, the registration's kernel of the other
     * direction, the directory and base name of side files (field files) and
     * whether lazily generated kernels are to be expanded into fields.
     * Holds counted references to both kernels; copying copies every field.
     * Thread rule: a plain value, read by writers, changed only by its owner. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class RegistrationKernelWriteRequest
    {
    public:
      using KernelBaseType = core::RegistrationKernelBase<VInputDimensions, VOutputDimensions>;
      using KernelBaseConstPointer = typename KernelBaseType::ConstPointer;
      using ComplementaryKernelBaseType = core::RegistrationKernelBase<VOutputDimensions, VInputDimensions>;
      using ComplementaryKernelBaseConstPointer = typename ComplementaryKernelBaseType::ConstPointer;

      RegistrationKernelWriteRequest() = default;
      RegistrationKernelWriteRequest(const KernelBaseType* kernel, const ComplementaryKernelBaseType* complementaryKernel,
                                     const std::string& path, const std::string& name, bool expandLazyKernels)
        : kernel(kernel), complementaryKernel(complementaryKernel), path(path), name(name),
          expandLazyKernels(expandLazyKernels)
      {
      }

      /** The kernel to store; may be null (no writer accepts the request). */
      KernelBaseConstPointer kernel;
      /** The registration's other kernel (maps the opposite way); may be null. */
      ComplementaryKernelBaseConstPointer complementaryKernel;
      /** Directory of the side files; empty for the working directory. */
      std::string path;
      /** Base name of the side files. */
      std::string name;
      /** Store lazily generated kernels as expanded fields. */
      bool expandLazyKernels = true;
      /** When not empty, the directory into which side files are actually
       * written instead of path; the registration file writer stages a save
       * there and moves the files into path once everything succeeded. The
       * stored element names side files by their final, bare names. */
      std::string stagingPath;
    };

    /** Five lines: "Kernel: " and the kernel's print-out (or "NULL"), "Path: ",
     * "Name: ", "ExpandLazyKernels: " with 1 or 0, "Complementary Kernel: "
     * and that kernel's print-out (or "NULL"). */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::ostream& operator<<(std::ostream& os,
                             const RegistrationKernelWriteRequest<VInputDimensions, VOutputDimensions>& request)
    {
      os << "Kernel: ";
      if (request.kernel.IsNotNull())
      {
        request.kernel->Print(os);
      }
      else
      {
        os << "NULL";
      }
      os << std::endl;
      os << "Path: " << request.path << std::endl;
      os << "Name: " << request.name << std::endl;
      os << "ExpandLazyKernels: " << (request.expandLazyKernels ? 1 : 0) << std::endl;
      os << "Complementary Kernel: ";
      if (request.complementaryKernel.IsNotNull())
      {
        request.complementaryKernel->Print(os);
      }
      else
      {
        os << "NULL";
      }
      os << std::endl;
      return os;
    }
  } // namespace io
} // namespace crg

#endif
