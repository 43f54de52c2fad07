/*
 * Checks the scan of search locations for deployment libraries, the events and log entries it
 * produces, and the selection of its results by UID. Tests fill scratch directories with good and
 * defective libraries, add them as locations, call update() and compare the recorded events with
 * getLibraryInfos(). Locations must be added before update(), which replaces the results of the
 * previous scan. Directory entries come in no fixed order, so events are compared sorted or
 * matched one by one. Expected messages contain the paths returned by the copy helpers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "crgDeploymentDLLAccess.h"
#include "crgDeploymentDLLDirectoryBrowser.h"
#include "crgDeploymentEventRecorder.h"
#include "crgDeploymentTestLibraryInfo.h"
#include "crgDeploymentTestSupport.h"
#include "crgExceptionObject.h"
#include "crgInvalidDLLEvent.h"
#include "crgLogbook.h"
#include "crgTestHelpers.h"
#include "crgValidDLLEvent.h"

namespace
{
  using namespace crg::deployment;
  using crg::deployment::testing::copyTestLibraryTo;
  using crg::deployment::testing::EventRecorder;
  using crg::deployment::testing::isLibraryLoaded;
  using crg::deployment::testing::ScratchDirectory;
  using crg::deployment::testing::testLibraryFileName;
  using crg::deployment::testing::writeTextFile;
  using crg::testing::startsWith;
  using crg::testing::thrownDescription;

  const std::string libraryExtension = CRG_SHARED_LIBRARY_SUFFIX;

  // A new browser with one recorder for each kind of event. The order within a kind is kept, but
  // the order between valid and invalid events is not recorded.
  struct ObservedBrowser
  {
    DLLDirectoryBrowser::Pointer browser = DLLDirectoryBrowser::New();
    EventRecorder::Pointer valid = EventRecorder::New();
    EventRecorder::Pointer invalid = EventRecorder::New();

    ObservedBrowser()
    {
      // The temporary event serves only as a pattern: ITK calls the recorder for events that match
      // its class.
      browser->AddObserver(crg::events::ValidDLLEvent(), valid);
      browser->AddObserver(crg::events::InvalidDLLEvent(), invalid);
    }
  };

  std::string missingLocationComment(const std::string& location)
  {
    return "Specified dll search location does not exist. Location: " + location;
  }

  // Ends before the loader's own note, so it has to be compared as the beginning of a comment.
  std::string missingBrowserSymbol(const std::string& symbol, const std::string& path)
  {
    return "Exception: Error. DLL seems to be invalid; " + symbol + " symbol is missing. File path: " + path +
           ". Error note: ";
  }

  // One scan over all kinds of entries. It must yield five valid events, namely four libraries in
  // the directory and the one named directly, and eight invalid ones, namely seven refused
  // candidates and the missing location.
  TEST(DeploymentBrowser, ScanReportsEveryCandidateOnceAndUnloadsEveryLibrary)
  {
    ScratchDirectory scratch;
    const std::string dir = scratch.path() + "/algorithms";
    std::filesystem::create_directory(dir);

    // NullAlgorithm and ThrowingInstance count as valid, because a scan does not call the instance
    // function; they fail only when an algorithm is requested.
    const std::vector<std::string> validNames = {"Good", "Version37", "NullAlgorithm", "ThrowingInstance"};
    std::vector<std::string> validPaths;
    for (const auto& name : validNames)
    {
      validPaths.push_back(copyTestLibraryTo(name, dir));
    }
    const std::string noVersion = copyTestLibraryTo("NoVersion", dir);
    const std::string version4 = copyTestLibraryTo("Version4", dir);
    const std::string noInstance = copyTestLibraryTo("NoInstance", dir);
    const std::string nullUID = copyTestLibraryTo("NullUID", dir);
    const std::string throwingUID = copyTestLibraryTo("ThrowingUID", dir);
    const std::string text = writeTextFile(dir, testLibraryFileName("NotALibrary"), "plain text\n");
    const std::string compliantDirectory = dir + "/" + testLibraryFileName("Directory");
    // Prefix and extension make this directory a candidate, although it cannot be opened as a
    // library. It must end up among the invalid events and not be skipped silently.
    std::filesystem::create_directory(compliantDirectory);
    // Entries without the prefix are not offered by a directory.
    copyTestLibraryTo("Good", dir, "plain" + libraryExtension);
    writeTextFile(dir, "readme.txt", "not a candidate\n");
    // A library named directly needs no prefix; a text file named directly is ignored.
    const std::string direct = copyTestLibraryTo("Good", scratch.path(), "direct" + libraryExtension);
    const std::string notes = writeTextFile(scratch.path(), "notes.txt", "ignored\n");
    const std::string missing = scratch.path() + "/missing";

    ObservedBrowser observed;
    observed.browser->addDLLSearchLocation(dir);
    observed.browser->addDLLSearchLocation(missing);
    // Added a second time on purpose: the candidates of this directory must still be reported once
    // each.
    observed.browser->addDLLSearchLocation(dir);
    observed.browser->addDLLSearchLocation(direct);
    observed.browser->addDLLSearchLocation(notes);
    observed.browser->update();

    std::vector<std::string> expectedValid;
    for (const auto& path : validPaths)
    {
      expectedValid.push_back("Valid DLL: " + path);
    }
    expectedValid.push_back("Valid DLL: " + direct);
    // sortedComments() returns sorted text, so the expected list has to be sorted too.
    std::sort(expectedValid.begin(), expectedValid.end());
    EXPECT_EQ(expectedValid, observed.valid->sortedComments("ValidDLLEvent"));

    // The missing location is reported while the candidates are collected,
    // before any library is peeked.
    ASSERT_EQ(8u, observed.invalid->records.size());
    EXPECT_EQ(missingLocationComment(missing), observed.invalid->records.front().comment);
    EXPECT_EQ(nullptr, observed.invalid->records.front().data);

    // Beginnings of the remaining seven comments. Some are complete messages, others stop where
    // the loader's own note begins.
    std::vector<std::string> expectedStarts = {
      missingBrowserSymbol("crgGetDLLInterfaceVersion", noVersion),
      "Exception: Error. DLL seems to have wrong deployment interface version. File path:" + version4 +
        "; DLL version: 4.0; host version: 3.0",
      missingBrowserSymbol("crgGetRegistrationAlgorithmInstance", noInstance),
      "Exception: Error. DLL returns NULL pointer as UID. File path: " + nullUID,
      "Unkown error while try to peek DLL. File path: " + throwingUID,
      "Exception: Error. Passed library cannot be loaded; seems not to be a valid DLL. File path:" + text +
        ". Error note: ",
      "Exception: Error. Passed library file does not exist. File path: " + compliantDirectory,
    };
    std::vector<std::string> remaining;
    // Starts at 1, because record 0 is the missing location that was checked above.
    for (std::size_t i = 1; i < observed.invalid->records.size(); ++i)
    {
      EXPECT_EQ(nullptr, observed.invalid->records[i].data);
      remaining.push_back(observed.invalid->records[i].comment);
    }
    // Each expected beginning uses up one comment, so a single event cannot satisfy two entries.
    // Whatever is left at the end is an event nobody expected.
    for (const auto& start : expectedStarts)
    {
      const auto found = std::find_if(remaining.begin(), remaining.end(),
                                      [&start](const std::string& comment) { return startsWith(comment, start); });
      EXPECT_NE(remaining.end(), found) << "no event starting with: " << start;
      // EXPECT_NE does not leave the test on failure, and erasing the end iterator would be
      // undefined.
      if (found != remaining.end())
      {
        remaining.erase(found);
      }
    }
    EXPECT_TRUE(remaining.empty());

    // One record per valid library, each the data of its event.
    const auto infos = observed.browser->getLibraryInfos();
    ASSERT_EQ(5u, infos.size());
    for (const auto& record : observed.valid->records)
    {
      // The event carries an untyped pointer, so it is first looked up by address among the known
      // records. Only after the ASSERT below is it dereferenced.
      const auto* pInfo = static_cast<const DLLInfo*>(record.data);
      const auto found = std::find_if(infos.begin(), infos.end(),
                                      [pInfo](const DLLInfo::Pointer& spInfo) { return spInfo.GetPointer() == pInfo; });
      ASSERT_NE(infos.end(), found);
      EXPECT_EQ(record.comment, "Valid DLL: " + pInfo->getLibraryFilePath());
    }

    // Peeking closes everything again.
    for (const auto& path : {validPaths[0], validPaths[1], validPaths[2], validPaths[3], direct, noVersion, version4,
                             noInstance, nullUID, throwingUID})
    {
      // Covers refused libraries as well as valid ones, since most of them are loaded before they
      // are refused.
      EXPECT_FALSE(isLibraryLoaded(path)) << path;
    }
  }

  // The event is sent in both scans; only the log entry depends on the debug flag.
  TEST(DeploymentBrowser, MissingLocationIsLoggedOnlyInDebug)
  {
    ScratchDirectory scratch;
    const std::string missing = scratch.path() + "/nowhere";
    ObservedBrowser observed;
    observed.browser->addDLLSearchLocation(missing);

    observed.browser->update();
    ASSERT_EQ(1u, observed.invalid->records.size());
    EXPECT_EQ(missingLocationComment(missing), observed.invalid->records[0].comment);
    // Puts one entry into the logbook, so that the search below reads a log with content even when
    // the scan wrote nothing.
    crg::core::Logbook::write(itk::LoggerBaseEnums::PriorityLevel::INFO, "marker");
    EXPECT_EQ(std::string::npos, crg::deployment::testing::readLogbookFile().find("Specified dll search location"));

    observed.browser->DebugOn();
    observed.browser->update();
    // The recorder keeps the record of the first scan, so the second one brings the count to 2.
    EXPECT_EQ(2u, observed.invalid->records.size());
    const std::string log = crg::deployment::testing::readLogbookFile();
    const std::string expected = "DLLDirectoryBrowser (" +
                                 [&] {
                                   // The log entry contains the browser's address. Printing it as
                                   // a void pointer through a stream gives the text to compare
                                   // with.
                                   std::ostringstream address;
                                   address << static_cast<const void*>(observed.browser.GetPointer());
                                   return address.str();
                                 }() +
                                 "): " + missingLocationComment(missing) + "\n";
    // The start of the entry and its message are searched separately, and the text between them is
    // left unchecked.
    EXPECT_NE(std::string::npos, log.find("priorityLevel='WARNING' logger=''>In ")) << log;
    EXPECT_NE(std::string::npos, log.find(expected)) << log;
  }

  TEST(DeploymentBrowser, LocationsAreMadeAbsoluteAgainstTheSearchBase)
  {
    DLLDirectoryBrowser::Pointer spBrowser = DLLDirectoryBrowser::New();
    EXPECT_EQ(std::filesystem::current_path().string(), spBrowser->getSearchBase());
    EXPECT_TRUE(spBrowser->getDLLSearchLocations().empty());
    EXPECT_TRUE(spBrowser->getLibraryInfos().empty());

    // A relative location is resolved when it is added. This one therefore stays below the working
    // directory, although the search base changes on the next line.
    spBrowser->addDLLSearchLocation("algos");
    spBrowser->setSearchBase("/opt/base/sub");
    EXPECT_EQ("/opt/base/sub", spBrowser->getSearchBase());
    // Resolved against "/opt/base/sub" and normalised: ".." drops "sub" and "." disappears, which
    // leaves "/opt/base/other/libs".
    spBrowser->addDLLSearchLocation("../other/./libs");
    spBrowser->addDLLSearchLocation("/abs/path");
    // The list of locations keeps duplicates; they are sorted out only during the scan.
    spBrowser->addDLLSearchLocation("/abs/path");
    // Backslashes become slashes, so this ends as "/opt/base/sub/win/style".
    spBrowser->addDLLSearchLocation("win\\style");

    const std::vector<std::string> expected = {(std::filesystem::current_path() / "algos").string(),
                                               "/opt/base/other/libs", "/abs/path", "/abs/path",
                                               "/opt/base/sub/win/style"};
    EXPECT_EQ(expected, spBrowser->getDLLSearchLocations());

    spBrowser->clearDLLSearchLocations();
    EXPECT_TRUE(spBrowser->getDLLSearchLocations().empty());
  }

  TEST(DeploymentBrowser, UpdateReplacesTheRecords)
  {
    ScratchDirectory scratch;
    copyTestLibraryTo("Good", scratch.path());
    ScratchDirectory empty;

    DLLDirectoryBrowser::Pointer spBrowser = DLLDirectoryBrowser::New();
    spBrowser->addDLLSearchLocation(scratch.path());
    spBrowser->update();
    ASSERT_EQ(1u, spBrowser->getLibraryInfos().size());
    spBrowser->update();
    // A second scan of the same directory must give one record again and not two.
    ASSERT_EQ(1u, spBrowser->getLibraryInfos().size());

    spBrowser->clearDLLSearchLocations();
    spBrowser->addDLLSearchLocation(empty.path());
    spBrowser->update();
    // A scan that finds nothing also replaces the old result; the earlier record must not survive.
    EXPECT_TRUE(spBrowser->getLibraryInfos().empty());
  }

  TEST(DeploymentBrowser, ThrowingValidObserverTurnsTheEventIntoAnInvalidOne)
  {
    ScratchDirectory scratch;
    const std::string path = copyTestLibraryTo("Good", scratch.path());

    ObservedBrowser observed;
    // Thrown after the event has been recorded, so the valid recorder still holds one entry.
    observed.valid->reaction = [](const EventRecorder::Record&) { throw std::logic_error("observer fails"); };
    observed.browser->addDLLSearchLocation(scratch.path());
    observed.browser->update();

    EXPECT_EQ(1u, observed.valid->records.size());
    ASSERT_EQ(1u, observed.invalid->records.size());
    // The same message as for a library whose UID function throws; the text of the observer's
    // exception does not appear in it.
    EXPECT_EQ("Unkown error while try to peek DLL. File path: " + path, observed.invalid->records[0].comment);
    // The library remains in the results although its event ended in an exception.
    EXPECT_EQ(1u, observed.browser->getLibraryInfos().size());
  }

  TEST(DeploymentBrowser, ThrowingInvalidObserverLeavesUpdateAndKeepsTheRecords)
  {
    ScratchDirectory scratch;
    copyTestLibraryTo("Good", scratch.path());

    ObservedBrowser observed;
    observed.browser->addDLLSearchLocation(scratch.path());
    // A first scan without the reaction gives the list that the failing scan must not destroy.
    observed.browser->update();
    ASSERT_EQ(1u, observed.browser->getLibraryInfos().size());

    observed.invalid->reaction = [](const EventRecorder::Record&) { throw std::logic_error("observer fails"); };
    copyTestLibraryTo("Version4", scratch.path());
    // A missing location is reported while the candidates are still being collected, so the
    // observer throws before any library is peeked.
    observed.browser->addDLLSearchLocation(scratch.path() + "/missing");
    EXPECT_THROW(observed.browser->update(), std::logic_error);
    // The exception left update() early, and the one record of the first scan is still available.
    EXPECT_EQ(1u, observed.browser->getLibraryInfos().size());
  }

  TEST(DeploymentBrowser, DeploymentEventsFormOneFamily)
  {
    // Only the address of this variable matters, as a recognisable data pointer.
    int marker = 0;
    const crg::events::ValidDLLEvent valid(&marker, "Valid DLL: x");
    const crg::events::InvalidDLLEvent invalid(nullptr, "reason");
    const crg::events::DeploymentEvent any;

    EXPECT_STREQ("ValidDLLEvent", valid.GetEventName());
    EXPECT_STREQ("InvalidDLLEvent", invalid.GetEventName());
    // An observer of the base event receives both kinds, while the two kinds do not match each
    // other. A null event matches nothing.
    EXPECT_TRUE(any.CheckEvent(&valid));
    EXPECT_TRUE(any.CheckEvent(&invalid));
    EXPECT_FALSE(valid.CheckEvent(&invalid));
    EXPECT_FALSE(invalid.CheckEvent(&valid));
    EXPECT_FALSE(valid.CheckEvent(nullptr));

    // MakeObject returns a new object that belongs to the caller, hence the unique_ptr.
    std::unique_ptr<itk::EventObject> copy(valid.MakeObject());
    const auto* pCopy = dynamic_cast<const crg::events::ValidDLLEvent*>(copy.get());
    ASSERT_NE(nullptr, pCopy);
    // The copy carries the same data pointer; the object behind it is not duplicated.
    EXPECT_EQ(&marker, pCopy->getData());
    EXPECT_EQ("Valid DLL: x", pCopy->getComment());
  }

  TEST(DeploymentDirectoryPeek, ScansOneLocationWithoutObservers)
  {
    ScratchDirectory scratch;
    const std::string path = copyTestLibraryTo("Good", scratch.path());
    // This library is refused for its version. Without observers the refusal leaves no trace
    // except its absence from the result.
    copyTestLibraryTo("Version2", scratch.path());

    const auto infos = peekDeploymentDLLDirectory(scratch.path().c_str());
    ASSERT_EQ(1u, infos.size());
    EXPECT_EQ(path, infos[0]->getLibraryFilePath());
    EXPECT_EQ(crg::deployment::testing::testProfile("Good"), infos[0]->getAlgorithmProfileStr());
    EXPECT_FALSE(isLibraryLoaded(path));
  }

  TEST(DeploymentDirectoryPeek, NullLocationIsRefused)
  {
    // The cast selects the overload that takes a pointer, for which null is an error and not an
    // empty result.
    EXPECT_THROW(peekDeploymentDLLDirectory(static_cast<const char*>(nullptr)), crg::core::ExceptionObject);
  }

  TEST(DeploymentSelection, WildcardFlagsSelectInInputOrder)
  {
    using crg::algorithm::UID;
    // Compared with the query org, A, 1.0, t1: a1 agrees in all fields, b1 differs in the name, a2
    // in the build tag, and a3 in both namespace and version.
    const DLLDirectoryBrowser::DLLInfoListType infos = {
      DLLInfo::New(UID::New("org", "A", "1.0", "t1"), "a1", ""),
      DLLInfo::New(UID::New("org", "B", "1.0", "t1"), "b1", ""),
      DLLInfo::New(UID::New("org", "A", "1.0", "t2"), "a2", ""),
      DLLInfo::New(UID::New("com", "A", "2.0", "t1"), "a3", ""),
    };
    const UID::Pointer spQuery = UID::New("org", "A", "1.0", "t1");

    struct Case
    {
      // A flag set to true makes its field a wildcard; a field whose flag is false must equal that
      // of the query.
      bool ns, name, version, buildTag;
      std::vector<std::string> expected;
    };
    // With only the build tag open, a1 and a2 match. Reaching a3 takes two wildcards, namespace
    // and version, because it differs in both. With all four open, every record is selected.
    const std::vector<Case> cases = {
      {false, false, false, false, {"a1"}},
      {false, false, false, true, {"a1", "a2"}},
      {false, true, false, false, {"a1", "b1"}},
      {true, false, true, false, {"a1", "a3"}},
      {true, true, true, true, {"a1", "b1", "a2", "a3"}},
    };
    for (const auto& c : cases)
    {
      std::vector<std::string> selected;
      for (const auto& spInfo : selectDLLInfosByUID(infos, spQuery, c.ns, c.name, c.version, c.buildTag))
      {
        selected.push_back(spInfo->getLibraryFilePath());
      }
      // Comparing vectors also checks the order, which must be that of the input list.
      EXPECT_EQ(c.expected, selected);
    }

    // The query is required even when all flags are wildcards and none of its fields would matter.
    EXPECT_EQ("Exception: Cannot select dll info list. Passed uid object is NULL.",
              thrownDescription<crg::core::ExceptionObject>(
                [&] { selectDLLInfosByUID(infos, nullptr, true, true, true, true); }));
  }
}
