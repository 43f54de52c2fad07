/*
 * Pins down how a UID stores, joins, prints and compares its four text fields: namespace, name,
 * version and build tag. Single UIDs are built to check the getters, the joined text and the
 * printed lines. The comparison rules sit in a table that one loop runs through both the reference
 * and the pointer form of compareUIDs. Null pointers have their own test, because the loop builds
 * two real objects for each row.
 */
#include "crgUID.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
  using crg::algorithm::UID;
  using crg::algorithm::compareUIDs;

  TEST(UID, HoldsCopiesOfItsFields)
  {
    std::string name = "Rigid.default";
    UID::Pointer uid = UID::New("org.vrex", name, "1.0.0", "Dec 16 2024 10:00:00; CRG 0.14.0; ITK 5.2.1");
    // Changing the source string after New shows that the UID keeps its own copy; a stored
    // reference would now read "changed".
    name = "changed";
    EXPECT_EQ(uid->getNamespace(), "org.vrex");
    EXPECT_EQ(uid->getName(), "Rigid.default");
    EXPECT_EQ(uid->getVersion(), "1.0.0");
    EXPECT_EQ(uid->getBuildTag(), "Dec 16 2024 10:00:00; CRG 0.14.0; ITK 5.2.1");
    EXPECT_STREQ(uid->GetNameOfClass(), "UID");
  }

  TEST(UID, TextJoinsFieldsWithDoubleColons)
  {
    EXPECT_EQ(UID::New("a", "b", "c", "d")->toStr(), "a::b::c::d");
    // Empty fields keep their separators, so four empty fields leave three pairs, six colons.
    EXPECT_EQ(UID::New("", "", "", "")->toStr(), "::::::");
    // Colons inside a field are not escaped, so the joined text cannot be split back into its
    // fields reliably.
    EXPECT_EQ(UID::New("x::y", "", "1.0", "")->toStr(), "x::y::::1.0::");
  }

  TEST(UID, PrintsFourLabelledLines)
  {
    UID::Pointer uid = UID::New("ns", "name", "1.0.0", "tag");
    std::ostringstream os;
    uid->Print(os);
    const std::string text = os.str();
    // Label and padding take 14 characters after the indent, 10 + 4 here and 13 + 1 for the build
    // number, so the values line up. A substring search leaves line order and surrounding output
    // unchecked.
    EXPECT_NE(text.find("  Namespace:    ns\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  Name:         name\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  Version:      1.0.0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  Build number: tag\n"), std::string::npos) << text;
  }

  struct CompareCase
  {
    const char* label;
    const char* fields1[4];
    const char* fields2[4];
    // Flags follow the field order; true means a difference in that field is ignored.
    bool wildcards[4];
    bool expected;
  };

  // Fields compare as exact text: "1.0.0" and "1.0" differ unless the version flag is set.
  const CompareCase compareCases[] = {
    {"equal", {"n", "a", "1.0.0", "t"}, {"n", "a", "1.0.0", "t"}, {false, false, false, false}, true},
    {"build tag differs", {"n", "a", "1.0.0", "t1"}, {"n", "a", "1.0.0", "t2"}, {false, false, false, false}, false},
    {"build tag wildcarded", {"n", "a", "1.0.0", "t1"}, {"n", "a", "1.0.0", "t2"}, {false, false, false, true}, true},
    {"other wildcards do not cover the build tag", {"n", "a", "1.0.0", "t1"}, {"n", "a", "1.0.0", "t2"},
     {true, true, true, false}, false},
    {"version is exact", {"n", "a", "1.0.0", "t"}, {"n", "a", "1.0", "t"}, {false, false, false, false}, false},
    {"version wildcarded", {"n", "a", "1.0.0", "t"}, {"n", "a", "1.0", "t"}, {false, false, true, false}, true},
    {"name is case-sensitive", {"n", "Rigid", "1", "t"}, {"n", "rigid", "1", "t"}, {false, false, false, false},
     false},
    {"name wildcarded", {"n", "Rigid", "1", "t"}, {"n", "rigid", "1", "t"}, {false, true, false, false}, true},
    {"namespace differs", {"org.vrex", "a", "1", "t"}, {"org.other", "a", "1", "t"}, {false, false, false, false},
     false},
    {"namespace wildcarded", {"org.vrex", "a", "1", "t"}, {"org.other", "a", "1", "t"}, {true, false, false, false},
     true},
    {"all wildcarded, all different", {"a", "b", "c", "d"}, {"", "", "", ""}, {true, true, true, true}, true},
    {"all empty", {"", "", "", ""}, {"", "", "", ""}, {false, false, false, false}, true},
  };

  TEST(UID, CompareTable)
  {
    for (const auto& c : compareCases)
    {
      UID::Pointer uid1 = UID::New(c.fields1[0], c.fields1[1], c.fields1[2], c.fields1[3]);
      UID::Pointer uid2 = UID::New(c.fields2[0], c.fields2[1], c.fields2[2], c.fields2[3]);
      EXPECT_EQ(compareUIDs(*uid1, *uid2, c.wildcards[0], c.wildcards[1], c.wildcards[2], c.wildcards[3]),
                c.expected)
        << c.label;
      EXPECT_EQ(compareUIDs(uid1.GetPointer(), uid2.GetPointer(), c.wildcards[0], c.wildcards[1], c.wildcards[2],
                            c.wildcards[3]),
                c.expected)
        << c.label << " (pointer form)";
      // Swapping the arguments must not change the result.
      EXPECT_EQ(compareUIDs(*uid2, *uid1, c.wildcards[0], c.wildcards[1], c.wildcards[2], c.wildcards[3]), c.expected)
        << c.label << " (swapped)";
    }
  }

  TEST(UID, PointerFormIsFalseForNull)
  {
    UID::Pointer uid = UID::New("", "", "", "");
    EXPECT_FALSE(compareUIDs(uid.GetPointer(), nullptr, true, true, true, true));
    EXPECT_FALSE(compareUIDs(nullptr, uid.GetPointer(), true, true, true, true));
    // Two nulls do not count as equal, even with every field wildcarded.
    EXPECT_FALSE(compareUIDs(static_cast<const UID*>(nullptr), nullptr, true, true, true, true));
  }
} // namespace
