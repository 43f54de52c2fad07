/*
 * Checks the registration wrapper against two kinds of registration: ones read from fixture files,
 * and 3D ones built in memory from null kernels. For each file, a small expat parse collects the
 * tags and the direct kernel's dimensions without going through the framework's reader, and the
 * wrapper around the reader's result has to agree with both that parse and the registration
 * itself. The in-memory tests then cover refusal of null, identity, tag access, cloning and
 * lifetime. They rest on one rule: a wrapper holds a reference to its registration and copies
 * nothing, so a change made through either is visible through the other.
 */
#include "vrexCRGRegistrationWrapper.h"

#include "crgRegistrationFileTestSupport.h"
#include "crgTestHelpers.h"
#include "crgTestSupport.h"

#include <crgNullRegistrationKernel.h>
#include <crgRegistration.h>
#include <crgRegistrationFileReader.h>
#include <vrexException.h>

#include <expat.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace
{
  using vrex::CRGRegistrationWrapper;
  using TagMap = crg::core::RegistrationBase::TagMapType;

  /** What a registration file holds, read with expat alone: its named tags (the first of a name
   * wins) and the dimensions of its direct kernel. */
  struct FileContent
  {
    TagMap tags;
    // Both dimensions stay 0 when the file has no kernel with the ID "direct".
    unsigned int movingDimensions = 0;
    unsigned int targetDimensions = 0;
  };

  // Carries the parse from one expat callback to the next. The callbacks are captureless lambdas,
  // as a C function pointer requires, so they reach this struct only through expat's user data
  // pointer.
  struct ParseState
  {
    FileContent content;
    // Nesting level of the element being read: 1 inside the root, 2 inside a direct child of the
    // root, 0 outside the root.
    int depth = 0;
    std::string element;
    std::string tagName;
    // Tells a Tag without a Name attribute from one whose name is empty; only the former is
    // dropped.
    bool tagHasName = false;
    std::string text;
    bool directKernelSeen = false;
  };

  // Feeds the whole file to expat in one call and returns what the callbacks gathered. A parse
  // error is recorded as a test failure but doesn't stop the function, so the content returned may
  // then be partial.
  FileContent readFileWithExpat(const std::string& path)
  {
    std::ifstream stream(path, std::ios::binary);
    std::stringstream buffer;
    buffer << stream.rdbuf();
    const std::string xml = buffer.str();

    ParseState state;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* name, const XML_Char** attributes) {
        auto& s = *static_cast<ParseState*>(data);
        // Counted before the checks below, so that a child of the root sees depth 2. The end
        // handler counts down only after its own check, which keeps both handlers on the same
        // level for the same element.
        ++s.depth;
        if (s.depth == 2 && std::string(name) == "Kernel" && !s.directKernelSeen)
        {
          // The reader takes the dimensions of the first kernel whose ID is
          // exactly "direct".
          std::map<std::string, std::string> values;
          // Expat passes attributes as a flat array of name, value, name, value, closed by a null
          // pointer, hence the step of 2.
          for (int i = 0; attributes[i] != nullptr; i += 2)
          {
            values[attributes[i]] = attributes[i + 1];
          }
          if (values["ID"] == "direct")
          {
            s.directKernelSeen = true;
            s.content.movingDimensions = static_cast<unsigned int>(std::stoul(values["InputDimensions"]));
            s.content.targetDimensions = static_cast<unsigned int>(std::stoul(values["OutputDimensions"]));
          }
        }
        // Starts a fresh record for each child of the root. Without the reset, a Tag lacking a
        // Name would inherit the name and text of the element before it.
        if (s.depth == 2)
        {
          s.element = name;
          s.text.clear();
          s.tagHasName = false;
          for (int i = 0; attributes[i] != nullptr; i += 2)
          {
            if (std::string(attributes[i]) == "Name")
            {
              s.tagName = attributes[i + 1];
              s.tagHasName = true;
            }
          }
        }
      },
      [](void* data, const XML_Char*) {
        auto& s = *static_cast<ParseState*>(data);
        if (s.depth == 2)
        {
          if (s.element == "Tag" && s.tagHasName)
          {
            // emplace leaves an existing entry alone, which is what makes the first of several
            // tags with one name win.
            s.content.tags.emplace(s.tagName, s.text);
          }
        }
        --s.depth;
      });
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
      auto& s = *static_cast<ParseState*>(data);
      // Expat may deliver one run of text in several pieces, so they are appended. Text of deeper
      // elements (depth 3 and more) and the whitespace between the root's children (depth 1) is
      // left out.
      if (s.depth == 2)
      {
        s.text.append(text, static_cast<std::size_t>(length));
      }
    });
    // The final argument 1 marks this buffer as the end of the document, so a file that breaks off
    // early counts as a parse error.
    const bool parsed = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    EXPECT_TRUE(parsed) << path;
    return state.content;
  }

  /** The framework's registration fixture, copied into the test's working directory beside the
   * field images that the field fixtures name. */
  std::string registrationFile(const std::string& name)
  {
    const std::string directory = crg::testing::testWorkingDirectory() + "/registrations";
    const std::string copy = directory + "/" + name;
    // Tests share the copy: copy_file with its default options fails on an existing target, so a
    // second request for the same name skips the copying and the writing of the fields.
    if (!std::filesystem::exists(copy))
    {
      std::filesystem::create_directories(directory);
      std::filesystem::copy_file(std::string(CRG_IO_TEST_DATA_DIR) + "/registrations/" + name, copy);
      crg::io::testing::writeFixtureFields(directory);
    }
    return copy;
  }

  crg::core::RegistrationBase::Pointer readRegistration(const std::string& name)
  {
    return crg::io::RegistrationFileReader::New()->read(registrationFile(name));
  }

  std::string printed(const itk::Object* object)
  {
    std::ostringstream stream;
    object->Print(stream);
    return stream.str();
  }

  // Counts occurrences that don't overlap, since the search resumes behind each hit: "aa" is found
  // once in "aaa". The part must not be empty, or the position would never advance.
  std::size_t countOf(const std::string& text, const std::string& part)
  {
    std::size_t count = 0;
    for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + part.size()))
    {
      ++count;
    }
    return count;
  }

  crg::core::Registration<3, 3>::Pointer makeNullRegistration3D()
  {
    auto registration = crg::core::Registration<3, 3>::New();
    registration->setDirectMapping(crg::core::NullRegistrationKernel<3, 3>::New());
    registration->setInverseMapping(crg::core::NullRegistrationKernel<3, 3>::New());
    return registration;
  }
} // namespace

