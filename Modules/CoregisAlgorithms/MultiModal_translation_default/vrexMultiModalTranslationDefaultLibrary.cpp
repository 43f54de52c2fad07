// The algorithm library "MultiModal.translation.default": identity, profile and entry points.

#include "crgFixedInterpolatorPolicy.h"
#include "crgMultiModalAlgorithmProfile.h"
#include "crgNoComponentInitializationPolicy.h"
#include "vrexMultiModalTranslationDefaultRegistrationAlgorithm.h"
#include "vrexMultiModalTransDefaultRegistrationAlgorithmUIDPolicy.h"

#include <itkImage.h>
#include <itkLinearInterpolateImageFunction.h>

namespace crg
{
  namespace algorithm
  {
    UID::Pointer vrexMultiModalTransDefaultRegistrationAlgorithmUIDPolicy::createUID()
    {
      // The three literals are the fixed part of the identity; the build tag is supplied by the
      // macro when this source is compiled.
      return UID::New("org.vrex", "MultiModal.translation.default", "1.0.1", crgAlgorithmBuildTagMacro);
    }

    const std::string& vrexMultiModalTransDefaultRegistrationAlgorithmUIDPolicy::getProfile()
    {
      // A function-local static: the text is composed on the first call and every later call
      // returns a reference to the same string. The three levels and the start via image centers
      // are plain text here, so a change to the algorithm's settings has to be carried over by
      // hand.
      static const std::string profile = composeMultiModalAlgorithmProfile(
        "Algorithm is used as default solution for multimodal problem statements in QELT where only "
        "translation is needed. Uses 3 Resolution levels. By default initializes via image centers.",
        {"any"}, {"any"}, {"any"}, "translation",
        {"basic", "pre initialization", "translation", "multimodal"});
      return profile;
    }
  } // namespace algorithm
} // namespace crg

namespace
{
  using ImageType = itk::Image<float, 3>;
  using AlgorithmType = vrex::MultiModalTranslationDefaultRegistrationAlgorithm<ImageType>;
} // namespace

// Expanded outside all named namespaces, which is why the policy is written with its full scope
// while AlgorithmType is found through the unnamed namespace above.
crgDeployedAlgorithmDLLInterfaceMacro(AlgorithmType, crg::algorithm::vrexMultiModalTransDefaultRegistrationAlgorithmUIDPolicy)
