/*
 * Tests the reading of algorithm profiles, which are XML texts describing a registration
 * algorithm. The stored library profiles are parsed a second time with expat, and each accessor's
 * result is compared with that independent reading. Further tests check facts written out by hand,
 * small made-up profiles that pin down the lookup rules, and broken or null input, which must give
 * empty results and leave output arguments alone.
 */
#include "crgAlgorithmProfileHelper.h"

#include "crgLogbook.h"
#include "crgTestSupport.h"

#include <gtest/gtest.h>

#include <expat.h>

#include <map>

namespace
{
  namespace profile = crg::algorithm::profile;
  using ValueList = profile::ValueListType;

  /** Independent reading of a profile text with expat: for every element its tag, its parent and
   * the character data directly inside it. */
  struct ExpatProfile
  {
    struct Node
    {
      std::string tag;
      // Index of the enclosing element in nodes, or -1 for the root.
      int parent;
      std::string text;
    };
    // Elements in the order of their start tags, so a parent comes before its children and the
    // root has index 0.
    std::vector<Node> nodes;
    // Stack of the indexes of elements not yet closed; the last one is the innermost.
    std::vector<int> open;
    bool ok = false;

    explicit ExpatProfile(const std::string& text)
    {
      // A null encoding leaves the choice to the document's own declaration or expat's default.
      XML_Parser parser = XML_ParserCreate(nullptr);
      XML_SetUserData(parser, this);
      // expat takes plain C function pointers, so the lambdas capture nothing and get this object
      // through the user data set above.
      XML_SetElementHandler(
        parser,
        [](void* self, const XML_Char* name, const XML_Char**) {
          auto& p = *static_cast<ExpatProfile*>(self);
          // The parent is read before the new element goes on the stack; after the push, back()
          // would name the element itself.
          p.nodes.push_back({name, p.open.empty() ? -1 : p.open.back(), ""});
          // An index is kept and not a pointer, because nodes may move its contents when it grows.
          p.open.push_back(static_cast<int>(p.nodes.size()) - 1);
        },
        [](void* self, const XML_Char*) { static_cast<ExpatProfile*>(self)->open.pop_back(); });
      XML_SetCharacterDataHandler(parser, [](void* self, const XML_Char* s, int len) {
        auto& p = *static_cast<ExpatProfile*>(self);
        if (!p.open.empty())
        {
          // expat may deliver one text in several pieces, and they are not zero-terminated, hence
          // append with an explicit length. Text after a closed child goes to the parent again,
          // since the child has left the stack.
          p.nodes[p.open.back()].text.append(s, len);
        }
      });
      // The final 1 marks this as the last piece of input, so an element left open is reported as
      // an error.
      ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
      XML_ParserFree(parser);
    }

    // Looks at direct children only and returns the first in document order. A miss gives -2 and
    // not -1, because -1 is the parent value of the root. No node has parent -2, so a miss can be
    // passed on as parent and gives a miss again.
    int firstChild(int parent, const std::string& tag) const
    {
      for (size_t i = 0; i < nodes.size(); ++i)
      {
        if (nodes[i].parent == parent && nodes[i].tag == tag)
        {
          return static_cast<int>(i);
        }
      }
      return -2;
    }

    ValueList texts(int parent, const std::string& tag) const
    {
      ValueList result;
      // Covers both the -2 of a failed lookup and -1, which would otherwise match the root
      // element.
      if (parent < 0)
      {
        return result;
      }
      for (const auto& node : nodes)
      {
        if (node.parent == parent && node.tag == tag)
        {
          result.push_back(node.text);
        }
      }
      return result;
    }

    // Index of the root if it is a Profile element, else -2, in line with firstChild().
    int profileNode() const
    {
      return nodes.empty() || nodes[0].tag != "Profile" ? -2 : 0;
    }
    int characteristics() const
    {
      return profileNode() < 0 ? -2 : firstChild(profileNode(), "Characteristics");
    }
  };

