#ifndef VREX_MULTI_MODAL_AFFINE_DEFAULT_REGISTRATION_ALGORITHM_UID_POLICY_H
#define VREX_MULTI_MODAL_AFFINE_DEFAULT_REGISTRATION_ALGORITHM_UID_POLICY_H

#include "crgUID.h"

#include <string>

namespace crg
{
  namespace algorithm
  {
    /** Identity and profile of the multi-modal affine default algorithm library. Stateless. */
    class vrexMultiModalAffineDefaultRegistrationAlgorithmUIDPolicy
    {
    public:
      /** A new UID; the build tag is the library's. */
      static UID::Pointer createUID();
      static const std::string& getProfile();

    protected:
      vrexMultiModalAffineDefaultRegistrationAlgorithmUIDPolicy() = default;
      ~vrexMultiModalAffineDefaultRegistrationAlgorithmUIDPolicy() = default;
    };
  } // namespace algorithm
} // namespace crg

#endif
