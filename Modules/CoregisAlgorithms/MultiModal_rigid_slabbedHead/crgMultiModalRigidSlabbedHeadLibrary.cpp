// The algorithm library "MultiModal.rigid.slabbedHead": identity, profile and entry points.

#include "crgFixedInterpolatorPolicy.h"
#include "crgMultiModalAlgorithmProfile.h"
#include "crgNoComponentInitializationPolicy.h"
#include "crgMultiModalRigidSlabbedHeadRegistrationAlgorithm.h"
#include "vrexMultiModalRigidSlabbedHeadRegistrationAlgorithmUIDPolicy.h"

#include <itkImage.h>
#include <itkLinearInterpolateImageFunction.h>

namespace crg
{
  namespace algorithm
  {
    UID::Pointer vrexMultiModalRigidSlabbedHeadRegistrationAlgorithmUIDPolicy::createUID()
    {
      // Same first string, version and build tag macro as the other multi-modal libraries; the
      // second string alone makes this identity distinct.
      return UID::New("org.vrex", "MultiModal.rigid.slabbedHead", "1.0.0", crgAlgorithmBuildTagMacro);
    }

    const std::string& vrexMultiModalRigidSlabbedHeadRegistrationAlgorithmUIDPolicy::getProfile()
    {
      // The string lives in a function-local static, so the reference handed out remains valid
      // after the call and the text is composed a single time. The restraint in rotating out of
      // the slice plane that it describes is not configured in this library or in the slabbed-head
      // class, which adds no settings; look for it in the shared head base class. The third list
      // holds just "Head", as both images show the head, whole or in part.
      static const std::string profile = composeMultiModalAlgorithmProfile(
        "Algorithm is used to solve a special case of head registration problems. It is configured to "
        "register the slabbed MRI head data (thus data where only a part of the head is visible) onto "
        "whole Head images (e.g.CT planning data). Differenz to the default rigid algorithm is that this "
        "algorithms is very defensive with rotating out of the slice plan (so roll or pitch). Uses 3 "
        "Resolution levels. By default initializes via image centers.",
        {"MR", "any"}, {"MR", "any"}, {"Head"}, "rigid",
        {"basic", "pre initialization", "Head", "slabbed", "partial", "multimodal", "rigid"});
      return profile;
    }
  } // namespace algorithm
} // namespace crg

namespace
{
  using ImageType = itk::Image<float, 3>;
  using AlgorithmType = crg::algorithm::boxed::MultiModalRigidSlabbedHeadRegistrationAlgorithm<
    ImageType, crg::algorithm::vrexMultiModalRigidSlabbedHeadRegistrationAlgorithmUIDPolicy,
    crg::algorithm::itk::FixedInterpolatorPolicy<itk::LinearInterpolateImageFunction<ImageType, double>>,
    crg::algorithm::itk::NoComponentInitializationPolicy>;
} // namespace

// Ties the library to 3D float images, linear interpolation and no component initialization, all
// chosen in the alias above rather than in the algorithm class. Another pixel type or interpolator
// can thus be selected there without touching the template.
crgDeployedAlgorithmDLLInterfaceMacro(AlgorithmType, crg::algorithm::vrexMultiModalRigidSlabbedHeadRegistrationAlgorithmUIDPolicy)
