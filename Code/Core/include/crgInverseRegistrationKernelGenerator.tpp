#ifndef CRG_INVERSE_REGISTRATION_KERNEL_GENERATOR_TPP
#define CRG_INVERSE_REGISTRATION_KERNEL_GENERATOR_TPP

#include "crgInverseRegistrationKernelGenerator.h"

#include "crgLogbook.h"
#include "crgMissingProviderException.h"

#include <limits>

namespace crg
{
  namespace core
  {
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    InverseRegistrationKernelGenerator<VInputDimensions, VOutputDimensions>::InverseRegistrationKernelGenerator()
    {
      _nullPoint.Fill(std::numeric_limits<double>::lowest());
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    void InverseRegistrationKernelGenerator<VInputDimensions, VOutputDimensions>::setNullPoint(
      const NullPointType& nullPoint)
    {
      if (this->GetDebug())
      {
        crgLogbookDebugObjMacro(<< "setting NullPoint to " << nullPoint);
      }
      for (unsigned int i = 0; i < VInputDimensions; ++i)
      {
        if (!(_nullPoint[i] == nullPoint[i]))
        {
          _nullPoint = nullPoint;
          this->Modified();
          return;
        }
      }
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    auto InverseRegistrationKernelGenerator<VInputDimensions, VOutputDimensions>::getNullPoint() const
      -> NullPointType
    {
      if (this->GetDebug())
      {
        crgLogbookDebugObjMacro(<< "returning " << "NullPoint of " << _nullPoint);
      }
      return _nullPoint;
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    void InverseRegistrationKernelGenerator<VInputDimensions, VOutputDimensions>::setNullPointUsage(bool use)
    {
      if (this->GetDebug())
      {
        crgLogbookDebugObjMacro(<< "setting NullPointUsage to " << use);
      }
      if (_useNullPoint != use)
      {
        _useNullPoint = use;
        this->Modified();
      }
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    bool InverseRegistrationKernelGenerator<VInputDimensions, VOutputDimensions>::getNullPointUsage() const
    {
      if (this->GetDebug())
      {
        crgLogbookDebugObjMacro(<< "returning " << "NullPointUsage of " << _useNullPoint);
      }
      return _useNullPoint;
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    auto InverseRegistrationKernelGenerator<VInputDimensions, VOutputDimensions>::generateInverse(
      const KernelBaseType& kernel, const FieldRepresentationType* pFieldRepresentation,
      const InverseFieldRepresentationType* pInverseFieldRepresentation) const -> InverseKernelBasePointer
    {
      const typename InverterStackType::ProviderBasePointer inverter = InverterStackType::getProvider(kernel);
      if (inverter.IsNull())
      {
        crgExceptionMacro(MissingProviderException,
                          << "No responsible inverter available for given kernel. Kernel:" << kernel);
      }
      return inverter->invertKernel(kernel, pFieldRepresentation, pInverseFieldRepresentation, _useNullPoint,
                                    _nullPoint);
    }
  } // namespace core
} // namespace crg

#endif
