/*
 * Keeps the two mask inputs of a registration algorithm and reports when either one last changed.
 * Each setter hands its pointer to two members: a smart pointer, which the getter returns, and a
 * validator, which supplies the modification time. The moving and target sides share no state, so
 * exchanging one mask leaves the other's time alone.
 */
#ifndef CRG_MASKED_REGISTRATION_ALGORITHM_BASE_HXX
#define CRG_MASKED_REGISTRATION_ALGORITHM_BASE_HXX

#include "crgMaskedRegistrationAlgorithmBase.h"

namespace crg
{
  namespace algorithm
  {
    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    MaskedRegistrationAlgorithmBase<VMovingDimensions, VTargetDimensions>::MaskedRegistrationAlgorithmBase() = default;

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    MaskedRegistrationAlgorithmBase<VMovingDimensions, VTargetDimensions>::~MaskedRegistrationAlgorithmBase() = default;

    // Returns a smart pointer by value, so the caller shares ownership and its mask stays alive
    // even if another one is set afterwards.
    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    typename MaskedRegistrationAlgorithmBase<VMovingDimensions, VTargetDimensions>::MovingMaskBaseConstPointer
    MaskedRegistrationAlgorithmBase<VMovingDimensions, VTargetDimensions>::getMovingMask() const
    {
      return _spMovingMask;
    }

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    typename MaskedRegistrationAlgorithmBase<VMovingDimensions, VTargetDimensions>::TargetMaskBaseConstPointer
    MaskedRegistrationAlgorithmBase<VMovingDimensions, VTargetDimensions>::getTargetMask() const
    {
      return _spTargetMask;
    }

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    void MaskedRegistrationAlgorithmBase<VMovingDimensions, VTargetDimensions>::setMovingMask(
      const MovingMaskBaseType* pMovingMask)
    {
      // The smart pointer takes its reference to the new mask before dropping the old one, so
      // setting the mask already held is harmless.
      _spMovingMask = pMovingMask;
      // Must go with the assignment above: otherwise getMovingMaskMTime would report on a
      // different mask than getMovingMask returns. There is no early exit for an unchanged
      // pointer, so setting the same mask again also reaches the validator.
      _movingMaskValidator.setWatchedObject(pMovingMask);
    }

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    void MaskedRegistrationAlgorithmBase<VMovingDimensions, VTargetDimensions>::setTargetMask(
      const TargetMaskBaseType* pTargetMask)
    {
      _spTargetMask = pTargetMask;
      _targetMaskValidator.setWatchedObject(pTargetMask);
    }

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    void MaskedRegistrationAlgorithmBase<VMovingDimensions, VTargetDimensions>::PrintSelf(std::ostream& os,
                                                                                          ::itk::Indent indent) const
    {
      // Prints the address, not the mask's contents; an unset mask shows as a null pointer.
      os << indent << "Moving mask: " << _spMovingMask.GetPointer() << std::endl;
      os << indent << "Target mask: " << _spTargetMask.GetPointer() << std::endl;
    }

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    typename MaskedRegistrationAlgorithmBase<VMovingDimensions, VTargetDimensions>::MTimeType
    MaskedRegistrationAlgorithmBase<VMovingDimensions, VTargetDimensions>::getMovingMaskMTime() const
    {
      // The time comes from the validator rather than from the mask, so it also covers the act of
      // setting one.
      return _movingMaskValidator.getMTime();
    }

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    typename MaskedRegistrationAlgorithmBase<VMovingDimensions, VTargetDimensions>::MTimeType
    MaskedRegistrationAlgorithmBase<VMovingDimensions, VTargetDimensions>::getTargetMaskMTime() const
    {
      return _targetMaskValidator.getMTime();
    }
  } // namespace algorithm
} // namespace crg

#endif
