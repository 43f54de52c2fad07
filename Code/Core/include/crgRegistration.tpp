#ifndef CRG_REGISTRATION_TPP
#define CRG_REGISTRATION_TPP

#include "crgRegistration.h"

namespace crg
{
  namespace core
  {
    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions,
              template <unsigned int, unsigned int> class TRegistrationTopologyPolicy>
    unsigned int Registration<VMovingDimensions, VTargetDimensions, TRegistrationTopologyPolicy>::getMovingDimensions()
      const
    {
      return VMovingDimensions;
    }

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions,
              template <unsigned int, unsigned int> class TRegistrationTopologyPolicy>
    unsigned int Registration<VMovingDimensions, VTargetDimensions, TRegistrationTopologyPolicy>::getTargetDimensions()
      const
    {
      return VTargetDimensions;
    }

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions,
              template <unsigned int, unsigned int> class TRegistrationTopologyPolicy>
    bool Registration<VMovingDimensions, VTargetDimensions,
                      TRegistrationTopologyPolicy>::hasLimitedTargetRepresentation() const
    {
      return _spInverseKernel.IsNotNull() && _spInverseKernel->hasLimitedRepresentation();
    }

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions,
              template <unsigned int, unsigned int> class TRegistrationTopologyPolicy>
    bool Registration<VMovingDimensions, VTargetDimensions,
                      TRegistrationTopologyPolicy>::hasLimitedMovingRepresentation() const
    {
      return _spDirectKernel.IsNotNull() && _spDirectKernel->hasLimitedRepresentation();
    }

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions,
              template <unsigned int, unsigned int> class TRegistrationTopologyPolicy>
    bool Registration<VMovingDimensions, VTargetDimensions, TRegistrationTopologyPolicy>::mapPoint(
      const MovingPointType& inPoint, TargetPointType& outPoint) const
    {
      if (_spDirectKernel.IsNull())
      {
        outPoint.Fill(0.0);
        return false;
      }
      return _spDirectKernel->mapPoint(inPoint, outPoint);
    }

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions,
              template <unsigned int, unsigned int> class TRegistrationTopologyPolicy>
    bool Registration<VMovingDimensions, VTargetDimensions, TRegistrationTopologyPolicy>::mapPointInverse(
      const TargetPointType& inPoint, MovingPointType& outPoint) const
    {
      if (_spInverseKernel.IsNull())
      {
        outPoint.Fill(0.0);
        return false;
      }
      return _spInverseKernel->mapPoint(inPoint, outPoint);
    }

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions,
              template <unsigned int, unsigned int> class TRegistrationTopologyPolicy>
    void Registration<VMovingDimensions, VTargetDimensions, TRegistrationTopologyPolicy>::setDirectMapping(
      DirectMappingType* kernel)
    {
      _spDirectKernel = kernel;
      this->Modified();
    }

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions,
              template <unsigned int, unsigned int> class TRegistrationTopologyPolicy>
    void Registration<VMovingDimensions, VTargetDimensions, TRegistrationTopologyPolicy>::setInverseMapping(
      InverseMappingType* kernel)
    {
      _spInverseKernel = kernel;
      this->Modified();
    }

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions,
              template <unsigned int, unsigned int> class TRegistrationTopologyPolicy>
    auto Registration<VMovingDimensions, VTargetDimensions, TRegistrationTopologyPolicy>::getDirectMapping() const
      -> const DirectMappingType*
    {
      return _spDirectKernel.GetPointer();
    }

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions,
              template <unsigned int, unsigned int> class TRegistrationTopologyPolicy>
    auto Registration<VMovingDimensions, VTargetDimensions, TRegistrationTopologyPolicy>::getInverseMapping() const
      -> const InverseMappingType*
    {
      return _spInverseKernel.GetPointer();
    }
  } // namespace core
} // namespace crg

#endif
