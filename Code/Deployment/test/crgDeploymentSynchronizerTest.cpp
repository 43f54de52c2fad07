/*
 * Tests how a host hands its logbook to a library. Synchronizer::getSyncObject packs the logbook's
 * implementation and priority into a sync object, and synchronizeDeployment applies them on the
 * receiving side. Most tests play both sides in one process, while one loads a real test library.
 * Logbook mode, default log file name and the Synchronizer's pointers are static state, so the
 * order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "crgDeploymentDLLAccess.h"
#include "crgDeploymentSynchronizer.h"
#include "crgDeploymentTestLibraryInfo.h"
#include "crgDeploymentTestSupport.h"
#include "crgLogbook.h"
#include "crgMetaProperty.h"
#include "crgRegistrationAlgorithmBase.h"
#include "crgSyncObject.h"

namespace
{
  using namespace crg::deployment;
  using crg::core::Logbook;
  using PriorityLevel = itk::LoggerBaseEnums::PriorityLevel;

  /** Restores the logbook mode that a test changes. */
  class LogbookModeGuard
  {
  public:
    LogbookModeGuard() : _mode(Logbook::getLogbookMode()) {}
    // Runs also when a failed ASSERT leaves the test early, so the changed mode does not reach
    // later tests.
    ~LogbookModeGuard() { Logbook::setLogbookMode(_mode); }

  private:
    PriorityLevel _mode;
  };

  TEST(DeploymentSynchronizer, EachRequestMakesANewSyncObjectWithTheLogbookEntries)
  {
    SyncObject* pFirst = Synchronizer::getSyncObject();
    EXPECT_EQ(pFirst, Synchronizer::_SyncObject);
    // The static pointer follows the latest request, but the first object must stay usable, as its
    // properties are read below.
    SyncObject* pSecond = Synchronizer::getSyncObject();
    EXPECT_NE(pFirst, pSecond);
    EXPECT_EQ(pSecond, Synchronizer::_SyncObject);

    for (const SyncObject* pSync : {pFirst, pSecond})
    {
      EXPECT_EQ(1u, pSync->getProperties().count("Logbook_Impl"));
      EXPECT_EQ(1u, pSync->getProperties().count("Logbook_Priority"));
    }
  }

  TEST(DeploymentSynchronizer, NullSyncObjectChangesNothing)
  {
    LogbookModeGuard guard;
    SyncObject* pSync = Synchronizer::getSyncObject();
    Synchronizer::synchronizeDeployment(pSync);
    EXPECT_EQ(pSync, Synchronizer::_SyncedObject);

    // Changed after the first synchronisation, so that a null call which touched the mode would
    // show.
    Logbook::setLogbookToCriticalMode();
    Synchronizer::synchronizeDeployment(nullptr);
    EXPECT_EQ(pSync, Synchronizer::_SyncedObject);
    EXPECT_EQ(PriorityLevel::CRITICAL, Logbook::getLogbookMode());
  }

  TEST(DeploymentSynchronizer, LibrarySideAdoptsTheHostsPriority)
  {
    LogbookModeGuard guard;
    // Written before the sync object is requested, so that the logbook is already running when its
    // state is packed.
    Logbook::write(PriorityLevel::INFO, "start the host logbook");
    Logbook::setLogbookToDebugMode();
    SyncObject* pSync = Synchronizer::getSyncObject();

    // The sync object recorded DEBUG when it was made. Switching to INFO now shows that
    // synchronising brings back the recorded value and not the current one.
    Logbook::setLogbookToInfoMode();
    Synchronizer::synchronizeDeployment(pSync);
    EXPECT_EQ(PriorityLevel::DEBUG, Logbook::getLogbookMode());
  }

  TEST(DeploymentSynchronizer, SyncObjectWithoutImplementationChangesNothing)
  {
    LogbookModeGuard guard;
    Logbook::setLogbookToInfoMode();
    SyncObject sync;
    // Only the priority is supplied. CRITICAL must not be applied without a "Logbook_Impl" entry,
    // so the mode stays INFO, although the object is still noted as the synced one.
    sync.getProperties()["Logbook_Priority"] = crg::core::MetaProperty<PriorityLevel>::New(PriorityLevel::CRITICAL);

    Synchronizer::synchronizeDeployment(&sync);
    EXPECT_EQ(&sync, Synchronizer::_SyncedObject);
    EXPECT_EQ(PriorityLevel::INFO, Logbook::getLogbookMode());
  }

  TEST(DeploymentSynchronizer, LibraryLogbookWritesLandInTheHostsLogFile)
  {
    // The host works with its own log file; the library's entries, written
    // while it creates and runs its algorithm, must arrive there.
    Logbook::setDefaultLogFileName("host.log");
    Logbook::write(PriorityLevel::INFO, "host starts");

    // Declared before the handle and the algorithm, because locals are destroyed in reverse order:
    // first the algorithm, whose code lies in the library, then the handle, then the directory.
    crg::deployment::testing::ScratchDirectory scratch;
    const std::string path = crg::deployment::testing::copyTestLibraryTo("Good", scratch.path());
    DLLHandle::Pointer spHandle = openDeploymentDLL(path);
    auto spAlgorithm = getRegistrationAlgorithm(spHandle);
    ASSERT_TRUE(spAlgorithm);
    EXPECT_TRUE(spAlgorithm->determineRegistration());

    const std::string log = crg::deployment::testing::readLogbookFile("host.log");
    EXPECT_NE(std::string::npos, log.find("host starts")) << log;
    // This entry is written by the library's instance function after it synchronises, the next one
    // by determineRegistration.
    EXPECT_NE(std::string::npos, log.find(crg::deployment::testing::instanceMessage("Good"))) << log;
    EXPECT_NE(std::string::npos, log.find(crg::deployment::testing::determinationMessage("Good"))) << log;
  }

  TEST(DeploymentSynchronizer, LibraryWithItsOwnLogbookAdoptsTheHostsImplementation)
  {
    // The host's implementation writes host.log; then the logbook seen by
    // "the library" is given an implementation of its own (library.log).
    Logbook::setDefaultLogFileName("host.log");
    Logbook::write(PriorityLevel::INFO, "host entry");
    SyncObject* pHostSync = Synchronizer::getSyncObject();
    // From here on entries go to library.log, while pHostSync still carries the implementation
    // that writes host.log.
    Logbook::setDefaultLogFileName("library.log");
    Logbook::write(PriorityLevel::INFO, "library entry before synchronisation");

    Synchronizer::synchronizeDeployment(pHostSync);
    Logbook::write(PriorityLevel::INFO, "library entry after synchronisation");

    const std::string hostLog = crg::deployment::testing::readLogbookFile("host.log");
    const std::string libraryLog = crg::deployment::testing::readLogbookFile("library.log");
    // Each library entry must be in exactly one file: the earlier one in library.log, the later
    // one in host.log.
    EXPECT_NE(std::string::npos, hostLog.find("library entry after synchronisation")) << hostLog;
    EXPECT_EQ(std::string::npos, hostLog.find("library entry before synchronisation")) << hostLog;
    EXPECT_NE(std::string::npos, libraryLog.find("library entry before synchronisation")) << libraryLog;
    EXPECT_EQ(std::string::npos, libraryLog.find("library entry after synchronisation")) << libraryLog;
  }

  TEST(DeploymentSynchronizerDeathTest, ProcessEndsCleanlyAfterHandingOutSyncObjects)
  {
    // The threadsafe style runs the test program anew for the child, so it does not inherit the
    // logbook state of earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit runs the static destructors, so a crash while they tear down the logbook or sync
    // objects would change the exit code. The empty pattern accepts whatever is on stderr.
    EXPECT_EXIT(
      {
        Logbook::write(PriorityLevel::INFO, "started");
        Synchronizer::getSyncObject();
        Synchronizer::getSyncObject();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  }
}
