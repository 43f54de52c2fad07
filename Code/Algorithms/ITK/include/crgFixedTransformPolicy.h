/*
 * Lets users reach the transform that a sealed policy holds for its algorithm. Scalar type and
 * both space dimensions of the facet are read from the concrete transform, so a transform from 3D
 * to 3D yields a facet for exactly that combination. The getters delegate to
 * getTransformInternal() and return the result as the facet's base type.
 */
#ifndef CRG_FIXED_TRANSFORM_POLICY_H
#define CRG_FIXED_TRANSFORM_POLICY_H

#include "crgITKTransformGetterInterface.h"
#include "crgSealedTransformPolicy.h"

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** Transform policy with one transform of a fixed class, reachable by users. */
      template <class TConcreteTransform>
      class FixedTransformPolicy
        : public SealedTransformPolicy<TConcreteTransform>,
          public facet::ITKTransformGetterInterface<typename TConcreteTransform::ScalarType,
                                                    TConcreteTransform::InputSpaceDimension,
                                                    TConcreteTransform::OutputSpaceDimension>
      {
      public:
        using GetterFacetType = facet::ITKTransformGetterInterface<typename TConcreteTransform::ScalarType,
                                                                   TConcreteTransform::InputSpaceDimension,
                                                                   TConcreteTransform::OutputSpaceDimension>;
        using typename GetterFacetType::TransformBaseType;

        // Callers get a mutable pointer here, so changes they make act on the object that
        // getTransformInternal() returned.
        TransformBaseType* getTransform() override { return this->getTransformInternal(); }
        const TransformBaseType* getTransform() const override { return this->getTransformInternal(); }

        ~FixedTransformPolicy() override = default;

      protected:
        FixedTransformPolicy() = default;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
