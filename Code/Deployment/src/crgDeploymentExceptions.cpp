/*
 * Gathers the definitions that go with the deployment exception classes, whose headers declare
 * their bodies by macro.
 */
#include "crgDeploymentException.h"
#include "crgInvalidAlgorithmException.h"
#include "crgInvalidDLLException.h"
#include "crgInvalidInterfaceVersionException.h"
#include "crgInvalidUIDException.h"
#include "crgMissingSymbolException.h"

namespace crg
{
  namespace deployment
  {
    // The texts leave out the inner namespace: crg::deployment::InvalidDLLException is given the
    // name "crg::InvalidDLLException".
    crgExceptionClassDefinitionMacro(DeploymentException, "crg::DeploymentException")
    crgExceptionClassDefinitionMacro(InvalidDLLException, "crg::InvalidDLLException")
    crgExceptionClassDefinitionMacro(MissingSymbolException, "crg::MissingSymbolException")
    crgExceptionClassDefinitionMacro(InvalidInterfaceVersionException, "crg::InvalidInterfaceVersionException")
    crgExceptionClassDefinitionMacro(InvalidUIDException, "crg::InvalidUIDException")
    crgExceptionClassDefinitionMacro(InvalidAlgorithmException, "crg::InvalidAlgorithmException")
  }
}
