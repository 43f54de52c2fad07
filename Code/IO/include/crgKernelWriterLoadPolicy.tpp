#ifndef CRG_KERNEL_WRITER_LOAD_POLICY_TPP
#define CRG_KERNEL_WRITER_LOAD_POLICY_TPP

#include "crgKernelWriterLoadPolicy.h"

#include "crgExpandingFieldKernelWriter.h"
#include "crgInvertingKernelWriter.h"
#include "crgLazyFieldFileKernelWriter.h"
#include "crgMatrixModelBasedKernelWriter.h"
#include "crgNullRegistrationKernelWriter.h"

namespace crg
{
  namespace io
  {
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    void KernelWriterLoadPolicy<VInputDimensions, VOutputDimensions>::doLoading()
    {
      // A refused writer is reported under its class name
      // ("... was not added because it was already on the service stack!").
      this->template addNewProvider<ExpandingFieldKernelWriter<VInputDimensions, VOutputDimensions>>();
      this->template addNewProvider<LazyFieldFileKernelWriter<VInputDimensions, VOutputDimensions>>();
      this->template addNewProvider<MatrixModelBasedKernelWriter<VInputDimensions, VOutputDimensions>>();
      this->template addNewProvider<InvertingKernelWriter<VInputDimensions, VOutputDimensions>>();
      this->template addNewProvider<NullRegistrationKernelWriter<VInputDimensions, VOutputDimensions>>();
    }
  } // namespace io
} // namespace crg

#endif
