/*
 * Stores the two input images and stamps each one when a different image object is set. The
 * setters compare addresses, take a reference and then renew the stamp; the getters hand out
 * further references. A derived algorithm can compare the stamps with its own times to see whether
 * an input was exchanged since its last computation. Nothing here locks.
 */
#ifndef CRG_IMAGE_REGISTRATION_ALGORITHM_BASE_HXX
#define CRG_IMAGE_REGISTRATION_ALGORITHM_BASE_HXX

#include "crgImageRegistrationAlgorithmBase.h"

namespace crg
{
  namespace algorithm
  {
    // Both images start null and both stamps at zero.
    template <class TMovingImage, class TTargetImage>
    ImageRegistrationAlgorithmBase<TMovingImage, TTargetImage>::ImageRegistrationAlgorithmBase() = default;

    template <class TMovingImage, class TTargetImage>
    ImageRegistrationAlgorithmBase<TMovingImage, TTargetImage>::~ImageRegistrationAlgorithmBase() = default;

    template <class TMovingImage, class TTargetImage>
    typename ImageRegistrationAlgorithmBase<TMovingImage, TTargetImage>::MovingImageConstPointer
    ImageRegistrationAlgorithmBase<TMovingImage, TTargetImage>::getMovingImage() const
    {
      // The returned smart pointer holds its own reference, so the image outlives a later
      // setMovingImage.
      return _spMovingImage;
    }

    template <class TMovingImage, class TTargetImage>
    typename ImageRegistrationAlgorithmBase<TMovingImage, TTargetImage>::TargetImageConstPointer
    ImageRegistrationAlgorithmBase<TMovingImage, TTargetImage>::getTargetImage() const
    {
      return _spTargetImage;
    }

    template <class TMovingImage, class TTargetImage>
    void ImageRegistrationAlgorithmBase<TMovingImage, TTargetImage>::setMovingImage(const MovingImageType* pMovingImage)
    {
      // Only the address counts: new pixel values in the same image object leave the stamp as it
      // is, and so does setting null while null is stored.
      if (pMovingImage != _spMovingImage.GetPointer())
      {
        // Releases the reference to the former image, which is destroyed if this was the last one.
        _spMovingImage = pMovingImage;
        _movingImageMTime.Modified();
      }
    }

    template <class TMovingImage, class TTargetImage>
    void ImageRegistrationAlgorithmBase<TMovingImage, TTargetImage>::setTargetImage(const TargetImageType* pTargetImage)
    {
      if (pTargetImage != _spTargetImage.GetPointer())
      {
        _spTargetImage = pTargetImage;
        // ITK draws stamps from one global counter, so a target set after the moving image has the
        // larger stamp.
        _targetImageMTime.Modified();
      }
    }

    template <class TMovingImage, class TTargetImage>
    void ImageRegistrationAlgorithmBase<TMovingImage, TTargetImage>::PrintSelf(std::ostream& os,
                                                                               ::itk::Indent indent) const
    {
      os << indent << "Moving image: " << _spMovingImage.GetPointer() << std::endl;
      os << indent << "Target image: " << _spTargetImage.GetPointer() << std::endl;
    }

    template <class TMovingImage, class TTargetImage>
    typename ImageRegistrationAlgorithmBase<TMovingImage, TTargetImage>::MTimeType
    ImageRegistrationAlgorithmBase<TMovingImage, TTargetImage>::getMovingImageMTime() const
    {
      return _movingImageMTime.GetMTime();
    }

    template <class TMovingImage, class TTargetImage>
    typename ImageRegistrationAlgorithmBase<TMovingImage, TTargetImage>::MTimeType
    ImageRegistrationAlgorithmBase<TMovingImage, TTargetImage>::getTargetImageMTime() const
    {
      return _targetImageMTime.GetMTime();
    }
  } // namespace algorithm
} // namespace crg

#endif
