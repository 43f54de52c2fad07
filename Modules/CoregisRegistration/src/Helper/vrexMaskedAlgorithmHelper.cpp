/*
 * Hands image masks to a registration algorithm in the form of ITK spatial objects. SetMasks
 * rejects unsuitable combinations through CheckSupport, turns the run-time dimension into a
 * template argument, and then converts and passes on each mask. Every conversion leaves its result
 * in m_ConvertResult, so the moving mask must reach the algorithm before the target mask is
 * converted and replaces it. Masks of unsigned char are wrapped directly, while other pixel types
 * are first binarised into a new image.
 */
#include "vrexMaskedAlgorithmHelper.h"

#include <crgExceptionObject.h>
#include <crgMaskedRegistrationAlgorithmInterface.h>
#include <vrexAccessByItkException.h>
#include <vrexImageAccessByItk.h>
#include <vrexImageToItk.h>

#include <itkImageMaskSpatialObject.h>
#include <itkUnaryFunctorImageFilter.h>

#include <string>

namespace vrex
{
  namespace
  {
    /** Inside (1) exactly where the mask value is not 0. */
    template <class TPixel>
    struct Binarise
    {
      // Comparing in the input type, before any narrowing, keeps every non-zero value: 256, -1 and
      // 0.5 all give 1. A floating-point NaN is unequal to 0 and so also counts as inside.
      unsigned char operator()(const TPixel& value) const { return value != TPixel(0) ? 1 : 0; }
      // The functor has no state, so two instances are always equal; ITK compares functors to
      // decide whether a filter has to be marked as modified.
      bool operator==(const Binarise&) const { return true; }
      bool operator!=(const Binarise&) const { return false; }
    };
  } // namespace

  MaskedAlgorithmHelper::MaskedAlgorithmHelper(crg::algorithm::RegistrationAlgorithmBase* algorithm)
    : m_AlgorithmBase(algorithm)
  {
  }

  // Accepts an algorithm that offers the mask interface for 2D or for 3D; null gives false before
  // any cast.
  bool MaskedAlgorithmHelper::HasMaskedRegistrationAlgorithmInterface(
    const crg::algorithm::RegistrationAlgorithmBase* algorithm)
  {
    return algorithm != nullptr &&
           (dynamic_cast<const crg::algorithm::facet::MaskedRegistrationAlgorithmInterface<2, 2>*>(algorithm) !=
              nullptr ||
            dynamic_cast<const crg::algorithm::facet::MaskedRegistrationAlgorithmInterface<3, 3>*>(algorithm) !=
              nullptr);
  }

  // A null mask sets no condition, so calling this with two null masks tests the algorithm alone.
  // A 3D algorithm with a 2D moving mask gives false, whereas a helper without an algorithm
  // throws.
  bool MaskedAlgorithmHelper::CheckSupport(const Image* movingMask, const Image* targetMask) const
  {
    if (m_AlgorithmBase.IsNull())
    {
      crgGenericDefaultExceptionMacro(<< "Error, cannot check data. Helper has no algorithm defined.");
    }
    const unsigned int movingDimension = m_AlgorithmBase->getMovingDimensions();
    const unsigned int targetDimension = m_AlgorithmBase->getTargetDimensions();
    bool result = movingDimension == targetDimension;
    if (movingMask != nullptr)
    {
      result = result && movingMask->GetDimension() == movingDimension;
    }
    if (targetMask != nullptr)
    {
      result = result && targetMask->GetDimension() == targetDimension;
    }
    // Testing the moving dimension is enough here: if the target dimension differs, result is
    // already false and stays so through the && chain.
    if (movingDimension == 3)
    {
      result = result && dynamic_cast<const crg::algorithm::facet::MaskedRegistrationAlgorithmInterface<3, 3>*>(
                           m_AlgorithmBase.GetPointer()) != nullptr;
    }
    else if (movingDimension == 2)
    {
      result = result && dynamic_cast<const crg::algorithm::facet::MaskedRegistrationAlgorithmInterface<2, 2>*>(
                           m_AlgorithmBase.GetPointer()) != nullptr;
    }
    else
    {
      result = false;
    }
    return result;
  }

  bool MaskedAlgorithmHelper::SetMasks(const Image* movingMask, const Image* targetMask)
  {
    if (m_AlgorithmBase.IsNull())
    {
      crgGenericDefaultExceptionMacro(<< "Error, cannot set data. Helper has no algorithm defined.");
    }
    // Unsupported input is reported by the return value and leaves the algorithm's masks
    // untouched; failures during conversion are reported by exceptions.
    if (!CheckSupport(movingMask, targetMask))
    {
      return false;
    }
    const unsigned int movingDimension = m_AlgorithmBase->getMovingDimensions();
    const unsigned int targetDimension = m_AlgorithmBase->getTargetDimensions();
    if (movingDimension == targetDimension && movingDimension == 3)
    {
      return DoSetMasks<3, 3>(movingMask, targetMask);
    }
    if (movingDimension == targetDimension && movingDimension == 2)
    {
      return DoSetMasks<2, 2>(movingMask, targetMask);
    }
    return false;
  }

