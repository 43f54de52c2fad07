#ifndef CRG_SEALED_POINT_SET_TO_POINT_SET_METRIC_POLICY_H
#define CRG_SEALED_POINT_SET_TO_POINT_SET_METRIC_POLICY_H

#include <itkCommand.h>

#include <algorithm>
#include <cstdint>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      template <class TConcreteMetric>
      class ITKMetricControl;

      /** Metric policy of a point-set algorithm that creates its metric control (with a new metric)
       * once and never exchanges it. Part of the algorithm object, not reference counted itself.
       * No locks. */
      template <class TConcreteMetric>
      class SealedPointSetToPointSetMetricPolicy
      {
      public:
        using Self = SealedPointSetToPointSetMetricPolicy<TConcreteMetric>;
        using ConcreteMetricType = TConcreteMetric;
        using ConcreteMetricControlType = ITKMetricControl<TConcreteMetric>;
        using ConcreteMetricControlPointer = typename ConcreteMetricControlType::Pointer;
        using MTimeType = ::itk::ModifiedTimeType;

        SealedPointSetToPointSetMetricPolicy(const Self&) = delete;
        Self& operator=(const Self&) = delete;

      protected:
        SealedPointSetToPointSetMetricPolicy() : _spMetricControl(ConcreteMetricControlType::New()) {}
        virtual ~SealedPointSetToPointSetMetricPolicy() = default;

        virtual ConcreteMetricControlType* getMetricInternal() { return _spMetricControl.GetPointer(); }
        virtual const ConcreteMetricControlType* getMetricInternal() const { return _spMetricControl.GetPointer(); }

        /** Called before the algorithm assembles its components; does nothing. */
        virtual void prepareMetric() {}
        /** Called after the assembly; does nothing. */
        virtual void prepareMetricAfterAssembly() {}

      public:
        /** The larger of the policy's stamp and the control's modification time. */
        virtual MTimeType GetMTime() const
        {
          MTimeType mTime = static_cast<MTimeType>(_mTime);
          if (_spMetricControl.IsNotNull())
          {
            mTime = std::max(mTime, _spMetricControl->GetMTime());
          }
          return mTime;
        }

        virtual ConcreteMetricControlType* getITKMetricControl() { return _spMetricControl.GetPointer(); }
        virtual const ConcreteMetricControlType* getITKMetricControl() const { return _spMetricControl.GetPointer(); }

      protected:
        /** Set once by the owning algorithm while it is built; a sealed policy never exchanges its
         * control, so the callback is never called. */
        void setComponentChangeCallback(::itk::Command* pCallback) { _spOnChange = pCallback; }

        ::itk::Command::Pointer _spOnChange;

      private:
        ConcreteMetricControlPointer _spMetricControl;
        std::uint64_t _mTime = 0;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
