/*
 * Supplies the identity and the descriptive profile of the rigid ICP algorithm. The UID is created
 * anew on each call from fixed strings and the build tag, while the profile is one string, built
 * on first use and returned by reference. Neither function depends on the other having been
 * called.
 */
#include "crgVrexRigidICPDefaultRegistrationAlgorithmUIDPolicy.h"

#include "crgDeployedAlgorithmMacros.h"

namespace crg
{
  namespace algorithm
  {
    UID::Pointer vrexRigidICPDefaultRegistrationAlgorithmUIDPolicy::createUID()
    {
      return UID::New("org.vrex", "RigidICP.3D.default", "1.0.0", crgAlgorithmBuildTagMacro);
    }

    const std::string& vrexRigidICPDefaultRegistrationAlgorithmUIDPolicy::getProfile()
    {
      // The pieces form a single literal, with the contact macro expanding to one of them, and
      // semicolons separate the elements. The minimum of 6 points is stated here as text and not
      // checked by this function; it equals the number of parameters of the rigid transform, three
      // angles and three translations, and a least-squares fit needs at least as many residuals as
      // unknowns. Unlike the closed-form algorithm, this one does not need the points in paired
      // order.
      static const std::string profile =
             "<Profile>;"
             "<Description>Simple 3D rigid (translation and euler angles) registration algorithm using point sets "
             "and the iterative closesed points scheme. It tries to minimize the minimal point distance errors (no "
             "point paires are assumed). Remark: at least 6 points per point sets are needed</Description>;"
             "<Description> the number must not equal.</Description>;"
             CRG_ALGORITHM_PROFILE_CONTACT ";"
             "<Citation>P. J. Besl and N. D. McKay: A Method for Registration of 3-D Shapes. IEEE Transactions on "
             "Pattern Analysis and Machine Intelligence 14(2):239-256, 1992.</Citation>;"
             "<Characteristics>;"
             "<DataType>Points</DataType>;"
             "<ComputationStyle>iterative</ComputationStyle>;"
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
             "<Keyword>ICP</Keyword>;"
             "<Keyword>rigid</Keyword>;"
             "</Keywords>;"
             "</Profile>";
      return profile;
    }
  } // namespace algorithm
} // namespace crg
