/*
 * Checks whether a registration algorithm can take a given pair of images or point sets, hands the
 * pair over and fetches the resulting registration. The algorithm is known only by its base class,
 * so its abilities are found by dynamic_cast to typed interfaces. CheckData records a CheckError
 * code in m_Error and changes nothing in the algorithm, while SetData makes its own checks and
 * does not read that code, so neither call relies on the other. Image pairs go through a two-image
 * dispatch that turns run-time pixel types into compile-time ones, separately for 2D and 3D.
 */
#include "vrexCRGAlgorithmHelper.h"

#include "vrexCRGAlgorithmHelper.tpp"
#include "vrexPointSetMappingHelper.h"

#include <crgPointSetRegistrationAlgorithmInterface.h>
#include <crgRegistrationAlgorithmInterface.h>
#include <vrexPointSet.h>

namespace vrex
{
  namespace detail
  {
    // The image hand-over of one dimension; each lives in its own translation unit with the
    // 64 typed hand-overs it instantiates.
    void handOverImages2D(CRGAlgorithmHelper& helper, const Image* moving, const Image* target);
    void handOverImages3D(CRGAlgorithmHelper& helper, const Image* moving, const Image* target);

    using PointSetInterface =
      crg::algorithm::facet::PointSetRegistrationAlgorithmInterface<crg::core::DefaultPointSetType,
                                                                    crg::core::DefaultPointSetType>;

    /** The refusals CheckData and SetData share (their texts say "check" for both). */
    void refuseMissingInputs(const crg::algorithm::RegistrationAlgorithmBase* algorithm,
                             const BaseData* moving,
                             const BaseData* target)
    {
      // The algorithm is tested first, then moving, then target, so with several nulls just the
      // first in this order is reported. Both callers dereference the algorithm straight
      // afterwards and depend on this function not returning for a null one.
      if (algorithm == nullptr)
      {
        crgGenericDefaultExceptionMacro(<< "Error, cannot check data. Helper has no algorithm defined.");
      }
      if (moving == nullptr)
      {
        crgGenericDefaultExceptionMacro(<< "Error, cannot check data. Moving data pointer is nullptr.");
      }
      if (target == nullptr)
      {
        crgGenericDefaultExceptionMacro(<< "Error, cannot check data. Target data pointer is nullptr.");
      }
    }

    // Asks the run-time type of the algorithm for the interface of exactly this pair of dimensions
    // with float pixels on both sides. A null algorithm gives false, since dynamic_cast of a null
    // pointer yields null.
    template <unsigned int VMoving, unsigned int VTarget>
    bool hasFloatImageInterface(const crg::algorithm::RegistrationAlgorithmBase* algorithm)
    {
      using Interface = crg::algorithm::facet::ImageRegistrationAlgorithmInterface<itk::Image<float, VMoving>,
                                                                                   itk::Image<float, VTarget>>;
      return dynamic_cast<const Interface*>(algorithm) != nullptr;
    }

    /** The code of a typed image pair: exact interface 0, float interface 1, else 3. */
    template <unsigned int VDimension>
    CRGAlgorithmHelper::CheckError::Type checkImages(const crg::algorithm::RegistrationAlgorithmBase* algorithm,
                                                     const Image* moving, const Image* target)
    {
      // The code starts as unsupportedData and the lambda overwrites it only on a match, so a pair
      // that fits neither interface keeps it. The exact interface is tried before the float one: a
      // float pair thus counts as usableAsIs, while a pair of short images on an algorithm with
      // just the float interface fails the first cast, passes the second and gives
      // usableAfterCasting.
      auto code = CRGAlgorithmHelper::CheckError::unsupportedData;
      accessTwoImagesByItk<VDimension>(moving, target, [&](auto* movingView, auto* targetView) {
        using MovingImageType = std::remove_cv_t<std::remove_pointer_t<decltype(movingView)>>;
        using TargetImageType = std::remove_cv_t<std::remove_pointer_t<decltype(targetView)>>;
        using ExactInterface =
          crg::algorithm::facet::ImageRegistrationAlgorithmInterface<MovingImageType, TargetImageType>;
        if (dynamic_cast<const ExactInterface*>(algorithm) != nullptr)
        {
          code = CRGAlgorithmHelper::CheckError::usableAsIs;
        }
        else if (hasFloatImageInterface<VDimension, VDimension>(algorithm))
        {
          code = CRGAlgorithmHelper::CheckError::usableAfterCasting;
        }
      });
      return code;
    }
  } // namespace detail

