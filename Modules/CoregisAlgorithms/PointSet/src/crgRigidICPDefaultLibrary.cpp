// The four entry points of the rigid ICP algorithm library.

#include "crgDeployedAlgorithmMacros.h"
#include "crgRigidICPDefaultAlgorithm.h"

crgDeployedAlgorithmDLLInterfaceMacro(::crg::algorithm::RigidICPDefaultAlgorithmType,
                                      ::crg::algorithm::vrexRigidICPDefaultRegistrationAlgorithmUIDPolicy)
