// The four entry points of the closed-form point-based rigid algorithm library.

#include "crgDeployedAlgorithmMacros.h"
#include "crgRigidClosedFormPointsDefaultAlgorithm.h"

crgDeployedAlgorithmDLLInterfaceMacro(::crg::algorithm::RigidClosedFormPointsDefaultAlgorithmType,
                                      ::crg::algorithm::vrexRigidClosedFormPointsDefaultRegistrationAlgorithmUIDPolicy)
