#ifndef CRG_VREX_RIGID_CLOSED_FORM_POINTS_DEFAULT_REGISTRATION_ALGORITHM_UID_POLICY_H
#define CRG_VREX_RIGID_CLOSED_FORM_POINTS_DEFAULT_REGISTRATION_ALGORITHM_UID_POLICY_H

#include "crgUID.h"

#include <string>

namespace crg
{
  namespace algorithm
  {
    /** Identity of the closed-form point-based rigid algorithm. Stateless. */
    class vrexRigidClosedFormPointsDefaultRegistrationAlgorithmUIDPolicy
    {
    public:
      /** A new UID; the build tag is the library's: "org.vrex" / "RigidClosedForm.3D.default" / "1.0.0" / build tag. */
      static UID::Pointer createUID();
      static const std::string& getProfile();

    protected:
      vrexRigidClosedFormPointsDefaultRegistrationAlgorithmUIDPolicy() = default;
      ~vrexRigidClosedFormPointsDefaultRegistrationAlgorithmUIDPolicy() = default;
    };
  } // namespace algorithm
} // namespace crg

#endif
