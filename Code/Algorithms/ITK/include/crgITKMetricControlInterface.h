#ifndef CRG_ITK_METRIC_CONTROL_INTERFACE_H
#define CRG_ITK_METRIC_CONTROL_INTERFACE_H

#include <itkCostFunction.h>
#include <itkObject.h>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** Control of an ITK metric: the optimisation direction it needs and the metric itself.
       * Deriving controls keep a reference to their metric. */
      class ITKMetricControlInterface : public ::itk::Object
      {
      public:
        using Self = ITKMetricControlInterface;
        using Superclass = ::itk::Object;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        using CostFunctionBaseType = ::itk::CostFunction;

        const char* GetNameOfClass() const override;

        /** The metric must be minimised to optimise the registration. */
        virtual bool minimizeToOptimize() const = 0;
        /** The metric must be maximised to optimise the registration. */
        virtual bool maximizeToOptimize() const = 0;

        virtual CostFunctionBaseType* getCostFunction() = 0;
        virtual const CostFunctionBaseType* getCostFunction() const = 0;

        ITKMetricControlInterface(const Self&) = delete;
        Self& operator=(const Self&) = delete;

      protected:
        ITKMetricControlInterface();
        ~ITKMetricControlInterface() override;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