  // Each name serves as file name without extension and as test parameter, so a new entry needs a
  // matching .profile file in the data directory.
  const char* const libraryNames[] = {
    "crgx-0-14_VREX_MultiModal_rigid_headNeck",          "crgx-0-14_VREX_MultiModal_rigid_slabbedHead",
    "crgx-0-14_VREX_MultiModal_rigid_default",           "crgx-0-14_VREX_MultiModal_translation_default",
    "crgx-0-14_VREX_MultiModal_affine_default",          "crgx-0-14_VREX_FastSymmetricForcesDemons_MultiRes_default",
    "crgx-0-14_VREX_LevelSetMotion_MultiRes_default",    "crgx-0-14_VREX_Rigid_closedform_points_default",
    "crgx-0-14_VREX_Rigid_ICP_default"};

  std::string dataDirectory()
  {
    // The macro has to be defined when the test is compiled.
    return CRG_TEST_DATA_DIR;
  }

  std::string loadProfile(const std::string& libraryName)
  {
    return crg::testing::readFile(dataDirectory() + "/profiles/" + libraryName + ".profile");
  }

  class LibraryProfile : public ::testing::TestWithParam<const char*>
  {
  };

  /** Every field of every library profile reads back as expat sees it in the text. */
  TEST_P(LibraryProfile, FieldsReadBackAsWritten)
  {
    const std::string text = loadProfile(GetParam());
    const ExpatProfile expected(text);
    // The expected values are only worth comparing if expat accepted the text, so the test ends
    // here otherwise.
    ASSERT_TRUE(expected.ok);
    ASSERT_EQ(expected.profileNode(), 0);
    const int chars = expected.characteristics();
    ASSERT_GE(chars, 0);

    const profile::ElementType::Pointer parsed = profile::parseProfileString(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->getTag(), "Profile");

    // Element and text forms agree with the independent reading.
    const std::string firstDescription = expected.texts(0, "Description").at(0);
    // A profile may hold several Description elements; the accessor has to return the first one,
    // from the parsed element and from the text alike.
    EXPECT_EQ(profile::getDescription(parsed.GetPointer()), firstDescription);
    EXPECT_EQ(profile::getDescription(text), firstDescription);
    EXPECT_EQ(profile::getContact(text), expected.texts(0, "Contact"));
    EXPECT_EQ(profile::getCitation(text), expected.texts(0, "Citation"));

    // The function pointer type picks the overload that takes the text. The keys are the tag names
    // in the profile, which differ from the accessor names in places, such as ModalityMoving for
    // getMovingModality.
    const std::map<std::string, ValueList (*)(const std::string&)> listAccessors = {
      {"DataType", &profile::getDataType},
      {"ResolutionStyle", &profile::getResolutionStyle},
      {"ComputationStyle", &profile::getComputationStyle},
      {"ModalityMoving", &profile::getMovingModality},
      {"ModalityTarget", &profile::getTargetModality},
      {"Object", &profile::getObject},
      {"Subject", &profile::getSubject},
      {"TransformModel", &profile::getTransformModel},
      {"TransformDomain", &profile::getTransformDomain},
      {"Metric", &profile::getMetric},
      {"Optimization", &profile::getOptimization},
      {"Interaction", &profile::getInteraction},
    };
    for (const auto& accessor : listAccessors)
    {
      EXPECT_EQ(accessor.second(text), expected.texts(chars, accessor.first)) << accessor.first;
    }
    // Keywords lie one level deeper, beside Characteristics and not inside it. Without a Keywords
    // element firstChild() gives -2 and the expected list is empty.
    EXPECT_EQ(profile::getKeywords(text), expected.texts(expected.firstChild(0, "Keywords"), "Keyword"));
    EXPECT_EQ(profile::isDeterministic(text), expected.firstChild(chars, "Deterministic") >= 0);

    // 99 is a start value that shows up in the comparison below if an accessor reports success
    // without writing.
    unsigned int dimMoving = 99;
    unsigned int dimTarget = 99;
    EXPECT_TRUE(profile::getMovingDimensions(text, dimMoving));
    EXPECT_TRUE(profile::getTargetDimensions(text, dimTarget));
    EXPECT_EQ(std::to_string(dimMoving), expected.texts(chars, "DimMoving").at(0));
    EXPECT_EQ(std::to_string(dimTarget), expected.texts(chars, "DimTarget").at(0));

    std::string terms = "untouched";
    EXPECT_FALSE(profile::getTerms(text, terms)) << "no library profile has terms of use";
    EXPECT_EQ(terms, "untouched");
  }