class RegistrationFileWrapperTest : public ::testing::TestWithParam<std::string>
{
};

TEST_P(RegistrationFileWrapperTest, ReportsWhatTheFileHolds)
{
  const FileContent expected = readFileWithExpat(registrationFile(GetParam()));
  auto registration = readRegistration(GetParam());
  auto wrapper = CRGRegistrationWrapper::New(registration);

  EXPECT_EQ(wrapper->GetRegistration(), registration.GetPointer());
  EXPECT_EQ(wrapper->GetMovingDimensions(), expected.movingDimensions);
  EXPECT_EQ(wrapper->GetTargetDimensions(), expected.targetDimensions);
  EXPECT_EQ(wrapper->GetMovingDimensions(), registration->getMovingDimensions());
  EXPECT_EQ(wrapper->GetTargetDimensions(), registration->getTargetDimensions());
  EXPECT_EQ(wrapper->HasLimitedMovingRepresentation(), registration->hasLimitedMovingRepresentation());
  EXPECT_EQ(wrapper->HasLimitedTargetRepresentation(), registration->hasLimitedTargetRepresentation());

  // Every tag of the file, and nothing but them (a file without a UID tag gets a generated one).
  const TagMap& tags = wrapper->GetTags();
  // Compares addresses, not contents: the wrapper must hand out the registration's own map.
  EXPECT_EQ(&tags, &registration->getTags());
  for (const auto& [name, value] : expected.tags)
  {
    // A value no lookup should return, so a GetTagValue that reports success without writing its
    // output is caught below.
    std::string read = "untouched";
    EXPECT_TRUE(wrapper->GetTagValue(name, read)) << name;
    EXPECT_EQ(read, value) << name;
  }
  const auto uidInFile = expected.tags.find("RegistrationUID");
  // A file with 4 distinct tags and no UID must give 5 entries, one with the UID among its 4 must
  // give 4.
  EXPECT_EQ(tags.size(), expected.tags.size() + (uidInFile == expected.tags.end() ? 1 : 0));
  if (uidInFile != expected.tags.end())
  {
    EXPECT_EQ(wrapper->GetUID(), uidInFile->second);
  }
  else
  {
    EXPECT_FALSE(wrapper->GetUID().empty());
  }
  EXPECT_EQ(wrapper->GetUID(), tags.at("RegistrationUID"));
  EXPECT_FALSE(wrapper->IsEmpty());

  // A new UID shows through a second wrapper of the same registration and in the tags.
  auto second = CRGRegistrationWrapper::New(registration);
  // Has to come after the comparisons with the file, because it overwrites the UID tag in the
  // shared registration.
  wrapper->SetUID("uid-set-through-the-first-wrapper");
  EXPECT_EQ(second->GetUID(), "uid-set-through-the-first-wrapper");
  EXPECT_EQ(registration->getRegistrationUID(), "uid-set-through-the-first-wrapper");

  // The kernel sections are printed for registrations between two 3D spaces only.
  const std::string text = printed(wrapper);
  const bool is3D = expected.movingDimensions == 3 && expected.targetDimensions == 3;
  // The line break and the two spaces tie each match to a whole heading at its indentation. A
  // wrapper of a 2D or mixed registration, such as null_2_3.crgr, must print the first heading and
  // neither kernel heading.
  EXPECT_EQ(countOf(text, "\n  Coregis registration instance:"), 1u) << text;
  EXPECT_EQ(countOf(text, "\n  Coregis registration direct kernel instance:"), is3D ? 1u : 0u) << text;
  EXPECT_EQ(countOf(text, "\n  Coregis registration inverse kernel instance:"), is3D ? 1u : 0u) << text;
  if (is3D)
  {
    EXPECT_LT(text.find("Coregis registration instance:"), text.find("direct kernel instance:"));
    EXPECT_LT(text.find("direct kernel instance:"), text.find("inverse kernel instance:"));
  }
}

