#ifndef VREX_FAST_SYMMETRIC_FORCES_DEMONS_MULTI_RES_DEFAULT_REGISTRATION_ALGORITHM_UID_POLICY_H
#define VREX_FAST_SYMMETRIC_FORCES_DEMONS_MULTI_RES_DEFAULT_REGISTRATION_ALGORITHM_UID_POLICY_H

#include "crgUID.h"

#include <string>

namespace crg
{
  namespace algorithm
  {
    /** Identity and profile of the fast symmetric forces demons algorithm library. Stateless. */
    class vrexFastSymmetricForcesDemonsMultiResDefaultRegistrationAlgorithmUIDPolicy
    {
    public:
      /** A new UID; the build tag is the library's. */
      static UID::Pointer createUID();
      static const std::string& getProfile();

    protected:
      vrexFastSymmetricForcesDemonsMultiResDefaultRegistrationAlgorithmUIDPolicy() = default;
      ~vrexFastSymmetricForcesDemonsMultiResDefaultRegistrationAlgorithmUIDPolicy() = default;
    };
  } // namespace algorithm
} // namespace crg

#endif
