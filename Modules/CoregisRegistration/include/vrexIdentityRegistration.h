#ifndef VREX_IDENTITY_REGISTRATION_H
#define VREX_IDENTITY_REGISTRATION_H

#include "vrexCRGRegistrationWrapper.h"
#include "vrexCoregisRegistrationExports.h"

namespace vrex
{
  /** A new 3D registration that maps every point onto itself, as the result of the identity
   * algorithm (its tag "AlgorithmUID" names that algorithm), wrapped as a data object. Every call
   * gives new objects; thread-safe. */
  VREXCOREGISREGISTRATION_EXPORT CRGRegistrationWrapper::Pointer GenerateIdentityRegistration3D();
} // namespace vrex

#endif
