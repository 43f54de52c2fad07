// The algorithm library "MultiModal.rigid.default": identity, profile and entry points.

#include "crgFixedInterpolatorPolicy.h"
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
      return UID::New("org.vrex", "MultiModal.rigid.default", "1.0.0", crgAlgorithmBuildTagMacro);
    }

    const std::string& vrexMultiModalRigidDefaultRegistrationAlgorithmUIDPolicy::getProfile()
    {
      static const std::string profile =
        "<Profile>;"
        "<Description>Algorithm is used as default solution for multimodal rigid problem statements in QELT. "
        "Uses 3 Resolution levels. By default initializes via image centers.</Description>;"
        CRG_ALGORITHM_PROFILE_CONTACT ";"
        "<Characteristics>;"
        "<DataType>Image</DataType>;"
        "<ResolutionStyle>3 (multi res)</ResolutionStyle>;"
        "<DimMoving>3</DimMoving>;"
        "<ModalityMoving>any</ModalityMoving>;"
        "<DimTarget>3</DimTarget>;"
        "<ModalityTarget>any</ModalityTarget>;"
        "<Subject>any</Subject>;"
        "<Object>any</Object>;"
        "<TransformModel>rigid</TransformModel>;"
        "<TransformDomain>global</TransformDomain>;"
        "<Metric>Mattes mutual information</Metric>;"
        "<Optimization>Regular Step Gradient Descent</Optimization>;"
        "</Characteristics>;"
        "<Keywords>;"
        "<Keyword>basic</Keyword>;"
        "<Keyword>pre initialization</Keyword>;"
        "<Keyword>multimodal</Keyword>;"
        "<Keyword>rigid</Keyword>;"
        "<Keyword>generic</Keyword>;"
        "<Keyword>multipurpose</Keyword>;"
        "</Keywords>;"
        "</Profile>";
      return profile;
    }
  } // namespace algorithm
} // namespace crg

namespace
{
  using ImageType = itk::Image<float, 3>;
  using AlgorithmType = vrex::MultiModalRigidDefaultRegistrationAlgorithm<ImageType>;
} // namespace

crgDeployedAlgorithmDLLInterfaceMacro(AlgorithmType, crg::algorithm::vrexMultiModalRigidDefaultRegistrationAlgorithmUIDPolicy)
