#ifndef CRG_COMBINED_REGISTRATION_KERNEL_TPP
#define CRG_COMBINED_REGISTRATION_KERNEL_TPP

#include "crgCombinedRegistrationKernel.h"

#include "crgExceptionObject.h"

namespace crg
{
  namespace core
  {
    template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
    void CombinedRegistrationKernel<VInputDimensions, VInterimDimensions, VOutputDimensions>::setTransformFunctor(
      const TransformGenerationFunctorType* functor)
    {
      // The lazy kernel refuses a null functor before it changes anything; the
      // combination interface follows only an accepted functor.
      Superclass::setTransformFunctor(functor);
      _combinationInterface.store(dynamic_cast<const CombinationInterfaceType*>(functor), std::memory_order_release);
    }

    template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
    bool CombinedRegistrationKernel<VInputDimensions, VInterimDimensions, VOutputDimensions>::doMapPoint(
      const InputPointType& inPoint, OutputPointType& outPoint) const
    {
      if (this->transformExists())
      {
        return Superclass::doMapPoint(inPoint, outPoint);
      }

      const CombinationInterfaceType* combination = _combinationInterface.load(std::memory_order_acquire);
      if (combination == nullptr)
      {
        return Superclass::doMapPoint(inPoint, outPoint);
      }

      const auto* kernel1 = combination->get1stSourceKernelBase();
      const auto* kernel2 = combination->get2ndSourceKernelBase();
      if (kernel1 == nullptr || kernel2 == nullptr)
      {
        crgDefaultExceptionMacro(<< "Error. Cannot map point. Source kernel " << (kernel1 == nullptr ? 1 : 2)
                                 << " of the combination is not set.");
      }

      InterimPointType interimPoint;
      if (!kernel1->doMapPoint(inPoint, interimPoint))
      {
        return false;
      }
      if (!kernel2->doMapPoint(interimPoint, outPoint))
      {
        outPoint.Fill(0.0);
        return false;
      }
      return true;
    }
  } // namespace core
} // namespace crg

#endif
