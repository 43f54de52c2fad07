/*
 * Creates the metric on construction, reports minimisation as its fixed direction and re-seeds the
 * metric before letting it go.
 */
#ifndef CRG_ITK_METRIC_CONTROL_HXX
#define CRG_ITK_METRIC_CONTROL_HXX

#include "crgITKMetricControl.h"

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      template <class TConcreteMetric>
      ITKMetricControl<TConcreteMetric>::ITKMetricControl()
      {
        // The this-> is required because the member comes from a base class that depends on the
        // template parameter.
        this->_spMetric = TConcreteMetric::New();
      }

      template <class TConcreteMetric>
      ITKMetricControl<TConcreteMetric>::~ITKMetricControl()
      {
        if (this->_spMetric.IsNotNull())
        {
          // Must come before the pointer is cleared, while the metric can still be reached.
          this->_spMetric->ReinitializeSeed();
        }
        this->_spMetric = nullptr;
      }

      template <class TConcreteMetric>
      bool ITKMetricControl<TConcreteMetric>::minimizeToOptimize() const
      {
        return true;
      }

      template <class TConcreteMetric>
      bool ITKMetricControl<TConcreteMetric>::maximizeToOptimize() const
      {
        return false;
      }
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