  // Gives the most recent conversion: after a call to SetMasks with both masks, that is the target
  // mask. Null masks do not reset it, so it can stem from an earlier call. The pointer carries no
  // ownership and the next conversion may replace the object behind it.
  const itk::DataObject* MaskedAlgorithmHelper::GetLastConvertedMask() const
  {
    return m_ConvertResult;
  }

  template <unsigned int VMovingDimension, unsigned int VTargetDimension>
  bool MaskedAlgorithmHelper::DoSetMasks(const Image* movingMask, const Image* targetMask)
  {
    using FacetType = crg::algorithm::facet::MaskedRegistrationAlgorithmInterface<VMovingDimension, VTargetDimension>;
    auto* facet = dynamic_cast<FacetType*>(m_AlgorithmBase.GetPointer());
    if (facet == nullptr)
    {
      return false;
    }

    if (movingMask != nullptr)
    {
      ConvertMask<VMovingDimension>(movingMask, "(VMovingDimension)");
      // m_ConvertResult is held as a general data object, so the dimension-specific type has to be
      // recovered before the facet can take it.
      auto* spatialObject = dynamic_cast<itk::SpatialObject<VMovingDimension>*>(m_ConvertResult.GetPointer());
      if (spatialObject == nullptr)
      {
        crgGenericDefaultExceptionMacro(<< "Error, cannot convert moving mask.");
      }
      facet->setMovingMask(spatialObject);
    }
    else
    {
      // Null is passed on explicitly instead of skipping the call, so the facet is also told when
      // there is no mask.
      facet->setMovingMask(nullptr);
    }

    // By now the moving mask is already set, and it stays set if converting the target mask
    // throws.
    if (targetMask != nullptr)
    {
      ConvertMask<VTargetDimension>(targetMask, "(VTargetDimension)");
      auto* spatialObject = dynamic_cast<itk::SpatialObject<VTargetDimension>*>(m_ConvertResult.GetPointer());
      if (spatialObject == nullptr)
      {
        crgGenericDefaultExceptionMacro(<< "Error, cannot convert target mask.");
      }
      facet->setTargetMask(spatialObject);
    }
    else
    {
      facet->setTargetMask(nullptr);
    }
    return true;
  }

  template <unsigned int VImageDimension>
  void MaskedAlgorithmHelper::ConvertMask(const Image* mask, const char* dimensionName)
  {
    // Checked ahead of the pixel type dispatch so that the exception names the dimension;
    // dimensionName is used for that message only.
    if (mask->GetDimension() != VImageDimension)
    {
      throw AccessByItkException("Dimension " + std::to_string(mask->GetDimension()) + " is not in " + dimensionName);
    }
    AccessByItk<DefaultAccessPixelTypes, DimensionList<VImageDimension>>(mask, [&](auto* view) {
      using ImageType = std::remove_cv_t<std::remove_pointer_t<decltype(view)>>;
      using PixelType = typename ImageType::PixelType;
      if constexpr (std::is_same_v<PixelType, unsigned char>)
      {
        // Non-zero is inside already: the spatial object refers to the mask's own pixels.
        m_ConvertResult = ConvertMaskSO<VImageDimension>(view).GetPointer();
      }
      else
      {
        DoConvertMask<PixelType, VImageDimension>(view);
      }
    });
  }

  template <typename TPixelType, unsigned int VImageDimension>
  void MaskedAlgorithmHelper::DoConvertMask(const itk::Image<TPixelType, VImageDimension>* mask)
  {
    using InputType = itk::Image<TPixelType, VImageDimension>;
    using MaskType = itk::Image<unsigned char, VImageDimension>;
    // Binarised rather than cast: a plain cast would put label 256 or a float 0.5 outside.
    auto filter = itk::UnaryFunctorImageFilter<InputType, MaskType, Binarise<TPixelType>>::New();
    filter->SetInput(mask);
    filter->Update();
    // The smart pointer keeps the binary image alive beyond the filter, until the spatial object
    // made from it holds its own reference.
    typename MaskType::Pointer binary = filter->GetOutput();
    m_ConvertResult = ConvertMaskSO<VImageDimension>(binary).GetPointer();
  }

  template <unsigned int VImageDimension>
  typename itk::SpatialObject<VImageDimension>::Pointer MaskedAlgorithmHelper::ConvertMaskSO(
    const itk::Image<unsigned char, VImageDimension>* mask) const
  {
    auto spatialObject = itk::ImageMaskSpatialObject<VImageDimension>::New();
    spatialObject->SetImage(mask);
    // The base-class smart pointer is built from the raw pointer before the local one lets go, so
    // the object survives the return.
    return spatialObject.GetPointer();
  }
} // namespace vrex
