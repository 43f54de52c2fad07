#ifndef VREX_MASKED_ALGORITHM_HELPER_H
#define VREX_MASKED_ALGORITHM_HELPER_H

#include "vrexCoregisRegistrationExports.h"

#include <crgRegistrationAlgorithmBase.h>
#include <vrexImage.h>

#include <itkDataObject.h>
#include <itkImage.h>
#include <itkSpatialObject.h>

namespace vrex
{
  /** Hands a moving and a target mask (toolkit images, either may be null) to an algorithm with
   * the masked-registration facet, as ITK image-mask spatial objects: a voxel is inside exactly
   * where its mask value is not 0, for every pixel type. Plain class for one hand-over on one
   * thread. */
  class MaskedAlgorithmHelper
  {
  public:
    VREXCOREGISREGISTRATION_EXPORT explicit MaskedAlgorithmHelper(crg::algorithm::RegistrationAlgorithmBase* algorithm);

    /** Whether the algorithm takes masks in 2D or in 3D. */
    VREXCOREGISREGISTRATION_EXPORT static bool HasMaskedRegistrationAlgorithmInterface(
      const crg::algorithm::RegistrationAlgorithmBase* algorithm);

    /** Whether the masks fit the algorithm (dimensions and masked facet; pixel types are not
     * looked at). Throws without algorithm. */
    VREXCOREGISREGISTRATION_EXPORT bool CheckSupport(const Image* movingMask, const Image* targetMask) const;

    /** Sets both masks (null clears) and returns true; false, with nothing changed, when they do
     * not fit. Throws without algorithm and for masks that cannot be converted. */
    VREXCOREGISREGISTRATION_EXPORT bool SetMasks(const Image* movingMask, const Image* targetMask);

    /** The spatial object of the most recent conversion (null before any). */
    VREXCOREGISREGISTRATION_EXPORT const itk::DataObject* GetLastConvertedMask() const;

  private:
    template <unsigned int VMovingDimension, unsigned int VTargetDimension>
    bool DoSetMasks(const Image* movingMask, const Image* targetMask);

    template <typename TPixelType, unsigned int VImageDimension>
    void DoConvertMask(const itk::Image<TPixelType, VImageDimension>* mask);

    template <unsigned int VImageDimension>
    typename itk::SpatialObject<VImageDimension>::Pointer ConvertMaskSO(
      const itk::Image<unsigned char, VImageDimension>* mask) const;

    template <unsigned int VImageDimension>
    void ConvertMask(const Image* mask, const char* dimensionName);

    itk::DataObject::Pointer m_ConvertResult;
    crg::algorithm::RegistrationAlgorithmBase::Pointer m_AlgorithmBase;
  };
} // namespace vrex

#endif
