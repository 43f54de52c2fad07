/*
 * Checks how the logbook passes its implementation and mode to another copy of the framework
 * through a SyncObject, and how it adopts those it is given. Both travel as meta properties under
 * the keys "Logbook_Impl" and "Logbook_Priority", which the tests read back by casting to the
 * concrete property type. The tests then follow messages into Coregis.log or host.log to see which
 * implementation received them. Messages have to be flushed before a log file is parsed.
 */
#include "crgLogbook.h"
#include "crgLogbookImplementation.h"
#include "crgLogbookTestSupport.h"
#include "crgMetaProperty.h"
#include "crgSmartMetaProperty.h"
#include "crgSyncObject.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace crg::core;
using crg::deployment::SyncObject;
using PriorityLevel = itk::LoggerBaseEnums::PriorityLevel;
using ImplementationProperty = SmartMetaProperty<LogbookImplementation>;
using PriorityProperty = MetaProperty<PriorityLevel>;

// The logbook is used through static calls, so its state and its files outlast a single test.
// Resetting both before and after each test keeps the entry counts independent of the order in
// which tests run.
class LogbookSynchronization : public ::testing::Test
{
protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }

  static void reset()
  {
    Logbook::swapImplementations(nullptr);
    Logbook::setDefaultLogFileName("Coregis.log");
    Logbook::setLogbookToInfoMode();
    for (const char* name : { "Coregis.log", "host.log" })
    {
      // remove() just returns false for a file that does not exist, so tests that never write
      // host.log need no special case.
      std::filesystem::remove(name);
    }
  }

  /** The implementation currently in use, as a host would hand it out. */
  static LogbookImplementation* current()
  {
    // A fresh object is needed each time, because getSynchronization() keeps entries that are
    // already there and would report an old implementation. The result is null while the logbook
    // has not started, and the raw pointer gives the caller no ownership.
    SyncObject probe;
    Logbook::getSynchronization(probe);
    return dynamic_cast<ImplementationProperty&>(*probe.getProperties().at("Logbook_Impl")).getValue();
  }

  /** An implementation of "another copy of the framework", writing to host.log. */
  static LogbookImplementation::Pointer hostImplementation()
  {
    LogbookImplementation::Pointer host = LogbookImplementation::New();
    host->initializeOutputs("host.log");
    return host;
  }
};

TEST_F(LogbookSynchronization, GetPacksImplementationAndModeWithoutStarting)
{
  Logbook::setLogbookToDebugMode();
  SyncObject sync;
  Logbook::getSynchronization(sync);
  // Packing must not start the logbook as a side effect, so the entry exists but holds a null
  // implementation.
  EXPECT_FALSE(Logbook::isInitialized());
  ASSERT_EQ(2u, sync.getProperties().size());
  auto& implementation = dynamic_cast<ImplementationProperty&>(*sync.getProperties().at("Logbook_Impl"));
  EXPECT_EQ(nullptr, implementation.getValue());
  auto& priority = dynamic_cast<PriorityProperty&>(*sync.getProperties().at("Logbook_Priority"));
  EXPECT_EQ(PriorityLevel::DEBUG, priority.getValue());

  // A second call keeps the first entries.
  Logbook::write(PriorityLevel::INFO, "start");
  // The logbook now runs in critical mode, yet the packed values stay at null and DEBUG: the
  // object is a snapshot of the first call. Comparing addresses shows that even the property
  // object was not replaced.
  Logbook::setLogbookToCriticalMode();
  Logbook::getSynchronization(sync);
  EXPECT_EQ(&implementation, sync.getProperties().at("Logbook_Impl").GetPointer());
  EXPECT_EQ(nullptr, implementation.getValue());
  EXPECT_EQ(PriorityLevel::DEBUG, priority.getValue());
}

TEST_F(LogbookSynchronization, AdoptsTheHostImplementationAndMode)
{
  // Starts the own logbook first, so that there is an implementation for the host's to replace.
  Logbook::write(PriorityLevel::INFO, "own");
  LogbookImplementation::Pointer host = hostImplementation();
  SyncObject sync;
  sync.getProperties()["Logbook_Impl"] = ImplementationProperty::New(host).GetPointer();
  sync.getProperties()["Logbook_Priority"] = PriorityProperty::New(PriorityLevel::CRITICAL).GetPointer();
  Logbook::setSynchronization(sync);
  EXPECT_EQ(host.GetPointer(), current());
  EXPECT_EQ(PriorityLevel::CRITICAL, Logbook::getLogbookMode());

  // The entry is expected in host.log even though the adopted mode is CRITICAL.
  Logbook::write(PriorityLevel::INFO, "to the host");
  Logbook::flush();
  const auto hostEntries = crg::testing::parseLogFile("host.log");
  ASSERT_EQ(1u, hostEntries.size());
  EXPECT_EQ("to the host", hostEntries[0].text);
  // Still only the entry "own", so the last message went to the host alone.
  EXPECT_EQ(1u, crg::testing::parseLogFile("Coregis.log").size());

  // Back to an own logbook: the library's default file, the mode stays.
  Logbook::setLogbookToDebugMode();
  Logbook::deSynchronize();
  EXPECT_NE(host.GetPointer(), current());
  Logbook::write(PriorityLevel::INFO, "own again");
  Logbook::flush();
  const auto ownEntries = crg::testing::parseLogFile("Coregis.log");
  // The new logbook appends to the existing file: "own" from the start of the test, then "own
  // again".
  ASSERT_EQ(2u, ownEntries.size());
  EXPECT_EQ("own again", ownEntries[1].text);
  // The desync notice went into the host's log, which was current then; the
  // host's logger thread may have written it already, so it is flushed before
  // the host's log is read.
  host->getLogger()->Flush();
  const auto hostEntriesAfter = crg::testing::parseLogFile("host.log");
  ASSERT_EQ(2u, hostEntriesAfter.size());
  EXPECT_EQ("to the host", hostEntriesAfter[0].text);
  EXPECT_NE(std::string::npos, hostEntriesAfter[1].text.find("Attempt to desync logbook.")) << hostEntriesAfter[1].text;
  EXPECT_EQ(PriorityLevel::DEBUG, Logbook::getLogbookMode());
}

