#ifndef CRG_INVERTING_REGISTRATION_KERNEL_TPP
#define CRG_INVERTING_REGISTRATION_KERNEL_TPP

#include "crgInvertingRegistrationKernel.h"

#include "crgLogbook.h"

namespace crg
{
  namespace core
  {
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    void InvertingRegistrationKernel<VInputDimensions, VOutputDimensions>::setSourceKernel(
      const SourceKernelType* sourceKernel)
    {
      if (this->GetDebug())
      {
        crgLogbookDebugObjMacro(<< "setting " << "SourceKernel to " << static_cast<const void*>(sourceKernel));
      }
      if (_spSourceKernel.GetPointer() != sourceKernel)
      {
        _spSourceKernel = sourceKernel;
        this->Modified();
      }
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    auto InvertingRegistrationKernel<VInputDimensions, VOutputDimensions>::getSourceKernel() const
      -> const SourceKernelType*
    {
      if (this->GetDebug())
      {
        if (_spSourceKernel.IsNotNull())
        {
          crgLogbookDebugObjMacro(<< "returning SourceKernel address " << *_spSourceKernel);
        }
        else
        {
          crgLogbookDebugObjMacro(<< "returning SourceKernel address " << "(null)");
        }
      }
      return _spSourceKernel.GetPointer();
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    void InvertingRegistrationKernel<VInputDimensions, VOutputDimensions>::PrintSelf(std::ostream& os,
                                                                                    itk::Indent indent) const
    {
      Superclass::PrintSelf(os, indent);
      os << indent.GetNextIndent() << "Source kernel :";
      if (_spSourceKernel.IsNotNull())
      {
        _spSourceKernel->Print(os, 0);
      }
      else
      {
        os << "(null)";
      }
      os << std::endl;
    }
  } // namespace core
} // namespace crg

#endif
