/*
 * Puts the library's kernel loaders on a service stack. doLoading() lists the loader types, and
 * addLoader() creates one instance of each and offers it to _pLoadInterface. A loader the stack
 * refuses is reported in the logbook and the remaining ones are still added.
 */
#include "crgKernelLoaderLoadPolicy.h"

#include "crgFieldKernelLoader.h"
#include "crgInvertingKernelLoader.h"
#include "crgLazyFileFieldKernelLoader.h"
#include "crgLogbook.h"
#include "crgMatrixModelBasedKernelLoader.h"
#include "crgNullRegistrationKernelLoader.h"

namespace crg
{
  namespace io
  {
    KernelLoaderLoadPolicy::KernelLoaderLoadPolicy() = default;

    KernelLoaderLoadPolicy::~KernelLoaderLoadPolicy() = default;

    template <class TLoader>
    void KernelLoaderLoadPolicy::addLoader(const std::string& loaderName)
    {
      // The smart pointer holds the new loader during the call; if the stack refuses it, this last
      // reference goes away and the loader is deleted.
      typename TLoader::Pointer loader = TLoader::New();
      // The name serves only the warning and plays no part in the decision to add.
      if (!_pLoadInterface->addProviderByPolicy(loader))
      {
        crgLogbookWarningAddrMacro(<< loaderName << " was not added because it was already on the service stack!");
      }
    }

    void KernelLoaderLoadPolicy::doLoading()
    {
      // The matrix loaders are named by their single dimension here.
      addLoader<MatrixModelBasedKernelLoader<2>>("MatrixModelBasedKernelLoader<2>");
      addLoader<MatrixModelBasedKernelLoader<3>>("MatrixModelBasedKernelLoader<3>");
      // Null kernels are registered for mixed dimensions too, while the inverting and field
      // loaders below cover equal input and output dimensions only. The calls run in the order in
      // which the loaders are offered to the stack.
      addLoader<NullRegistrationKernelLoader<2, 2>>(NullRegistrationKernelLoader<2, 2>::getStaticProviderName());
      addLoader<NullRegistrationKernelLoader<2, 3>>(NullRegistrationKernelLoader<2, 3>::getStaticProviderName());
      addLoader<NullRegistrationKernelLoader<3, 3>>(NullRegistrationKernelLoader<3, 3>::getStaticProviderName());
      addLoader<NullRegistrationKernelLoader<3, 2>>(NullRegistrationKernelLoader<3, 2>::getStaticProviderName());
      addLoader<InvertingKernelLoader<2, 2>>(InvertingKernelLoader<2, 2>::getStaticProviderName());
      addLoader<InvertingKernelLoader<3, 3>>(InvertingKernelLoader<3, 3>::getStaticProviderName());
      addLoader<FieldKernelLoader<2, 2>>(FieldKernelLoader<2, 2>::getStaticProviderName());
      addLoader<FieldKernelLoader<3, 3>>(FieldKernelLoader<3, 3>::getStaticProviderName());
      addLoader<LazyFileFieldKernelLoader<2, 2>>(LazyFileFieldKernelLoader<2, 2>::getStaticProviderName());
      addLoader<LazyFileFieldKernelLoader<3, 3>>(LazyFileFieldKernelLoader<3, 3>::getStaticProviderName());
    }
  } // namespace io
} // namespace crg
