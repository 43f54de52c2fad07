#ifndef CRG_SEALED_IMAGE_TO_IMAGE_METRIC_POLICY_H
#define CRG_SEALED_IMAGE_TO_IMAGE_METRIC_POLICY_H

#include "crgITKMetricControl.h"

#include <itkCommand.h>

#include <algorithm>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** Holds the control of the image-to-image metric of an ITK algorithm; created with the
       * policy and never exchanged. Part of its algorithm object. */
      template <class TConcreteMetric>
      class SealedImageToImageMetricPolicy
      {
      public:
        using MetricControlType = ITKMetricControl<TConcreteMetric>;
        using MetricControlPointer = typename MetricControlType::Pointer;
        using MTimeType = ::itk::ModifiedTimeType;

        /** The later of the policy's stamp and the control's modification time. */
        virtual MTimeType GetMTime() const { return std::max(_mTime, _spMetricControl->GetMTime()); }

        virtual ~SealedImageToImageMetricPolicy() = default;

        SealedImageToImageMetricPolicy(const SealedImageToImageMetricPolicy&) = delete;
        SealedImageToImageMetricPolicy& operator=(const SealedImageToImageMetricPolicy&) = delete;

      protected:
        SealedImageToImageMetricPolicy() : _spMetricControl(MetricControlType::New()), _mTime(0) {}

        virtual MetricControlType* getMetricInternal() { return _spMetricControl.GetPointer(); }
        virtual const MetricControlType* getMetricInternal() const { return _spMetricControl.GetPointer(); }

        /** Before and after the algorithm assembles its registration method; empty. */
        virtual void prepareMetric() {}
        virtual void prepareMetricAfterAssembly() {}

        /** Set once by the owning algorithm while it is built. */
        void setComponentChangeCallback(::itk::Command* pCallback) { _spOnChange = pCallback; }

        ::itk::Command::Pointer _spOnChange;

      private:
        MetricControlPointer _spMetricControl;
        MTimeType _mTime;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
