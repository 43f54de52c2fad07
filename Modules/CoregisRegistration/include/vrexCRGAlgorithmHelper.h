#ifndef VREX_CRG_ALGORITHM_HELPER_H
#define VREX_CRG_ALGORITHM_HELPER_H

#include "vrexCRGRegistrationWrapper.h"
#include "vrexCoregisRegistrationExports.h"

#include <crgRegistrationAlgorithmBase.h>
#include <crgRegistrationBase.h>
#include <vrexBaseData.h>

#include <itkImage.h>

#include <string>

namespace vrex
{
  /** The toolkit side of one framework registration algorithm: which data it takes, whether a
   * pair of data objects fits it, handing the pair over (images as deep copies or cast to the
   * framework's float images, point sets converted) and fetching the registration. Errors of its
   * own are framework exceptions (logged at critical priority). Plain value class; one helper is
   * used by one thread. */
  class CRGAlgorithmHelper
  {
  public:
    struct CheckError
    {
      enum Type
      {
        usableAsIs = 0,
        usableAfterCasting = 1,
        unsupportedDimension = 2,
        unsupportedData = 3
      };
    };

    VREXCOREGISREGISTRATION_EXPORT explicit CRGAlgorithmHelper(crg::algorithm::RegistrationAlgorithmBase* algorithm);

    /** Whether the algorithm takes float images in 2/2, 3/3, 2/3 or 3/2 dimensions. */
    VREXCOREGISREGISTRATION_EXPORT static bool HasImageAlgorithmInterface(
      const crg::algorithm::RegistrationAlgorithmBase* algorithm);
    /** Whether the algorithm takes the framework's 3D point sets. */
    VREXCOREGISREGISTRATION_EXPORT static bool HasPointSetAlgorithmInterface(
      const crg::algorithm::RegistrationAlgorithmBase* algorithm);

    /** Empty unless data is a colour image (more than one component a pixel), which no algorithm
     * takes; else the refusal, naming the image as what: "The <what> is a colour image (3
     * components of unsigned_char a pixel): the algorithm takes scalar images only." */
    VREXCOREGISREGISTRATION_EXPORT static std::string ColourImageRefusal(const BaseData* data, const std::string& what);

    /** The algorithm's registration (2D or 3D); empty when it offers neither. Throws for a
     * helper without algorithm and for algorithms of unequal or more than three dimensions. */
    VREXCOREGISREGISTRATION_EXPORT crg::core::RegistrationBase::Pointer GetRegistration() const;
    /** The registration as a new registration data object. */
    VREXCOREGISREGISTRATION_EXPORT CRGRegistrationWrapper::Pointer GetVREXRegistrationWrapper() const;

    /** Whether the pair can be handed over; the code says why (and is also kept). Throws for a
     * missing algorithm or data and (vrex::AccessByItkException) for images whose dimension or
     * pixel type cannot be dispatched. */
    VREXCOREGISREGISTRATION_EXPORT bool CheckData(const BaseData* moving,
                                                  const BaseData* target,
                                                  CheckError::Type& result) const;

    VREXCOREGISREGISTRATION_EXPORT void SetAllowImageCasting(bool allowCasting);
    VREXCOREGISREGISTRATION_EXPORT bool GetAllowImageCasting() const;

    /** Hands two images or two point sets (time step 0) to the algorithm, the target first.
     * Throws for anything it cannot hand over; nothing set before a failure is taken back. */
    VREXCOREGISREGISTRATION_EXPORT void SetData(const BaseData* moving, const BaseData* target);

    /** The typed image hand-over: deep copies for an algorithm with the exact image interface,
     * float casts for one with the float interface (when casting is allowed), a framework
     * exception otherwise. Bodies in vrexCRGAlgorithmHelper.tpp (internal to the module). */
    template <typename TMovingPixel, unsigned int VMovingDimension, typename TTargetPixel, unsigned int VTargetDimension>
    void DoSetImages(const itk::Image<TMovingPixel, VMovingDimension>* moving,
                     const itk::Image<TTargetPixel, VTargetDimension>* target);

    /** A new float image with the input's regions and geometry and every pixel converted. */
    template <typename TInImageType, typename TOutImageType>
    typename TOutImageType::Pointer CastImage(const TInImageType* input) const;

  private:
    crg::algorithm::RegistrationAlgorithmBase::Pointer m_AlgorithmBase;
    bool m_AllowImageCasting = true;
    mutable CheckError::Type m_Error = CheckError::usableAsIs;
  };
} // namespace vrex

#endif
