// An algorithm library for the deployment tests. The build compiles it once
// per fixture; the definitions choose what the library gets wrong:
//   CRG_TEST_VERSION_MAJOR / CRG_TEST_VERSION_MINOR  reported version (3, 0)
//   CRG_TEST_VERSION_WRITES_NOTHING                  version function leaves its arguments
//   CRG_TEST_NO_VERSION, CRG_TEST_NO_UID,
//   CRG_TEST_NO_PROFILE, CRG_TEST_NO_INSTANCE        entry point not exported
//   CRG_TEST_NULL_UID / CRG_TEST_THROWING_UID        UID function gives null / throws
//   CRG_TEST_EMPTY_PROFILE                           profile function assigns nothing
//   CRG_TEST_NULL_ALGORITHM / CRG_TEST_THROWING_INSTANCE  instance function gives null / throws

#include <stdexcept>

#include "crgDeploymentDLLInterface.h"
#include "crgDeploymentSynchronizer.h"
#include "crgDeploymentTestAlgorithm.h"
#include "crgDeploymentTestLibraryInfo.h"
#include "crgLogbook.h"

#ifndef CRG_TEST_VERSION_MAJOR
#define CRG_TEST_VERSION_MAJOR 3
#endif
#ifndef CRG_TEST_VERSION_MINOR
#define CRG_TEST_VERSION_MINOR 0
#endif

#ifndef CRG_TEST_NO_VERSION
void crgGetDLLInterfaceVersion(unsigned int& major, unsigned int& minor)
{
#ifndef CRG_TEST_VERSION_WRITES_NOTHING
  major = CRG_TEST_VERSION_MAJOR;
  minor = CRG_TEST_VERSION_MINOR;
#else
  (void)major;
  (void)minor;
#endif
}
#endif

#ifndef CRG_TEST_NO_UID
void crgGetRegistrationAlgorithmUID(itk::SmartPointer<const crg::algorithm::UID>& uid)
{
#if defined(CRG_TEST_NULL_UID)
  uid = nullptr;
#elif defined(CRG_TEST_THROWING_UID)
  (void)uid;
  throw std::runtime_error("deployment test library cannot make its UID");
#else
  uid = crg::deployment::testing::createTestUID(CRG_TEST_LIBRARY_NAME).GetPointer();
#endif
}
#endif

#ifndef CRG_TEST_NO_PROFILE
void crgGetRegistrationAlgorithmProfile(std::string& profile)
{
#ifndef CRG_TEST_EMPTY_PROFILE
  profile = crg::deployment::testing::testProfile(CRG_TEST_LIBRARY_NAME);
#else
  (void)profile;
#endif
}
#endif

#ifndef CRG_TEST_NO_INSTANCE
void crgGetRegistrationAlgorithmInstance(itk::SmartPointer<crg::algorithm::RegistrationAlgorithmBase>& algorithm,
                                         crg::deployment::SyncObject* syncObject)
{
  crg::deployment::Synchronizer::synchronizeDeployment(syncObject);
#if defined(CRG_TEST_THROWING_INSTANCE)
  (void)algorithm;
  throw std::runtime_error("deployment test library refuses to create its algorithm");
#elif defined(CRG_TEST_NULL_ALGORITHM)
  algorithm = nullptr;
#else
  crg::core::Logbook::write(itk::LoggerBaseEnums::PriorityLevel::INFO,
                            crg::deployment::testing::instanceMessage(CRG_TEST_LIBRARY_NAME));
  crg::deployment::testing::DeploymentTestAlgorithm::Pointer spAlgorithm =
    crg::deployment::testing::DeploymentTestAlgorithm::New();
  spAlgorithm->setLibraryName(CRG_TEST_LIBRARY_NAME);
  algorithm = spAlgorithm.GetPointer();
#endif
}
#endif
