#ifndef CRG_ITK_POINT_SET_TO_POINT_SET_METRIC_CONTROL_BASE_H
#define CRG_ITK_POINT_SET_TO_POINT_SET_METRIC_CONTROL_BASE_H

#include "crgITKPointSetToPointSetMetricControlInterface.h"

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** Holds one concrete ITK point-set metric; every metric getter of every interface level
       * returns it. The control's modification time includes the metric's, so a changed metric
       * setting outdates the registration of the owning algorithm. No locks. */
      template <class TConcreteMetric>
      class ITKPointSetToPointSetMetricControlBase
        : public ITKPointSetToPointSetMetricControlInterface<typename TConcreteMetric::MovingPointSetType,
                                                             typename TConcreteMetric::FixedPointSetType>
      {
      public:
        using Self = ITKPointSetToPointSetMetricControlBase<TConcreteMetric>;
        using Superclass = ITKPointSetToPointSetMetricControlInterface<typename TConcreteMetric::MovingPointSetType,
                                                                       typename TConcreteMetric::FixedPointSetType>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        itkTypeMacro(ITKPointSetToPointSetMetricControlBase, ITKPointSetToPointSetMetricControlInterface);

        using ConcreteMetricType = TConcreteMetric;
        using ConcreteMetricPointer = typename ConcreteMetricType::Pointer;
        using typename Superclass::PointSetToPointSetMetricBaseType;
        using typename Superclass::MVCostFunctionBaseType;
        using typename Superclass::CostFunctionBaseType;

        /** Stores the metric (replacing the previous one) and marks the control modified, also for
         * the metric already stored. Throws for null and keeps the previous metric. */
        virtual void setMetric(ConcreteMetricType* pMetric);

        virtual ConcreteMetricType* getConcreteMetric();
        virtual const ConcreteMetricType* getConcreteMetric() const;

        CostFunctionBaseType* getCostFunction() override;
        const CostFunctionBaseType* getCostFunction() const override;
        MVCostFunctionBaseType* getMVCostFunction() override;
        const MVCostFunctionBaseType* getMVCostFunction() const override;
        PointSetToPointSetMetricBaseType* getPointSetToPointSetMetric() override;
        const PointSetToPointSetMetricBaseType* getPointSetToPointSetMetric() const override;

        /** The larger of the control's own and the metric's modification time. */
        ::itk::ModifiedTimeType GetMTime() const override;

        ITKPointSetToPointSetMetricControlBase(const Self&) = delete;
        Self& operator=(const Self&) = delete;

      protected:
        ITKPointSetToPointSetMetricControlBase();
        ~ITKPointSetToPointSetMetricControlBase() override;

      private:
        ConcreteMetricPointer _spMetric;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#include "crgITKPointSetToPointSetMetricControlBase.hxx"

#endif
