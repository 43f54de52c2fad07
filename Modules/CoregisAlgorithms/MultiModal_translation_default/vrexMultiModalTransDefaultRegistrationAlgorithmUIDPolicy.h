#ifndef VREX_MULTI_MODAL_TRANS_DEFAULT_REGISTRATION_ALGORITHM_UID_POLICY_H
#define VREX_MULTI_MODAL_TRANS_DEFAULT_REGISTRATION_ALGORITHM_UID_POLICY_H

#include "crgUID.h"

#include <string>

namespace crg
{
  namespace algorithm
  {
    /** Identity and profile of the multi-modal translation default algorithm library. Stateless. */
    class vrexMultiModalTransDefaultRegistrationAlgorithmUIDPolicy
    {
    public:
      /** A new UID; the build tag is the library's. */
      static UID::Pointer createUID();
      static const std::string& getProfile();

    protected:
      vrexMultiModalTransDefaultRegistrationAlgorithmUIDPolicy() = default;
      ~vrexMultiModalTransDefaultRegistrationAlgorithmUIDPolicy() = default;
    };
  } // namespace algorithm
} // namespace crg

#endif
