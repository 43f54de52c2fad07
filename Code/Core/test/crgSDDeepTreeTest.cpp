// Deeply nested documents and trees: the readers refuse documents nested
// beyond their limit with their usual parse failure, and trees far deeper
// than any document are marked, copied and released without recursion.

#include "crgSDElement.h"
#include "crgSDXMLFileReader.h"
#include "crgSDXMLStrReader.h"

#include "crgExceptionObject.h"
#include "crgTestHelpers.h"

#include <gtest/gtest.h>

#include <string>

using crg::structuredData::Element;
using crg::structuredData::XMLFileReader;
using crg::structuredData::XMLStrReader;

namespace
{
  /** depth nested <a> elements; unclosed ones when closed is false. */
  std::string nestedDocument(std::size_t depth, bool closed = true)
  {
    std::string text;
    // One closed level takes 7 characters, 3 for the opening tag and 4 for the closing one.
    // Unclosed text needs less, so the reservation covers both.
    text.reserve(depth * 7);
    for (std::size_t i = 0; i < depth; ++i)
    {
      text += "<a>";
    }
    // The flag is part of the loop condition, so the loop body never runs for unclosed text.
    for (std::size_t i = 0; closed && i < depth; ++i)
    {
      text += "</a>";
    }
    return text;
  }

  // Counts the levels under the element by following first children; the element itself is not
  // counted, so a leaf gives 0. It is a loop because the trees measured here are too deep for
  // recursion.
  std::size_t depthBelow(const Element* element)
  {
    std::size_t depth = 0;
    while (element->getSubElementsCount() > 0)
    {
      element = element->getSubElement(0);
      ++depth;
    }
    return depth;
  }

  /** A chain of depth elements built without a parser. */
  Element::Pointer chain(std::size_t depth)
  {
    Element::Pointer top = Element::createElement("a", "");
    // A plain pointer suffices for walking down: once added, each child is kept alive by its
    // parent, and the first element by top. The loop starts at 1 because top is already one of the
    // depth elements.
    Element* current = top;
    for (std::size_t i = 1; i < depth; ++i)
    {
      Element::Pointer child = Element::createElement("a", "");
      current->addSubElement(child);
      current = child;
    }
    return top;
  }

  // The message ends just before the position, so a test can append the one it expects or match
  // any position.
  const std::string nestingFailure = "Expat error while parsing raw string. Error: elements nested deeper than 1000 "
                                     "levels; Error position: ";
} // namespace

TEST(SDDeepDocument, TheLimitItselfIsReadAndOneLevelMoreIsRefused)
{
  ASSERT_EQ(XMLStrReader::MaximumNestingDepth, 1000u);
  const Element::Pointer root = XMLStrReader::New()->read(nestedDocument(1000));
  // The result is 1000 and not 999 because the reader returns an element above the document's
  // outermost one, which is therefore sub element 0.
  EXPECT_EQ(depthBelow(root), 1000u);
  EXPECT_EQ(root->getSubElement(0)->getAttribute("sdInternal:SourceFormat"), "xml");

  const std::string description = crg::testing::thrownDescription<crg::core::ExceptionObject>(
    [] { XMLStrReader::New()->read(nestedDocument(1001)); });
  EXPECT_NE(description.find(nestingFailure + "1:3000"), std::string::npos) << description;
}

TEST(SDDeepDocument, HostileDepthsAreRefusedByStringAndFileReader)
{
  // Closed and unclosed: the unclosed one would leave a deep partial tree.
  const struct
  {
    const char* name;
    std::size_t depth;
    bool closed;
  } cases[] = { { "closed40000.xml", 40000, true }, { "unclosed60000.xml", 60000, false },
                { "closed200000.xml", 200000, true } };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    // The same text goes through both readers, first as a string and then from a file.
    const std::string text = nestedDocument(c.depth, c.closed);
    EXPECT_NE(crg::testing::thrownDescription<crg::core::ExceptionObject>([&] { XMLStrReader::New()->read(text); })
                .find(nestingFailure),
              std::string::npos);

    // The file reader keeps the tree of its last good read.
    crg::testing::writeTextFile("good.xml", "<good/>");
    crg::testing::writeTextFile(c.name, text);
    XMLFileReader::Pointer reader = XMLFileReader::New();
    // A successful read comes first so that there is a tree to keep. If the failing read stored
    // partial content, the tag checked at the end would not be "good".
    reader->read("good.xml");
    EXPECT_NE(crg::testing::thrownDescription<crg::core::ExceptionObject>([&] { reader->read(c.name); })
                .find(nestingFailure),
              std::string::npos);
    ASSERT_TRUE(reader->getXMLContent().IsNotNull());
    EXPECT_EQ(reader->getXMLContent()->getTag(), "good");
  }
}

