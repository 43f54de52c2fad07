#ifndef CRG_ITK_EUCLIDEAN_DISTANCE_POINT_METRIC_H
#define CRG_ITK_EUCLIDEAN_DISTANCE_POINT_METRIC_H

#include "crgITKPointSetToPointSetMetricControlBase.h"
#include "crgIndexedEuclideanDistancePointMetric.h"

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

      /** Control of a Euclidean distance point metric (distance of every moving point to its
       * closest target point, no point pairs assumed): creates the metric, which keeps its
       * defaults, and minimises it. */
      template <class TConcreteMetric>
      class EuclideanDistancePointMetricControlBase : public ITKPointSetToPointSetMetricControlBase<TConcreteMetric>
      {
      public:
        using ConcreteMetricType = TConcreteMetric;
        using Self = EuclideanDistancePointMetricControlBase<TConcreteMetric>;
        using Superclass = ITKPointSetToPointSetMetricControlBase<TConcreteMetric>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        itkTypeMacro(ITKMetricControl, ITKPointSetToPointSetMetricControlBase);

        /** Distances are minimised. */
        bool minimizeToOptimize() const override { return true; }
        bool maximizeToOptimize() const override { return false; }

        EuclideanDistancePointMetricControlBase(const Self&) = delete;
        Self& operator=(const Self&) = delete;

      protected:
        EuclideanDistancePointMetricControlBase()
        {
          typename ConcreteMetricType::Pointer spMetric = ConcreteMetricType::New();
          this->setMetric(spMetric);
        }
        ~EuclideanDistancePointMetricControlBase() override = default;
      };

      /** Control of ITK's Euclidean distance point metric (exhaustive closest-point search). */
      template <class TTargetPointSet, class TMovingPointSet, class TDistanceMap>
      class ITKMetricControl<::itk::EuclideanDistancePointMetric<TTargetPointSet, TMovingPointSet, TDistanceMap>>
        : public EuclideanDistancePointMetricControlBase<
            ::itk::EuclideanDistancePointMetric<TTargetPointSet, TMovingPointSet, TDistanceMap>>
      {
      public:
        using ConcreteMetricType = ::itk::EuclideanDistancePointMetric<TTargetPointSet, TMovingPointSet, TDistanceMap>;
        using Self = ITKMetricControl<ConcreteMetricType>;
        using Superclass = EuclideanDistancePointMetricControlBase<ConcreteMetricType>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        itkNewMacro(Self);

      protected:
        ITKMetricControl() = default;
        ~ITKMetricControl() override = default;
      };

      /** Control of the same metric with its closest points found through a k-d tree
       * (crgIndexedEuclideanDistancePointMetric.h); its values are those of ITK's metric. */
      template <class TTargetPointSet, class TMovingPointSet, class TDistanceMap>
      class ITKMetricControl<IndexedEuclideanDistancePointMetric<TTargetPointSet, TMovingPointSet, TDistanceMap>>
        : public EuclideanDistancePointMetricControlBase<
            IndexedEuclideanDistancePointMetric<TTargetPointSet, TMovingPointSet, TDistanceMap>>
      {
      public:
        using ConcreteMetricType = IndexedEuclideanDistancePointMetric<TTargetPointSet, TMovingPointSet, TDistanceMap>;
        using Self = ITKMetricControl<ConcreteMetricType>;
        using Superclass = EuclideanDistancePointMetricControlBase<ConcreteMetricType>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        itkNewMacro(Self);

      protected:
        ITKMetricControl() = default;
        ~ITKMetricControl() override = default;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
