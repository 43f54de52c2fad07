/*
 * Wraps a Coregis registration as a data object, so that it can sit in a data node and be cloned,
 * printed and queried like other data. Queries are forwarded to the registration, after a null
 * check that throws. The UID is kept in two places, the Identifiable base and the registration's
 * tags, and setting it writes both. Clones share the registration instead of duplicating it. The
 * pipeline's region methods are neutral, as the object has no regions to negotiate.
 */
#include "vrexCRGRegistrationWrapper.h"

#include <crgRegistration.h>
#include <vrexException.h>

namespace vrex
{
  // Passing a null registration throws from the constructor, so no wrapper is returned in that
  // case.
  CRGRegistrationWrapper::Pointer CRGRegistrationWrapper::New(RegistrationType* registration)
  {
    Pointer wrapper = new CRGRegistrationWrapper(registration);
    wrapper->UnRegister();
    return wrapper;
  }

  CRGRegistrationWrapper::CRGRegistrationWrapper(RegistrationType* registration)
    : m_Registration(registration)
  {
    if (m_Registration.IsNull())
    {
      vrexThrow() << "Error. Cannot create CRGRegistrationWrapper with invalid registration instance (nullptr).";
    }
    // Takes over the registration's UID. Naming the base class bypasses this class's own SetUID,
    // which would write the same value back into the tags.
    this->Identifiable::SetUID(m_Registration->getRegistrationUID());
  }

  // Copies the pointer, not the registration: both wrappers then refer to the same instance, and a
  // change made to it through one is seen through the other.
  CRGRegistrationWrapper::CRGRegistrationWrapper(const CRGRegistrationWrapper& other)
    : BaseData(other)
    , m_Registration(other.m_Registration)
  {
    this->Identifiable::SetUID(m_Registration->getRegistrationUID());
  }

  CRGRegistrationWrapper::~CRGRegistrationWrapper()
  {
    m_Registration = nullptr;
  }

  itk::LightObject::Pointer CRGRegistrationWrapper::InternalClone() const
  {
    itk::LightObject::Pointer copy = new CRGRegistrationWrapper(*this);
    // Gives up the reference from new, since the smart pointer holds its own.
    copy->UnRegister();
    return copy;
  }

  CRGRegistrationWrapper::RegistrationType* CRGRegistrationWrapper::GetRegistration()
  {
    return m_Registration;
  }

  const CRGRegistrationWrapper::RegistrationType* CRGRegistrationWrapper::GetRegistration() const
  {
    return m_Registration;
  }

  // Asks the registration and not the Identifiable base, so the registration's answer is what
  // counts.
  std::string CRGRegistrationWrapper::GetUID() const
  {
    if (m_Registration.IsNull())
    {
      vrexThrow() << "Error. Cannot return UID. Wrapper points to invalid registration (nullptr).";
    }
    return m_Registration->getRegistrationUID();
  }

  void CRGRegistrationWrapper::SetUID(const std::string& uid)
  {
    if (m_Registration.IsNull())
    {
      vrexThrow() << "Error. Cannot set UID. Wrapper points to invalid registration (nullptr).";
    }
    // Both places must change together: GetUID asks the registration, while code that works
    // through the Identifiable base sees the base's value. The tag is written into the
    // registration itself, which clones share.
    this->Identifiable::SetUID(uid);
    m_Registration->getTagValues()[RegistrationType::registrationUIDTag] = uid;
  }

  unsigned int CRGRegistrationWrapper::GetMovingDimensions() const
  {
    if (m_Registration.IsNull())
    {
      vrexThrow() << "Error. Cannot return moving dimension. Wrapper points to invalid registration (nullptr).";
    }
    return m_Registration->getMovingDimensions();
  }

  unsigned int CRGRegistrationWrapper::GetTargetDimensions() const
  {
    if (m_Registration.IsNull())
    {
      vrexThrow() << "Error. Cannot return target dimension. Wrapper points to invalid registration (nullptr).";
    }
    return m_Registration->getTargetDimensions();
  }

