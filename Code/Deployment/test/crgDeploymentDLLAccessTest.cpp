/*
 * Checks how deployment libraries are named, opened, peeked into, asked for algorithms and closed.
 * Most tests put a copy of a built library into a ScratchDirectory, pass its path to the access
 * functions and then ask isLibraryLoaded what the loader still holds. Because each test works on
 * its own copy, a library left loaded by one test does not distort the answer in another. A handle
 * from openDeploymentDLL has to go to closeDeploymentDLL, since dropping the record does not
 * unload anything. Failures are judged by exception class and by message text, which usually
 * contains the path that was passed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "crgDeploymentDLLAccess.h"
#include "crgDeploymentException.h"
#include "crgDeploymentSynchronizer.h"
#include "crgDeploymentTestAlgorithm.h"
#include "crgDeploymentTestLibraryInfo.h"
#include "crgDeploymentTestSupport.h"
#include "crgInvalidAlgorithmException.h"
#include "crgInvalidDLLException.h"
#include "crgInvalidInterfaceVersionException.h"
#include "crgInvalidUIDException.h"
#include "crgMissingSymbolException.h"
#include "crgRegistrationAlgorithmBase.h"
#include "crgTestHelpers.h"

namespace
{
  using namespace crg::deployment;
  using crg::deployment::testing::copyTestLibraryTo;
  using crg::deployment::testing::isLibraryLoaded;
  using crg::deployment::testing::ScratchDirectory;
  using crg::testing::thrownDescription;

  // Appended to the file names below, so that the tables follow the suffix the build uses.
  const std::string ext = CRG_SHARED_LIBRARY_SUFFIX;

  TEST(DeploymentNaming, ExtensionAndPrefixComeFromTheBuild)
  {
    EXPECT_EQ(ext, getDeploymentDLLExtension());
    EXPECT_EQ("crgx-0-14", getDeploymentDLLCRGXPrefix());
  }

  TEST(DeploymentNaming, ComplianceAndSharedLibraryTests)
  {
    struct Case
    {
      std::string name;
      bool compliant;
      bool sharedLibrary;
    };
    // The extension may stand anywhere in the name, so "a" + ext + ".txt" counts as a shared
    // library. Compliance also needs the prefix with its underscore at the very start of the file
    // name: "crgx-0-14X" lacks the underscore and "libcrgx-0-14_X" starts too early. In the entry
    // with a slash only the directory carries the prefix, which does not make the file "plain"
    // compliant.
    const std::vector<Case> cases = {
      {"some/dir/crgx-0-14_X" + ext, true, true},
      {"crgx-0-14_X" + ext, true, true},
      {"crgx-0-14_X" + ext + ".old", true, true},
      {"crgx-0-14X" + ext, false, true},
      {"libcrgx-0-14_X" + ext, false, true},
      {"crgx-0-14_X.lib", false, false},
      {"crgx-0-14_" + ext + "/plain" + ext, false, true},
      {"a" + ext + ".txt", false, true},
      {"", false, false},
    };
    for (const auto& c : cases)
    {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(c.compliant, checkFileNameIsCRGXCompliant(c.name.c_str()));
      EXPECT_EQ(c.sharedLibrary, checkNameIsSharedLibrary(c.name.c_str()));
    }
  }

  TEST(DeploymentNaming, NullNamesThrow)
  {
    // A null pointer is an error with its own message for each function, whereas the empty name in
    // the table above simply gives false.
    EXPECT_EQ("Exception: Error. File name pointer to check is NULL. Cannot determine if its an library.",
              thrownDescription<crg::core::ExceptionObject>([] { checkNameIsSharedLibrary(nullptr); }));
    EXPECT_EQ("Exception: Error. File name pointer to check is NULL. Cannot determine if its name is compliant "
              "to the naming style for deployed algorithms.",
              thrownDescription<crg::core::ExceptionObject>([] { checkFileNameIsCRGXCompliant(nullptr); }));
  }

  TEST(DeploymentNaming, OnlyTheMajorVersionCounts)
  {
    const std::vector<std::pair<unsigned int, unsigned int>> accepted = {{3, 0}, {3, 7}, {3, 99}};
    // Major version 30 is listed because a check that looked only at the leading digit would
    // accept it.
    const std::vector<std::pair<unsigned int, unsigned int>> refused = {{0, 0}, {2, 0}, {4, 0}, {30, 0}};
    for (auto version : accepted)
    {
      EXPECT_TRUE(checkDLLInterfaceVersion(version.first, version.second));
    }
    for (auto version : refused)
    {
      EXPECT_FALSE(checkDLLInterfaceVersion(version.first, version.second));
    }
    // Named variables instead of literals: if the check took its arguments by reference and
    // changed them, the two comparisons below would show it.
    unsigned int major = 3;
    unsigned int minor = 5;
    checkDLLInterfaceVersion(major, minor);
    EXPECT_EQ(3u, major);
    EXPECT_EQ(5u, minor);
  }

  /** What opening a file must give: the exception class (tested by a
   * predicate) and the description, exactly or as its beginning. */
  struct OpenFailureCase
  {
    // Shown by SCOPED_TRACE, so that a failing expectation can be assigned to its row.
    std::string label;
    // Receives the scratch directory, puts the file in place where the case needs one, and returns
    // the path to open.
    std::function<std::string(const std::string&)> prepare;
    std::function<bool(const crg::core::ExceptionObject&)> isExpectedClass;
    // Receives the path returned by prepare, as the message repeats it and it is not known when
    // the table is built.
    std::function<std::string(const std::string&)> description;
    // False where the message ends with the loader's own error note; then only the beginning is
    // compared.
    bool exact;
  };

  // The pointer form of dynamic_cast gives null on a mismatch instead of throwing. Classes derived
  // from T are accepted as well.
  template <typename T>
  std::function<bool(const crg::core::ExceptionObject&)> isA()
  {
    return [](const crg::core::ExceptionObject& e) { return dynamic_cast<const T*>(&e) != nullptr; };
  }

  // The name is captured by value, because the returned function runs later in the test loop, when
  // the argument of this call is gone. The library is copied only at that time.
  std::function<std::string(const std::string&)> library(const std::string& name)
  {
    return [name](const std::string& dir) { return copyTestLibraryTo(name, dir); };
  }

  // Stops after "Error note: " because the loader's text follows there. Use it only for comparing
  // the beginning of a message.
  std::string missingSymbol(const std::string& symbol, const std::string& path)
  {
    return "Exception: Error. DLL seems to be invalid; " + symbol + " symbol is missing. File path: " + path +
           ". Error note: ";
  }

  // Here the path follows the colon without a space, unlike in missingSymbol(). The rows using
  // this text compare it exactly, so the spacing matters.
  std::string wrongVersion(const std::string& path, const std::string& version)
  {
    return "Exception: Error. DLL seems to have wrong deployment interface version. File path:" + path +
           "; DLL version: " + version + "; host version: 3.0";
  }

  // All cases share one scratch directory. This works because each row uses a file name of its
  // own, so no row can find the file or the loaded library of another.
  TEST(DeploymentOpen, EachFailureHasItsClassAndMessageAndLeavesNothingLoaded)
  {
    // The rows for missing entry points also fix the order of the lookup: version, UID, profile,
    // instance. A library lacking the last three is reported for its UID function, one lacking the
    // last two for its profile function. A version function that writes nothing is reported as
    // version 0.0, so the host's variables must be zero before the call.
    const std::vector<OpenFailureCase> cases = {
      {"missing file", [](const std::string& dir) { return dir + "/crgx-0-14_Missing" + ext; },
       isA<InvalidDLLException>(),
       [](const std::string& p) { return "Exception: Error. Passed library file does not exist. File path: " + p; },
       true},
      {"directory with the extension",
       [](const std::string& dir) {
         // A directory is answered like a missing file, so existing under that path is not enough.
         std::filesystem::create_directory(dir + "/x" + ext);
         return dir + "/x" + ext;
       },
       isA<InvalidDLLException>(),
       [](const std::string& p) { return "Exception: Error. Passed library file does not exist. File path: " + p; },
       true},
      {"no extension", [](const std::string& dir) { return copyTestLibraryTo("Good", dir, "crgx-0-14_Good.lib"); },
       isA<InvalidDLLException>(),
       [](const std::string& p) {
         // The file is a copy of the Good library, so nothing but its name can cause this refusal.
         return "Exception: Error. Passed library file seems not to be a valid shared library (wrong file "
                "extension). File path: " +
                p;
       },
       true},
      {"not a library",
       [](const std::string& dir) {
         // Both prefix and extension are right here, so the file passes the name check and fails
         // only in the loader.
         return crg::deployment::testing::writeTextFile(dir, "crgx-0-14_Text" + ext, "no library\n");
       },
       isA<InvalidDLLException>(),
       [](const std::string& p) {
         return "Exception: Error. Passed library cannot be loaded; seems not to be a valid DLL. File path:" + p +
                ". Error note: ";
       },
       false},
      {"no version entry point", library("NoVersion"), isA<MissingSymbolException>(),
       [](const std::string& p) { return missingSymbol("crgGetDLLInterfaceVersion", p); }, false},
      {"version 2.0", library("Version2"), isA<InvalidInterfaceVersionException>(),
       [](const std::string& p) { return wrongVersion(p, "2.0"); }, true},
      {"version 4.0", library("Version4"), isA<InvalidInterfaceVersionException>(),
       [](const std::string& p) { return wrongVersion(p, "4.0"); }, true},
      {"version function writes nothing", library("VersionWritesNothing"), isA<InvalidInterfaceVersionException>(),
       [](const std::string& p) { return wrongVersion(p, "0.0"); }, true},
      {"no UID, profile, instance", library("NoUIDProfileInstance"), isA<MissingSymbolException>(),
       [](const std::string& p) { return missingSymbol("crgGetRegistrationAlgorithmUID", p); }, false},
      {"no profile, instance", library("NoProfileInstance"), isA<MissingSymbolException>(),
       [](const std::string& p) { return missingSymbol("crgGetRegistrationAlgorithmProfile", p); }, false},
      {"no instance", library("NoInstance"), isA<MissingSymbolException>(),
       [](const std::string& p) { return missingSymbol("crgGetRegistrationAlgorithmInstance", p); }, false},
      {"null UID", library("NullUID"), isA<InvalidUIDException>(),
       [](const std::string& p) { return "Exception: Error. DLL returns NULL pointer as UID. File path: " + p; },
       true},
    };

    ScratchDirectory scratch;
    for (const auto& c : cases)
    {
      SCOPED_TRACE(c.label);
      const std::string path = c.prepare(scratch.path());
      try
      {
        openDeploymentDLL(path);
        // ADD_FAILURE records the failure but does not leave the loop, so the remaining rows still
        // run.
        ADD_FAILURE() << "opened";
      }
      catch (const crg::core::ExceptionObject& e)
      {
        EXPECT_TRUE(c.isExpectedClass(e)) << e.GetNameOfClass();
        const std::string expected = c.description(path);
        if (c.exact)
        {
          EXPECT_EQ(expected, e.GetDescription());
        }
        else
        {
          // rfind with start position 0 can match only at the very beginning, so a result of 0
          // means that the description starts with the expected text.
          EXPECT_EQ(0u, std::string(e.GetDescription()).rfind(expected, 0)) << e.GetDescription();
        }
        // The comparison is literal, so the spelling has to agree with what the exception returns.
        EXPECT_STREQ("unkown", e.GetLocation());
      }
      // Rows that fail after loading, such as a wrong version or a null UID, must have closed the
      // library again on the way out.
      EXPECT_FALSE(isLibraryLoaded(path));
    }
  }

  // The exception comes from the library's own function and is not a framework exception. It must
  // reach the caller with its type intact, and the library must still be released while it passes
  // through.
  TEST(DeploymentOpen, ExceptionOfAnEntryPointPassesUnchangedAndTheLibraryIsClosed)
  {
    ScratchDirectory scratch;
    const std::string path = copyTestLibraryTo("ThrowingUID", scratch.path());
    EXPECT_THROW(openDeploymentDLL(path), std::runtime_error);
    EXPECT_FALSE(isLibraryLoaded(path));
  }

  TEST(DeploymentOpen, NullPathIsAPlainFrameworkException)
  {
    try
    {
      // The cast settles the overload: this is the pointer variant, while most other tests pass a
      // std::string.
      openDeploymentDLL(static_cast<const char*>(nullptr));
      ADD_FAILURE();
    }
    catch (const DeploymentException&)
    {
      // The narrower handler stands first, so that a deployment exception is reported as a failure
      // instead of being judged by its text alone.
      ADD_FAILURE() << "a deployment exception";
    }
    catch (const crg::core::ExceptionObject& e)
    {
      EXPECT_STREQ("Exception: Error. Passed pointer to the library file name is NULL.", e.GetDescription());
    }
  }

  TEST(DeploymentOpen, GoodLibraryYieldsAHandleWithHostCopiesAndStaysOpen)
  {
    ScratchDirectory scratch;
    const std::string path = copyTestLibraryTo("Good", scratch.path());

    DLLHandle::Pointer spHandle = openDeploymentDLL(path);
    // ASSERT ends the test here, because the lines below dereference the handle.
    ASSERT_TRUE(spHandle);
    EXPECT_TRUE(isLibraryLoaded(path));
    EXPECT_NE(nullptr, spHandle->getLibraryHandle());
    EXPECT_EQ(path, spHandle->getLibraryFilePath());
    EXPECT_EQ(crg::deployment::testing::testProfile("Good"), spHandle->getAlgorithmProfileStr());

    const auto spExpected = crg::deployment::testing::createTestUID("Good");
    // Fetched before closing and used again afterwards. If the UID were an object of the library,
    // the last comparison would reach into unloaded code.
    crg::algorithm::UID::ConstPointer spUID = spHandle->getAlgorithmUID();
    EXPECT_TRUE(crg::algorithm::compareUIDs(*spExpected, *spUID));

    closeDeploymentDLL(spHandle);
    EXPECT_FALSE(isLibraryLoaded(path));
    // The record keeps its stale handle, and the UID belongs to the host.
    EXPECT_NE(nullptr, spHandle->getLibraryHandle());
    EXPECT_EQ(spExpected->toStr(), spUID->toStr());
  }

  TEST(DeploymentOpen, MinorVersionIsIgnoredAndAnEmptyProfileIsKept)
  {
    ScratchDirectory scratch;
    const std::string path = copyTestLibraryTo("Version37", scratch.path());
    DLLHandle::Pointer spHandle = openDeploymentDLL(path);
    // An empty profile is an acceptable answer, in contrast to the null UID that the failure table
    // expects to be refused.
    EXPECT_EQ("", spHandle->getAlgorithmProfileStr());
    EXPECT_EQ("Deployment.Version37", spHandle->getAlgorithmUID()->getName());
    closeDeploymentDLL(spHandle);
  }

  TEST(DeploymentOpen, DirectOpeningNeedsOnlyTheExtensionAnywhere)
  {
    ScratchDirectory scratch;
    // The name has no prefix and does not end with the extension; it merely contains it. That is
    // enough for opening a file directly.
    const std::string path = copyTestLibraryTo("Good", scratch.path(), "plugin" + ext + ".bak");
    DLLHandle::Pointer spHandle = openDeploymentDLL(std::string(path));
    EXPECT_TRUE(isLibraryLoaded(path));
    closeDeploymentDLL(spHandle);
    EXPECT_FALSE(isLibraryLoaded(path));
  }

  TEST(DeploymentOpen, BareFileNameOpensTheFileInTheWorkingDirectory)
  {
    // The loader alone would search its library paths for a bare name; the
    // file that was checked is the one that must be opened.
    const std::string name = crg::deployment::testing::testLibraryFileName("Good");
    // This copy lies in the working directory and not in a ScratchDirectory, so the test has to
    // remove it itself at the end.
    copyTestLibraryTo("Good", std::filesystem::current_path().string());

    DLLHandle::Pointer spHandle = openDeploymentDLL(name);
    // The record keeps the path as the caller gave it, here the bare name. The loader is asked
    // with the absolute path in the next check, because a bare name would make dlopen search its
    // library paths.
    EXPECT_EQ(name, spHandle->getLibraryFilePath());
    EXPECT_TRUE(isLibraryLoaded((std::filesystem::current_path() / name).string()));
    closeDeploymentDLL(spHandle);
    std::filesystem::remove(name);
  }

  TEST(DeploymentOpen, ReleasingTheHandleLeavesTheLibraryLoaded)
  {
    ScratchDirectory scratch;
    const std::string path = copyTestLibraryTo("Good", scratch.path());
    DLLHandle::Pointer spHandle = openDeploymentDLL(path);
    // Saved before the record goes away, since the raw handle is what makes closing possible
    // later.
    const DLLHandle::LibraryHandleType handle = spHandle->getLibraryHandle();
    // Gives up the test's only reference to the record. The record does not own the loaded
    // library, so this must not unload it.
    spHandle = nullptr;
    EXPECT_TRUE(isLibraryLoaded(path));

    // Closing also works through a new record built around the raw handle, even with an empty UID
    // and profile.
    closeDeploymentDLL(DLLHandle::New(handle, crg::algorithm::UID::New("", "", "", ""), path, ""));
    EXPECT_FALSE(isLibraryLoaded(path));
  }

  TEST(DeploymentPeek, CopiesUIDAndProfileAndClosesTheLibrary)
  {
    ScratchDirectory scratch;
    const std::string path = copyTestLibraryTo("Good", scratch.path());

    crg::algorithm::UID::ConstPointer spUID;
    // Filled beforehand, so that the comparison below proves the string was replaced and not
    // appended to or left alone.
    std::string profile = "previous";
    peekDeploymentDLL(path, spUID, profile);
    ASSERT_TRUE(spUID);
    EXPECT_TRUE(crg::algorithm::compareUIDs(*crg::deployment::testing::createTestUID("Good"), *spUID));
    EXPECT_EQ(crg::deployment::testing::testProfile("Good"), profile);
    EXPECT_FALSE(isLibraryLoaded(path));

    crg::algorithm::UID::ConstPointer spOnlyUID = peekDeploymentDLL(path.c_str());
    ASSERT_TRUE(spOnlyUID);
    EXPECT_EQ(spUID->toStr(), spOnlyUID->toStr());
    // Two peeks give equal UIDs in separate objects, so no result is shared between the calls.
    EXPECT_NE(spUID.GetPointer(), spOnlyUID.GetPointer());
    EXPECT_FALSE(isLibraryLoaded(path));
  }

  TEST(DeploymentPeek, LibraryHeldOpenByAHandleStaysLoaded)
  {
    ScratchDirectory scratch;
    const std::string path = copyTestLibraryTo("Good", scratch.path());
    DLLHandle::Pointer spHandle = openDeploymentDLL(path);
    // The loader counts references. The handle holds one, a peek that opens and closes for itself
    // goes from 1 to 2 and back to 1, and only closing the handle reaches 0.
    peekDeploymentDLL(path);
    EXPECT_TRUE(isLibraryLoaded(path));
    closeDeploymentDLL(spHandle);
    EXPECT_FALSE(isLibraryLoaded(path));
  }

  TEST(DeploymentPeek, FailuresOfOpeningPassThrough)
  {
    ScratchDirectory scratch;
    const std::string path = copyTestLibraryTo("Version4", scratch.path());
    // Peeking applies the same version check as opening and must also leave the refused library
    // unloaded.
    EXPECT_THROW(peekDeploymentDLL(path), InvalidInterfaceVersionException);
    EXPECT_FALSE(isLibraryLoaded(path));
  }

  TEST(DeploymentAlgorithm, GoodLibraryYieldsConfiguredInstancesAndStaysOpen)
  {
    ScratchDirectory scratch;
    const std::string path = copyTestLibraryTo("Good", scratch.path());
    DLLHandle::Pointer spHandle = openDeploymentDLL(path);

    auto spFirst = getRegistrationAlgorithm(spHandle);
    // Remembered here because the next call replaces the static pointer: each creation installs a
    // sync object of its own.
    SyncObject* pFirstSync = Synchronizer::_SyncObject;
    auto spSecond = getRegistrationAlgorithm(spHandle);
    ASSERT_TRUE(spFirst);
    ASSERT_TRUE(spSecond);
    EXPECT_NE(spFirst.GetPointer(), spSecond.GetPointer());
    EXPECT_NE(pFirstSync, Synchronizer::_SyncObject);
    // The library handed the host's sync object on to the synchronisation.
    EXPECT_EQ(Synchronizer::_SyncObject, Synchronizer::_SyncedObject);

    EXPECT_STREQ("DeploymentTestAlgorithm", spFirst->GetNameOfClass());
    EXPECT_FALSE(spFirst->isFirstConfiguration());
    EXPECT_EQ(3u, spFirst->getMovingDimensions());
    EXPECT_EQ(crg::deployment::testing::createTestUID("Good")->toStr(), spFirst->getUID()->toStr());
    EXPECT_TRUE(spFirst->determineRegistration());
    EXPECT_TRUE(isLibraryLoaded(path));
  }

  // Compare with GoodLibraryYieldsAHandleWithHostCopiesAndStaysOpen, where closing does unload.
  // The difference is the getRegistrationAlgorithm call in between: from then on, unloading would
  // leave the algorithm without the code behind its virtual functions.
  TEST(DeploymentAlgorithm, ALibraryThatHandedOutAnAlgorithmStaysLoadedAfterClosing)
  {
    ScratchDirectory scratch;
    const std::string path = copyTestLibraryTo("Good", scratch.path());
    DLLHandle::Pointer spHandle = openDeploymentDLL(path);
    auto spAlgorithm = getRegistrationAlgorithm(spHandle);
    ASSERT_TRUE(spAlgorithm);

    closeDeploymentDLL(spHandle);
    // The algorithm's code lives in the library: it must still be there.
    EXPECT_TRUE(isLibraryLoaded(path));
    EXPECT_STREQ("DeploymentTestAlgorithm", spAlgorithm->GetNameOfClass());
    EXPECT_TRUE(spAlgorithm->determineRegistration());
  }

  TEST(DeploymentAlgorithm, FailuresOfTheInstanceFunctionLeaveTheLibraryOpen)
  {
    ScratchDirectory scratch;
    const std::string nullPath = copyTestLibraryTo("NullAlgorithm", scratch.path());
    // Opening succeeds because it only needs the instance function to be present and does not call
    // it. The null result therefore shows up first in getRegistrationAlgorithm.
    DLLHandle::Pointer spNullHandle = openDeploymentDLL(nullPath);
    EXPECT_EQ("Exception: Error. DLL returns NULL pointer as pointer to an algorithm instance. File path: " +
                nullPath,
              thrownDescription<InvalidAlgorithmException>([&] { getRegistrationAlgorithm(spNullHandle); }));
    // A failed creation leaves the handle usable, so closing remains the caller's task.
    EXPECT_TRUE(isLibraryLoaded(nullPath));
    closeDeploymentDLL(spNullHandle);

    const std::string throwingPath = copyTestLibraryTo("ThrowingInstance", scratch.path());
    DLLHandle::Pointer spThrowingHandle = openDeploymentDLL(throwingPath);
    EXPECT_THROW(getRegistrationAlgorithm(spThrowingHandle), std::runtime_error);
    EXPECT_TRUE(isLibraryLoaded(throwingPath));
    closeDeploymentDLL(spThrowingHandle);
  }

  TEST(DeploymentAlgorithm, RecordFailuresOfCreatingAndClosing)
  {
    // A complete record except for its library handle, which is null and appears as "handle: 0" in
    // the expected message.
    const DLLHandle::Pointer spNoLibrary =
      DLLHandle::New(nullptr, crg::algorithm::UID::New("n", "a", "v", "b"), "/some/lib" + ext, "");
    const std::string invalidHandle =
      "Exception: Error. Passed library handle is not valid. File path:/some/lib" + ext + "; handle: 0";

    // Creating and closing check their record in the same way, so both run through the same
    // expectations.
    const std::vector<std::pair<std::string, std::function<void(const DLLHandle*)>>> operations = {
      {"create", [](const DLLHandle* p) { getRegistrationAlgorithm(p); }},
      {"close", [](const DLLHandle* p) { closeDeploymentDLL(p); }},
    };
    for (const auto& operation : operations)
    {
      SCOPED_TRACE(operation.first);
      try
      {
        operation.second(nullptr);
        ADD_FAILURE();
      }
      catch (const DeploymentException&)
      {
        ADD_FAILURE() << "a deployment exception";
      }
      catch (const crg::core::ExceptionObject& e)
      {
        EXPECT_STREQ("Exception: Error. Passed DLL info pointer is NULL.", e.GetDescription());
      }
      // The smart pointer converts to the raw pointer that the operation takes. A missing record
      // gives a general framework exception, a record without a library an InvalidDLLException.
      EXPECT_EQ(invalidHandle, thrownDescription<InvalidDLLException>([&] { operation.second(spNoLibrary); }));
    }
  }
}
