#ifndef CRG_MASKED_REGISTRATION_ALGORITHM_INTERFACE_H
#define CRG_MASKED_REGISTRATION_ALGORITHM_INTERFACE_H

#include <itkSmartPointer.h>

namespace itk
{
  template <unsigned int VDimension>
  class SpatialObject;
}

namespace crg
{
  namespace algorithm
  {
    namespace facet
    {
      /** Facet of algorithms that take a moving and a target mask (spatial objects; null means no
       * mask). The algorithm keeps its own reference to each mask. Stateless. */
      template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
      class MaskedRegistrationAlgorithmInterface
      {
      public:
        static constexpr unsigned int MovingDimensions = VMovingDimensions;
        static constexpr unsigned int TargetDimensions = VTargetDimensions;

        using MovingMaskBaseType = ::itk::SpatialObject<VMovingDimensions>;
        using TargetMaskBaseType = ::itk::SpatialObject<VTargetDimensions>;
        using MovingMaskBaseConstPointer = ::itk::SmartPointer<const MovingMaskBaseType>;
        using TargetMaskBaseConstPointer = ::itk::SmartPointer<const TargetMaskBaseType>;

        virtual MovingMaskBaseConstPointer getMovingMask() const = 0;
        virtual TargetMaskBaseConstPointer getTargetMask() const = 0;
        virtual void setMovingMask(const MovingMaskBaseType* pMovingMask) = 0;
        virtual void setTargetMask(const TargetMaskBaseType* pTargetMask) = 0;

        virtual ~MaskedRegistrationAlgorithmInterface() = default;

      protected:
        MaskedRegistrationAlgorithmInterface() = default;
        MaskedRegistrationAlgorithmInterface(const MaskedRegistrationAlgorithmInterface&) = delete;
        MaskedRegistrationAlgorithmInterface& operator=(const MaskedRegistrationAlgorithmInterface&) = delete;
      };
    } // namespace facet
  }   // namespace algorithm
} // namespace crg

#endif
