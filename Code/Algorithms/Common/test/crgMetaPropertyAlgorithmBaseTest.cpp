/*
 * Checks how an algorithm's parameters are read and written by name as typed property objects. A
 * small algorithm with four parameters supplies the descriptions, getters and setters, and records
 * the calls that reach it. A written value goes into a cache first and reaches the algorithm when
 * configureAlgorithmByMetaProperties runs; a read prefers the cache and falls back to the
 * algorithm. The tests therefore look at both sides, and at the time stamp, to tell a cached value
 * from an applied one. The last test also uses the logbook's mode and file, which are shared state
 * outside the algorithm object.
 */
#include "crgMetaPropertyAlgorithmBase.h"

#include "crgExceptionDescription.h"
#include "crgExceptionObject.h"
#include "crgLogbook.h"
#include "crgMetaProperty.h"
#include "crgTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

namespace
{
  using crg::algorithm::MetaPropertyAlgorithmBase;
  using crg::algorithm::MetaPropertyInfo;
  using crg::core::MetaProperty;
  using crg::core::MetaPropertyBase;

  /** Parameters of a pretend algorithm: "Alpha" (double, read/write), "ReadOnly" (int),
   * "WriteOnly" (unsigned int), "beta" (double, read/write). */
  class ParameterAlgorithm : public MetaPropertyAlgorithmBase
  {
  public:
    double alpha = 1.0;
    double beta = 2.0;
    int readOnly = 7;
    unsigned int writeOnly = 0;
    /** Type that doGetProperty answers for "Alpha" (to provoke a mismatch). */
    bool alphaAsInt = false;
    // Names in the order in which doSetProperty received them, repeats included, so a test can
    // check both order and number of applied values.
    std::vector<std::string> applied;
    // Mutable because compileInfos is const and still has to count.
    mutable int compileCalls = 0;

    using MetaPropertyAlgorithmBase::configureAlgorithmByMetaProperties;

  protected:
    void compileInfos(MetaPropertyVectorType& infos) const override
    {
      ++compileCalls;
      // The two flags are readable and writable, in that order. The types given here are what
      // written values are compared with, so they must match the casts in doSetProperty.
      infos.push_back(MetaPropertyInfo::New("Alpha", typeid(double), true, true).GetPointer());
      infos.push_back(MetaPropertyInfo::New("ReadOnly", typeid(int), true, false).GetPointer());
      infos.push_back(MetaPropertyInfo::New("WriteOnly", typeid(unsigned int), false, true).GetPointer());
      infos.push_back(MetaPropertyInfo::New("beta", typeid(double), true, true).GetPointer());
    }

    // Answers from the members, bypassing the cache. "WriteOnly" has no branch and ends in the
    // null return like an unknown name.
    MetaPropertyPointer doGetProperty(const MetaPropertyNameType& name) const override
    {
      if (name == "Alpha")
      {
        // The description still says double, so this int answer contradicts it and sets off the
        // type check of a read through an info.
        if (alphaAsInt)
        {
          return MetaProperty<int>::New(static_cast<int>(alpha)).GetPointer();
        }
        return MetaProperty<double>::New(alpha).GetPointer();
      }
      if (name == "ReadOnly")
      {
        return MetaProperty<int>::New(readOnly).GetPointer();
      }
      if (name == "beta")
      {
        return MetaProperty<double>::New(beta).GetPointer();
      }
      return nullptr;
    }

    // Receives the cached values during configuration. The name is recorded before the value is
    // cast, and the cast to a reference throws std::bad_cast if the stored type is not exactly the
    // expected one.
    void doSetProperty(const MetaPropertyNameType& name, const MetaPropertyBase* pProperty) override
    {
      applied.push_back(name);
      if (name == "Alpha")
      {
        alpha = dynamic_cast<const MetaProperty<double>&>(*pProperty).getValue();
      }
      else if (name == "beta")
      {
        beta = dynamic_cast<const MetaProperty<double>&>(*pProperty).getValue();
      }
      else if (name == "WriteOnly")
      {
        writeOnly = dynamic_cast<const MetaProperty<unsigned int>&>(*pProperty).getValue();
      }
    }
  };

  // Requires a non-null property that holds a double; another type throws std::bad_cast and fails
  // the calling test.
  double doubleValue(const MetaPropertyBase::Pointer& property)
  {
    return dynamic_cast<const MetaProperty<double>&>(*property).getValue();
  }

  using crg::testing::descriptionOf;

