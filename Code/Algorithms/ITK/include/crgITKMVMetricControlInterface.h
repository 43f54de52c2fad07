/*
 * Narrows the general metric control to metrics that yield an array of values, adding access to
 * them as ITK's multiple-valued cost function; the direction queries and the general getter stay
 * pure virtual for deriving classes.
 */
#ifndef CRG_ITK_MV_METRIC_CONTROL_INTERFACE_H
#define CRG_ITK_MV_METRIC_CONTROL_INTERFACE_H

#include "crgITKMetricControlInterface.h"

#include <itkMultipleValuedCostFunction.h>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** Control of a multiple-valued ITK metric. */
      class ITKMVMetricControlInterface : public ITKMetricControlInterface
      {
      public:
        using Self = ITKMVMetricControlInterface;
        using Superclass = ITKMetricControlInterface;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        using MVCostFunctionBaseType = ::itk::MultipleValuedCostFunction;

        const char* GetNameOfClass() const override;

        // MultipleValuedCostFunction derives from CostFunction, so one metric object can serve
        // both this getter and getCostFunction.
        virtual MVCostFunctionBaseType* getMVCostFunction() = 0;
        virtual const MVCostFunctionBaseType* getMVCostFunction() const = 0;

      protected:
        ITKMVMetricControlInterface();
        ~ITKMVMetricControlInterface() override;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
