// The algorithm library "Demons.FastSymmetricForces.3D.multiRes.default": identity, profile and
// entry points.

#include "crgDeployedAlgorithmMacros.h"
#include "crgITKFastSymmetricForcesDemonsMultiResRegistrationAlgorithm.h"
#include "vrexFastSymmetricForcesDemonsMultiResDefaultRegistrationAlgorithmUIDPolicy.h"

#include <itkImage.h>
#include <itkVector.h>

namespace crg
{
  namespace algorithm
  {
    // Puts the identity together from fixed namespace, name and version strings plus a build tag.
    // Each call goes through UID::New again, so compare two results by their content, not by their
    // pointers.
    UID::Pointer vrexFastSymmetricForcesDemonsMultiResDefaultRegistrationAlgorithmUIDPolicy::createUID()
    {
      // The tag macro expands in this source file, so the tag is that of this library's own
      // compilation and not of a shared header's.
      return UID::New("org.vrex", "Demons.FastSymmetricForces.3D.multiRes.default", "1.0.0", crgAlgorithmBuildTagMacro);
    }

    // The text describes the algorithm and does not configure it: changing a number here leaves
    // the registration as it was.
    const std::string& vrexFastSymmetricForcesDemonsMultiResDefaultRegistrationAlgorithmUIDPolicy::getProfile()
    {
      // Built on the first call; C++ guarantees that concurrent first calls construct it once. The
      // pieces are adjacent literals joined at compile time, so the contact macro must expand to a
      // string literal too. The stated 4 levels repeat LevelCount of the algorithm's .hxx, so
      // change both together.
      static const std::string profile =
        "<Profile>;"
        "<Description>This algorithm is a default option for monomodal deformable problem statements in QELT. "
        "The registration algorithm is based on the concept of Thiron's demons using fast symmetric forces and "
        "using a 4 level multi resolution approach to get faster and more robust results.</Description>;"
        CRG_ALGORITHM_PROFILE_CONTACT ";"
        "<Citation>Tom Vercauteren, Xavier Pennec, Aymeric Perchant and Nicholas Ayache, Diffeomorphic Demons "
        "Using ITK's Finite Difference Solver Hierarchy, The Insight Journal - ISC/NA-MIC Workshop on Open "
        "Science at MICCAI 2007, October 2007</Citation>;"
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
        "<TransformDomain>local</TransformDomain>;"
        "<Metric>Mean square difference</Metric>;"
        "</Characteristics>;"
        "<Keywords>;"
        "<Keyword>deformable</Keyword>;"
        "<Keyword>demons</Keyword>;"
        "<Keyword>monomodal</Keyword>;"
        "<Keyword>multi resolution</Keyword>;"
        "<Keyword>DIR</Keyword>;"
        "<Keyword>NRR</Keyword>;"
        "</Keywords>;"
        "</Profile>";
      // The reference stays valid until the statics of this library are destroyed; copy the string
      // if it has to outlive the loaded library.
      return profile;
    }
  } // namespace algorithm
} // namespace crg

namespace
{
  using ImageType = itk::Image<float, 3>;
  using DisplacementFieldType = itk::Image<itk::Vector<double, 3>, 3>;
  using AlgorithmType = crg::algorithm::boxed::ITKFastSymmetricForcesDemonsMultiResRegistrationAlgorithm<
    ImageType, crg::algorithm::vrexFastSymmetricForcesDemonsMultiResDefaultRegistrationAlgorithmUIDPolicy,
    DisplacementFieldType, crg::algorithm::itk::NoComponentInitializationPolicy>;
} // namespace

// The policy is named twice, inside AlgorithmType and as the second argument. Both must be the
// same class, or the entry points and the algorithm instance would carry different identities.
crgDeployedAlgorithmDLLInterfaceMacro(AlgorithmType,
                                      crg::algorithm::vrexFastSymmetricForcesDemonsMultiResDefaultRegistrationAlgorithmUIDPolicy)