  TEST(MetaPropertyInfo, FieldsPrintAndCreateAnother)
  {
    MetaPropertyInfo::Pointer info = MetaPropertyInfo::New("Scales", typeid(double), true, false);
    EXPECT_EQ(info->getName(), "Scales");
    EXPECT_TRUE(info->getTypeInfo() == typeid(double));
    EXPECT_STREQ(info->getTypeName(), typeid(double).name());
    EXPECT_TRUE(info->isReadable());
    EXPECT_FALSE(info->isWritable());
    EXPECT_STREQ(info->GetNameOfClass(), "MetaPropertyInfo");

    ::itk::LightObject::Pointer another = info->CreateAnother();
    const auto* copy = dynamic_cast<const MetaPropertyInfo*>(another.GetPointer());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, info.GetPointer());
    EXPECT_EQ(copy->getName(), "Scales");
    EXPECT_TRUE(copy->getTypeInfo() == typeid(double));
    EXPECT_FALSE(copy->isWritable());

    std::ostringstream os;
    info->Print(os);
    // Only this block is searched for, since Print surrounds it with ITK's own header and object
    // lines. The two leading spaces are the indent that Print adds for the members.
    const std::string expected = std::string("  Name:     Scales\n  Type:     ") + typeid(double).name() +
                                 "\n  Readable: 1\n  Writable: 0\n";
    EXPECT_NE(os.str().find(expected), std::string::npos) << os.str();
  }

  TEST(MetaPropertyAlgorithmBase, InfosAreCompiledOnEveryCall)
  {
    ParameterAlgorithm algorithm;
    EXPECT_EQ(algorithm.getPropertyInfos().size(), 4u);
    EXPECT_EQ(algorithm.getPropertyInfo("beta")->getName(), "beta");
    EXPECT_TRUE(algorithm.getPropertyInfo("Beta").IsNull()) << "names are case-sensitive";
    // One call for the whole list and two for single names make three. The failed lookup of "Beta"
    // compiles the list as well.
    EXPECT_EQ(algorithm.compileCalls, 3);
  }

  // Follows one value from the write through the cache to the algorithm: 0.25 is stored, alpha
  // stays 1.0, and configuring finally turns alpha into 0.25.
  TEST(MetaPropertyAlgorithmBase, WrittenValueIsCachedCopyUntilApplied)
  {
    ParameterAlgorithm algorithm;
    const auto before = algorithm.GetMTime();
    MetaProperty<double>::Pointer value = MetaProperty<double>::New(0.25);
    EXPECT_TRUE(algorithm.setProperty("Alpha", value));
    EXPECT_GT(algorithm.GetMTime(), before);
    EXPECT_EQ(algorithm.alpha, 1.0) << "the value does not reach the algorithm yet";

    MetaPropertyBase::Pointer read = algorithm.getProperty("Alpha");
    ASSERT_TRUE(read);
    EXPECT_NE(read.GetPointer(), static_cast<MetaPropertyBase*>(value.GetPointer())) << "a private copy is stored";
    EXPECT_EQ(doubleValue(read), 0.25);
    // Changes the caller's object after the write; a cache that shared the pointer would now
    // answer 9.0.
    value->setValue(9.0);
    EXPECT_EQ(doubleValue(algorithm.getProperty("Alpha")), 0.25) << "later changes of the caller's object stay out";
    EXPECT_EQ(algorithm.getProperty("Alpha").GetPointer(), read.GetPointer()) << "the cached object itself is returned";

    algorithm.configureAlgorithmByMetaProperties();
    EXPECT_EQ(algorithm.alpha, 0.25);
    const auto afterApply = algorithm.GetMTime();
    // A second run without a new write shows that applying does not empty the cache, which is why
    // "Alpha" is recorded twice.
    algorithm.configureAlgorithmByMetaProperties();
    EXPECT_EQ(algorithm.applied, (std::vector<std::string>{"Alpha", "Alpha"})) << "the cache stays and applies again";
    EXPECT_EQ(algorithm.GetMTime(), afterApply) << "applying does not touch the time stamp";
  }

  // The cases fix the order of the checks. A null value throws even for an unknown name, so it is
  // tested first. An unknown name then returns false whatever the type. For a known name the type
  // is compared before the write permission, so a read-only parameter throws on a double but
  // merely returns false on an int.
  TEST(MetaPropertyAlgorithmBase, WriteRulesAndTheirOrder)
  {
    struct Case
    {
      const char* label;
      std::string name;
      MetaPropertyBase::Pointer value;
      bool expectedResult;
      std::string expectedError;
    };
    const std::string doubleName = typeid(double).name();
    const std::string intName = typeid(int).name();
    const Case cases[] = {
      {"unknown name, wrong type", "Gamma", MetaProperty<std::string>::New("x").GetPointer(), false, ""},
      {"read-only, right type", "ReadOnly", MetaProperty<int>::New(3).GetPointer(), false, ""},
      {"read-only, wrong type", "ReadOnly", MetaProperty<double>::New(3).GetPointer(), false,
       "Exception: Error while setting property. Property value type differs from type specified by the "
       "algorithm. value type: " + doubleName + "; internal type: " + intName},
      {"null for an unknown name", "Gamma", nullptr, false,
       "Exception: Error while setting property. Passed property pointer is NULL. Property name: Gamma"},
      {"write-only", "WriteOnly", MetaProperty<unsigned int>::New(5).GetPointer(), true, ""},
    };
    for (const auto& c : cases)
    {
      // A fresh algorithm per case keeps the time stamp and the cache free of earlier writes.
      ParameterAlgorithm algorithm;
      const auto before = algorithm.GetMTime();
      // Starts with the opposite of the expected answer, so the comparison below cannot pass by
      // the initial value.
      bool result = !c.expectedResult;
      const std::string error = descriptionOf([&] { result = algorithm.setProperty(c.name, c.value); });
      if (c.expectedError.empty())
      {
        EXPECT_EQ(error, "<no exception>") << c.label;
        EXPECT_EQ(result, c.expectedResult) << c.label;
      }
      else
      {
        EXPECT_EQ(error, c.expectedError) << c.label;
      }
      // A refused write must leave the time stamp alone, or a pipeline relying on it would see a
      // change that did not happen.
      EXPECT_EQ(algorithm.GetMTime() > before, c.expectedResult) << c.label;
      algorithm.configureAlgorithmByMetaProperties();
      // Configuring shows what really got into the cache: one name after an accepted write, none
      // after a refusal or an exception.
      EXPECT_EQ(algorithm.applied.size(), c.expectedResult ? 1u : 0u) << c.label;
    }
  }

  TEST(MetaPropertyAlgorithmBase, ReadRules)
  {
    ParameterAlgorithm algorithm;
    EXPECT_TRUE(algorithm.getProperty("Gamma").IsNull());
    // The write is accepted and cached, so the null result of the next read comes from the missing
    // read permission and not from a missing value.
    EXPECT_TRUE(algorithm.setProperty("WriteOnly", MetaProperty<unsigned int>::New(4)));
    EXPECT_TRUE(algorithm.getProperty("WriteOnly").IsNull()) << "not readable, even with a cached value";
    EXPECT_EQ(dynamic_cast<const MetaProperty<int>&>(*algorithm.getProperty("ReadOnly")).getValue(), 7);
    EXPECT_EQ(doubleValue(algorithm.getProperty("beta")), 2.0) << "read from the algorithm while nothing is cached";
  }

  // Names are written as beta, WriteOnly, Alpha, Alpha but applied as Alpha, WriteOnly, beta,
  // because uppercase letters sort before lowercase ones. The second "Alpha" replaces the first,
  // so three names are applied, not four, and alpha ends at 0.75.
  TEST(MetaPropertyAlgorithmBase, LastWriteWinsAndNamesApplyInCharacterOrder)
  {
    ParameterAlgorithm algorithm;
    EXPECT_TRUE(algorithm.setProperty("beta", MetaProperty<double>::New(3.0)));
    EXPECT_TRUE(algorithm.setProperty("WriteOnly", MetaProperty<unsigned int>::New(8)));
    EXPECT_TRUE(algorithm.setProperty("Alpha", MetaProperty<double>::New(0.5)));
    EXPECT_TRUE(algorithm.setProperty("Alpha", MetaProperty<double>::New(0.75)));
    algorithm.configureAlgorithmByMetaProperties();
    EXPECT_EQ(algorithm.applied, (std::vector<std::string>{"Alpha", "WriteOnly", "beta"}));
    EXPECT_EQ(algorithm.alpha, 0.75);
    EXPECT_EQ(algorithm.beta, 3.0);
    EXPECT_EQ(algorithm.writeOnly, 8u);
  }

  TEST(MetaPropertyAlgorithmBase, DescriptionForms)
  {
    ParameterAlgorithm algorithm;
    const std::string doubleName = typeid(double).name();
    const std::string intName = typeid(int).name();

    // The cast selects the overload that takes an info instead of a name.
    EXPECT_EQ(descriptionOf([&] { algorithm.getProperty(static_cast<const MetaPropertyInfo*>(nullptr)); }),
              "Exception: Error while getting property. Passed property info is NULL.");
    EXPECT_EQ(descriptionOf([&] { algorithm.setProperty(static_cast<const MetaPropertyInfo*>(nullptr),
                                                        MetaProperty<double>::New(1.0)); }),
              "Exception: Error while setting property. Passed property info is NULL.");

    MetaPropertyInfo::ConstPointer alphaInfo = algorithm.getPropertyInfo("Alpha");
    EXPECT_EQ(descriptionOf([&] { algorithm.setProperty(alphaInfo, nullptr); }),
              "Exception: Error while setting property. Passed property pointer is NULL. Property name: Alpha");
    // Here the value is compared with the info that was passed in, which gives another message
    // than the comparison with the algorithm's own description.
    EXPECT_EQ(descriptionOf([&] { algorithm.setProperty(alphaInfo, MetaProperty<int>::New(1)); }),
              "Exception: Error while setting property. Property value type differs from specified type in the "
              "property info. value type: " + intName + "; info type: " + doubleName);

    // An info of another type than the name's own description fails at the name's check.
    MetaPropertyInfo::Pointer foreignInfo = MetaPropertyInfo::New("Alpha", typeid(int), true, true);
    // Value and info agree on int, so the info check passes and the algorithm's own double for
    // "Alpha" causes the failure.
    EXPECT_NE(descriptionOf([&] { algorithm.setProperty(foreignInfo, MetaProperty<int>::New(1)); })
                .find("differs from type specified by the algorithm"),
              std::string::npos);

    EXPECT_TRUE(algorithm.setProperty(alphaInfo, MetaProperty<double>::New(0.125)));
    EXPECT_EQ(doubleValue(algorithm.getProperty(alphaInfo)), 0.125);

    // Without the reset the cached 0.125 would be returned and the int answer of doGetProperty
    // would not be reached.
    algorithm.resetMetaPropertyCache();
    algorithm.alphaAsInt = true;
    EXPECT_EQ(descriptionOf([&] { algorithm.getProperty(alphaInfo); }),
              "Exception: Error while getting property. Property value type differs from specified type in the "
              "property info. value type: " + intName + "; info type: " + doubleName);
  }

  TEST(MetaPropertyAlgorithmBase, ResetSendsReadsBackToTheAlgorithm)
  {
    ParameterAlgorithm algorithm;
    EXPECT_TRUE(algorithm.setProperty("beta", MetaProperty<double>::New(5.0)));
    const auto afterWrite = algorithm.GetMTime();
    algorithm.resetMetaPropertyCache();
    // Emptying the cache counts as a modification, since it changes what a later read or
    // configuration yields.
    EXPECT_GT(algorithm.GetMTime(), afterWrite);
    // The written 5.0 is gone and was not applied, so the read gives the initial 2.0 of the
    // member.
    EXPECT_EQ(doubleValue(algorithm.getProperty("beta")), 2.0);
    algorithm.configureAlgorithmByMetaProperties();
    EXPECT_TRUE(algorithm.applied.empty());
  }

  // Runs the same operations first in info mode and then in debug mode. If info mode wrote these
  // messages too, the counts below would be 2 instead of 1.
  TEST(MetaPropertyAlgorithmBase, DebugMessagesOnlyInDebugMode)
  {
    ParameterAlgorithm algorithm;
    crg::core::Logbook::setLogbookToInfoMode();
    algorithm.setProperty("Alpha", MetaProperty<double>::New(0.5));
    algorithm.getProperty("Alpha");
    algorithm.getProperty("beta");
    algorithm.configureAlgorithmByMetaProperties();

    crg::core::Logbook::setLogbookToDebugMode();
    algorithm.getProperty("Alpha");
    algorithm.getProperty("beta");
    algorithm.configureAlgorithmByMetaProperties();
    // Puts the shared logbook back into info mode, so that later tests do not log debug messages,
    // and then flushes so that the file can be read.
    crg::core::Logbook::setLogbookToInfoMode();
    crg::core::Logbook::flush();

    std::ostringstream address;
    // The messages carry the address of the interface part of the object. With several base
    // classes it can differ from the address of the algorithm itself, hence the casts step by
    // step.
    address << static_cast<const void*>(static_cast<const crg::algorithm::facet::MetaPropertyAlgorithmInterface*>(
      static_cast<const MetaPropertyAlgorithmBase*>(&algorithm)));
    const std::string log = crg::testing::readFile("Coregis.log");
    // The logbook escapes message text, so "&" reads "&amp;" in the file.
    const std::string prefix = ", sig unkown\n (&amp; " + address.str() + "): ";
    // Counts occurrences by restarting the search one character after each hit, until find reports
    // npos.
    const auto count = [&](const std::string& text) {
      size_t n = 0;
      for (size_t pos = log.find(text); pos != std::string::npos; pos = log.find(text, pos + 1))
      {
        ++n;
      }
      return n;
    };
    EXPECT_EQ(count(prefix + "Get property from cache. Property: Alpha\n"), 1u) << log;
    EXPECT_EQ(count(prefix + "Get property from internal instance. Property: beta\n"), 1u) << log;
    EXPECT_EQ(count(prefix + "Set property: Alpha\n"), 1u) << log;
    EXPECT_NE(log.find("crgMetaPropertyAlgorithmBase"), std::string::npos);
  }
} // namespace
