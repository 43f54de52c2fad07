#ifndef VREX_MULTI_MODAL_RIGID_HEAD_NECK_REGISTRATION_ALGORITHM_UID_POLICY_H
#define VREX_MULTI_MODAL_RIGID_HEAD_NECK_REGISTRATION_ALGORITHM_UID_POLICY_H

#include "crgUID.h"

#include <string>

namespace crg
{
  namespace algorithm
  {
    /** Identity and profile of the multi-modal rigid head-neck algorithm library. Stateless. */
    class vrexMultiModalRigidHeadNeckRegistrationAlgorithmUIDPolicy
    {
    public:
      /** A new UID; the build tag is the library's. */
      static UID::Pointer createUID();
      static const std::string& getProfile();

    protected:
      vrexMultiModalRigidHeadNeckRegistrationAlgorithmUIDPolicy() = default;
      ~vrexMultiModalRigidHeadNeckRegistrationAlgorithmUIDPolicy() = default;
    };
  } // namespace algorithm
} // namespace crg

#endif