  // A null algorithm is accepted here; GetRegistration, CheckData and SetData refuse it when they
  // are called.
  CRGAlgorithmHelper::CRGAlgorithmHelper(crg::algorithm::RegistrationAlgorithmBase* algorithm)
    : m_AlgorithmBase(algorithm)
  {
  }

  // Probes float interfaces only, in all four pairings of 2D and 3D. The mixed pairings count
  // here, although CheckData answers unsupportedDimension for an algorithm whose two dimensions
  // differ.
  bool CRGAlgorithmHelper::HasImageAlgorithmInterface(const crg::algorithm::RegistrationAlgorithmBase* algorithm)
  {
    return algorithm != nullptr &&
           (detail::hasFloatImageInterface<2, 2>(algorithm) || detail::hasFloatImageInterface<3, 3>(algorithm) ||
            detail::hasFloatImageInterface<2, 3>(algorithm) || detail::hasFloatImageInterface<3, 2>(algorithm));
  }

  // Gives an empty string when there is nothing to refuse: for null data, data that is no image,
  // an uninitialised image or one with a single component per pixel. The order of the tests
  // matters, as the pixel type is read only once the image is known to exist and to be
  // initialised. An image with 3 components per pixel gets the text, with the caller's wording for
  // the image inserted from what.
  std::string CRGAlgorithmHelper::ColourImageRefusal(const BaseData* data, const std::string& what)
  {
    const auto* image = dynamic_cast<const Image*>(data);
    if (image == nullptr || !image->IsInitialized() || image->GetPixelType(0).GetNumberOfComponents() <= 1)
    {
      return {};
    }
    const PixelType type = image->GetPixelType(0);
    return "The " + what + " is a colour image (" + std::to_string(type.GetNumberOfComponents()) + " components of " +
           type.GetComponentTypeAsString() + " a pixel): the algorithm takes scalar images only.";
  }

  bool CRGAlgorithmHelper::HasPointSetAlgorithmInterface(const crg::algorithm::RegistrationAlgorithmBase* algorithm)
  {
    return algorithm != nullptr && dynamic_cast<const detail::PointSetInterface*>(algorithm) != nullptr;
  }

  // Refuses unequal dimensions and those above 3 before it looks for a typed interface, so the two
  // casts below need to cover only 2D to 2D and 3D to 3D.
  crg::core::RegistrationBase::Pointer CRGAlgorithmHelper::GetRegistration() const
  {
    if (m_AlgorithmBase.IsNull())
    {
      crgGenericDefaultExceptionMacro(<< "Error, cannot get registration. Helper has no algorithm defined.");
    }
    const unsigned int movingDimension = m_AlgorithmBase->getMovingDimensions();
    const unsigned int targetDimension = m_AlgorithmBase->getTargetDimensions();
    if (movingDimension != targetDimension)
    {
      crgGenericDefaultExceptionMacro(<< "Error, algorithm instance has unequal dimensionality and is therefore not "
                                         "supported in the current version of CRGAlgorithmHelper.");
    }
    if (movingDimension > 3)
    {
      crgGenericDefaultExceptionMacro(<< "Error, algorithm instance has a dimensionality larger than 3 and is "
                                         "therefore not supported in the current version of CRGAlgorithmHelper.");
    }

    // Remains null if the algorithm offers neither interface, for example when both of its
    // dimensions are 1, which passes the checks above.
    crg::core::RegistrationBase::Pointer result;
    if (auto* interface2D =
          dynamic_cast<crg::algorithm::facet::RegistrationAlgorithmInterface<2, 2>*>(m_AlgorithmBase.GetPointer()))
    {
      result = interface2D->getRegistration().GetPointer();
    }
    if (auto* interface3D =
          dynamic_cast<crg::algorithm::facet::RegistrationAlgorithmInterface<3, 3>*>(m_AlgorithmBase.GetPointer()))
    {
      result = interface3D->getRegistration().GetPointer();
    }
    return result;
  }

  CRGRegistrationWrapper::Pointer CRGAlgorithmHelper::GetVREXRegistrationWrapper() const
  {
    if (m_AlgorithmBase.IsNull())
    {
      crgGenericDefaultExceptionMacro(<< "Error, cannot get registration. Helper has no algorithm defined.");
    }
    auto registration = GetRegistration();
    return CRGRegistrationWrapper::New(registration);
  }

