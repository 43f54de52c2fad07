#ifndef CRG_REGISTRATION_COMBINATOR_H
#define CRG_REGISTRATION_COMBINATOR_H

#include "crgFieldRepresentationDescriptor.h"
#include "crgKernelCombinatorLoadPolicy.h"
#include "crgKernelCombinatorStack.h"
#include "crgRegistration.h"
#include "crgRegistrationCombinationRequest.h"

#include "itkObject.h"
#include "itkObjectFactory.h"
#include "itkVector.h"

#include <cstdint>

namespace crg
{
  namespace core
  {
    /** Joins two registrations that meet in one space: the first maps A onto
     * B, the second B onto C; the result maps A onto C. Each kernel pair
     * (direct: first then second; inverse: second's then first's) is combined
     * by the kernel combinator that the kernel-combinator stack offers for it.
     * Its settings are the padding of combined fields, per direction.
     * Thread rule: process is const and shares only the stack, whose look-ups
     * are serialised. */
    template <class TPreRegistration, class TRegistration,
              template <class> class TLoadPolicy = KernelCombinatorLoadPolicy>
    class RegistrationCombinator : public itk::Object
    {
    public:
      using Self = RegistrationCombinator<TPreRegistration, TRegistration, TLoadPolicy>;
      using Superclass = itk::Object;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(RegistrationCombinator, itk::Object);

      static constexpr unsigned int InputDimensions = TPreRegistration::MovingDimensions;
      static constexpr unsigned int InterimDimensions = TPreRegistration::TargetDimensions;
      static constexpr unsigned int OutputDimensions = TRegistration::TargetDimensions;
      static_assert(TRegistration::MovingDimensions == InterimDimensions,
                    "the second registration must start in the space where the first one ends");

      using PreRegistrationType = TPreRegistration;
      using RegistrationType = TRegistration;
      using CombinedRegistrationType = Registration<InputDimensions, OutputDimensions>;
      using CombinedRegistrationPointer = typename CombinedRegistrationType::Pointer;

      using DirectRequestType = RegistrationCombinationRequest<InputDimensions, InterimDimensions, OutputDimensions>;
      using InverseRequestType = RegistrationCombinationRequest<OutputDimensions, InterimDimensions, InputDimensions>;
      using DirectStackType = KernelCombinatorStaticStack<InputDimensions, InterimDimensions, OutputDimensions,
                                                          TLoadPolicy>;
      using InverseStackType = KernelCombinatorStaticStack<OutputDimensions, InterimDimensions, InputDimensions,
                                                           TLoadPolicy>;

      using DirectFieldRepresentationType = FieldRepresentationDescriptor<InputDimensions>;
      using InverseFieldRepresentationType = FieldRepresentationDescriptor<OutputDimensions>;
      using DirectPaddingVectorType = itk::Vector<double, OutputDimensions>;
      using InversePaddingVectorType = itk::Vector<double, InputDimensions>;

      /** What process precomputes in the combined registration. */
      struct InitialisationStyle
      {
        enum Type : int32_t
        {
          NoPrecomputation = 0,
          DirectKernel = 1,
          InverseKernel = 2,
          BothKernels = 3
        };
      };

      /** Padding of combined fields: with padding on, a voxel that a kernel
       * cannot map gets the padding vector (which is also the combined
       * kernel's null point); with padding off (the default) such a voxel makes
       * the field generation fail. The vectors default to the lowest double. */
      void setUseDirectPadding(bool use);
      bool getUseDirectPadding() const;
      void setDirectPaddingVector(const DirectPaddingVectorType& padding);
      const DirectPaddingVectorType& getDirectPaddingVector() const;
      void setUseInversePadding(bool use);
      bool getUseInversePadding() const;
      void setInversePaddingVector(const InversePaddingVectorType& padding);
      const InversePaddingVectorType& getInversePaddingVector() const;

      /** A new registration from the first registration's moving space to the
       * second's target space, without tags of the inputs. The field
       * representations (may be null) are handed to the combinators of the
       * direct and the inverse kernels. Throws
       * crg::core::MissingProviderException when no combinator accepts a
       * pair; errors of the combinators and of the precomputation pass
       * through. */
      CombinedRegistrationPointer process(const PreRegistrationType& preRegistration,
                                          const RegistrationType& registration,
                                          const DirectFieldRepresentationType* directFieldRepresentation,
                                          const InverseFieldRepresentationType* inverseFieldRepresentation,
                                          typename InitialisationStyle::Type style) const;

    protected:
      RegistrationCombinator();
      ~RegistrationCombinator() override = default;

      void PrintSelf(std::ostream& os, itk::Indent indent) const override;

    private:
      DirectPaddingVectorType _directPadding;
      InversePaddingVectorType _inversePadding;
      bool _useDirectPadding = false;
      bool _useInversePadding = false;
    };

    extern template class RegistrationCombinator<Registration<3, 3>, Registration<3, 3>>;
  } // namespace core
} // namespace crg

#include "crgRegistrationCombinator.tpp"

#endif
