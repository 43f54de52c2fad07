#ifndef CRG_DEFAULT_REGISTRATION_TOPOLOGY_POLICY_H
#define CRG_DEFAULT_REGISTRATION_TOPOLOGY_POLICY_H

#include "crgRegistrationKernelBase.h"

namespace crg
{
  namespace core
  {
    /** The types a registration between a moving space (M dimensions) and a
     * target space (T dimensions) uses. Empty. */
    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    class DefaultRegistrationTopologyPolicy
    {
    public:
      static constexpr unsigned int MovingDimensions = VMovingDimensions;
      static constexpr unsigned int TargetDimensions = VTargetDimensions;

      /** Maps moving points into the target space. */
      using DirectMappingType = RegistrationKernelBase<VMovingDimensions, VTargetDimensions>;
      /** Maps target points into the moving space. */
      using InverseMappingType = RegistrationKernelBase<VTargetDimensions, VMovingDimensions>;
      using MovingPointType = typename DirectMappingType::InputPointType;
      using TargetPointType = typename DirectMappingType::OutputPointType;

    protected:
      DefaultRegistrationTopologyPolicy() = default;
      ~DefaultRegistrationTopologyPolicy() = default;
    };
  } // namespace core
} // namespace crg

#endif
