#ifndef VREX_DUMMY_REG_ID_POLICY_H
#define VREX_DUMMY_REG_ID_POLICY_H

#include "vrexCoregisRegistrationExports.h"

#include <crgUID.h>

namespace vrex
{
  /** Identity of the identity-registration algorithm: "org.vrex.qelt" / "Identity" / "1.0.0" and
   * the module's build tag (build date and time, framework and ITK version). Stateless. */
  class VREXCOREGISREGISTRATION_EXPORT DummyRegIDPolicy
  {
  public:
    /** A new UID on every call. */
    static crg::algorithm::UID::Pointer UID();

  protected:
    DummyRegIDPolicy() = default;
    ~DummyRegIDPolicy() = default;
  };
} // namespace vrex

#endif
