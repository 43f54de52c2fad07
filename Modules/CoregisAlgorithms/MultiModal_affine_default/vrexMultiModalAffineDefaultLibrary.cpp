// The algorithm library "MultiModal.affine.default": identity, profile and entry points.

#include "crgFixedInterpolatorPolicy.h"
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
      return UID::New("org.vrex", "MultiModal.affine.default", "1.0.0", crgAlgorithmBuildTagMacro);
    }

    const std::string& vrexMultiModalAffineDefaultRegistrationAlgorithmUIDPolicy::getProfile()
    {
      static const std::string profile =
        "<Profile>;"
        "<Description>Algorithm is used as default solution for multimodal affine 3D (translation, rotation, "
        "scaling, shearing) problem statements in QELT. Uses 3 Resolution levels. By default initializes via "
        "image centers.</Description>;"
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
        "<TransformModel>affine</TransformModel>;"
        "<TransformDomain>global</TransformDomain>;"
        "<Metric>Mattes mutual information</Metric>;"
        "<Optimization>Regular Step Gradient Descent</Optimization>;"
        "</Characteristics>;"
        "<Keywords>;"
        "<Keyword>basic</Keyword>;"
        "<Keyword>pre initialization</Keyword>;"
        "<Keyword>multimodal</Keyword>;"
        "<Keyword>affine</Keyword>;"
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
  using AlgorithmType = vrex::MultiModalAffineDefaultRegistrationAlgorithm<ImageType>;
} // namespace

crgDeployedAlgorithmDLLInterfaceMacro(AlgorithmType, crg::algorithm::vrexMultiModalAffineDefaultRegistrationAlgorithmUIDPolicy)
