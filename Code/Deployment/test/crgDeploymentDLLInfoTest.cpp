/*
 * Tests the two records that describe an algorithm library: DLLInfo with its UID, path and
 * profile, and DLLHandle, which adds the library handle and converts to a DLLInfo pointer. The
 * records are created through New and read back through their getters. The tests also fix how the
 * UID is shared by reference count, and how creation without a UID fails: an exception that is
 * logged as it is raised.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "crgDeploymentDLLHandle.h"
#include "crgDeploymentDLLInfo.h"
#include "crgDeploymentException.h"
#include "crgDeploymentTestSupport.h"

namespace
{
  using namespace crg::deployment;
  using crg::algorithm::UID;

  TEST(DeploymentDLLInfo, KeepsUIDPathAndProfile)
  {
    UID::Pointer spUID = UID::New("org.test", "Algo", "1.0", "tag");
    DLLInfo::Pointer spInfo = DLLInfo::New(spUID, "/some/dir/crgx-0-14_Algo.so", "<Profile/>");

    EXPECT_STREQ("DLLInfo", spInfo->GetNameOfClass());
    EXPECT_EQ(spUID.GetPointer(), spInfo->getAlgorithmUID());
    EXPECT_EQ("/some/dir/crgx-0-14_Algo.so", spInfo->getLibraryFilePath());
    EXPECT_EQ("<Profile/>", spInfo->getAlgorithmProfileStr());
  }

  TEST(DeploymentDLLInfo, EmptyPathAndProfileAreValid)
  {
    DLLInfo::Pointer spInfo = DLLInfo::New(UID::New("", "", "", ""), "", "");
    EXPECT_EQ("", spInfo->getLibraryFilePath());
    EXPECT_EQ("", spInfo->getAlgorithmProfileStr());
    EXPECT_NE(nullptr, spInfo->getAlgorithmUID());
  }

  // Both records hold a reference to one UID instead of copying it. With spUID cleared the count
  // is 2, and releasing spFirst leaves 1, so pUID stays usable only as long as a record lives.
  TEST(DeploymentDLLInfo, RecordsShareTheirUID)
  {
    UID::Pointer spUID = UID::New("org.test", "Algo", "1.0", "tag");
    const UID* pUID = spUID.GetPointer();
    DLLInfo::Pointer spFirst = DLLInfo::New(pUID, "a", "");
    DLLHandle::Pointer spSecond = DLLHandle::New(nullptr, pUID, "b", "");
    spUID = nullptr;

    EXPECT_EQ(pUID, spFirst->getAlgorithmUID());
    EXPECT_EQ(pUID, spSecond->getAlgorithmUID());
    EXPECT_EQ(2, pUID->GetReferenceCount());
    spFirst = nullptr;
    EXPECT_EQ(1, pUID->GetReferenceCount());
    EXPECT_EQ("Algo", spSecond->getAlgorithmUID()->getName());
  }

  TEST(DeploymentDLLHandle, KeepsTheLibraryHandle)
  {
    // Any distinct address serves as a handle, because the test only compares it and loads no
    // library.
    int marker = 0;
    DLLHandle::LibraryHandleType handle = &marker;
    DLLHandle::Pointer spHandle = DLLHandle::New(handle, UID::New("n", "a", "v", "b"), "lib.so", "profile");

    EXPECT_STREQ("DLLHandle", spHandle->GetNameOfClass());
    EXPECT_EQ(handle, spHandle->getLibraryHandle());
    EXPECT_EQ("lib.so", spHandle->getLibraryFilePath());
    EXPECT_EQ("profile", spHandle->getAlgorithmProfileStr());
    const DLLInfo* pInfo = spHandle.GetPointer();
    EXPECT_EQ("a", pInfo->getAlgorithmUID()->getName());
  }

  struct NullUIDCase
  {
    std::string record;
    std::function<void()> create;
    // The whole description, including the "Exception: " prefix and the library path, since it is
    // compared for equality.
    std::string expectedDescription;
  };

  TEST(DeploymentDLLInfo, NullUIDFailsAsPlainFrameworkException)
  {
    const std::vector<NullUIDCase> cases = {
      {"DLLInfo", [] { DLLInfo::New(nullptr, "/x/lib.so", "p"); },
       "Exception: Cannot create DLLInfo instance. Passed UID pointer is NULL. Library: /x/lib.so"},
      {"DLLHandle", [] { DLLHandle::New(nullptr, nullptr, "/y/lib.so", "p"); },
       "Exception: Cannot create DLLHandle instance. Passed UID pointer is NULL. Library: /y/lib.so"},
    };

    for (const auto& c : cases)
    {
      SCOPED_TRACE(c.record);
      try
      {
        c.create();
        // Reached only if create returns normally; without it a missing exception would pass
        // unnoticed.
        ADD_FAILURE() << "no exception";
      }
      catch (const DeploymentException&)
      {
        // This handler must stand before the one for the base class, which would otherwise take a
        // DeploymentException too and hide the wrong type.
        ADD_FAILURE() << "a deployment exception";
      }
      catch (const crg::core::ExceptionObject& e)
      {
        EXPECT_EQ(c.expectedDescription, e.GetDescription());
        EXPECT_STREQ("unkown", e.GetLocation());
      }
    }

    // Each raise is written to the logbook at critical priority first.
    const std::string log = crg::deployment::testing::readLogbookFile();
    // Read after both cases have run, so one log text must hold both descriptions.
    for (const auto& c : cases)
    {
      EXPECT_NE(std::string::npos, log.find(c.expectedDescription)) << log;
    }
    EXPECT_NE(std::string::npos, log.find("priorityLevel='CRITICAL'")) << log;
    EXPECT_NE(std::string::npos, log.find("Throw exception: ")) << log;
  }
}
