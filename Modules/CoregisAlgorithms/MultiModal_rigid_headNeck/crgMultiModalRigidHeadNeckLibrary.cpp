// The algorithm library "MultiModal.rigid.Head2HeadNeck": identity, profile and entry points.

#include "crgFixedInterpolatorPolicy.h"
#include "crgMultiModalAlgorithmProfile.h"
#include "crgMultiModalRigidHeadNeckRegistrationAlgorithm.h"
#include "crgNoComponentInitializationPolicy.h"
#include "vrexMultiModalRigidHeadNeckRegistrationAlgorithmUIDPolicy.h"

#include <itkImage.h>
#include <itkLinearInterpolateImageFunction.h>

namespace crg
{
  namespace algorithm
  {
    UID::Pointer vrexMultiModalRigidHeadNeckRegistrationAlgorithmUIDPolicy::createUID()
    {
      // The identifier says "Head2HeadNeck" while the classes say HeadNeck, so a search for the
      // class name does not find this string.
      return UID::New("org.vrex", "MultiModal.rigid.Head2HeadNeck", "1.0.0", crgAlgorithmBuildTagMacro);
    }

    const std::string& vrexMultiModalRigidHeadNeckRegistrationAlgorithmUIDPolicy::getProfile()
    {
      // Built once, on the first call, and shared by reference afterwards. The skipping described
      // in the text happens in applyStartTransformParameters and only while pre-initialization is
      // on. Unlike in the default libraries, the lists name concrete values: "MR" stands beside
      // "any", and the third list holds both "Head" and "Head/Neck", one for each of the two
      // images.
      static const std::string profile = composeMultiModalAlgorithmProfile(
        "Algorithm is used for special cases where a head image and a head neck image (assumed to be the "
        "larger image in z direction) should be registered. It skips the lower part of the head neck "
        "image if a preinitialization (via geometric center or centroid) is used, to establish a better "
        "initialization. By default initializes via geometric centers.",
        {"MR", "any"}, {"MR", "any"}, {"Head", "Head/Neck"}, "rigid",
        {"basic", "pre initialization", "Head/Neck", "HeadNeck", "multimodal", "rigid"});
      return profile;
    }
  } // namespace algorithm
} // namespace crg

namespace
{
  using ImageType = itk::Image<float, 3>;
  using AlgorithmType = crg::algorithm::boxed::MultiModalRigidHeadNeckRegistrationAlgorithm<
    ImageType, crg::algorithm::vrexMultiModalRigidHeadNeckRegistrationAlgorithmUIDPolicy,
    crg::algorithm::itk::FixedInterpolatorPolicy<itk::LinearInterpolateImageFunction<ImageType, double>>,
    crg::algorithm::itk::NoComponentInitializationPolicy>;
} // namespace

// The alias AlgorithmType is needed, not just shorter: the preprocessor would split the template's
// argument list at its commas and see too many macro arguments. The UID policy appears twice, in
// the alias and here, and both must name the same class.
crgDeployedAlgorithmDLLInterfaceMacro(AlgorithmType, crg::algorithm::vrexMultiModalRigidHeadNeckRegistrationAlgorithmUIDPolicy)
