#ifndef CRG_ITK_EUCLIDEAN_DISTANCE_POINT_METRIC_H
#define CRG_ITK_EUCLIDEAN_DISTANCE_POINT_METRIC_H

#include "crgITKPointSetToPointSetMetricControlBase.h"

#include <itkEuclideanDistancePointMetric.h>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** The control of a concrete ITK metric; specialised per metric. */
      template <class TConcreteMetric>
      class ITKMetricControl;

      /** Control of ITK's Euclidean distance point metric (distance of every moving point to its
       * closest target point, no point pairs assumed). The metric keeps ITK's defaults. */
      template <class TTargetPointSet, class TMovingPointSet, class TDistanceMap>
      class ITKMetricControl<::itk::EuclideanDistancePointMetric<TTargetPointSet, TMovingPointSet, TDistanceMap>>
        : public ITKPointSetToPointSetMetricControlBase<
            ::itk::EuclideanDistancePointMetric<TTargetPointSet, TMovingPointSet, TDistanceMap>>
      {
      public:
        using ConcreteMetricType = ::itk::EuclideanDistancePointMetric<TTargetPointSet, TMovingPointSet, TDistanceMap>;
        using Self = ITKMetricControl<ConcreteMetricType>;
        using Superclass = ITKPointSetToPointSetMetricControlBase<ConcreteMetricType>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        itkNewMacro(Self);
        itkTypeMacro(ITKMetricControl, ITKPointSetToPointSetMetricControlBase);

        /** Distances are minimised. */
        bool minimizeToOptimize() const override { return true; }
        bool maximizeToOptimize() const override { return false; }

        ITKMetricControl(const Self&) = delete;
        Self& operator=(const Self&) = delete;

      protected:
        ITKMetricControl()
        {
          typename ConcreteMetricType::Pointer spMetric = ConcreteMetricType::New();
          this->setMetric(spMetric);
        }
        ~ITKMetricControl() override = default;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
