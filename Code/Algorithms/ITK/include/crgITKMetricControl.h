#ifndef CRG_ITK_METRIC_CONTROL_H
#define CRG_ITK_METRIC_CONTROL_H

#include "crgITKImageToImageMetricControlBase.h"

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** Control of an image-to-image metric whose value is optimal when minimal (for example
       * Mattes mutual information). Creates its own metric. No locks. */
      template <class TConcreteMetric>
      class ITKMetricControl : public ITKImageToImageMetricControlBase<TConcreteMetric>
      {
      public:
        using Self = ITKMetricControl<TConcreteMetric>;
        using Superclass = ITKImageToImageMetricControlBase<TConcreteMetric>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        itkTypeMacro(ITKMetricControl, ITKImageToImageMetricControlBase);
        itkNewMacro(Self);

        /** True. */
        bool minimizeToOptimize() const override;
        /** False. */
        bool maximizeToOptimize() const override;

        ITKMetricControl(const Self&) = delete;
        Self& operator=(const Self&) = delete;

      protected:
        ITKMetricControl();
        /** Switches the metric's re-seeding on before releasing it, so that a metric that lives on
         * with another owner samples with a fresh seed. */
        ~ITKMetricControl() override;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#include "crgITKMetricControl.hxx"

#endif
