/*
 * Lets code that knows an algorithm only by its moving and target image types reach its metric
 * control, without naming the concrete metric or algorithm class.
 */
#ifndef CRG_ITK_IMAGE_TO_IMAGE_METRIC_GETTER_INTERFACE_H
#define CRG_ITK_IMAGE_TO_IMAGE_METRIC_GETTER_INTERFACE_H

#include "crgITKImageToImageMetricControlInterface.h"

namespace crg
{
  namespace algorithm
  {
    namespace facet
    {
      /** Facet through which users reach the image-to-image metric control of an algorithm.
       * Stateless. */
      template <class TMovingImage, class TTargetImage>
      class ITKImageToImageMetricGetterInterface
      {
      public:
        using MetricControlType = ::crg::algorithm::itk::ITKImageToImageMetricControlInterface<TMovingImage, TTargetImage>;

        // The returned raw pointer holds no reference, so a caller that keeps the control must
        // store it in a SmartPointer.
        virtual MetricControlType* getITKMetricControl() = 0;
        virtual const MetricControlType* getITKMetricControl() const = 0;

        virtual ~ITKImageToImageMetricGetterInterface() = default;

      protected:
        ITKImageToImageMetricGetterInterface() = default;
        // Deleting the copy operations here also deletes the implicitly generated ones of deriving
        // classes.
        ITKImageToImageMetricGetterInterface(const ITKImageToImageMetricGetterInterface&) = delete;
        ITKImageToImageMetricGetterInterface& operator=(const ITKImageToImageMetricGetterInterface&) = delete;
      };
    } // namespace facet
  }   // namespace algorithm
} // namespace crg

#endif