  // Test names may hold only letters, digits and underscores, so "crgx-0-14_VREX" becomes
  // "crgx_0_14_VREX".
  INSTANTIATE_TEST_SUITE_P(AllLibraries, LibraryProfile, ::testing::ValuesIn(libraryNames),
                           [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (auto& c : name)
                             {
                               // The cast matters because isalnum() is undefined for negative char
                               // values.
                               if (!isalnum(static_cast<unsigned char>(c)))
                               {
                                 c = '_';
                               }
                             }
                             return name;
                           });

  /** A few facts per library, stated directly from the library descriptions. */
  TEST(AlgorithmProfileHelper, LibraryFacts)
  {
    // Expected values written by hand, so a mistake shared by both parsers would still be noticed.
    struct Fact
    {
      const char* library;
      const char* descriptionStart;
      ValueList keywords;
      ValueList objects;
      const char* transformModel;
      bool deterministic;
      size_t citations;
    };
    const Fact facts[] = {
      {"crgx-0-14_VREX_MultiModal_rigid_headNeck", "Algorithm is used for special cases where a head image",
       {"basic", "pre initialization", "Head/Neck", "HeadNeck", "multimodal", "rigid"}, {"Head", "Head/Neck"},
       "rigid", false, 0},
      {"crgx-0-14_VREX_MultiModal_translation_default", "Algorithm is used as default solution for multimodal problem",
       {"basic", "pre initialization", "translation", "multimodal"}, {"any"}, "translation", false, 0},
      {"crgx-0-14_VREX_FastSymmetricForcesDemons_MultiRes_default", "This algorithm is a default option",
       {"deformable", "demons", "monomodal", "multi resolution", "DIR", "NRR"}, {"any"}, "deformable", false, 1},
      {"crgx-0-14_VREX_Rigid_closedform_points_default", "Simple 3D rigid (translation and euler angles)",
       {"basic", "point sets", "point pair", "rigid"}, {"any"}, "rigid", true, 0},
      {"crgx-0-14_VREX_Rigid_ICP_default", "Simple 3D rigid (translation and euler angles) registration algorithm "
       "using point sets and the iterative", {"basic", "point sets", "ICP", "rigid"}, {"any"}, "rigid", true, 1},
    };
    for (const auto& fact : facts)
    {
      const std::string text = loadProfile(fact.library);
      // rfind() with position 0 can only match at the start, so this tests for a prefix without
      // searching the whole description.
      EXPECT_EQ(profile::getDescription(text).rfind(fact.descriptionStart, 0), 0u) << fact.library;
      EXPECT_EQ(profile::getKeywords(text), fact.keywords) << fact.library;
      EXPECT_EQ(profile::getObject(text), fact.objects) << fact.library;
      // Comparing with a one-element list also fails if the profile names a second transform
      // model.
      EXPECT_EQ(profile::getTransformModel(text), ValueList{fact.transformModel}) << fact.library;
      EXPECT_EQ(profile::isDeterministic(text), fact.deterministic) << fact.library;
      EXPECT_EQ(profile::getCitation(text).size(), fact.citations) << fact.library;
    }
    // The ICP profile holds a second description, which is not the description.
    EXPECT_EQ(profile::getDescription(loadProfile("crgx-0-14_VREX_Rigid_ICP_default")).find("must not equal"),
              std::string::npos);
  }

  // The profile text has semicolons between its tags. They belong to the value of the enclosing
  // element and must not leak into the values of the children.
  TEST(AlgorithmProfileHelper, SeparatorsBetweenTagsAreParentTextOnly)
  {
    const std::string text = loadProfile("crgx-0-14_VREX_MultiModal_rigid_default");
    const profile::ElementType::Pointer parsed = profile::parseProfileString(text);
    ASSERT_TRUE(parsed);
    EXPECT_NE(parsed->getValue().find(';'), std::string::npos);
    EXPECT_EQ(profile::getDataType(parsed.GetPointer()), ValueList{"Image"});
  }

