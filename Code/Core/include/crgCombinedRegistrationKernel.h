#ifndef CRG_COMBINED_REGISTRATION_KERNEL_H
#define CRG_COMBINED_REGISTRATION_KERNEL_H

#include "crgCombinationFunctorInterface.h"
#include "crgLazyRegistrationKernel.h"

#include <atomic>

namespace crg
{
  namespace core
  {
    /** The chain of two kernels (input to interim, interim to output) as one
     * lazy kernel. Until its field is generated it maps a point through both
     * kernels of its combination functor, one after the other, and generates
     * nothing; precomputation or a request for the transform model generates
     * the chain's field over the functor's representation, and from then on it
     * maps through that field.
     * Thread rule: as the lazy kernel; mapping reads the generated model and
     * the combination interface through atomically published pointers. */
    template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
    class CombinedRegistrationKernel : public LazyRegistrationKernel<VInputDimensions, VOutputDimensions>
    {
    public:
      using Self = CombinedRegistrationKernel<VInputDimensions, VInterimDimensions, VOutputDimensions>;
      using Superclass = LazyRegistrationKernel<VInputDimensions, VOutputDimensions>;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      // Cloning is the lazy kernel's (a plain lazy kernel sharing functor and
      // model), so Clone() is inherited and answers a LazyRegistrationKernel.
      itkSimpleNewMacro(Self);
      itkCreateAnotherMacro(Self);
      itkTypeMacro(CombinedRegistrationKernel, LazyRegistrationKernel);

      using typename Superclass::InputPointType;
      using typename Superclass::OutputPointType;
      using typename Superclass::TransformGenerationFunctorType;
      using CombinationInterfaceType =
        functors::CombinationFunctorInterface<VInputDimensions, VInterimDimensions, VOutputDimensions>;
      using InterimPointType = itk::Point<double, VInterimDimensions>;

      /** Sets the functor (and, when it is a combination functor, the kernels
       * that are chained before generation). A null functor throws and
       * changes nothing. */
      void setTransformFunctor(const TransformGenerationFunctorType* functor) override;

      /** Through the field once it exists; before that through kernel 1, then
       * kernel 2: false with the output untouched when kernel 1 fails, false
       * with the output zeroed when kernel 2 fails. Without a combination
       * functor it maps as every lazy kernel (generating the model). */
      bool doMapPoint(const InputPointType& inPoint, OutputPointType& outPoint) const override;

    protected:
      CombinedRegistrationKernel() = default;
      ~CombinedRegistrationKernel() override = default;

    private:
      // Not owning: the functor it points into is kept alive by the lazy
      // kernel (also after it is replaced).
      std::atomic<const CombinationInterfaceType*> _combinationInterface{ nullptr };
    };

    extern template class CombinedRegistrationKernel<3, 3, 3>;
  } // namespace core
} // namespace crg

#include "crgCombinedRegistrationKernel.tpp"

#endif
