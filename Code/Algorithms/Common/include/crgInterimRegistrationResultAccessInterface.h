#ifndef CRG_INTERIM_REGISTRATION_RESULT_ACCESS_INTERFACE_H
#define CRG_INTERIM_REGISTRATION_RESULT_ACCESS_INTERFACE_H

#include "crgOptimizerControlInterface.h"
#include "crgRegistrationAlgorithmInterface.h"

namespace crg
{
  namespace algorithm
  {
    namespace facet
    {
      /** Facet of iterative algorithms that hand out the registration of the current iteration and
       * the current optimizer value while they run. Both may be asked from another thread than the
       * one running the algorithm. Stateless. */
      template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
      class InterimRegistrationResultAccessInterface
      {
      public:
        using RegistrationType = typename RegistrationAlgorithmInterface<VMovingDimensions,
                                                                         VTargetDimensions>::RegistrationType;
        using RegistrationPointer = typename RegistrationType::Pointer;
        using MovingRepresentationDescriptorType =
          typename RegistrationAlgorithmInterface<VMovingDimensions,
                                                  VTargetDimensions>::MovingRepresentationDescriptorType;
        using TargetRepresentationDescriptorType =
          typename RegistrationAlgorithmInterface<VMovingDimensions,
                                                  VTargetDimensions>::TargetRepresentationDescriptorType;
        using OptimizerMeasureType = ::crg::algorithm::OptimizerControlInterface::OptimizerMeasureType;

        /** The registration of the current iteration, or null when there is none yet. Null
         * representations stand for the algorithm's own. */
        virtual RegistrationPointer getInterimRegistration(
          const MovingRepresentationDescriptorType* pMovingRepresentation = nullptr,
          const TargetRepresentationDescriptorType* pTargetRepresentation = nullptr) = 0;

        virtual bool hasCurrentOptimizerValue() const = 0;
        /** Empty when there is no current value. */
        virtual OptimizerMeasureType getCurrentOptimizerValue() const = 0;

        virtual ~InterimRegistrationResultAccessInterface() = default;

      protected:
        InterimRegistrationResultAccessInterface() = default;
        InterimRegistrationResultAccessInterface(const InterimRegistrationResultAccessInterface&) = delete;
        InterimRegistrationResultAccessInterface& operator=(const InterimRegistrationResultAccessInterface&) =
          delete;
      };
    } // namespace facet
  }   // namespace algorithm
} // namespace crg

#endif
