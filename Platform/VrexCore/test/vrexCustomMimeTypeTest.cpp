// File-type matching of mime types.
#include "vrexCustomMimeType.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace
{
// The order matters: "crgr" is added before "crgr.xml", and "xml" is a suffix of it, so the table
// below can tell a longest match from a first match.
vrex::CustomMimeType Registration()
{
  vrex::CustomMimeType mimeType;
  mimeType.SetCategory("Coregis Registration File");
  for (const char* extension : { "crgr", "crgr.xml", "CRGR", "CRGR.XML", "xml" })
    mimeType.AddExtension(extension);
  return mimeType;
}

TEST(vrexCustomMimeType, MatchesTheLongestExtensionCaseSensitively)
{
  const vrex::CustomMimeType mimeType = Registration();
  const struct
  {
    const char* path;
    bool applies;
    const char* extension;
    const char* stem;
  } cases[] = {
    { "/data/reg.crgr", true, "crgr", "reg" },
    { "/data/reg.crgr.xml", true, "crgr.xml", "reg" },
    { "reg.CRGR.XML", true, "CRGR.XML", "reg" },
    { "reg.Crgr", false, "", "reg.Crgr" },
    { "notes.xml", true, "xml", "notes" },
    { "/dir.crgr/file", false, "", "file" },
    { ".crgr", false, "", ".crgr" },
    { "reg.crgrx", false, "", "reg.crgrx" },
    { "", false, "", "" },
  };
  // For "/data/reg.crgr.xml" both "xml" and "crgr.xml" fit; the longer one wins, so the stem is
  // "reg" and not "reg.crgr". A dot in a directory name does not count, nor does a name that is
  // nothing but the extension.
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.applies, mimeType.AppliesTo(c.path));
    // The marker text shows that a failed match leaves the output argument alone.
    std::string extension = "unchanged";
    EXPECT_EQ(c.applies, mimeType.MatchesExtension(c.path, extension));
    EXPECT_EQ(c.applies ? c.extension : "unchanged", extension);
    EXPECT_EQ(c.stem, mimeType.GetFilenameWithoutExtension(c.path));
  }
}

TEST(vrexCustomMimeType, EmptyExtensionMeansNoExtension)
{
  vrex::CustomMimeType mimeType("application/dicom");
  mimeType.AddExtension("dcm");
  mimeType.AddExtension("");
  EXPECT_TRUE(mimeType.AppliesTo("/series/IM0001"));
  EXPECT_TRUE(mimeType.AppliesTo("/series/IM0001.dcm"));
  EXPECT_FALSE(mimeType.AppliesTo("/series/IM0001.txt"));
}

// A type that also looks at the content keeps its behaviour through Clone.
class PrefixMimeType : public vrex::CustomMimeType
{
public:
  PrefixMimeType()
    : CustomMimeType("application/vnd.vrex.prefixed")
  {
    AddExtension("");
  }
  // A file shorter than four bytes, or one that cannot be opened, leaves NUL characters in the
  // buffer, so the comparison fails and the type does not apply.
  bool AppliesTo(const std::string& path) const override
  {
    std::ifstream in(path);
    std::string start(4, '\0');
    in.read(&start[0], 4);
    return CustomMimeType::AppliesTo(path) && start == "DICM";
  }
  PrefixMimeType* Clone() const override { return new PrefixMimeType(*this); }
};

TEST(vrexCustomMimeType, CloneKeepsTheSubclass)
{
  std::ofstream("marked") << "DICM and more";
  std::ofstream("plain") << "nothing";
  const PrefixMimeType original;
  // Calling through the base reference makes Clone dispatch virtually. A copy cut down to the base
  // would look at the name alone and accept "plain" too.
  std::unique_ptr<vrex::CustomMimeType> copy(static_cast<const vrex::CustomMimeType&>(original).Clone());
  EXPECT_TRUE(copy->AppliesTo("marked"));
  EXPECT_FALSE(copy->AppliesTo("plain"));
  EXPECT_EQ(original, *copy);
}

TEST(vrexCustomMimeType, ValueSemantics)
{
  vrex::CustomMimeType a = Registration();
  vrex::CustomMimeType b = a;
  b.AddExtension("crgr"); // repeated: ignored
  EXPECT_EQ(a, b);
  b.SetComment("changed");
  EXPECT_FALSE(a == b);
  // Afterwards a holds the comment; five extensions show that the repeat was not stored.
  a.Swap(b);
  EXPECT_EQ("changed", a.GetComment());
  EXPECT_EQ("", b.GetComment());
  EXPECT_EQ(5u, a.GetExtensions().size());
}
} // namespace
