/*
 * Gives users access to the interpolator that a sealed policy otherwise keeps to its subclasses.
 * The getter facet is instantiated with the image and coordinate types of the concrete
 * interpolator, so the two bases always agree on them. A call through the facet ends in
 * getInterpolatorInternal() of the policy base, and the result is converted to the facet's base
 * type.
 */
#ifndef CRG_FIXED_INTERPOLATOR_POLICY_H
#define CRG_FIXED_INTERPOLATOR_POLICY_H

#include "crgITKInterpolatorGetterInterface.h"
#include "crgSealedInterpolatorPolicy.h"

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** Interpolator policy with one interpolator of a fixed class, reachable by users. */
      template <class TConcreteInterpolator>
      class FixedInterpolatorPolicy
        : public SealedInterpolatorPolicy<TConcreteInterpolator>,
          public facet::ITKInterpolatorGetterInterface<typename TConcreteInterpolator::InputImageType,
                                                       typename TConcreteInterpolator::CoordRepType>
      {
      public:
        using GetterFacetType =
          facet::ITKInterpolatorGetterInterface<typename TConcreteInterpolator::InputImageType,
                                                typename TConcreteInterpolator::CoordRepType>;
        using typename GetterFacetType::InterpolatorBaseType;

        InterpolatorBaseType* getInterpolator() override { return this->getInterpolatorInternal(); }
        const InterpolatorBaseType* getInterpolator() const override { return this->getInterpolatorInternal(); }

        ~FixedInterpolatorPolicy() override = default;

      protected:
        // Protected, so the policy can only be created as a base of another class.
        FixedInterpolatorPolicy() = default;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
