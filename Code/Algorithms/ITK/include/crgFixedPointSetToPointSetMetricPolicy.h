/*
 * Opens the metric control of a sealed point-set metric policy to users of the getter facet. Both
 * bases deal with getITKMetricControl(), so the overrides here join them: a call through the facet
 * is passed on to the policy base, which supplies the control.
 */
#ifndef CRG_FIXED_POINT_SET_TO_POINT_SET_METRIC_POLICY_H
#define CRG_FIXED_POINT_SET_TO_POINT_SET_METRIC_POLICY_H

#include "crgITKPointSetToPointSetMetricGetterInterface.h"
#include "crgSealedPointSetToPointSetMetricPolicy.h"

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** The sealed point-set metric policy plus the getter facet through which users reach the
       * metric control. Include the header that specialises ITKMetricControl for TConcreteMetric
       * (e.g. crgITKEuclideanDistancePointMetric.h) before instantiating. */
      template <class TConcreteMetric>
      class FixedPointSetToPointSetMetricPolicy
        : public SealedPointSetToPointSetMetricPolicy<TConcreteMetric>,
          public facet::ITKPointSetToPointSetMetricGetterInterface<typename TConcreteMetric::MovingPointSetType,
                                                                   typename TConcreteMetric::FixedPointSetType>
      {
      public:
        using Self = FixedPointSetToPointSetMetricPolicy<TConcreteMetric>;
        using Superclass = SealedPointSetToPointSetMetricPolicy<TConcreteMetric>;
        using GetterFacetType =
          facet::ITKPointSetToPointSetMetricGetterInterface<typename TConcreteMetric::MovingPointSetType,
                                                            typename TConcreteMetric::FixedPointSetType>;
        using typename Superclass::ConcreteMetricControlType;

        // The Superclass:: qualifier is essential, because an unqualified call would resolve to
        // this same override and recurse without end. The return type is the concrete control, so
        // it has to be the facet's own return type or a class derived from it.
        ConcreteMetricControlType* getITKMetricControl() override { return Superclass::getITKMetricControl(); }
        const ConcreteMetricControlType* getITKMetricControl() const override
        {
          return Superclass::getITKMetricControl();
        }

        ~FixedPointSetToPointSetMetricPolicy() override = default;

        FixedPointSetToPointSetMetricPolicy(const Self&) = delete;
        Self& operator=(const Self&) = delete;

      protected:
        // Has to be declared explicitly, since the deleted copy constructor suppresses the
        // implicit default constructor.
        FixedPointSetToPointSetMetricPolicy() = default;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
