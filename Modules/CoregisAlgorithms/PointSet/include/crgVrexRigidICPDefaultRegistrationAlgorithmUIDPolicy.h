#ifndef CRG_VREX_RIGID_ICP_DEFAULT_REGISTRATION_ALGORITHM_UID_POLICY_H
#define CRG_VREX_RIGID_ICP_DEFAULT_REGISTRATION_ALGORITHM_UID_POLICY_H

#include "crgUID.h"

#include <string>

namespace crg
{
  namespace algorithm
  {
    /** Identity of the rigid ICP algorithm. Stateless. */
    class vrexRigidICPDefaultRegistrationAlgorithmUIDPolicy
    {
    public:
      /** A new UID; the build tag is the library's: "org.vrex" / "RigidICP.3D.default" / "1.0.0" / build tag. */
      static UID::Pointer createUID();
      static const std::string& getProfile();

    protected:
      vrexRigidICPDefaultRegistrationAlgorithmUIDPolicy() = default;
      ~vrexRigidICPDefaultRegistrationAlgorithmUIDPolicy() = default;
    };
  } // namespace algorithm
} // namespace crg

#endif