INSTANTIATE_TEST_SUITE_P(FrameworkFiles, RegistrationFileWrapperTest,
                         ::testing::Values("matrix3D.crgr", "field3D.crgr", "matrix2D.crgr", "null_2_3.crgr",
                                           "null_3_2.crgr"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           // GoogleTest accepts no dot in a parameter's test name, so the
                           // extension is cut off and underscores are replaced: "null_2_3.crgr"
                           // becomes "nullx2x3".
                           std::string name = info.param.substr(0, info.param.find('.'));
                           for (char& c : name)
                           {
                             if (c == '_')
                             {
                               c = 'x';
                             }
                           }
                           return name;
                         });

TEST(CRGRegistrationWrapperTest, RefusesANullRegistration)
{
  // The message is compared in full, so rewording it in the wrapper means changing it here too.
  EXPECT_EQ(crg::testing::thrownDescription<vrex::Exception>([] { CRGRegistrationWrapper::New(nullptr); }),
            "Error. Cannot create CRGRegistrationWrapper with invalid registration instance (nullptr).");
}

TEST(CRGRegistrationWrapperTest, IdentityAndEmptiness)
{
  auto registration = makeNullRegistration3D();
  auto wrapper = CRGRegistrationWrapper::New(registration);
  EXPECT_STREQ(wrapper->GetNameOfClass(), "CRGRegistrationWrapper");
  const auto hierarchy = wrapper->GetClassHierarchy();
  // Fatal on purpose: the two lines below index into the vector and would read past its end if it
  // were shorter.
  ASSERT_GE(hierarchy.size(), 2u);
  EXPECT_EQ(hierarchy[0], "CRGRegistrationWrapper");
  EXPECT_EQ(hierarchy[1], "BaseData");
  EXPECT_FALSE(wrapper->IsEmpty());
  // The wrapper has no time-dependent content, so steps far beyond the first must count as filled
  // too.
  for (unsigned int t : { 0u, 1u, 100u })
  {
    EXPECT_FALSE(wrapper->IsEmptyTimeStep(t));
  }
  EXPECT_FALSE(wrapper->RequestedRegionIsOutsideOfTheBufferedRegion());
  EXPECT_TRUE(wrapper->VerifyRequestedRegion());
  EXPECT_EQ(wrapper->GetUID(), registration->getRegistrationUID());
  EXPECT_FALSE(wrapper->GetUID().empty());
}

