/*
 * Checks tag handling and printing of the registration base class, printing of the kernel base
 * class, and the value behaviour of PMVolume. Two minimal subclasses supply the dimension and
 * representation answers that the bases leave open, so the bases can be instantiated without real
 * mapping code. The registration tests treat the UID as an ordinary entry of the tag table and
 * follow it through creation, replacement, removal and renewal. Each test builds its own objects,
 * so their order does not matter.
 */
#include "crgDimensionlessRegistrationKernelBase.h"
#include "crgPMVolume.h"
#include "crgRegistrationBase.h"

#include "gdcmUIDGenerator.h"
#include "itkObjectFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

using namespace crg::core;

namespace
{
  // Answers the queries with fixed values. Moving and target dimensions differ (2 and 3), so a
  // printout that swapped them would fail the Printout test.
  class TestRegistration : public RegistrationBase
  {
  public:
    using Self = TestRegistration;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);
    itkTypeMacro(TestRegistration, RegistrationBase);

    unsigned int getMovingDimensions() const override { return 2; }
    unsigned int getTargetDimensions() const override { return 3; }
    bool hasLimitedTargetRepresentation() const override { return false; }
    bool hasLimitedMovingRepresentation() const override { return true; }
  };

  // The input and output dimensions (3 and 2) are the reverse of those in TestRegistration, again
  // so that a swap shows up in the text.
  class TestKernel : public DimensionlessRegistrationKernelBase
  {
  public:
    using Self = TestKernel;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);
    itkTypeMacro(TestKernel, DimensionlessRegistrationKernelBase);

    bool hasLimitedRepresentation() const override { return true; }
    void precomputeKernel() const override {}
    unsigned int getInputDimensions() const override { return 3; }
    unsigned int getOutputDimensions() const override { return 2; }
  };
} // namespace

TEST(RegistrationBase, EveryRegistrationHasItsOwnValidUID)
{
  std::set<std::string> uids;
  // The set drops duplicates, so its final size equals the number of rounds only if no UID came up
  // twice.
  for (int i = 0; i < 1000; ++i)
  {
    TestRegistration::Pointer registration = TestRegistration::New();
    const std::string uid = registration->getRegistrationUID();
    EXPECT_TRUE(gdcm::UIDGenerator::IsValid(uid.c_str())) << uid;
    // DICOM limits a UID to 64 characters.
    EXPECT_LE(uid.size(), 64u);
    EXPECT_EQ(uid, registration->getTags().at("RegistrationUID"));
    uids.insert(uid);
  }
  EXPECT_EQ(1000u, uids.size());
}

TEST(RegistrationBase, SetTagValuesKeepsOrReplacesTheUID)
{
  TestRegistration::Pointer registration = TestRegistration::New();
  const std::string uid = registration->getRegistrationUID();
  registration->setTagValues({ { "first", "1" }, { "second", "2" } });
  // Taken after the first table is set, so the later comparison measures the second call alone.
  const auto mtime = registration->GetMTime();

  // A table without the UID keeps the old one and drops every other old tag.
  registration->setTagValues({ { "third", "3" } });
  EXPECT_GT(registration->GetMTime(), mtime);
  const RegistrationBase::TagMapType expected = { { "RegistrationUID", uid }, { "third", "3" } };
  EXPECT_EQ(expected, registration->getTags());

  // A table with the UID sets it (as restoring a stored registration does).
  registration->setTagValues({ { "RegistrationUID", "1.2.3" } });
  EXPECT_EQ("1.2.3", registration->getRegistrationUID());
  // Size 1 shows that "third" is gone too: a table that brings its own UID replaces the old table
  // completely.
  EXPECT_EQ(1u, registration->getTags().size());
}

