// The algorithm library "MultiModal.affine.default": identity, profile and entry points.

#include "crgFixedInterpolatorPolicy.h"
#include "crgMultiModalAlgorithmProfile.h"
#include "crgNoComponentInitializationPolicy.h"
#include "vrexMultiModalAffineDefaultRegistrationAlgorithm.h"
#include "vrexMultiModalAffineDefaultRegistrationAlgorithmUIDPolicy.h"

#include <itkImage.h>
#include <itkLinearInterpolateImageFunction.h>

namespace crg
{
  namespace algorithm
  {
    UID::Pointer vrexMultiModalAffineDefaultRegistrationAlgorithmUIDPolicy::createUID()
    {
      // A new UID is built on each call from fixed parts. Only the second string sets it apart
      // from the rigid default library, which passes the same first string and version, so a
      // library copied from this one needs its own.
      return UID::New("org.vrex", "MultiModal.affine.default", "1.0.0", crgAlgorithmBuildTagMacro);
    }

    const std::string& vrexMultiModalAffineDefaultRegistrationAlgorithmUIDPolicy::getProfile()
    {
      // Composed on the first call and kept until the program ends, so the returned reference
      // stays valid and later calls cost nothing. The text is plain description: the 3 levels it
      // names are not read from the algorithm and must be edited by hand if that changes.
      static const std::string profile = composeMultiModalAlgorithmProfile(
        "Algorithm is used as default solution for multimodal affine 3D (translation, rotation, scaling, "
        "shearing) problem statements in QELT. Uses 3 Resolution levels. By default initializes via image "
        "centers.",
        {"any"}, {"any"}, {"any"}, "affine",
        {"basic", "pre initialization", "multimodal", "affine", "generic", "multipurpose"});
      return profile;
    }
  } // namespace algorithm
} // namespace crg

namespace
{
  using ImageType = itk::Image<float, 3>;
  using AlgorithmType = vrex::MultiModalAffineDefaultRegistrationAlgorithm<ImageType>;
} // namespace

crgDeployedAlgorithmDLLInterfaceMacro(AlgorithmType, crg::algorithm::vrexMultiModalAffineDefaultRegistrationAlgorithmUIDPolicy)
