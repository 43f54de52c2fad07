// DICOM tags: their order and equality, and their names, compared with the
// descriptions of pydicom's data dictionary for the same tags.
#include "vrexDICOMTag.h"

#include <vrexPythonTestSupport.h>

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
struct TagCase
{
  unsigned int group;
  unsigned int element;
};

// Public tags of several groups (file meta, image, overlay repeat group,
// pixel data, padding), including retired ones.
const TagCase PublicTags[] = { { 0x0002, 0x0000 }, { 0x0002, 0x0010 }, { 0x0008, 0x0005 }, { 0x0008, 0x0018 },
                               { 0x0008, 0x0060 }, { 0x0008, 0x103E }, { 0x0008, 0x1090 }, { 0x0010, 0x0010 },
                               { 0x0010, 0x1030 }, { 0x0018, 0x0050 }, { 0x0018, 0x1314 }, { 0x0020, 0x000D },
                               { 0x0020, 0x000E }, { 0x0020, 0x0013 }, { 0x0020, 0x0032 }, { 0x0020, 0x0100 },
                               { 0x0028, 0x0030 }, { 0x0028, 0x1050 }, { 0x0040, 0xA730 }, { 0x6000, 0x3000 },
                               { 0x7FE0, 0x0010 }, { 0xFFFC, 0xFFFC }, { 0x0008, 0x0001 } };

TEST(vrexDICOMTag, NamesEqualPydicomsDictionary)
{
  std::ostringstream tags;
  for (const TagCase& c : PublicTags)
    tags << std::hex << ((c.group << 16) | c.element) << ' ';
  const auto run = vrex::testing::RunPython(
    "import sys\n"
    "from pydicom.datadict import dictionary_description\n"
    "for t in sys.argv[1].split():\n"
    "    print(dictionary_description(int(t, 16)))\n",
    { tags.str() });
  ASSERT_EQ(0, run.exitCode) << run.err;
  std::istringstream lines(run.out);
  std::string expected;
  for (const TagCase& c : PublicTags)
  {
    ASSERT_TRUE(std::getline(lines, expected));
    const vrex::DICOMTag tag(c.group, c.element);
    EXPECT_EQ(expected, tag.GetName()) << std::hex << c.group << "," << c.element;
    EXPECT_FALSE(tag.GetName().empty());
  }
}

TEST(vrexDICOMTag, PrivateUnknownAndOversizedTagsHaveNoName)
{
  // A private creator and a private element (odd groups), a public group's
  // unknown element, and numbers that are no 16-bit halves (they would wrap
  // onto Patient's Name).
  for (const TagCase& c : std::vector<TagCase>{ { 0x0009, 0x0010 }, { 0x0029, 0x1008 }, { 0x0008, 0xFFFE },
                                                { 0x10010, 0x0010 }, { 0x0010, 0x10010 } })
    EXPECT_EQ("", vrex::DICOMTag(c.group, c.element).GetName()) << std::hex << c.group << "," << c.element;
}

TEST(vrexDICOMTag, OrderedByGroupThenElement)
{
  const vrex::DICOMTag a(0x0008, 0x0060), b(0x0008, 0x0070), c(0x0010, 0x0010), d(0x0010, 0x0010);
  EXPECT_TRUE(a < b);
  EXPECT_TRUE(b < c);
  EXPECT_TRUE(a < c);
  EXPECT_FALSE(c < d);
  EXPECT_FALSE(d < c);
  EXPECT_TRUE(c == d);
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a != b);
  EXPECT_FALSE(vrex::DICOMTag(0x0010, 0x0008) == vrex::DICOMTag(0x0008, 0x0010));
  // Group before element: a higher element of a lower group comes first.
  EXPECT_TRUE(vrex::DICOMTag(0x0008, 0xFFFF) < vrex::DICOMTag(0x0010, 0x0000));
  const std::set<vrex::DICOMTag> set = { c, b, d, a };
  EXPECT_EQ(3u, set.size());
  EXPECT_EQ(0x0060u, set.begin()->GetElement());
  EXPECT_EQ(0x0010u, set.rbegin()->GetGroup());
}
} // namespace
