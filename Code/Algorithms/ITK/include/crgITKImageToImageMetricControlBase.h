#ifndef CRG_ITK_IMAGE_TO_IMAGE_METRIC_CONTROL_BASE_H
#define CRG_ITK_IMAGE_TO_IMAGE_METRIC_CONTROL_BASE_H

#include "crgITKImageToImageMetricControlInterface.h"

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** Common part of the controls of one concrete image-to-image metric class: holds the metric
       * and answers every metric getter with it. The optimisation direction is the deriving
       * control's. No locks. */
      template <class TConcreteMetric>
      class ITKImageToImageMetricControlBase
        : public ITKImageToImageMetricControlInterface<typename TConcreteMetric::MovingImageType,
                                                       typename TConcreteMetric::FixedImageType>
      {
      public:
        using Self = ITKImageToImageMetricControlBase<TConcreteMetric>;
        using Superclass = ITKImageToImageMetricControlInterface<typename TConcreteMetric::MovingImageType,
                                                                 typename TConcreteMetric::FixedImageType>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        itkTypeMacro(ITKImageToImageMetricControlBase, ITKImageToImageMetricControlInterface);

        using ConcreteMetricType = TConcreteMetric;
        using ConcreteMetricPointer = typename ConcreteMetricType::Pointer;
        using typename Superclass::CostFunctionBaseType;
        using typename Superclass::SVCostFunctionBaseType;
        using typename Superclass::ImageToImageMetricBaseType;

        CostFunctionBaseType* getCostFunction() override;
        const CostFunctionBaseType* getCostFunction() const override;
        SVCostFunctionBaseType* getSVCostFunction() override;
        const SVCostFunctionBaseType* getSVCostFunction() const override;
        ImageToImageMetricBaseType* getImageToImageMetric() override;
        const ImageToImageMetricBaseType* getImageToImageMetric() const override;

        /** Stores the metric and marks the control modified (also for the stored metric). Throws for
         * null, keeping the stored metric. */
        virtual void setMetric(ConcreteMetricType* pMetric);
        virtual ConcreteMetricType* getConcreteMetric();
        virtual const ConcreteMetricType* getConcreteMetric() const;

        /** The later of the control's and the metric's modification time. */
        ::itk::ModifiedTimeType GetMTime() const override;

      protected:
        ITKImageToImageMetricControlBase();
        ~ITKImageToImageMetricControlBase() override;

        void PrintSelf(std::ostream& os, ::itk::Indent indent) const override;

        ConcreteMetricPointer _spMetric;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#include "crgITKImageToImageMetricControlBase.hxx"

#endif
