#ifndef CRG_IMAGE_REGISTRATION_ALGORITHM_INTERFACE_H
#define CRG_IMAGE_REGISTRATION_ALGORITHM_INTERFACE_H

#include <itkSmartPointer.h>

namespace crg
{
  namespace algorithm
  {
    namespace facet
    {
      /** Facet of algorithms that take a moving and a target image of exactly these ITK image types;
       * users reach it by cross-casting the algorithm. Stateless. */
      template <class TMovingImage, class TTargetImage>
      class ImageRegistrationAlgorithmInterface
      {
      public:
        using MovingImageType = TMovingImage;
        using TargetImageType = TTargetImage;
        using MovingImageConstPointer = ::itk::SmartPointer<const MovingImageType>;
        using TargetImageConstPointer = ::itk::SmartPointer<const TargetImageType>;

        virtual MovingImageConstPointer getMovingImage() const = 0;
        virtual TargetImageConstPointer getTargetImage() const = 0;
        /** The algorithm keeps the image (null allowed). */
        virtual void setMovingImage(const MovingImageType* pMovingImage) = 0;
        /** The algorithm keeps the image (null allowed). */
        virtual void setTargetImage(const TargetImageType* pTargetImage) = 0;

        virtual ~ImageRegistrationAlgorithmInterface() = default;

      protected:
        ImageRegistrationAlgorithmInterface() = default;
        ImageRegistrationAlgorithmInterface(const ImageRegistrationAlgorithmInterface&) = delete;
        ImageRegistrationAlgorithmInterface& operator=(const ImageRegistrationAlgorithmInterface&) = delete;
      };
    } // namespace facet
  }   // namespace algorithm
} // namespace crg

#endif
