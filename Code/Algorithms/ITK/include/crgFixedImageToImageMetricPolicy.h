/*
 * Makes the metric held by a sealed policy reachable from outside. The class joins the policy
 * base, which owns the metric access, with a getter facet whose image types are taken from the
 * concrete metric, moving type first. Both getters forward to getMetricInternal() of the base and
 * keep no state of their own.
 */
#ifndef CRG_FIXED_IMAGE_TO_IMAGE_METRIC_POLICY_H
#define CRG_FIXED_IMAGE_TO_IMAGE_METRIC_POLICY_H

#include "crgITKImageToImageMetricGetterInterface.h"
#include "crgSealedImageToImageMetricPolicy.h"

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** Metric policy with one metric of a fixed class, reachable by users through its control. */
      template <class TConcreteMetric>
      class FixedImageToImageMetricPolicy
        : public SealedImageToImageMetricPolicy<TConcreteMetric>,
          public facet::ITKImageToImageMetricGetterInterface<typename TConcreteMetric::MovingImageType,
                                                             typename TConcreteMetric::FixedImageType>
      {
      public:
        using GetterFacetType =
          facet::ITKImageToImageMetricGetterInterface<typename TConcreteMetric::MovingImageType,
                                                      typename TConcreteMetric::FixedImageType>;
        using typename GetterFacetType::MetricControlType;

        // The base depends on the template parameter, so without this-> the compiler would not
        // find getMetricInternal().
        MetricControlType* getITKMetricControl() override { return this->getMetricInternal(); }
        const MetricControlType* getITKMetricControl() const override { return this->getMetricInternal(); }

        ~FixedImageToImageMetricPolicy() override = default;

      protected:
        FixedImageToImageMetricPolicy() = default;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
