// The algorithm library "MultiModal.rigid.default": identity, profile and entry points.

#include "crgFixedInterpolatorPolicy.h"
#include "crgMultiModalAlgorithmProfile.h"
#include "crgNoComponentInitializationPolicy.h"
#include "vrexMultiModalRigidDefaultRegistrationAlgorithm.h"
#include "vrexMultiModalRigidDefaultRegistrationAlgorithmUIDPolicy.h"

#include <itkImage.h>
#include <itkLinearInterpolateImageFunction.h>

namespace crg
{
  namespace algorithm
  {
    UID::Pointer vrexMultiModalRigidDefaultRegistrationAlgorithmUIDPolicy::createUID()
    {
      // The dotted name is part of the identity, so changing it yields a different UID, even
      // though no class or behaviour changes with it.
      return UID::New("org.vrex", "MultiModal.rigid.default", "1.0.0", crgAlgorithmBuildTagMacro);
    }

    const std::string& vrexMultiModalRigidDefaultRegistrationAlgorithmUIDPolicy::getProfile()
    {
      // A function-local static is initialized once, even if several threads make the first call
      // together, and callers share this one string. The three lists holding "any" set no
      // restriction in the profile, unlike those of the head libraries, and "rigid" appears both
      // as the transform argument and in the last list, so keep the two in step.
      static const std::string profile = composeMultiModalAlgorithmProfile(
        "Algorithm is used as default solution for multimodal rigid problem statements in QELT. Uses 3 "
        "Resolution levels. By default initializes via image centers.",
        {"any"}, {"any"}, {"any"}, "rigid",
        {"basic", "pre initialization", "multimodal", "rigid", "generic", "multipurpose"});
      return profile;
    }
  } // namespace algorithm
} // namespace crg

namespace
{
  using ImageType = itk::Image<float, 3>;
  using AlgorithmType = vrex::MultiModalRigidDefaultRegistrationAlgorithm<ImageType>;
} // namespace

// Fixes the algorithm template to 3D float images for this library. The policy named here must
// stay the one the algorithm class hands to its base, so that both refer to the same identity.
crgDeployedAlgorithmDLLInterfaceMacro(AlgorithmType, crg::algorithm::vrexMultiModalRigidDefaultRegistrationAlgorithmUIDPolicy)
