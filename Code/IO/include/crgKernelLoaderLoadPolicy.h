#ifndef CRG_KERNEL_LOADER_LOAD_POLICY_H
#define CRG_KERNEL_LOADER_LOAD_POLICY_H

#include "crgGenericStaticLoadPolicyBase.h"
#include "crgRegistrationKernelLoaderBase.h"

namespace crg
{
  namespace io
  {
    /** Fills the kernel-loader stack with the twelve built-in loaders, in the
     * order matrix 2D, matrix 3D, null <2,2>, <2,3>, <3,3>, <3,2>, inverting
     * 2D, 3D, field 2D, 3D, lazy field 2D, 3D; a look-up asks them in reverse
     * order, so the lazy field loaders come first.
     * Thread rule: runs only inside the stack's creation, under its locks. */
    class KernelLoaderLoadPolicy : public core::services::GenericStaticLoadPolicyBase<RegistrationKernelLoaderBase>
    {
    public:
      using Superclass = core::services::GenericStaticLoadPolicyBase<RegistrationKernelLoaderBase>;

      void doLoading() override;

    protected:
      KernelLoaderLoadPolicy();
      ~KernelLoaderLoadPolicy();

    private:
      /** Creates a loader and hands it to the stack; a refusal is logged with
       * the loader's name and loading goes on. */
      template <class TLoader>
      void addLoader(const std::string& loaderName);
    };
  } // namespace io
} // namespace crg

#endif
