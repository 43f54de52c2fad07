// The algorithm library "MultiModal.translation.default": identity, profile and entry points.

#include "crgFixedInterpolatorPolicy.h"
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
      return UID::New("org.vrex", "MultiModal.translation.default", "1.0.1", crgAlgorithmBuildTagMacro);
    }

    const std::string& vrexMultiModalTransDefaultRegistrationAlgorithmUIDPolicy::getProfile()
    {
      static const std::string profile =
        "<Profile>;"
        "<Description>Algorithm is used as default solution for multimodal problem statements in QELT where "
        "only translation is needed. Uses 3 Resolution levels. By default initializes via image "
        "centers.</Description>;"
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
        "<TransformModel>translation</TransformModel>;"
        "<TransformDomain>global</TransformDomain>;"
        "<Metric>Mattes mutual information</Metric>;"
        "<Optimization>Regular Step Gradient Descent</Optimization>;"
        "</Characteristics>;"
        "<Keywords>;"
        "<Keyword>basic</Keyword>;"
        "<Keyword>pre initialization</Keyword>;"
        "<Keyword>translation</Keyword>;"
        "<Keyword>multimodal</Keyword>;"
        "</Keywords>;"
        "</Profile>";
      return profile;
    }
  } // namespace algorithm
} // namespace crg

namespace
{
  using ImageType = itk::Image<float, 3>;
  using AlgorithmType = vrex::MultiModalTranslationDefaultRegistrationAlgorithm<ImageType>;
} // namespace

crgDeployedAlgorithmDLLInterfaceMacro(AlgorithmType, crg::algorithm::vrexMultiModalTransDefaultRegistrationAlgorithmUIDPolicy)
