/*
 * Implements a holder that keeps one concrete ITK metric in a smart pointer and hands it out under
 * several static types. The metric enters through setMetric(), which rejects null, so the getters
 * yield null only until the first successful call. They all read the same pointer, and const and
 * non-const versions differ just in the constness of the result. GetMTime() merges the metric's
 * time stamp with the holder's own, so edits made directly on the metric become visible through
 * the holder.
 */
#ifndef CRG_ITK_POINT_SET_TO_POINT_SET_METRIC_CONTROL_BASE_HXX
#define CRG_ITK_POINT_SET_TO_POINT_SET_METRIC_CONTROL_BASE_HXX

#include "crgExceptionObject.h"
#include "crgITKPointSetToPointSetMetricControlBase.h"

#include <algorithm>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      template <class TConcreteMetric>
      ITKPointSetToPointSetMetricControlBase<TConcreteMetric>::ITKPointSetToPointSetMetricControlBase() = default;

      template <class TConcreteMetric>
      ITKPointSetToPointSetMetricControlBase<TConcreteMetric>::~ITKPointSetToPointSetMetricControlBase() = default;

      template <class TConcreteMetric>
      void ITKPointSetToPointSetMetricControlBase<TConcreteMetric>::setMetric(ConcreteMetricType* pMetric)
      {
        // The check comes before the assignment, so a throw leaves both the stored metric and the
        // modification time untouched.
        if (!pMetric)
        {
          crgDefaultExceptionMacro(<< "Cannot set metric. Passed pointer to metric is NULL");
        }
        _spMetric = pMetric;
        // Needed because a new metric may carry an older time stamp than the one it replaces. With
        // control time 5, old metric 9 and new metric 3, GetMTime() would fall from 9 to 5 without
        // this call; the fresh stamp makes it rise instead.
        this->Modified();
      }

      template <class TConcreteMetric>
      typename ITKPointSetToPointSetMetricControlBase<TConcreteMetric>::ConcreteMetricType*
      ITKPointSetToPointSetMetricControlBase<TConcreteMetric>::getConcreteMetric()
      {
        return _spMetric.GetPointer();
      }

      template <class TConcreteMetric>
      const typename ITKPointSetToPointSetMetricControlBase<TConcreteMetric>::ConcreteMetricType*
      ITKPointSetToPointSetMetricControlBase<TConcreteMetric>::getConcreteMetric() const
      {
        return _spMetric.GetPointer();
      }

      template <class TConcreteMetric>
      typename ITKPointSetToPointSetMetricControlBase<TConcreteMetric>::CostFunctionBaseType*
      ITKPointSetToPointSetMetricControlBase<TConcreteMetric>::getCostFunction()
      {
        // Implicit upcast from the concrete metric: it compiles only while ConcreteMetricType
        // publicly derives from the cost function base. The same holds for the other base type
        // getters, and a null pointer stays null through the conversion.
        return _spMetric.GetPointer();
      }

      template <class TConcreteMetric>
      const typename ITKPointSetToPointSetMetricControlBase<TConcreteMetric>::CostFunctionBaseType*
      ITKPointSetToPointSetMetricControlBase<TConcreteMetric>::getCostFunction() const
      {
        return _spMetric.GetPointer();
      }

      template <class TConcreteMetric>
      typename ITKPointSetToPointSetMetricControlBase<TConcreteMetric>::MVCostFunctionBaseType*
      ITKPointSetToPointSetMetricControlBase<TConcreteMetric>::getMVCostFunction()
      {
        return _spMetric.GetPointer();
      }

      template <class TConcreteMetric>
      const typename ITKPointSetToPointSetMetricControlBase<TConcreteMetric>::MVCostFunctionBaseType*
      ITKPointSetToPointSetMetricControlBase<TConcreteMetric>::getMVCostFunction() const
      {
        return _spMetric.GetPointer();
      }

      template <class TConcreteMetric>
      typename ITKPointSetToPointSetMetricControlBase<TConcreteMetric>::PointSetToPointSetMetricBaseType*
      ITKPointSetToPointSetMetricControlBase<TConcreteMetric>::getPointSetToPointSetMetric()
      {
        return _spMetric.GetPointer();
      }

      template <class TConcreteMetric>
      const typename ITKPointSetToPointSetMetricControlBase<TConcreteMetric>::PointSetToPointSetMetricBaseType*
      ITKPointSetToPointSetMetricControlBase<TConcreteMetric>::getPointSetToPointSetMetric() const
      {
        return _spMetric.GetPointer();
      }

      template <class TConcreteMetric>
      ::itk::ModifiedTimeType ITKPointSetToPointSetMetricControlBase<TConcreteMetric>::GetMTime() const
      {
        ::itk::ModifiedTimeType mTime = Superclass::GetMTime();
        // No metric is set right after construction; the control's own time then counts alone.
        if (_spMetric.IsNotNull())
        {
          // With control time 12 and metric time 20 the result is 20; if the control is then
          // stamped 21, it is 21.
          mTime = std::max(mTime, _spMetric->GetMTime());
        }
        return mTime;
      }
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