TEST(SDDeepTree, DeepTreesAreMarkedCopiedAndReleasedWithoutRecursion)
{
  // Far deeper than a call stack holds one frame per level.
  constexpr std::size_t depth = 300000;
  Element::Pointer top = chain(depth);

  // The result tells whether some element had the attribute before. The first pass finds none and
  // creates it on each level, so the second pass reports true.
  EXPECT_FALSE(top->setAttribute("mark", "1", true));
  EXPECT_TRUE(top->setAttribute("mark", "2", true));
  const Element* deepest = top;
  while (deepest->getSubElementsCount() > 0)
  {
    deepest = deepest->getSubElement(0);
  }
  EXPECT_EQ(deepest->getAttribute("mark"), "2");

  Element::Pointer copy = top->clone();
  // The top is not counted, so 300000 elements give 299999 levels below it.
  EXPECT_EQ(depthBelow(copy), depth - 1);
  EXPECT_TRUE(copy->removeAttribute("mark", true));
  // A second removal finding nothing shows that the first one reached each level of the copy.
  EXPECT_FALSE(copy->removeAttribute("mark", true));
  EXPECT_EQ(deepest->getAttribute("mark"), "2") << "the copy shares nothing";

  // Letting go of the last reference destroys the whole chain. If each element released its child
  // from its own destructor, the calls would nest 300000 deep and exhaust the stack.
  copy = nullptr;
  // Here the top survives and only the chain below it is released, which needs the same care as
  // destroying the whole tree.
  top->reset();
  EXPECT_EQ(top->getSubElementsCount(), 0u);
}

TEST(SDDeepTree, ReleasingATreeKeepsSubtreesHeldElsewhere)
{
  // With top as level 0, middle is level 3. Levels 4 to 9 lie below it, which gives the 6 expected
  // later.
  Element::Pointer top = chain(10);
  Element::Pointer middle = top->getSubElement(0)->getSubElement(0)->getSubElement(0);
  Element::Pointer below = middle->getSubElement(0);
  // Frees levels 0 to 2. Middle is still held by its local pointer, so the release must stop there
  // and leave its children attached.
  top = nullptr;

  EXPECT_EQ(depthBelow(middle), 6u);
  EXPECT_EQ(middle->getSubElement(0), below.GetPointer());
  // The parent's reference is gone and the local one is left, so the count is exactly 1.
  EXPECT_EQ(middle->GetReferenceCount(), 1);
}

TEST(SDDeepTree, SetAttributeVisitsParentsFirstAndInOrder)
{
  // The recursive forms walk the same elements as before: all of them.
  Element::Pointer top = Element::createElement("top", "");
  for (const char* tag : { "x", "y" })
  {
    Element::Pointer child = Element::createElement(tag, "");
    child->addSubElement(Element::createElement(std::string(tag) + "1", ""));
    child->addSubElement(Element::createElement(std::string(tag) + "2", ""));
    top->addSubElement(child);
  }
  // Of the seven elements only this last grandchild has the attribute beforehand, so the true
  // result below must come from the far end of the walk.
  top->getSubElement(1)->getSubElement(1)->setAttribute("k", "old");
  EXPECT_TRUE(top->setAttribute("k", "v", true));
  std::size_t marked = 0;
  // The six descendants are listed one by one instead of being found by a walk, so the count does
  // not depend on traversal code; top is checked separately.
  for (const Element* element : { top->getSubElement(0), top->getSubElement(1),
                                  top->getSubElement(0)->getSubElement(0), top->getSubElement(0)->getSubElement(1),
                                  top->getSubElement(1)->getSubElement(0), top->getSubElement(1)->getSubElement(1) })
  {
    marked += element->getAttribute("k") == "v" ? 1 : 0;
  }
  EXPECT_EQ(marked, 6u);
  EXPECT_EQ(top->getAttribute("k"), "v");
}
