// The algorithm library "MultiModal.rigid.slabbedHead": identity, profile and entry points.

#include "crgFixedInterpolatorPolicy.h"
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
      return UID::New("org.vrex", "MultiModal.rigid.slabbedHead", "1.0.0", crgAlgorithmBuildTagMacro);
    }

    const std::string& vrexMultiModalRigidSlabbedHeadRegistrationAlgorithmUIDPolicy::getProfile()
    {
      static const std::string profile =
        "<Profile>;"
        "<Description>Algorithm is used to solve a special case of head registration problems. It is "
        "configured to register the slabbed MRI head data (thus data where only a part of the head is "
        "visible) onto whole Head images (e.g.CT planning data). Differenz to the default rigid algorithm is "
        "that this algorithms is very defensive with rotating out of the slice plan (so roll or pitch). Uses "
        "3 Resolution levels. By default initializes via image centers.</Description>;"
        CRG_ALGORITHM_PROFILE_CONTACT ";"
        "<Characteristics>;"
        "<DataType>Image</DataType>;"
        "<ResolutionStyle>3 (multi res)</ResolutionStyle>;"
        "<DimMoving>3</DimMoving>;"
        "<ModalityMoving>MR</ModalityMoving>;"
        "<ModalityMoving>any</ModalityMoving>;"
        "<DimTarget>3</DimTarget>;"
        "<ModalityTarget>MR</ModalityTarget>;"
        "<ModalityTarget>any</ModalityTarget>;"
        "<Subject>any</Subject>;"
        "<Object>Head</Object>;"
        "<TransformModel>rigid</TransformModel>;"
        "<TransformDomain>global</TransformDomain>;"
        "<Metric>Mattes mutual information</Metric>;"
        "<Optimization>Regular Step Gradient Descent</Optimization>;"
        "</Characteristics>;"
        "<Keywords>;"
        "<Keyword>basic</Keyword>;"
        "<Keyword>pre initialization</Keyword>;"
        "<Keyword>Head</Keyword>;"
        "<Keyword>slabbed</Keyword>;"
        "<Keyword>partial</Keyword>;"
        "<Keyword>multimodal</Keyword>;"
        "<Keyword>rigid</Keyword>;"
        "</Keywords>;"
        "</Profile>";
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

crgDeployedAlgorithmDLLInterfaceMacro(AlgorithmType, crg::algorithm::vrexMultiModalRigidSlabbedHeadRegistrationAlgorithmUIDPolicy)
