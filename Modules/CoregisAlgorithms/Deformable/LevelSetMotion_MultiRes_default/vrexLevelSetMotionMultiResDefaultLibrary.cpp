// The algorithm library "LevelSetMotion.3D.multiRes.default": identity, profile and entry points.

#include "crgDeployedAlgorithmMacros.h"
#include "crgITKLevelSetMotionMultiResRegistrationAlgorithm.h"
#include "vrexLevelSetMotionMultiResDefaultRegistrationAlgorithmUIDPolicy.h"

#include <itkImage.h>
#include <itkVector.h>

namespace crg
{
  namespace algorithm
  {
    // The identity is independent of any algorithm instance: the method is static and reads no
    // state, so it can be asked for before a registration object exists.
    UID::Pointer vrexLevelSetMotionMultiResDefaultRegistrationAlgorithmUIDPolicy::createUID()
    {
      // The name differs from the demons library's while namespace and version are equal, so the
      // name is what separates the two algorithms. The build tag is expanded here, in this
      // library's own source.
      return UID::New("org.vrex", "LevelSetMotion.3D.multiRes.default", "1.0.0", crgAlgorithmBuildTagMacro);
    }

    // Returns one shared string for every call, so asking repeatedly costs no new construction.
    const std::string& vrexLevelSetMotionMultiResDefaultRegistrationAlgorithmUIDPolicy::getProfile()
    {
      // A function-local static avoids any dependence on the initialization order of other
      // globals. The level count in the text is maintained by hand and has to follow the number
      // that the algorithm's configureAlgorithm sets.
      static const std::string profile =
        "<Profile>;"
        "<Description>This algorithm is an default option for monomodal deformable problem statements in QELT. "
        "Deformable 3D registration algorithm based on an level set motion approach and using a 4 level multi "
        "resolution approach to get faster and more robust results. This algorithm is only suitable for mono "
        "modal tasks.</Description>;"
        CRG_ALGORITHM_PROFILE_CONTACT ";"
        "<Citation>B.C. Vemuri, J. Ye, Y. Chen and C.M. Leonard, Image registration via level-set motion: "
        "Applications to atlas-based segmentation, Medical Image Analysis, 7:1-20, 2003</Citation>;"
        "<Characteristics>;"
        "<DataType>Image</DataType>;"
        "<ResolutionStyle>4 (multi res)</ResolutionStyle>;"
        "<DimMoving>3</DimMoving>;"
        "<ModalityMoving>any/monomodal</ModalityMoving>;"
        "<DimTarget>3</DimTarget>;"
        "<ModalityTarget>any/monomodal</ModalityTarget>;"
        "<Subject>any</Subject>;"
        "<Object>any</Object>;"
        "<TransformModel>deformable</TransformModel>;"
        "<TransformDomain>lokal</TransformDomain>;"
        "<Metric>Mean square difference</Metric>;"
        "</Characteristics>;"
        "<Keywords>;"
        "<Keyword>deformable</Keyword>;"
        "<Keyword>monomodal</Keyword>;"
        "<Keyword>multi resolution</Keyword>;"
        "<Keyword>DIR</Keyword>;"
        "<Keyword>NRR</Keyword>;"
        "</Keywords>;"
        "</Profile>";
      // Callers get a reference into this library's static storage, so it must not be used after
      // the library is unloaded.
      return profile;
    }
  } // namespace algorithm
} // namespace crg

namespace
{
  using ImageType = itk::Image<float, 3>;
  using DisplacementFieldType = itk::Image<itk::Vector<double, 3>, 3>;
  using AlgorithmType = crg::algorithm::boxed::ITKLevelSetMotionMultiResRegistrationAlgorithm<
    ImageType, crg::algorithm::vrexLevelSetMotionMultiResDefaultRegistrationAlgorithmUIDPolicy, DisplacementFieldType,
    crg::algorithm::itk::NoComponentInitializationPolicy>;
} // namespace

// Instantiates the whole template for 3D float images. The displacement field and the
// initialization policy passed in AlgorithmType equal the template's defaults, here a 3D image of
// three-component double vectors, so leaving them out would name the same type.
crgDeployedAlgorithmDLLInterfaceMacro(AlgorithmType,
                                      crg::algorithm::vrexLevelSetMotionMultiResDefaultRegistrationAlgorithmUIDPolicy)
