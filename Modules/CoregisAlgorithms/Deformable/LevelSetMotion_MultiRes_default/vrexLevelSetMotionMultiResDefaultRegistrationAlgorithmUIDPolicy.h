#ifndef VREX_LEVEL_SET_MOTION_MULTI_RES_DEFAULT_REGISTRATION_ALGORITHM_UID_POLICY_H
#define VREX_LEVEL_SET_MOTION_MULTI_RES_DEFAULT_REGISTRATION_ALGORITHM_UID_POLICY_H

#include "crgUID.h"

#include <string>

namespace crg
{
  namespace algorithm
  {
    /** Identity and profile of the level-set motion algorithm library. Stateless. */
    class vrexLevelSetMotionMultiResDefaultRegistrationAlgorithmUIDPolicy
    {
    public:
      /** A new UID; the build tag is the library's. */
      static UID::Pointer createUID();
      static const std::string& getProfile();

    protected:
      vrexLevelSetMotionMultiResDefaultRegistrationAlgorithmUIDPolicy() = default;
      ~vrexLevelSetMotionMultiResDefaultRegistrationAlgorithmUIDPolicy() = default;
    };
  } // namespace algorithm
} // namespace crg

#endif