TEST_F(LogbookSynchronization, IncompleteSyncObjectsAdoptNothingOrOnlyTheImplementation)
{
  Logbook::write(PriorityLevel::INFO, "own");
  LogbookImplementation* own = current();
  ASSERT_NE(nullptr, own);

  struct SyncCase
  {
    const char* name;
    MetaPropertyBase::Pointer implementation; // null: no entry
    // Tells a key that is present with a null pointer from a key that is missing, since the
    // implementation member is null in both cases.
    bool emptyImplementationEntry;
    MetaPropertyBase::Pointer priority;
    bool expectAdoption;
    PriorityLevel expectedMode;
  };
  LogbookImplementation::Pointer host = hostImplementation();
  // Without a usable implementation the priority is ignored too, so DEBUG is not adopted and the
  // mode stays INFO. The reverse does not hold: in the last case the implementation is adopted
  // although the priority has the wrong type.
  const std::vector<SyncCase> cases = {
    { "no implementation entry", nullptr, false, PriorityProperty::New(PriorityLevel::DEBUG).GetPointer(), false,
      PriorityLevel::INFO },
    { "empty implementation entry", nullptr, true, PriorityProperty::New(PriorityLevel::DEBUG).GetPointer(), false,
      PriorityLevel::INFO },
    { "implementation of another type", MetaProperty<int>::New(3).GetPointer(), false,
      PriorityProperty::New(PriorityLevel::DEBUG).GetPointer(), false, PriorityLevel::INFO },
    { "priority of another type", ImplementationProperty::New(host).GetPointer(), false,
      MetaProperty<int>::New(5).GetPointer(), true, PriorityLevel::INFO },
  };
  for (const SyncCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    // Gives each case the same starting point, whatever the one before it adopted.
    Logbook::swapImplementations(own);
    Logbook::setLogbookToInfoMode();
    SyncObject sync;
    if (c.implementation.IsNotNull() || c.emptyImplementationEntry)
    {
      sync.getProperties()["Logbook_Impl"] = c.implementation;
    }
    sync.getProperties()["Logbook_Priority"] = c.priority;
    Logbook::setSynchronization(sync);
    EXPECT_EQ(c.expectAdoption ? host.GetPointer() : own, current());
    EXPECT_EQ(c.expectedMode, Logbook::getLogbookMode());
  }
}

TEST_F(LogbookSynchronization, TheSameImplementationOnlySetsTheMode)
{
  Logbook::write(PriorityLevel::INFO, "own");
  SyncObject sync;
  Logbook::getSynchronization(sync);
  LogbookImplementation* own = current();
  Logbook::setLogbookToCriticalMode();
  // The object was packed in INFO mode and the logbook has since moved to CRITICAL. Writing DEBUG,
  // a third value, into the property makes clear that the final mode came from the object.
  dynamic_cast<PriorityProperty&>(*sync.getProperties().at("Logbook_Priority")).setValue(PriorityLevel::DEBUG);
  Logbook::setSynchronization(sync);
  EXPECT_EQ(own, current());
  EXPECT_EQ(PriorityLevel::DEBUG, Logbook::getLogbookMode());
}

TEST_F(LogbookSynchronization, AdoptingNullLeavesTheLogbookUnstartedUntilItsNextUse)
{
  Logbook::write(PriorityLevel::INFO, "own");
  SyncObject sync;
  // Here the property exists and its value is null, which counts as an implementation to adopt. A
  // null pointer in place of the property is ignored, as the cases above show.
  sync.getProperties()["Logbook_Impl"] = ImplementationProperty::New(nullptr).GetPointer();
  Logbook::setSynchronization(sync);
  EXPECT_FALSE(Logbook::isInitialized());
  Logbook::write(PriorityLevel::INFO, "fresh start");
  Logbook::flush();
  // The entry "own" survives and "fresh start" is appended, as the restarted logbook writes to the
  // same default file.
  EXPECT_EQ(2u, crg::testing::parseLogFile("Coregis.log").size());
}
