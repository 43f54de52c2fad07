#ifndef CRG_DEPLOYED_ALGORITHM_MACROS_H
#define CRG_DEPLOYED_ALGORITHM_MACROS_H

// Pieces every algorithm library shares: the algorithm's New(), its build tag, the contact of its
// profile and the four C entry points of the deployment interface.

#include "crgDeploymentDLLInterface.h"
#include "crgDeploymentSynchronizer.h"
#include "crgRegistrationAlgorithmBase.h"
#include "crgUID.h"

#include <itkConfigure.h>
#include <itkObjectFactory.h>

#include <sstream>
#include <string>

namespace crg
{
  namespace algorithm
  {
    /** The build tag of an algorithm library: build date and time as the compiler writes them
     * ("May  2 2024" and "10:09:55"), then "; CRG " and the framework version, then "; ITK " and
     * the ITK version. */
    inline std::string composeAlgorithmBuildTag(const char* buildDate, const char* buildTime,
                                                const char* frameworkVersion, unsigned int itkMajor,
                                                unsigned int itkMinor, unsigned int itkPatch)
    {
      std::ostringstream tag;
      tag << buildDate << " " << buildTime << "; CRG " << frameworkVersion << "; ITK " << itkMajor << "."
          << itkMinor << "." << itkPatch;
      return tag.str();
    }
  } // namespace algorithm
} // namespace crg

/** The build tag of the translation unit that expands it (the algorithm library's source). The build
 * passes the framework version as CRG_FRAMEWORK_VERSION_STRING. */
#define crgAlgorithmBuildTagMacro                                                                          \
  ::crg::algorithm::composeAlgorithmBuildTag(__DATE__, __TIME__, CRG_FRAMEWORK_VERSION_STRING,             \
                                             ITK_VERSION_MAJOR, ITK_VERSION_MINOR, ITK_VERSION_PATCH)

/** Contact element of the profiles of the algorithm libraries. */
#define CRG_ALGORITHM_PROFILE_CONTACT "<Contact>Coregis Support; coregis-users@lists.coregis.org</Contact>"

/** New() of a deployed algorithm: the object (from ITK's object factory when an override is
 * registered), configured with its defaults, first-configuration flag cleared; CreateAnother
 * likewise. */
#define crgDeployedAlgorithmNewMacro(ClassName)                                                            \
  static Pointer New()                                                                                     \
  {                                                                                                        \
    Pointer smartPtr = ::itk::ObjectFactory<ClassName>::Create();                                          \
    if (smartPtr.IsNull())                                                                                 \
    {                                                                                                      \
      smartPtr = new ClassName;                                                                            \
    }                                                                                                      \
    smartPtr->UnRegister();                                                                                \
    smartPtr->configureAlgorithm();                                                                        \
    smartPtr->doneFirstConfiguration();                                                                    \
    return smartPtr;                                                                                       \
  }                                                                                                        \
  ::itk::LightObject::Pointer CreateAnother() const override                                               \
  {                                                                                                        \
    return ClassName::New().GetPointer();                                                                  \
  }

/** Defines the four entry points of an algorithm library for its algorithm class and identity
 * policy. Use once, at global namespace scope, in the library's source. */
#define crgDeployedAlgorithmDLLInterfaceMacro(AlgorithmType, UIDPolicyType)                                \
  void crgGetDLLInterfaceVersion(unsigned int& major, unsigned int& minor)                                 \
  {                                                                                                        \
    major = ::crg::deployment::DeploymentInterfaceVersionMajor;                                            \
    minor = ::crg::deployment::DeploymentInterfaceVersionMinor;                                            \
  }                                                                                                        \
  void crgGetRegistrationAlgorithmUID(::itk::SmartPointer<const ::crg::algorithm::UID>& uid)               \
  {                                                                                                        \
    uid = UIDPolicyType::createUID().GetPointer();                                                         \
  }                                                                                                        \
  void crgGetRegistrationAlgorithmProfile(std::string& profile)                                            \
  {                                                                                                        \
    profile = UIDPolicyType::getProfile();                                                                 \
  }                                                                                                        \
  void crgGetRegistrationAlgorithmInstance(                                                                \
    ::itk::SmartPointer<::crg::algorithm::RegistrationAlgorithmBase>& algorithm,                           \
    ::crg::deployment::SyncObject* syncObject)                                                             \
  {                                                                                                        \
    ::crg::deployment::Synchronizer::synchronizeDeployment(syncObject);                                    \
    AlgorithmType::Pointer spAlgorithm = AlgorithmType::New();                                             \
    algorithm = spAlgorithm.GetPointer();                                                                  \
  }

#endif
