#ifndef CRG_REGISTRATION_H
#define CRG_REGISTRATION_H

#include "crgDefaultRegistrationTopologyPolicy.h"
#include "crgRegistrationBase.h"

#include "itkObjectFactory.h"

namespace crg
{
  namespace core
  {
    /** A registration between a moving space (M dimensions) and a target space
     * (T dimensions): the direct kernel maps moving points into the target
     * space, the inverse kernel maps target points back. Kernels are shared.
     * Thread rule: no locks; mapping may run concurrently as far as the
     * kernels allow; setting a kernel while others map is not supported. */
    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions,
              template <unsigned int, unsigned int> class TRegistrationTopologyPolicy =
                DefaultRegistrationTopologyPolicy>
    class Registration : public RegistrationBase,
                         public TRegistrationTopologyPolicy<VMovingDimensions, VTargetDimensions>
    {
    public:
      using Self = Registration<VMovingDimensions, VTargetDimensions, TRegistrationTopologyPolicy>;
      using Superclass = RegistrationBase;
      using TopologyPolicyType = TRegistrationTopologyPolicy<VMovingDimensions, VTargetDimensions>;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(Registration, RegistrationBase);

      static constexpr unsigned int MovingDimensions = VMovingDimensions;
      static constexpr unsigned int TargetDimensions = VTargetDimensions;

      using DirectMappingType = typename TopologyPolicyType::DirectMappingType;
      using InverseMappingType = typename TopologyPolicyType::InverseMappingType;
      using MovingPointType = typename TopologyPolicyType::MovingPointType;
      using TargetPointType = typename TopologyPolicyType::TargetPointType;

      unsigned int getMovingDimensions() const override;
      unsigned int getTargetDimensions() const override;

      /** The inverse kernel's limitation (its input space is the target
       * space); false while no inverse kernel is set. */
      bool hasLimitedTargetRepresentation() const override;

      /** The direct kernel's limitation; false while no direct kernel is set. */
      bool hasLimitedMovingRepresentation() const override;

      /** Maps a moving point into the target space; false with the output set
       * to all zeros when the point is unmappable or no direct kernel is set. */
      virtual bool mapPoint(const MovingPointType& inPoint, TargetPointType& outPoint) const;

      /** Maps a target point into the moving space; same rule with the
       * inverse kernel. */
      virtual bool mapPointInverse(const TargetPointType& inPoint, MovingPointType& outPoint) const;

      /** Stores the kernel (null clears it) and marks the registration
       * modified. */
      virtual void setDirectMapping(DirectMappingType* kernel);
      virtual void setInverseMapping(InverseMappingType* kernel);

      /** The stored kernels (null when not set); the registration keeps them. */
      const DirectMappingType* getDirectMapping() const;
      const InverseMappingType* getInverseMapping() const;

    protected:
      Registration() = default;
      ~Registration() override = default;

    private:
      // Declared in this order so that the inverse kernel is released first.
      typename DirectMappingType::Pointer _spDirectKernel;
      typename InverseMappingType::Pointer _spInverseKernel;
    };

    extern template class Registration<2, 2>;
    extern template class Registration<3, 3>;
    extern template class Registration<2, 3>;
    extern template class Registration<3, 2>;
  } // namespace core
} // namespace crg

#include "crgRegistration.tpp"

#endif