  // The returned reference points into data reached through the registration, so don't keep it
  // beyond the registration's lifetime.
  const CRGRegistrationWrapper::TagMapType& CRGRegistrationWrapper::GetTags() const
  {
    if (m_Registration.IsNull())
    {
      vrexThrow() << "Error. Cannot return registration tags. Wrapper points to invalid registration (nullptr).";
    }
    return m_Registration->getTags();
  }

  // The result of the lookup is passed through unchanged. The tag name goes into the exception
  // text to show which query failed.
  bool CRGRegistrationWrapper::GetTagValue(const std::string& name, std::string& value) const
  {
    if (m_Registration.IsNull())
    {
      vrexThrow() << "Error. Cannot return registration tag value. Wrapper points to invalid registration "
                     "(nullptr). Tag: "
                  << name;
    }
    return m_Registration->getTagValue(name, value);
  }

  bool CRGRegistrationWrapper::HasLimitedTargetRepresentation() const
  {
    if (m_Registration.IsNull())
    {
      vrexThrow() << "Error. Cannot determin HasLimitedTargetRepresentation(). Wrapper points to invalid "
                     "registration (nullptr).";
    }
    return m_Registration->hasLimitedTargetRepresentation();
  }

  bool CRGRegistrationWrapper::HasLimitedMovingRepresentation() const
  {
    if (m_Registration.IsNull())
    {
      vrexThrow() << "Error. Cannot determin HasLimitedMovingRepresentation(). Wrapper points to invalid "
                     "registration (nullptr).";
    }
    return m_Registration->hasLimitedMovingRepresentation();
  }

  // A registration is used as a whole, so region requests are ignored. The two checks below
  // accordingly report that nothing lies outside the buffer and that any request is valid.
  void CRGRegistrationWrapper::SetRequestedRegionToLargestPossibleRegion() {}

  bool CRGRegistrationWrapper::RequestedRegionIsOutsideOfTheBufferedRegion()
  {
    return false;
  }

  bool CRGRegistrationWrapper::VerifyRequestedRegion()
  {
    return true;
  }

  void CRGRegistrationWrapper::SetRequestedRegion(const itk::DataObject*) {}

  bool CRGRegistrationWrapper::IsEmptyTimeStep(unsigned int) const
  {
    // The registration does not vary over time, so the step is ignored and the answer holds for
    // any number.
    return this->IsEmpty();
  }

  bool CRGRegistrationWrapper::IsEmpty() const
  {
    return m_Registration.IsNull();
  }

  void CRGRegistrationWrapper::PrintSelf(std::ostream& os, itk::Indent indent) const
  {
    Superclass::PrintSelf(os, indent);
    if (m_Registration.IsNull())
    {
      // Printing reports a null registration in the output instead of throwing, unlike the queries
      // above.
      os << "Error. Wrapper points to invalid registration (nullptr).";
      return;
    }
    os << std::endl << indent << "Coregis registration instance:";
    m_Registration->Print(os, indent.GetNextIndent());

    // Kernels are printed for registrations between two 3D spaces only; other registrations show
    // the registration section alone.
    using Registration3D = crg::core::Registration<3, 3>;
    // The cast yields null for other dimensions, such as a 2D to 2D registration, and the kernel
    // part is then skipped.
    if (const auto* registration = dynamic_cast<const Registration3D*>(m_Registration.GetPointer()))
    {
      os << std::endl << indent << "Coregis registration direct kernel instance:";
      // A null kernel leaves its heading in the output with nothing below it.
      if (const auto* kernel = registration->getDirectMapping())
      {
        kernel->Print(os, indent.GetNextIndent());
      }
      os << std::endl << indent << "Coregis registration inverse kernel instance:";
      if (const auto* kernel = registration->getInverseMapping())
      {
        kernel->Print(os, indent.GetNextIndent());
      }
    }
  }
} // namespace vrex
