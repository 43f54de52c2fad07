/*
 * Answers the metric getters from a single smart pointer to the concrete metric, so each getter
 * hands out the same object, only seen as a different base type. The pointer is null until
 * setMetric has succeeded once, so callers must expect null from the getters before that. The
 * modification time combines control and metric, which lets a change made directly on the metric
 * show up through the control.
 */
#ifndef CRG_ITK_IMAGE_TO_IMAGE_METRIC_CONTROL_BASE_HXX
#define CRG_ITK_IMAGE_TO_IMAGE_METRIC_CONTROL_BASE_HXX

#include "crgExceptionObject.h"
#include "crgITKImageToImageMetricControlBase.h"

#include <algorithm>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      template <class TConcreteMetric>
      ITKImageToImageMetricControlBase<TConcreteMetric>::ITKImageToImageMetricControlBase() = default;

      // Releases the control's reference; the metric lives on if others still hold one.
      template <class TConcreteMetric>
      ITKImageToImageMetricControlBase<TConcreteMetric>::~ITKImageToImageMetricControlBase() = default;

      template <class TConcreteMetric>
      typename ITKImageToImageMetricControlBase<TConcreteMetric>::CostFunctionBaseType*
      ITKImageToImageMetricControlBase<TConcreteMetric>::getCostFunction()
      {
        // Implicit upcast, so it compiles only if the concrete metric derives from this base. The
        // raw pointer carries no ownership: a caller that keeps it beyond the next setMetric needs
        // its own smart pointer.
        return _spMetric.GetPointer();
      }

      template <class TConcreteMetric>
      const typename ITKImageToImageMetricControlBase<TConcreteMetric>::CostFunctionBaseType*
      ITKImageToImageMetricControlBase<TConcreteMetric>::getCostFunction() const
      {
        // The smart pointer does not pass on its constness; the return type is what makes the
        // metric read-only here.
        return _spMetric.GetPointer();
      }

      template <class TConcreteMetric>
      typename ITKImageToImageMetricControlBase<TConcreteMetric>::SVCostFunctionBaseType*
      ITKImageToImageMetricControlBase<TConcreteMetric>::getSVCostFunction()
      {
        return _spMetric.GetPointer();
      }

      template <class TConcreteMetric>
      const typename ITKImageToImageMetricControlBase<TConcreteMetric>::SVCostFunctionBaseType*
      ITKImageToImageMetricControlBase<TConcreteMetric>::getSVCostFunction() const
      {
        return _spMetric.GetPointer();
      }

      template <class TConcreteMetric>
      typename ITKImageToImageMetricControlBase<TConcreteMetric>::ImageToImageMetricBaseType*
      ITKImageToImageMetricControlBase<TConcreteMetric>::getImageToImageMetric()
      {
        return _spMetric.GetPointer();
      }

      template <class TConcreteMetric>
      const typename ITKImageToImageMetricControlBase<TConcreteMetric>::ImageToImageMetricBaseType*
      ITKImageToImageMetricControlBase<TConcreteMetric>::getImageToImageMetric() const
      {
        return _spMetric.GetPointer();
      }

      template <class TConcreteMetric>
      void ITKImageToImageMetricControlBase<TConcreteMetric>::setMetric(ConcreteMetricType* pMetric)
      {
        if (pMetric == nullptr)
        {
          crgDefaultExceptionMacro(<< "Cannot set metric. Passed pointer to metric is NULL");
        }
        // Takes a reference to the new metric and drops the one to the old, which is destroyed if
        // nobody else holds it.
        _spMetric = pMetric;
        // Keeps GetMTime from falling back: with control time 5, old metric 9 and new metric 3, it
        // would otherwise drop from 9 to 5.
        this->Modified();
      }

      template <class TConcreteMetric>
      typename ITKImageToImageMetricControlBase<TConcreteMetric>::ConcreteMetricType*
      ITKImageToImageMetricControlBase<TConcreteMetric>::getConcreteMetric()
      {
        return _spMetric.GetPointer();
      }

      template <class TConcreteMetric>
      const typename ITKImageToImageMetricControlBase<TConcreteMetric>::ConcreteMetricType*
      ITKImageToImageMetricControlBase<TConcreteMetric>::getConcreteMetric() const
      {
        return _spMetric.GetPointer();
      }

      template <class TConcreteMetric>
      ::itk::ModifiedTimeType ITKImageToImageMetricControlBase<TConcreteMetric>::GetMTime() const
      {
        ::itk::ModifiedTimeType mTime = Superclass::GetMTime();
        // Without a metric, the control's own time stands alone.
        if (_spMetric.IsNotNull())
        {
          // Control time 12 and a metric changed at 20 give 20.
          mTime = std::max(mTime, _spMetric->GetMTime());
        }
        return mTime;
      }

      template <class TConcreteMetric>
      void ITKImageToImageMetricControlBase<TConcreteMetric>::PrintSelf(std::ostream& os,
                                                                        ::itk::Indent indent) const
      {
        Superclass::PrintSelf(os, indent);
        // Prints the metric's address, not its contents, so a null metric is fine.
        os << indent << "Metric: " << _spMetric.GetPointer() << std::endl;
      }
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
