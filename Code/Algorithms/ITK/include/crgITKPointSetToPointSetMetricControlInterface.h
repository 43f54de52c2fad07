/*
 * Adds point-set typing to the general multi-valued metric control, so that callers can reach the
 * metric as ITK's point-set metric base without knowing its concrete class. The class stores
 * nothing itself; derived classes supply the metric through the two pure virtual getters.
 */
#ifndef CRG_ITK_POINT_SET_TO_POINT_SET_METRIC_CONTROL_INTERFACE_H
#define CRG_ITK_POINT_SET_TO_POINT_SET_METRIC_CONTROL_INTERFACE_H

#include "crgITKMVMetricControlInterface.h"

#include <itkPointSetToPointSetMetric.h>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** Control of an ITK point-set-to-point-set metric between a moving and a target point set
       * (ITK's fixed point set is the target). */
      template <class TMovingPointSet, class TTargetPointSet>
      class ITKPointSetToPointSetMetricControlInterface : public ITKMVMetricControlInterface
      {
      public:
        using Self = ITKPointSetToPointSetMetricControlInterface<TMovingPointSet, TTargetPointSet>;
        using Superclass = ITKMVMetricControlInterface;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        itkTypeMacro(ITKPointSetToPointSetMetricControlInterface, ITKMVMetricControlInterface);

        using MovingPointSetType = TMovingPointSet;
        using TargetPointSetType = TTargetPointSet;
        using PointSetToPointSetMetricBaseType = ::itk::PointSetToPointSetMetric<TTargetPointSet, TMovingPointSet>;

        // The returned type lists the target point set first, since ITK's metric template expects
        // fixed before moving, whereas this class takes moving first. Swapping them goes unnoticed
        // by the compiler when both types are equal.
        virtual PointSetToPointSetMetricBaseType* getPointSetToPointSetMetric() = 0;
        virtual const PointSetToPointSetMetricBaseType* getPointSetToPointSetMetric() const = 0;

        ITKPointSetToPointSetMetricControlInterface(const Self&) = delete;
        Self& operator=(const Self&) = delete;

      protected:
        ITKPointSetToPointSetMetricControlInterface() = default;
        // Protected because instances are reference counted: they are released through smart
        // pointers, not by a direct delete.
        ~ITKPointSetToPointSetMetricControlInterface() override = default;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
