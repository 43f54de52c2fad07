#ifndef CRG_ITK_IMAGE_TO_IMAGE_METRIC_CONTROL_INTERFACE_H
#define CRG_ITK_IMAGE_TO_IMAGE_METRIC_CONTROL_INTERFACE_H

#include "crgITKSVMetricControlInterface.h"

#include <itkImageToImageMetric.h>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** Control of an ITK image-to-image metric between a moving and a target image type,
       * independent of the concrete metric class. */
      template <class TMovingImage, class TTargetImage>
      class ITKImageToImageMetricControlInterface : public ITKSVMetricControlInterface
      {
      public:
        using Self = ITKImageToImageMetricControlInterface<TMovingImage, TTargetImage>;
        using Superclass = ITKSVMetricControlInterface;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        itkTypeMacro(ITKImageToImageMetricControlInterface, ITKSVMetricControlInterface);

        using MovingImageType = TMovingImage;
        using TargetImageType = TTargetImage;
        /** ITK's fixed image is the target image. */
        using ImageToImageMetricBaseType = ::itk::ImageToImageMetric<TTargetImage, TMovingImage>;

        virtual ImageToImageMetricBaseType* getImageToImageMetric() = 0;
        virtual const ImageToImageMetricBaseType* getImageToImageMetric() const = 0;

      protected:
        ITKImageToImageMetricControlInterface() = default;
        ~ITKImageToImageMetricControlInterface() override = default;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
