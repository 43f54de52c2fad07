#ifndef CRG_SEALED_TRANSFORM_POLICY_H
#define CRG_SEALED_TRANSFORM_POLICY_H

#include <itkCommand.h>

#include <algorithm>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** Holds the transform model of an ITK algorithm; created with the policy and never exchanged.
       * Part of its algorithm object. */
      template <class TConcreteTransform>
      class SealedTransformPolicy
      {
      public:
        using ConcreteTransformType = TConcreteTransform;
        using ConcreteTransformPointer = typename ConcreteTransformType::Pointer;
        using MTimeType = ::itk::ModifiedTimeType;

        /** The later of the policy's stamp and the transform's modification time. */
        virtual MTimeType GetMTime() const { return std::max(_mTime, _spTransform->GetMTime()); }

        virtual ~SealedTransformPolicy() = default;

        SealedTransformPolicy(const SealedTransformPolicy&) = delete;
        SealedTransformPolicy& operator=(const SealedTransformPolicy&) = delete;

      protected:
        SealedTransformPolicy() : _mTime(0), _spTransform(ConcreteTransformType::New()) {}

        /** Before and after the algorithm assembles its registration method; empty. */
        virtual void prepareTransform() {}
        virtual void prepareTransformAfterAssembly() {}

        virtual ConcreteTransformType* getTransformInternal() { return _spTransform.GetPointer(); }
        virtual const ConcreteTransformType* getTransformInternal() const { return _spTransform.GetPointer(); }

        /** Set once by the owning algorithm while it is built. */
        void setComponentChangeCallback(::itk::Command* pCallback) { _spOnChange = pCallback; }

        ::itk::Command::Pointer _spOnChange;

      private:
        MTimeType _mTime;
        ConcreteTransformPointer _spTransform;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
