/*
 * Declares the abstract access to a metric control's metric as ITK's single-valued cost function,
 * the type whose value is one number and whose derivative is one array. Deriving controls supply
 * the metric through both getters; nothing is stored here.
 */
#ifndef CRG_ITK_SV_METRIC_CONTROL_INTERFACE_H
#define CRG_ITK_SV_METRIC_CONTROL_INTERFACE_H

#include "crgITKMetricControlInterface.h"

#include <itkSingleValuedCostFunction.h>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** Control of a single-valued ITK metric. */
      class ITKSVMetricControlInterface : public ITKMetricControlInterface
      {
      public:
        using Self = ITKSVMetricControlInterface;
        using Superclass = ITKMetricControlInterface;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        using SVCostFunctionBaseType = ::itk::SingleValuedCostFunction;

        const char* GetNameOfClass() const override;

        // The const overload keeps holders of a const control from changing the metric.
        virtual SVCostFunctionBaseType* getSVCostFunction() = 0;
        virtual const SVCostFunctionBaseType* getSVCostFunction() const = 0;

      protected:
        ITKSVMetricControlInterface();
        ~ITKSVMetricControlInterface() override;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
