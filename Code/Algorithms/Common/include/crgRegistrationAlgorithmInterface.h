#ifndef CRG_REGISTRATION_ALGORITHM_INTERFACE_H
#define CRG_REGISTRATION_ALGORITHM_INTERFACE_H

#include "crgFieldRepresentationDescriptor.h"
#include "crgRegistration.h"

namespace crg
{
  namespace algorithm
  {
    namespace facet
    {
      /** Facet of algorithms that determine registrations between a moving space of
       * VMovingDimensions and a target space of VTargetDimensions: the result and the field
       * representations (regions of the two spaces) it is determined for. Stateless. */
      template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
      class RegistrationAlgorithmInterface
      {
      public:
        static constexpr unsigned int MovingDimensions = VMovingDimensions;
        static constexpr unsigned int TargetDimensions = VTargetDimensions;

        using RegistrationType = ::crg::core::Registration<VMovingDimensions, VTargetDimensions>;
        using RegistrationPointer = typename RegistrationType::Pointer;
        using MovingRepresentationDescriptorType = ::crg::core::FieldRepresentationDescriptor<VMovingDimensions>;
        using TargetRepresentationDescriptorType = ::crg::core::FieldRepresentationDescriptor<VTargetDimensions>;

        /** The result; determined first when it is missing or outdated. */
        virtual RegistrationPointer getRegistration() = 0;

        virtual const MovingRepresentationDescriptorType* getMovingRepresentation() const = 0;
        /** The algorithm keeps the descriptor; null means no representation. */
        virtual void setMovingRepresentation(const MovingRepresentationDescriptorType* pDescriptor) = 0;
        virtual bool isMovingRepresentationRequired() const = 0;

        virtual const TargetRepresentationDescriptorType* getTargetRepresentation() const = 0;
        /** The algorithm keeps the descriptor; null means no representation. */
        virtual void setTargetRepresentation(const TargetRepresentationDescriptorType* pDescriptor) = 0;
        virtual bool isTargetRepresentationRequired() const = 0;

        virtual ~RegistrationAlgorithmInterface() = default;

      protected:
        RegistrationAlgorithmInterface() = default;
        RegistrationAlgorithmInterface(const RegistrationAlgorithmInterface&) = delete;
        RegistrationAlgorithmInterface& operator=(const RegistrationAlgorithmInterface&) = delete;
      };
    } // namespace facet
  }   // namespace algorithm
} // namespace crg

#endif
