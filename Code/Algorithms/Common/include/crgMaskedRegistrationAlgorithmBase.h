#ifndef CRG_MASKED_REGISTRATION_ALGORITHM_BASE_H
#define CRG_MASKED_REGISTRATION_ALGORITHM_BASE_H

#include "crgMaskedRegistrationAlgorithmInterface.h"
#include "crgModificationTimeValidator.h"

#include <itkIndent.h>
#include <itkSpatialObject.h>

#include <ostream>

namespace crg
{
  namespace algorithm
  {
    /** Moving and target mask inputs of a registration algorithm, each watched by a validator whose
     * modification time follows the setting and every later change of the mask object. A secondary
     * base of the algorithm object. Not thread-safe: set masks while the algorithm does not run. */
    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    class MaskedRegistrationAlgorithmBase
      : public facet::MaskedRegistrationAlgorithmInterface<VMovingDimensions, VTargetDimensions>
    {
    public:
      using FacetType = facet::MaskedRegistrationAlgorithmInterface<VMovingDimensions, VTargetDimensions>;
      using typename FacetType::MovingMaskBaseType;
      using typename FacetType::TargetMaskBaseType;
      using typename FacetType::MovingMaskBaseConstPointer;
      using typename FacetType::TargetMaskBaseConstPointer;
      using MTimeType = ::crg::core::ModificationTimeValidator::MTimeType;

      MovingMaskBaseConstPointer getMovingMask() const override;
      TargetMaskBaseConstPointer getTargetMask() const override;
      /** Stores the mask (also the same one again) and lets the validator watch it. */
      void setMovingMask(const MovingMaskBaseType* pMovingMask) override;
      void setTargetMask(const TargetMaskBaseType* pTargetMask) override;

      ~MaskedRegistrationAlgorithmBase() override;

    protected:
      MaskedRegistrationAlgorithmBase();

      virtual void PrintSelf(std::ostream& os, ::itk::Indent indent) const;

      /** Modification times of the validators (setting and changes of the masks). */
      MTimeType getMovingMaskMTime() const;
      MTimeType getTargetMaskMTime() const;

    private:
      ::crg::core::ModificationTimeValidator _movingMaskValidator;
      ::crg::core::ModificationTimeValidator _targetMaskValidator;
      MovingMaskBaseConstPointer _spMovingMask;
      TargetMaskBaseConstPointer _spTargetMask;
    };
  } // namespace algorithm
} // namespace crg

#include "crgMaskedRegistrationAlgorithmBase.hxx"

#endif
