/*
 * Supplies the identity and the descriptive profile of the closed-form rigid point algorithm. The
 * UID is created anew on each call, while the profile is one string, built on first use and shared
 * by all callers. The two functions hold no common state and can be called in any order.
 */
#include "crgVrexRigidClosedFormPointsDefaultRegistrationAlgorithmUIDPolicy.h"

#include "crgDeployedAlgorithmMacros.h"

namespace crg
{
  namespace algorithm
  {
    UID::Pointer vrexRigidClosedFormPointsDefaultRegistrationAlgorithmUIDPolicy::createUID()
    {
      return UID::New("org.vrex", "RigidClosedForm.3D.default", "1.0.0", crgAlgorithmBuildTagMacro);
    }

    const std::string& vrexRigidClosedFormPointsDefaultRegistrationAlgorithmUIDPolicy::getProfile()
    {
      // The adjacent literals are joined at compile time, so the contact macro has to expand to a
      // string literal as well. Each element but the closing one ends with a semicolon, which a
      // new entry has to follow. The description states the rule for callers: point i of one set
      // belongs to point i of the other.
      static const std::string profile =
             "<Profile>;"
             "<Description>Simple 3D rigid (translation and euler angles) registration algorithm using point sets "
             "pairs and a closed form solution. It assumes that both given point sets are sorted by pair "
             "index.</Description>;"
             CRG_ALGORITHM_PROFILE_CONTACT ";"
             "<Characteristics>;"
             "<DataType>Points</DataType>;"
             "<ComputationStyle>analytic</ComputationStyle>;"
             "<Deterministic/>;"
             "<ResolutionStyle>Single</ResolutionStyle>;"
             "<DimMoving>3</DimMoving>;"
             "<ModalityMoving>any</ModalityMoving>;"
             "<DimTarget>3</DimTarget>;"
             "<ModalityTarget>any</ModalityTarget>;"
             "<Subject>any</Subject>;"
             "<Object>any</Object>;"
             "<TransformModel>rigid</TransformModel>;"
             "<TransformDomain>global</TransformDomain>;"
             "</Characteristics>;"
             "<Keywords>;"
             "<Keyword>basic</Keyword>;"
             "<Keyword>point sets</Keyword>;"
             "<Keyword>point pair</Keyword>;"
             "<Keyword>rigid</Keyword>;"
             "</Keywords>;"
             "</Profile>";
      return profile;
    }
  } // namespace algorithm
} // namespace crg
