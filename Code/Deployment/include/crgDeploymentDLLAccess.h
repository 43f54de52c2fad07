#ifndef CRG_DEPLOYMENT_DLL_ACCESS_H
#define CRG_DEPLOYMENT_DLL_ACCESS_H

// Host side of the algorithm library protocol: naming rules, opening and
// validating a library, peeking into it, creating algorithm instances and
// closing it again. No function keeps state or takes a lock; callers use them
// from one thread at a time.

#include <string>

#include "crgDeploymentDLLHandle.h"
#include "crgDeploymentDLLInterface.h"

namespace crg
{
  namespace deployment
  {
    /** The platform's shared-library extension (".so" here, ".dylib" on macOS). */
    std::string getDeploymentDLLExtension();

    /** The prefix of algorithm library names, "crgx-<major>-<minor>" of the framework version. */
    std::string getDeploymentDLLCRGXPrefix();

    /** True when the name contains the library extension anywhere. Null throws. */
    bool checkNameIsSharedLibrary(const char* fileName);

    /** True when the bare file name begins with the prefix and "_" and contains
     * the library extension. Null throws. */
    bool checkFileNameIsCRGXCompliant(const char* fileName);

    /** True when the major version equals the host's. */
    bool checkDLLInterfaceVersion(unsigned int& major, unsigned int& minor);

    /** Opens and validates the library at the path and returns its handle
     * record with the host's copy of UID and profile; the library stays open.
     * Every failure throws a deployment exception; a library that was opened
     * is closed again before any exception leaves. */
    DLLHandle::Pointer openDeploymentDLL(const char* libraryFilePath);
    DLLHandle::Pointer openDeploymentDLL(const std::string& libraryFilePath);

    /** Closes the library of a handle record; the record keeps the stale handle. */
    void closeDeploymentDLL(const DLLHandle* pDLLHandle);

    /** Opens the library, copies UID and profile into host memory, closes it. */
    void peekDeploymentDLL(const char* libraryFilePath, itk::SmartPointer<const crg::algorithm::UID>& spAlgorithmUID,
                           std::string& algorithmProfile);
    void peekDeploymentDLL(const std::string& libraryFilePath,
                           itk::SmartPointer<const crg::algorithm::UID>& spAlgorithmUID, std::string& algorithmProfile);

    /** As the three-argument form; the profile is dropped. */
    itk::SmartPointer<const crg::algorithm::UID> peekDeploymentDLL(const char* libraryFilePath);
    itk::SmartPointer<const crg::algorithm::UID> peekDeploymentDLL(const std::string& libraryFilePath);

    /** A new algorithm instance from the open library of the record; the
     * library adopts the host's logbook first. The library stays open and
     * must stay open as long as the algorithm exists. */
    itk::SmartPointer<crg::algorithm::RegistrationAlgorithmBase> getRegistrationAlgorithm(const DLLHandle* pDLLHandle);
  }
}

#endif
