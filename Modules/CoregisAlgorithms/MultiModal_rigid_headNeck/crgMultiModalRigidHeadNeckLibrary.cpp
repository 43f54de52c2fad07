// The algorithm library "MultiModal.rigid.Head2HeadNeck": identity, profile and entry points.

#include "crgFixedInterpolatorPolicy.h"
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
      return UID::New("org.vrex", "MultiModal.rigid.Head2HeadNeck", "1.0.0", crgAlgorithmBuildTagMacro);
    }

    const std::string& vrexMultiModalRigidHeadNeckRegistrationAlgorithmUIDPolicy::getProfile()
    {
      static const std::string profile =
        "<Profile>;"
        "<Description>Algorithm is used for special cases where a head image and a head neck image (assumed to be "
        "the larger image in z direction) should be registered. It skips the lower part of the head neck image if a "
        "preinitialization (via geometric center or centroid) is used, to establish a better initialization. By "
        "default initializes via geometric centers.</Description>;" CRG_ALGORITHM_PROFILE_CONTACT ";"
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
        "<Object>Head/Neck</Object>;"
        "<TransformModel>rigid</TransformModel>;"
        "<TransformDomain>global</TransformDomain>;"
        "<Metric>Mattes mutual information</Metric>;"
        "<Optimization>Regular Step Gradient Descent</Optimization>;"
        "</Characteristics>;"
        "<Keywords>;"
        "<Keyword>basic</Keyword>;"
        "<Keyword>pre initialization</Keyword>;"
        "<Keyword>Head/Neck</Keyword>;"
        "<Keyword>HeadNeck</Keyword>;"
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
  using AlgorithmType = crg::algorithm::boxed::MultiModalRigidHeadNeckRegistrationAlgorithm<
    ImageType, crg::algorithm::vrexMultiModalRigidHeadNeckRegistrationAlgorithmUIDPolicy,
    crg::algorithm::itk::FixedInterpolatorPolicy<itk::LinearInterpolateImageFunction<ImageType, double>>,
    crg::algorithm::itk::NoComponentInitializationPolicy>;
} // namespace

crgDeployedAlgorithmDLLInterfaceMacro(AlgorithmType, crg::algorithm::vrexMultiModalRigidHeadNeckRegistrationAlgorithmUIDPolicy)
