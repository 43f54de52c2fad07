/*
 * Gives access to an algorithm's metric control through a small abstract class that is independent
 * of the algorithm's concrete type. An implementer returns its control from both getters, and the
 * caller goes on from there to the metric itself.
 */
#ifndef CRG_ITK_POINT_SET_TO_POINT_SET_METRIC_GETTER_INTERFACE_H
#define CRG_ITK_POINT_SET_TO_POINT_SET_METRIC_GETTER_INTERFACE_H

#include "crgITKPointSetToPointSetMetricControlInterface.h"

namespace crg
{
  namespace algorithm
  {
    namespace facet
    {
      /** Facet through which users reach the point-set metric control of an algorithm. Stateless. */
      template <class TMovingPointSet, class TTargetPointSet>
      class ITKPointSetToPointSetMetricGetterInterface
      {
      public:
        using ITKMetricControlType =
          ::crg::algorithm::itk::ITKPointSetToPointSetMetricControlInterface<TMovingPointSet, TTargetPointSet>;

        virtual ITKMetricControlType* getITKMetricControl() = 0;
        // Const access carries through: the const control offers just the const metric getters.
        virtual const ITKMetricControlType* getITKMetricControl() const = 0;

        // Public and virtual, as this class has no reference counting and may be destroyed through
        // a facet pointer.
        virtual ~ITKPointSetToPointSetMetricGetterInterface() = default;

      protected:
        ITKPointSetToPointSetMetricGetterInterface() = default;
        ITKPointSetToPointSetMetricGetterInterface(const ITKPointSetToPointSetMetricGetterInterface&) = delete;
        ITKPointSetToPointSetMetricGetterInterface& operator=(const ITKPointSetToPointSetMetricGetterInterface&) =
          delete;
      };
    } // namespace facet
  }   // namespace algorithm
} // namespace crg

#endif
