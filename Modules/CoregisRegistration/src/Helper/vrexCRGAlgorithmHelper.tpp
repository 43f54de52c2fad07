#ifndef VREX_CRG_ALGORITHM_HELPER_TPP
#define VREX_CRG_ALGORITHM_HELPER_TPP

// Internal to the module: the typed image hand-over and the two-image
// dispatch. The module instantiates the hand-over for every pixel-type pair
// per dimension (vrexCRGAlgorithmHelper2D.cpp, vrexCRGAlgorithmHelper3D.cpp);
// tests include this file to call it directly.

#include "vrexCRGAlgorithmHelper.h"

#include <crgExceptionObject.h>
#include <crgImageRegistrationAlgorithmInterface.h>
#include <vrexAccessByItkException.h>
#include <vrexImage.h>
#include <vrexImageAccessByItk.h>
#include <vrexImageToItk.h>

#include <itkCastImageFilter.h>
#include <itkImageDuplicator.h>

#include <string>
#include <utility>

namespace vrex
{
  namespace detail
  {
    /** Calls f(T()) for each of the helper's pixel types, in dispatch order, until it returns
     * true. */
    template <class TFunctor>
    bool forEachHandOverPixelType(TFunctor&& f)
    {
      return f(int()) || f(static_cast<unsigned int>(0)) || f(short()) || f(static_cast<unsigned short>(0)) ||
             f(char()) || f(static_cast<unsigned char>(0)) || f(double()) || f(float());
    }

    /** Views moving and target as itk::Image<TM, D> and itk::Image<TT, D> of their own pixel
     * types and calls f(movingView, targetView). Throws vrex::AccessByItkException for an image
     * of another dimension or for a pair outside the eight scalar pixel types. */
    template <unsigned int VDimension, class TFunctor>
    void accessTwoImagesByItk(const Image* moving, const Image* target, TFunctor&& f)
    {
      const PixelType movingType = moving->GetPixelType(0);
      const PixelType targetType = target->GetPixelType(0);
      const_cast<Image*>(moving)->Update();
      const_cast<Image*>(target)->Update();
      const std::string dimensionText = "(" + std::to_string(VDimension) + ")";
      if (moving->GetDimension() != VDimension)
      {
        throw AccessByItkException("Dimension " + std::to_string(moving->GetDimension()) + " is not in " +
                                   dimensionText);
      }
      if (target->GetDimension() != VDimension)
      {
        throw AccessByItkException("Dimension " + std::to_string(target->GetDimension()) + " is not in " +
                                   dimensionText);
      }

      // A colour image has the component type of a scalar one: the list below would seem to hold it.
      for (const auto& [image, role] : { std::make_pair(moving, "moving image"), std::make_pair(target, "target image") })
      {
        const std::string colour = CRGAlgorithmHelper::ColourImageRefusal(image, role);
        if (!colour.empty())
        {
          throw AccessByItkException(colour);
        }
      }

      const bool done = forEachHandOverPixelType([&](auto movingPixel) {
        using TMovingPixel = decltype(movingPixel);
        if (movingType != MakePixelType<itk::Image<TMovingPixel, VDimension>>(1))
        {
          return false;
        }
        return forEachHandOverPixelType([&](auto targetPixel) {
          using TTargetPixel = decltype(targetPixel);
          if (targetType != MakePixelType<itk::Image<TTargetPixel, VDimension>>(1))
          {
            return false;
          }
          auto movingView = ImageToItkImage<TMovingPixel, VDimension>(moving);
          auto targetView = ImageToItkImage<TTargetPixel, VDimension>(target);
          f(movingView.GetPointer(), targetView.GetPointer());
          return true;
        });
      });
      if (!done)
      {
        const std::string d = std::to_string(VDimension);
        throw AccessByItkException("Pixel type " + movingType.GetComponentTypeAsString() + " or pixel type " +
                                   targetType.GetComponentTypeAsString() + " is not in ((int," + d +
                                   "))(( unsigned int," + d + "))(( short," + d + "))(( unsigned short," + d +
                                   "))(( char," + d + "))(( unsigned char," + d + "))((double," + d +
                                   "))(( float," + d + "))");
      }
    }
  } // namespace detail

  template <typename TInImageType, typename TOutImageType>
  typename TOutImageType::Pointer CRGAlgorithmHelper::CastImage(const TInImageType* input) const
  {
    auto caster = itk::CastImageFilter<TInImageType, TOutImageType>::New();
    caster->SetInput(input);
    typename TOutImageType::Pointer result = caster->GetOutput();
    caster->Update();
    return result;
  }

  template <typename TMovingPixel, unsigned int VMovingDimension, typename TTargetPixel, unsigned int VTargetDimension>
  void CRGAlgorithmHelper::DoSetImages(const itk::Image<TMovingPixel, VMovingDimension>* moving,
                                       const itk::Image<TTargetPixel, VTargetDimension>* target)
  {
    using MovingImageType = itk::Image<TMovingPixel, VMovingDimension>;
    using TargetImageType = itk::Image<TTargetPixel, VTargetDimension>;
    using FloatMovingImageType = itk::Image<float, VMovingDimension>;
    using FloatTargetImageType = itk::Image<float, VTargetDimension>;
    using ExactInterface = crg::algorithm::facet::ImageRegistrationAlgorithmInterface<MovingImageType, TargetImageType>;
    using FloatInterface =
      crg::algorithm::facet::ImageRegistrationAlgorithmInterface<FloatMovingImageType, FloatTargetImageType>;

    auto* exactInterface = dynamic_cast<ExactInterface*>(m_AlgorithmBase.GetPointer());
    FloatInterface* floatInterface = nullptr;
    if constexpr (!std::is_same_v<ExactInterface, FloatInterface>)
    {
      floatInterface = dynamic_cast<FloatInterface*>(m_AlgorithmBase.GetPointer());
    }

    if (exactInterface != nullptr)
    {
      auto movingDuplicator = itk::ImageDuplicator<MovingImageType>::New();
      movingDuplicator->SetInputImage(moving);
      movingDuplicator->Update();
      auto targetDuplicator = itk::ImageDuplicator<TargetImageType>::New();
      targetDuplicator->SetInputImage(target);
      targetDuplicator->Update();
      typename MovingImageType::Pointer movingCopy = movingDuplicator->GetOutput();
      typename TargetImageType::Pointer targetCopy = targetDuplicator->GetOutput();
      exactInterface->setTargetImage(targetCopy);
      exactInterface->setMovingImage(movingCopy);
      return;
    }
    if (floatInterface != nullptr)
    {
      if (!m_AllowImageCasting)
      {
        crgGenericDefaultExceptionMacro(<< "Error, cannot set images. CRGAlgorithmHelper has to convert them into "
                                           "Coregis default images, but is not allowed. Please reconfigure helper.");
      }
      auto castTarget = CastImage<TargetImageType, FloatTargetImageType>(target);
      auto castMoving = CastImage<MovingImageType, FloatMovingImageType>(moving);
      floatInterface->setTargetImage(castTarget);
      floatInterface->setMovingImage(castMoving);
      return;
    }
    crgGenericDefaultExceptionMacro(<< "Error, algorithm is not able to use the based images.");
  }
} // namespace vrex

#endif