TEST(CRGRegistrationWrapperTest, UIDAndTagsFollowTheRegistration)
{
  auto registration = makeNullRegistration3D();
  auto wrapper = CRGRegistrationWrapper::New(registration);
  // Both times are taken before SetUID, to show that changing the UID marks neither the wrapper
  // nor the registration as modified. Code that watches the modification time therefore gets no
  // signal from a new UID.
  const auto modified = wrapper->GetMTime();
  const auto registrationModified = registration->GetMTime();

  wrapper->SetUID("my-uid");
  EXPECT_EQ(wrapper->GetUID(), "my-uid");
  EXPECT_EQ(registration->getTags().at("RegistrationUID"), "my-uid");
  EXPECT_EQ(wrapper->GetMTime(), modified);
  EXPECT_EQ(registration->GetMTime(), registrationModified);

  // Tags are the registration's own map: later changes show.
  registration->getTagValues()["Later"] = "added";
  std::string value;
  EXPECT_TRUE(wrapper->GetTagValue("Later", value));
  EXPECT_EQ(value, "added");
  EXPECT_EQ(wrapper->GetTags().count("Later"), 1u);

  // A failed lookup must leave the caller's string as it was, so a default put there beforehand
  // survives.
  value = "kept";
  EXPECT_FALSE(wrapper->GetTagValue("Missing", value));
  EXPECT_EQ(value, "kept");

  // Without the UID tag the UID is empty; SetUID inserts the tag again.
  registration->getTagValues().erase("RegistrationUID");
  EXPECT_EQ(wrapper->GetUID(), "");
  wrapper->SetUID("again");
  EXPECT_EQ(registration->getRegistrationUID(), "again");
}

TEST(CRGRegistrationWrapperTest, ACloneSharesTheRegistration)
{
  auto registration = makeNullRegistration3D();
  auto wrapper = CRGRegistrationWrapper::New(registration);
  const vrex::BaseData::Pointer copy = wrapper->Clone();
  // Clone returns the base class pointer; the cast shows that the copy is still a registration
  // wrapper, and the fatal check after it protects the calls through the pointer.
  auto* clone = dynamic_cast<CRGRegistrationWrapper*>(copy.GetPointer());
  ASSERT_NE(clone, nullptr);
  // The clone is a wrapper of its own around the same registration, so a UID set through one would
  // show in the other.
  EXPECT_NE(clone, wrapper.GetPointer());
  EXPECT_EQ(clone->GetRegistration(), registration.GetPointer());
  EXPECT_EQ(clone->GetUID(), wrapper->GetUID());
}

TEST(CRGRegistrationWrapperTest, TheRegistrationLivesAsLongAsItsLastHolder)
{
  auto registration = makeNullRegistration3D();
  // A plain pointer adds no reference, so it can observe the count without changing it.
  crg::core::RegistrationBase* raw = registration.GetPointer();
  auto wrapper = CRGRegistrationWrapper::New(registration);
  // Gives up the test's own reference. The count of 1 that remains is the wrapper's, which alone
  // keeps the object behind the raw pointer alive for the checks below.
  registration = nullptr;
  EXPECT_EQ(raw->GetReferenceCount(), 1);
  EXPECT_EQ(wrapper->GetRegistration(), raw);
}