  // The return value and the code in result answer different questions: result tells how the data
  // fits, the return value whether it may be used under the current casting setting. Null inputs
  // are refused by exception instead of a code.
  bool CRGAlgorithmHelper::CheckData(const BaseData* moving, const BaseData* target, CheckError::Type& result) const
  {
    detail::refuseMissingInputs(m_AlgorithmBase, moving, target);

    m_Error = CheckError::unsupportedData;
    const unsigned int movingDimension = m_AlgorithmBase->getMovingDimensions();
    if (movingDimension != m_AlgorithmBase->getTargetDimensions())
    {
      m_Error = CheckError::unsupportedDimension;
    }
    else
    {
      // Both sides must be of the same kind. An image paired with a point set enters neither
      // branch below and keeps the unsupportedData set at the start.
      const auto* movingPointSet = dynamic_cast<const PointSet*>(moving);
      const auto* targetPointSet = dynamic_cast<const PointSet*>(target);
      const auto* movingImage = dynamic_cast<const Image*>(moving);
      const auto* targetImage = dynamic_cast<const Image*>(target);
      if (movingPointSet != nullptr && targetPointSet != nullptr)
      {
        m_Error = HasPointSetAlgorithmInterface(m_AlgorithmBase) ? CheckError::usableAsIs : CheckError::unsupportedData;
      }
      else if (movingImage != nullptr && targetImage != nullptr)
      {
        if (movingDimension == 3)
        {
          m_Error = detail::checkImages<3>(m_AlgorithmBase, movingImage, targetImage);
        }
        else if (movingDimension == 2)
        {
          m_Error = detail::checkImages<2>(m_AlgorithmBase, movingImage, targetImage);
        }
        else
        {
          m_Error = CheckError::unsupportedDimension;
        }
      }
    }

    // The code is handed out even when the answer is false. With usableAfterCasting and casting
    // switched off, the caller gets false but can still see from result that allowing casts would
    // change the answer.
    result = m_Error;
    return m_Error == CheckError::usableAsIs || (m_Error == CheckError::usableAfterCasting && m_AllowImageCasting);
  }

  // Takes effect at the next CheckData call; a code already stored in m_Error does not depend on
  // this setting.
  void CRGAlgorithmHelper::SetAllowImageCasting(bool allowCasting)
  {
    m_AllowImageCasting = allowCasting;
  }

  bool CRGAlgorithmHelper::GetAllowImageCasting() const
  {
    return m_AllowImageCasting;
  }

  // Accepts two point sets or two images, and raises an exception for every other pairing. Point
  // sets are tried first and leave the method early, so the image checks further down never see
  // them.
  void CRGAlgorithmHelper::SetData(const BaseData* moving, const BaseData* target)
  {
    detail::refuseMissingInputs(m_AlgorithmBase, moving, target);
    const unsigned int dimension = m_AlgorithmBase->getMovingDimensions();
    if (dimension != m_AlgorithmBase->getTargetDimensions())
    {
      crgGenericDefaultExceptionMacro(<< "Error, cannot set data. Current version of CRGAlgorithmHelper only supports "
                                         "images/point sets with same dimensionality.");
    }

    const auto* movingPointSet = dynamic_cast<const PointSet*>(moving);
    const auto* targetPointSet = dynamic_cast<const PointSet*>(target);
    if (movingPointSet != nullptr && targetPointSet != nullptr)
    {
      auto* pointSetInterface = dynamic_cast<detail::PointSetInterface*>(m_AlgorithmBase.GetPointer());
      if (pointSetInterface == nullptr)
      {
        crgGenericDefaultExceptionMacro(<< "Error, cannot set data. Algorithm does not support point sets.");
      }
      // Only the point set at index 0 of each side is converted and handed over; further ones in
      // the same object are not used.
      auto movingPoints = PointSetMappingHelper::ConvertPointSetVREXtoCRG(movingPointSet->GetPointSet(0));
      pointSetInterface->setMovingPointSet(movingPoints);
      auto targetPoints = PointSetMappingHelper::ConvertPointSetVREXtoCRG(targetPointSet->GetPointSet(0));
      pointSetInterface->setTargetPointSet(targetPoints);
      return;
    }

    // Anything else than two images (or images of a dimension the helper cannot dispatch) is
    // refused, so that the algorithm never keeps registering its previous inputs unnoticed.
    const auto* movingImage = dynamic_cast<const Image*>(moving);
    const auto* targetImage = dynamic_cast<const Image*>(target);
    if (movingImage == nullptr || targetImage == nullptr || (dimension != 2 && dimension != 3))
    {
      crgGenericDefaultExceptionMacro(<< "Error, cannot set data. Data is not supported by the algorithm.");
    }
    // The dimension is 2 or 3 at this point, so the else branch means 2D. Either function finds
    // the pixel types of both images and calls back DoSetImages on this helper with the typed
    // views.
    if (dimension == 3)
    {
      detail::handOverImages3D(*this, movingImage, targetImage);
    }
    else
    {
      detail::handOverImages2D(*this, movingImage, targetImage);
    }
  }
} // namespace vrex
