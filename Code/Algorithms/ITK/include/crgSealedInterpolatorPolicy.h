#ifndef CRG_SEALED_INTERPOLATOR_POLICY_H
#define CRG_SEALED_INTERPOLATOR_POLICY_H

#include <itkCommand.h>

#include <algorithm>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** Holds the interpolator of an ITK algorithm; created with the policy and never exchanged
       * (so the change callback is never invoked). Part of its algorithm object. */
      template <class TConcreteInterpolator>
      class SealedInterpolatorPolicy
      {
      public:
        using ConcreteInterpolatorType = TConcreteInterpolator;
        using ConcreteInterpolatorPointer = typename ConcreteInterpolatorType::Pointer;
        using MTimeType = ::itk::ModifiedTimeType;

        /** The later of the policy's stamp and the interpolator's modification time. */
        virtual MTimeType GetMTime() const { return std::max(_mTime, _spInterpolator->GetMTime()); }

        virtual ~SealedInterpolatorPolicy() = default;

        SealedInterpolatorPolicy(const SealedInterpolatorPolicy&) = delete;
        SealedInterpolatorPolicy& operator=(const SealedInterpolatorPolicy&) = delete;

      protected:
        SealedInterpolatorPolicy() : _mTime(0), _spInterpolator(ConcreteInterpolatorType::New()) {}

        /** Before and after the algorithm assembles its registration method; empty. */
        virtual void prepareInterpolator() {}
        virtual void prepareInterpolatorAfterAssembly() {}

        virtual ConcreteInterpolatorType* getInterpolatorInternal() { return _spInterpolator.GetPointer(); }
        virtual const ConcreteInterpolatorType* getInterpolatorInternal() const { return _spInterpolator.GetPointer(); }

        /** Set once by the owning algorithm while it is built. */
        void setComponentChangeCallback(::itk::Command* pCallback) { _spOnChange = pCallback; }

        ::itk::Command::Pointer _spOnChange;

      private:
        MTimeType _mTime;
        ConcreteInterpolatorPointer _spInterpolator;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
