/*
 * Covers the framework's exception classes and the macros that raise them. A table with one row
 * per class holds factories and type checks, so that a single test body can verify names, bases,
 * clones and default texts for the whole family. The later tests raise through the macros while a
 * CapturingLogOutput listens, and compare both the exception and the critical log entries it
 * leaves. The logbook is reached through static calls and shared by all tests, so the
 * RaiseConvention fixture resets it before and after each one.
 */
#include "crgDimRepresentationException.h"
#include "crgExceptionObject.h"
#include "crgLogbook.h"
#include "crgLogbookImplementation.h"
#include "crgLogbookTestSupport.h"
#include "crgMappingException.h"
#include "crgMissingIdentifierException.h"
#include "crgMissingProviderException.h"
#include "crgOutOfRangeException.h"
#include "crgSDStreamingException.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <typeinfo>

using namespace crg::core;

namespace
{
  // Hides the concrete class behind functions, so that rows for different classes fit into one
  // vector.
  struct ExceptionCase
  {
    const char* expectedName;
    // Both factories return a new object that the caller owns; the tests put it into a unique_ptr
    // at once.
    std::function<ExceptionObject*(const std::string&, unsigned int, const std::string&, const std::string&)> make;
    std::function<ExceptionObject*(const char*, unsigned int)> makeShort;
    std::function<bool(const ExceptionObject&)> isSameClass;
    std::vector<std::function<bool(const ExceptionObject&)>> isBase;
  };

  // True for T and its subclasses, unlike isSameClass, which accepts the exact class only.
  template <typename T>
  std::function<bool(const ExceptionObject&)> isA()
  {
    return [](const ExceptionObject& e) { return dynamic_cast<const T*>(&e) != nullptr; };
  }

  // The argument bases names only the classes between T and ExceptionObject. MappingException, for
  // example, passes RegistrationException, and the common base is added here.
  template <typename T>
  ExceptionCase makeCase(const char* name, std::vector<std::function<bool(const ExceptionObject&)>> bases)
  {
    ExceptionCase c;
    c.expectedName = name;
    c.make = [](const std::string& f, unsigned int l, const std::string& d, const std::string& loc) {
      return new T(f, l, d, loc);
    };
    c.makeShort = [](const char* f, unsigned int l) { return new T(f, l); };
    // Applied to a reference, typeid gives the dynamic type. A MappingException cloned as a mere
    // RegistrationException would fail this check, although a dynamic_cast to the base would still
    // succeed.
    c.isSameClass = [](const ExceptionObject& e) { return typeid(e) == typeid(T); };
    c.isBase = std::move(bases);
    c.isBase.push_back(isA<ExceptionObject>());
    return c;
  }

  std::vector<ExceptionCase> allCases()
  {
    // A class is tested only if it has a row here, and an intermediate base only if the row names
    // it.
    return {
      makeCase<ExceptionObject>("crg::ExceptionObject", {}),
      makeCase<RegistrationException>("crg::RegistrationException", {}),
      makeCase<MappingException>("crg::MappingException", { isA<RegistrationException>() }),
      makeCase<RepresentationException>("crg::RepresentationException", {}),
      makeCase<DimRepresentationException>("crg::DimRepresentationException", { isA<RepresentationException>() }),
      makeCase<ServiceException>("crg::ServiceException", {}),
      makeCase<MissingProviderException>("crg::MissingProviderException", { isA<ServiceException>() }),
      makeCase<MissingIdentifierException>("crg::MissingIdentifierException", {}),
      makeCase<OutOfRangeException>("crg::OutOfRangeException", {}),
      makeCase<SDStreamingException>("crg::SDStreamingException", {}),
    };
  }
} // namespace

TEST(ExceptionObject, FamilyNamesBasesAndClones)
{
  for (const ExceptionCase& c : allCases())
  {
    SCOPED_TRACE(c.expectedName);
    // From here on the object is used through ExceptionObject, so the name has to come from a
    // virtual call.
    std::unique_ptr<ExceptionObject> e(c.make("file.cpp", 42, "a description", "a location"));
    EXPECT_STREQ(c.expectedName, e->GetNameOfClass());
    for (const auto& isBase : c.isBase)
    {
      EXPECT_TRUE(isBase(*e));
    }
    EXPECT_NE(nullptr, dynamic_cast<itk::ExceptionObject*>(e.get()));

    // The clone must keep the dynamic class as well as all four texts and numbers given to the
    // constructor.
    std::unique_ptr<ExceptionObject> copy(e->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_TRUE(c.isSameClass(*copy));
    EXPECT_STREQ("file.cpp", copy->GetFile());
    EXPECT_EQ(42u, copy->GetLine());
    EXPECT_STREQ("a description", copy->GetDescription());
    EXPECT_STREQ("a location", copy->GetLocation());

    // The constructor without description and location fills in fixed texts for both.
    std::unique_ptr<ExceptionObject> shortForm(c.makeShort("other.cpp", 7));
    EXPECT_STREQ("None", shortForm->GetDescription());
    EXPECT_STREQ("Unknown", shortForm->GetLocation());
    EXPECT_STREQ("other.cpp", shortForm->GetFile());

    std::ostringstream printed;
    // Printed through a reference to the base class, yet the output has to contain the name of the
    // derived one.
    printed << *e;
    EXPECT_NE(std::string::npos, printed.str().find("a description"));
    EXPECT_NE(std::string::npos, printed.str().find(c.expectedName));
  }
}

TEST(ExceptionObject, MissingProviderIsCaughtByEveryBase)
{
  // Each EXPECT_THROW runs the lambda again and catches by the class it names, so the five lines
  // walk up the chain from the class itself to std::exception.
  const auto throwIt = []() { throw MissingProviderException("f", 1, "d", "l"); };
  EXPECT_THROW(throwIt(), MissingProviderException);
  EXPECT_THROW(throwIt(), ServiceException);
  EXPECT_THROW(throwIt(), ExceptionObject);
  EXPECT_THROW(throwIt(), itk::ExceptionObject);
  EXPECT_THROW(throwIt(), std::exception);
}

TEST(ExceptionObject, StringFileConstructor)
{
  // The string is a temporary that is gone after this statement, so the exception must hold its
  // own copy for GetFile to return.
  const DimRepresentationException e(std::string("from/string.cpp"), 3);
  EXPECT_STREQ("from/string.cpp", e.GetFile());
  EXPECT_STREQ("None", e.GetDescription());
  EXPECT_STREQ("Unknown", e.GetLocation());
}

namespace
{
  // Offers the macros their two settings: member functions of an ITK object, whose class name and
  // address go into the message, and a static function, which has no object to name.
  class Thrower : public itk::Object
  {
  public:
    using Self = Thrower;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);
    itkTypeMacro(Thrower, itk::Object);

    // The argument is part of a stream expression, so text and number join to "object text 5".
    void raise() const { crgExceptionMacro(ServiceException, << "object text " << 5); }
    static void raiseStatic() { crgGenericExceptionMacro(OutOfRangeException, << "static text"); }
    void raiseDefault() const { crgDefaultExceptionMacro(<< "default"); }
  };
} // namespace

