#ifndef VREX_CRG_REGISTRATION_WRAPPER_H
#define VREX_CRG_REGISTRATION_WRAPPER_H

#include "vrexCoregisRegistrationExports.h"

#include <crgRegistrationBase.h>
#include <vrexBaseData.h>

#include <string>

namespace vrex
{
  /** Toolkit data object that carries one framework registration in the workbench's data model.
   * Queries are forwarded to the registration; the object's UID is the registration's tag
   * "RegistrationUID", so every wrapper of one registration reports the same UID. The
   * registration is set at construction and never replaced; several wrappers may share it.
   * Thread rule: as the registration it wraps (reads from several threads, changes in one). */
  class VREXCOREGISREGISTRATION_EXPORT CRGRegistrationWrapper : public BaseData
  {
  public:
    vrexClassMacro(CRGRegistrationWrapper, BaseData);

    using RegistrationType = crg::core::RegistrationBase;
    using TagMapType = RegistrationType::TagMapType;

    /** Constructs directly (ITK's object factory is not consulted). Throws vrex::Exception for a
     * null registration. */
    static Pointer New(RegistrationType* registration);

    RegistrationType* GetRegistration();
    const RegistrationType* GetRegistration() const;

    const TagMapType& GetTags() const;
    bool GetTagValue(const std::string& name, std::string& value) const;
    bool HasLimitedTargetRepresentation() const;
    bool HasLimitedMovingRepresentation() const;

    void SetRequestedRegionToLargestPossibleRegion() override;
    bool RequestedRegionIsOutsideOfTheBufferedRegion() override;
    bool VerifyRequestedRegion() override;
    void SetRequestedRegion(const itk::DataObject* data) override;
    bool IsEmptyTimeStep(unsigned int t) const override;
    bool IsEmpty() const override;

    /** The registration's tag "RegistrationUID" (empty when the tag is missing). */
    std::string GetUID() const override;
    virtual unsigned int GetMovingDimensions() const;
    virtual unsigned int GetTargetDimensions() const;
    /** Sets the UID here and as the registration's tag "RegistrationUID"; marks nothing
     * modified. */
    void SetUID(const std::string& uid) override;

  protected:
    explicit CRGRegistrationWrapper(RegistrationType* registration);
    /** A clone wraps the same registration (registrations are shared by design). */
    CRGRegistrationWrapper(const CRGRegistrationWrapper& other);
    ~CRGRegistrationWrapper() override;

    itk::LightObject::Pointer InternalClone() const override;
    void PrintSelf(std::ostream& os, itk::Indent indent) const override;

  private:
    CRGRegistrationWrapper& operator=(const CRGRegistrationWrapper&) = delete;

    RegistrationType::Pointer m_Registration;
  };
} // namespace vrex

#endif
