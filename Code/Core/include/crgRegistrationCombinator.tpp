#ifndef CRG_REGISTRATION_COMBINATOR_TPP
#define CRG_REGISTRATION_COMBINATOR_TPP

#include "crgRegistrationCombinator.h"

#include "crgLogbook.h"
#include "crgMissingProviderException.h"

#include <limits>
#include <sstream>

namespace crg
{
  namespace core
  {
    template <class TPreRegistration, class TRegistration, template <class> class TLoadPolicy>
    RegistrationCombinator<TPreRegistration, TRegistration, TLoadPolicy>::RegistrationCombinator()
    {
      _directPadding.Fill(std::numeric_limits<double>::lowest());
      _inversePadding.Fill(std::numeric_limits<double>::lowest());
    }

    template <class TPreRegistration, class TRegistration, template <class> class TLoadPolicy>
    void RegistrationCombinator<TPreRegistration, TRegistration, TLoadPolicy>::setUseDirectPadding(bool use)
    {
      if (_useDirectPadding != use)
      {
        _useDirectPadding = use;
        this->Modified();
      }
    }

    template <class TPreRegistration, class TRegistration, template <class> class TLoadPolicy>
    bool RegistrationCombinator<TPreRegistration, TRegistration, TLoadPolicy>::getUseDirectPadding() const
    {
      return _useDirectPadding;
    }

    template <class TPreRegistration, class TRegistration, template <class> class TLoadPolicy>
    void RegistrationCombinator<TPreRegistration, TRegistration, TLoadPolicy>::setDirectPaddingVector(
      const DirectPaddingVectorType& padding)
    {
      if (_directPadding != padding)
      {
        _directPadding = padding;
        this->Modified();
      }
    }

    template <class TPreRegistration, class TRegistration, template <class> class TLoadPolicy>
    auto RegistrationCombinator<TPreRegistration, TRegistration, TLoadPolicy>::getDirectPaddingVector() const
      -> const DirectPaddingVectorType&
    {
      return _directPadding;
    }

    template <class TPreRegistration, class TRegistration, template <class> class TLoadPolicy>
    void RegistrationCombinator<TPreRegistration, TRegistration, TLoadPolicy>::setUseInversePadding(bool use)
    {
      if (_useInversePadding != use)
      {
        _useInversePadding = use;
        this->Modified();
      }
    }

    template <class TPreRegistration, class TRegistration, template <class> class TLoadPolicy>
    bool RegistrationCombinator<TPreRegistration, TRegistration, TLoadPolicy>::getUseInversePadding() const
    {
      return _useInversePadding;
    }

    template <class TPreRegistration, class TRegistration, template <class> class TLoadPolicy>
    void RegistrationCombinator<TPreRegistration, TRegistration, TLoadPolicy>::setInversePaddingVector(
      const InversePaddingVectorType& padding)
    {
      if (_inversePadding != padding)
      {
        _inversePadding = padding;
        this->Modified();
      }
    }

    template <class TPreRegistration, class TRegistration, template <class> class TLoadPolicy>
    auto RegistrationCombinator<TPreRegistration, TRegistration, TLoadPolicy>::getInversePaddingVector() const
      -> const InversePaddingVectorType&
    {
      return _inversePadding;
    }

    template <class TPreRegistration, class TRegistration, template <class> class TLoadPolicy>
    auto RegistrationCombinator<TPreRegistration, TRegistration, TLoadPolicy>::process(
      const PreRegistrationType& preRegistration, const RegistrationType& registration,
      const DirectFieldRepresentationType* directFieldRepresentation,
      const InverseFieldRepresentationType* inverseFieldRepresentation,
      typename InitialisationStyle::Type style) const -> CombinedRegistrationPointer
    {
      const DirectRequestType directRequest(preRegistration.getDirectMapping(), registration.getDirectMapping());
      const InverseRequestType inverseRequest(registration.getInverseMapping(), preRegistration.getInverseMapping());

      const typename DirectStackType::ProviderBasePointer directCombinator = DirectStackType::getProvider(directRequest);
      const typename InverseStackType::ProviderBasePointer inverseCombinator =
        InverseStackType::getProvider(inverseRequest);

      if (this->GetDebug())
      {
        std::ostringstream registrations;
        preRegistration.Print(registrations);
        registrations << std::endl << " Registration 2:";
        registration.Print(registrations);
        crgLogbookInfoObjMacro(<< "Combine registrations. Registration 1: " << registrations.str());
      }

      if (directCombinator.IsNull())
      {
        crgExceptionMacro(MissingProviderException,
                          << "No responsible combinator available for given direct request. Request:"
                          << directRequest);
      }
      if (inverseCombinator.IsNull())
      {
        crgExceptionMacro(MissingProviderException,
                          << "No responsible combinator available for given inverse request. Request:"
                          << inverseRequest);
      }

      CombinedRegistrationPointer combined = CombinedRegistrationType::New();
      typename CombinedRegistrationType::DirectMappingType::Pointer directKernel =
        directCombinator->combineKernels(directRequest, directFieldRepresentation, _useDirectPadding, _directPadding);
      typename CombinedRegistrationType::InverseMappingType::Pointer inverseKernel = inverseCombinator->combineKernels(
        inverseRequest, inverseFieldRepresentation, _useInversePadding, _inversePadding);
      combined->setDirectMapping(directKernel);
      combined->setInverseMapping(inverseKernel);

      if (style == InitialisationStyle::DirectKernel || style == InitialisationStyle::BothKernels)
      {
        if (this->GetDebug())
        {
          crgLogbookInfoObjMacro(<< "precompute direct kernel of combined registration");
        }
        directKernel->precomputeKernel();
      }
      if (style == InitialisationStyle::InverseKernel || style == InitialisationStyle::BothKernels)
      {
        if (this->GetDebug())
        {
          crgLogbookInfoObjMacro(<< "precompute inverse kernel of combined registration");
        }
        inverseKernel->precomputeKernel();
      }
      return combined;
    }

    template <class TPreRegistration, class TRegistration, template <class> class TLoadPolicy>
    void RegistrationCombinator<TPreRegistration, TRegistration, TLoadPolicy>::PrintSelf(std::ostream& os,
                                                                                       itk::Indent indent) const
    {
      Superclass::PrintSelf(os, indent);
      os << indent << "Use direct padding     :" << (_useDirectPadding ? 1 : 0) << std::endl;
      os << indent << "Direct padding vector  :" << _directPadding << std::endl;
      os << indent << "Use inverse padding    :" << (_useInversePadding ? 1 : 0) << std::endl;
      os << indent << "Inverse padding vector :" << _inversePadding << std::endl;
    }
  } // namespace core
} // namespace crg

#endif