TEST(RegistrationBase, TagAccess)
{
  TestRegistration::Pointer registration = TestRegistration::New();
  const auto mtime = registration->GetMTime();
  // Writing through the returned reference changes the table without touching the modification
  // time, unlike setTagValues. Code that relies on GetMTime does not notice such an edit.
  registration->getTagValues()["AlgorithmUID"] = "org.vrex::x::1.0::1";
  EXPECT_EQ(mtime, registration->GetMTime());

  // The preset text shows that a failed lookup leaves the output argument as it was, so a caller
  // can pass in a default.
  std::string value = "unchanged";
  EXPECT_FALSE(registration->getTagValue("missing", value));
  EXPECT_EQ("unchanged", value);
  EXPECT_TRUE(registration->getTagValue("AlgorithmUID", value));
  EXPECT_EQ("org.vrex::x::1.0::1", value);

  // A removed UID reads as empty until it is ensured again, which makes a new one.
  const std::string uid = registration->getRegistrationUID();
  registration->getTagValues().erase("RegistrationUID");
  EXPECT_EQ("", registration->getRegistrationUID());
  registration->ensureRegistrationUID();
  EXPECT_FALSE(registration->getRegistrationUID().empty());
  EXPECT_NE(uid, registration->getRegistrationUID());
  const std::string kept = registration->getRegistrationUID();
  // With a UID present this call changes nothing, so it can be repeated without altering the
  // identity.
  registration->ensureRegistrationUID();
  EXPECT_EQ(kept, registration->getRegistrationUID());
}

TEST(RegistrationBase, Printout)
{
  TestRegistration::Pointer registration = TestRegistration::New();
  // A fixed UID makes the expected text predictable; a generated one would differ for each object.
  registration->setTagValues({ { "RegistrationUID", "9.9" }, { "a", "b" } });
  std::ostringstream os;
  registration->Print(os);
  EXPECT_NE(std::string::npos,
            os.str().find("  MovingDimensions: 2\n  TargetDimensions: 3\n  Registration tags: \n"
                          "    RegistrationUID: 9.9\n    a: b\n\n"))
    << os.str();

  TestKernel::Pointer kernel = TestKernel::New();
  std::ostringstream kernelText;
  kernelText << *kernel;
  EXPECT_NE(std::string::npos,
            kernelText.str().find("  Input dimensions: 3\n  Output dimensions: 2\n  limited Representation: 1\n"))
    << kernelText.str();
}

TEST(PMVolume, ConstructionEqualityAndPrint)
{
  // A single list is taken as the size; the origin then gets as many zeros as the size has
  // entries.
  const continuous::PMVolume fromSize({ 2, 3, 4 });
  EXPECT_EQ(3u, fromSize.getVolumeDimension());
  EXPECT_EQ(std::vector<double>({ 0, 0, 0 }), fromSize.getOrigin());
  std::ostringstream os;
  os << fromSize;
  EXPECT_EQ("PMVolume[origin[0;0;0] size[2;3;4]]", os.str());

  // With two lists the origin comes first and the size second.
  const continuous::PMVolume shifted({ 1, 0, 0 }, { 2, 3, 4 });
  EXPECT_FALSE(shifted == fromSize);
  EXPECT_TRUE(shifted != fromSize);
  continuous::PMVolume copy = shifted;
  EXPECT_TRUE(copy == shifted);
  // The first argument is the zero-based axis, so this changes the last size from 4 to 5.5 in the
  // copy and leaves shifted alone.
  copy.setSize(2, 5.5);
  EXPECT_DOUBLE_EQ(5.5, copy.getSize(2));
  EXPECT_FALSE(copy == shifted);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const continuous::PMVolume withNaN({ nan });
  // Equality compares the numbers, with no shortcut for comparing an object with itself: NaN is
  // unequal to NaN, so this volume is unequal to itself.
  EXPECT_FALSE(withNaN == withNaN);
  // Volumes of different dimension are unequal even where their shared leading entries agree.
  EXPECT_FALSE(continuous::PMVolume({ 1.0 }) == continuous::PMVolume({ 1.0, 1.0 }));
  EXPECT_EQ(0u, continuous::PMVolume().getVolumeDimension());
}
