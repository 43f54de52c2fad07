/*
 * Checks the class hierarchy and the content of the deployment exceptions. A table pairs each
 * class name with a function that throws it, and a probe reports whether a given handler type
 * catches the result. Further tests cover polymorphic cloning and the defaults left by the short
 * constructors.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "crgDeploymentException.h"
#include "crgInvalidAlgorithmException.h"
#include "crgInvalidDLLException.h"
#include "crgInvalidInterfaceVersionException.h"
#include "crgInvalidUIDException.h"
#include "crgMissingSymbolException.h"

namespace
{
  using namespace crg::deployment;

  // Wraps the throw in a function without arguments, so that different exception types fit in one
  // table. Each call throws a new object, which lets a case be thrown repeatedly. TException needs
  // the four-argument constructor.
  template <typename TException>
  std::function<void()> thrower()
  {
    return [] { throw TException("Code/Deployment/test", 7, "Exception: test", "unkown"); };
  }

  // The catch clause itself does the test, so the answer follows the language's own matching of
  // derived to base. False means either another type or no exception.
  template <typename TCatch>
  bool isCaughtAs(const std::function<void()>& doThrow)
  {
    try
    {
      doThrow();
    }
    catch (const TCatch&)
    {
      return true;
    }
    catch (...)
    {
      return false;
    }
    return false;
  }

  struct HierarchyCase
  {
    std::string name;
    std::function<void()> doThrow;
    // True for InvalidDLLException itself and for MissingSymbolException, which derives from it;
    // the other classes must pass by that handler.
    bool isInvalidDLL;
  };

  TEST(DeploymentExceptions, EachClassIsCaughtByItsBasesOnly)
  {
    const std::vector<HierarchyCase> cases = {
      {"crg::DeploymentException", thrower<DeploymentException>(), false},
      {"crg::InvalidDLLException", thrower<InvalidDLLException>(), true},
      {"crg::MissingSymbolException", thrower<MissingSymbolException>(), true},
      {"crg::InvalidInterfaceVersionException", thrower<InvalidInterfaceVersionException>(), false},
      {"crg::InvalidUIDException", thrower<InvalidUIDException>(), false},
      {"crg::InvalidAlgorithmException", thrower<InvalidAlgorithmException>(), false},
    };

    for (const auto& c : cases)
    {
      SCOPED_TRACE(c.name);
      EXPECT_TRUE(isCaughtAs<itk::ExceptionObject>(c.doThrow));
      EXPECT_TRUE(isCaughtAs<crg::core::ExceptionObject>(c.doThrow));
      EXPECT_TRUE(isCaughtAs<DeploymentException>(c.doThrow));
      EXPECT_EQ(c.isInvalidDLL, isCaughtAs<InvalidDLLException>(c.doThrow));
      try
      {
        c.doThrow();
      }
      catch (const itk::ExceptionObject& e)
      {
        // Caught by reference to the base, so the object is not sliced and the name comes from the
        // class that was thrown.
        EXPECT_EQ(c.name, e.GetNameOfClass());
      }
    }

    // The null-pointer failures of the subsystem are plain framework exceptions.
    const auto plain = thrower<crg::core::ExceptionObject>();
    EXPECT_FALSE(isCaughtAs<DeploymentException>(plain));
  }

  TEST(DeploymentExceptions, CloneKeepsClassAndContent)
  {
    const MissingSymbolException original("Code/Deployment/src/crgDeploymentDLLAccess", 42,
                                          "Exception: Error. DLL seems to be invalid", "unkown");
    // The caller owns the clone, hence the unique_ptr. The dynamic_cast below shows that the copy
    // keeps its derived class although the pointer has the base type.
    std::unique_ptr<crg::core::ExceptionObject> copy(original.clone());
    ASSERT_NE(nullptr, copy);
    ASSERT_NE(nullptr, dynamic_cast<MissingSymbolException*>(copy.get()));
    EXPECT_STREQ("crg::MissingSymbolException", copy->GetNameOfClass());
    // Wrapping one side in std::string makes this a comparison of text, not of char addresses.
    EXPECT_EQ(original.GetFile(), std::string(copy->GetFile()));
    EXPECT_EQ(original.GetLine(), copy->GetLine());
    EXPECT_EQ(original.GetDescription(), std::string(copy->GetDescription()));
    EXPECT_EQ(original.GetLocation(), std::string(copy->GetLocation()));
  }

  TEST(DeploymentExceptions, TwoArgumentConstructorsLeaveDefaults)
  {
    const InvalidUIDException fromChars("file", 3);
    const InvalidAlgorithmException fromString(std::string("file"), 4);
    EXPECT_STREQ("None", fromChars.GetDescription());
    EXPECT_STREQ("Unknown", fromChars.GetLocation());
    EXPECT_STREQ("None", fromString.GetDescription());
    EXPECT_EQ(4u, fromString.GetLine());
  }
}