class RaiseConvention : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Comes first, so that the file name and the extra output set below do not meet an
    // implementation left by an earlier test.
    Logbook::swapImplementations(nullptr);
    Logbook::setDefaultLogFileName("raise.log");
    _capture = crg::testing::CapturingLogOutput::New();
    Logbook::addAdditionalLogOutput(_capture);
  }
  // Keeps later tests from logging into this test's file and capture.
  void TearDown() override { Logbook::swapImplementations(nullptr); }

  // The capture receives entries of every priority, so those that the macros log are picked out by
  // their level.
  std::vector<crg::testing::LogEntry> criticalEntries()
  {
    // Entries still on their way must reach the capture before it is read.
    Logbook::flush();
    std::vector<crg::testing::LogEntry> result;
    for (const auto& entry : _capture->entries())
    {
      // An entry without this attribute makes at() throw, which fails the test instead of dropping
      // the entry unnoticed.
      if (entry.attributes.at("priorityLevel") == "CRITICAL")
      {
        result.push_back(entry);
      }
    }
    return result;
  }

  // A reference of its own, so the entries stay readable whatever becomes of the logbook's.
  crg::testing::CapturingLogOutput::Pointer _capture;
};

TEST_F(RaiseConvention, ObjectFormMessageLocationAndOneCriticalEntry)
{
  Thrower::Pointer thrower = Thrower::New();
  std::ostringstream prefix;
  // The address has to be taken from this very object, as the expected message contains it. The
  // cast to void makes the stream print the address alone.
  prefix << "Exception: Thrower(" << static_cast<const void*>(thrower.GetPointer()) << "): ";
  try
  {
    thrower->raise();
    FAIL() << "no exception";
  }
  catch (const ServiceException& e)
  {
    EXPECT_EQ(prefix.str() + "object text 5", e.GetDescription());
    EXPECT_STREQ("unkown", e.GetLocation());
    // The macro is expanded inside Thrower, which lives in this source file, hence the same
    // __FILE__.
    EXPECT_STREQ(__FILE__, e.GetFile());
    EXPECT_STREQ("crg::ServiceException", e.GetNameOfClass());
  }
  const auto entries = criticalEntries();
  // An ASSERT, because entries[0] below must not be touched when the list is empty.
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ(0u, entries[0].text.rfind("Throw exception: ", 0));
  EXPECT_NE(std::string::npos, entries[0].text.find(prefix.str() + "object text 5"));
}

TEST_F(RaiseConvention, StaticAndDefaultForms)
{
  try
  {
    Thrower::raiseStatic();
    FAIL() << "no exception";
  }
  catch (const OutOfRangeException& e)
  {
    // Without an object the message goes straight from the word Exception to the text, with no
    // class name or address.
    EXPECT_STREQ("Exception: static text", e.GetDescription());
    EXPECT_STREQ("unkown", e.GetLocation());
  }
  Thrower::Pointer thrower = Thrower::New();
  EXPECT_THROW(thrower->raiseDefault(), ExceptionObject);
  const auto entries = criticalEntries();
  // Two raises, one static and one through the object, leave one critical entry each.
  ASSERT_EQ(2u, entries.size());
  for (const auto& entry : entries)
  {
    EXPECT_EQ(0u, entry.text.rfind("Throw exception: ", 0));
  }
}

TEST_F(RaiseConvention, LogbookImplementationNamesItselfWhenItsFileCannotBeOpened)
{
  LogbookImplementation::Pointer implementation = LogbookImplementation::New();
  std::ostringstream prefix;
  prefix << "Exception: LogbookImplementation(" << static_cast<const void*>(implementation.GetPointer())
         << "): ";
  try
  {
    // Opening a file for writing does not create missing folders, so this path fails on the first
    // of them.
    implementation->initializeOutputs("no/such/directory/x.log");
    FAIL() << "no exception";
  }
  catch (const ExceptionObject& e)
  {
    EXPECT_EQ(prefix.str() +
                "Error: cannot open specified file as default logbook output file. Filename: "
                "no/such/directory/x.log",
              e.GetDescription());
  }
  // The logbook is running here, so the failure is logged.
  EXPECT_EQ(1u, criticalEntries().size());
}