  // The text places tags twice, at the wrong level or in the wrong case on purpose, so that each
  // expectation below pins down one lookup rule.
  TEST(AlgorithmProfileHelper, ReadingRules)
  {
    const std::string text =
      "<Profile><Description> padded text </Description><Contact>first</Contact><Contact>second</Contact>"
      "<Terms>free</Terms><Keyword>outside</Keyword><DimMoving>7</DimMoving>"
      "<Characteristics><DimTarget>2</DimTarget><Deterministic>0</Deterministic></Characteristics>"
      "<Keywords><Keyword>a</Keyword></Keywords><Keywords><Keyword>b</Keyword></Keywords>"
      "<description>lower case</description></Profile>";
    EXPECT_EQ(profile::getDescription(text), " padded text ") << "values are not trimmed";
    EXPECT_EQ(profile::getContact(text), (ValueList{"first", "second"}));
    std::string terms;
    EXPECT_TRUE(profile::getTerms(text, terms));
    EXPECT_EQ(terms, "free");
    EXPECT_EQ(profile::getKeywords(text), ValueList{"a"}) << "only the first Keywords element is read";
    unsigned int dim = 42;
    EXPECT_FALSE(profile::getMovingDimensions(text, dim)) << "DimMoving outside Characteristics is not found";
    // A failed lookup must not touch the output argument.
    EXPECT_EQ(dim, 42u);
    // DimTarget lies inside Characteristics, so this time 42 is replaced by 2.
    EXPECT_TRUE(profile::getTargetDimensions(text, dim));
    EXPECT_EQ(dim, 2u);
    EXPECT_TRUE(profile::isDeterministic(text)) << "presence counts, not the text";
    EXPECT_FALSE(profile::isDeterministic("<Profile><Characteristics/></Profile>"));
    // The tag is present but directly under Profile, where it does not count.
    EXPECT_FALSE(profile::isDeterministic("<Profile><Deterministic/></Profile>"));
    EXPECT_EQ(profile::getDescription("<Profile><description>x</description></Profile>"), "")
      << "tags are case-sensitive";
  }

  TEST(AlgorithmProfileHelper, BadTextIsNeverAnError)
  {
    // The log mode is shared by the whole process, so it is set back at the end. The checks in
    // between are EXPECT and not ASSERT, so a failed one does not skip that step.
    crg::core::Logbook::setLogbookToDebugMode();
    // In order: empty text, no markup, elements left open, well-formed XML with another root, and
    // a closing tag that does not match.
    const char* const badTexts[] = {"", "not xml", "<Profile><Description>open", "<Other><Description>x</Description></Other>",
                                    "<Profile></Other>"};
    for (const char* bad : badTexts)
    {
      // The text with the root Other is well-formed, so a null result here shows that the root tag
      // is checked too.
      EXPECT_FALSE(profile::parseProfileString(bad)) << bad;
      EXPECT_EQ(profile::getDescription(std::string(bad)), "") << bad;
      EXPECT_TRUE(profile::getKeywords(std::string(bad)).empty()) << bad;
      EXPECT_FALSE(profile::isDeterministic(std::string(bad))) << bad;
      std::string terms = "kept";
      EXPECT_FALSE(profile::getTerms(std::string(bad), terms));
      EXPECT_EQ(terms, "kept");
      unsigned int dim = 5;
      EXPECT_FALSE(profile::getMovingDimensions(std::string(bad), dim));
      EXPECT_EQ(dim, 5u);
    }
    crg::core::Logbook::setLogbookToInfoMode();
  }

  // A null element is read like a profile without content. The casts name the element overload
  // explicitly, as the accessors also exist for text.
  TEST(AlgorithmProfileHelper, NullElementsAreAccepted)
  {
    EXPECT_EQ(profile::extractCharacteristicsFromProfile(nullptr), nullptr);
    EXPECT_TRUE(profile::getValues(nullptr, "Keyword").empty());
    EXPECT_EQ(profile::getDescription(static_cast<const profile::ElementType*>(nullptr)), "");
    EXPECT_FALSE(profile::isDeterministic(static_cast<const profile::ElementType*>(nullptr)));
  }
} // namespace
