#ifndef CRG_DEPLOYMENT_DLL_INTERFACE_H
#define CRG_DEPLOYMENT_DLL_INTERFACE_H

// The C interface between the deployment host and an algorithm library. Every
// algorithm library defines the four entry points declared here with C
// linkage; the host resolves them by name and calls them through the
// function pointer types below.

#include <string>

#include <itkSmartPointer.h>

namespace crg
{
  namespace algorithm
  {
    class UID;
    class RegistrationAlgorithmBase;
  }

  namespace deployment
  {
    class SyncObject;

    /** Interface version of the host. A library is accepted when its major
     * version equals the host's; the minor version is not compared. */
    constexpr unsigned int DeploymentInterfaceVersionMajor = 3;
    constexpr unsigned int DeploymentInterfaceVersionMinor = 0;

    using DLLInterfaceVersionFunctionPointer = void (*)(unsigned int& major, unsigned int& minor);
    using DLLAlgorithmUIDFunctionPointer = void (*)(itk::SmartPointer<const crg::algorithm::UID>& uid);
    using DLLAlgorithmProfileFunctionPointer = void (*)(std::string& profile);
    using DLLAlgorithmInstanceFunctionPointer =
      void (*)(itk::SmartPointer<crg::algorithm::RegistrationAlgorithmBase>& algorithm, SyncObject* syncObject);

    /** Names under which the entry points are resolved. */
    constexpr const char* DLLInterfaceVersionSymbolName = "crgGetDLLInterfaceVersion";
    constexpr const char* DLLAlgorithmUIDSymbolName = "crgGetRegistrationAlgorithmUID";
    constexpr const char* DLLAlgorithmProfileSymbolName = "crgGetRegistrationAlgorithmProfile";
    constexpr const char* DLLAlgorithmInstanceSymbolName = "crgGetRegistrationAlgorithmInstance";
  }
}

#if defined(_WIN32)
#define CRG_DEPLOYMENT_DLL_ENTRY_POINT extern "C" __declspec(dllexport)
#else
#define CRG_DEPLOYMENT_DLL_ENTRY_POINT extern "C" __attribute__((visibility("default")))
#endif

/** Writes the library's interface version (3 and 0 for this host). */
CRG_DEPLOYMENT_DLL_ENTRY_POINT void crgGetDLLInterfaceVersion(unsigned int& major, unsigned int& minor);

/** Stores a newly created UID of the library's algorithm in the caller's pointer. */
CRG_DEPLOYMENT_DLL_ENTRY_POINT void crgGetRegistrationAlgorithmUID(itk::SmartPointer<const crg::algorithm::UID>& uid);

/** Assigns the algorithm's profile text. */
CRG_DEPLOYMENT_DLL_ENTRY_POINT void crgGetRegistrationAlgorithmProfile(std::string& profile);

/** Hands the sync object to crg::deployment::Synchronizer::synchronizeDeployment
 * first, then stores a new configured algorithm in the caller's pointer. */
CRG_DEPLOYMENT_DLL_ENTRY_POINT void crgGetRegistrationAlgorithmInstance(
  itk::SmartPointer<crg::algorithm::RegistrationAlgorithmBase>& algorithm, crg::deployment::SyncObject* syncObject);

#endif
