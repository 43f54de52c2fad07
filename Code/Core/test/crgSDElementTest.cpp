/*
 * Pins down the contract of Element, a tree node with a tag, a value, sorted attributes and an
 * ordered list of shared children. The tests build small trees by hand and check child access by
 * index and by iterator, attribute changes on one node or a whole subtree, searching, resetting,
 * cloning and printing. Failures are compared by exception type and by the end of the message, and
 * a failing child operation must leave the node unchanged. Children are held by reference, whereas
 * a clone gets its own copies.
 */
#include "crgSDElement.h"

#include "crgMissingIdentifierException.h"
#include "crgOutOfRangeException.h"

#include "crgSDTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using crg::structuredData::Element;
using crg::structuredData::findNextSubElement;

namespace
{
  // Builds a parent tagged "Parent" whose children have empty values and stand in the order of the
  // list, so their tags identify positions in later checks.
  Element::Pointer withChildren(std::initializer_list<const char*> tags)
  {
    Element::Pointer parent = Element::createElement("Parent", "");
    for (const char* tag : tags)
    {
      parent->addSubElement(Element::createElement(tag, ""));
    }
    return parent;
  }

  std::string description(const itk::ExceptionObject& e)
  {
    return e.GetDescription();
  }

} // namespace

TEST(SDElement, NewElementIsEmpty)
{
  Element::Pointer element = Element::New();
  EXPECT_STREQ(element->GetNameOfClass(), "Element");
  EXPECT_EQ(element->getTag(), "");
  EXPECT_EQ(element->getValue(), "");
  EXPECT_TRUE(element->getAttributeNames().empty());
  EXPECT_EQ(element->getSubElementsCount(), 0u);
  // Equal begin and end iterators let loops over a childless element finish at once.
  EXPECT_EQ(element->getSubElementBegin(), element->getSubElementEnd());

  try
  {
    element->getSubElement(0);
    // Reached only if the call did not throw; FAIL also leaves the test function.
    FAIL() << "no exception";
  }
  catch (const crg::core::OutOfRangeException& e)
  {
    // Only the end is compared because the description starts with text about the throwing object,
    // which varies.
    EXPECT_TRUE(crg::testing::endsWith(description(e), "Error. Cannot get element. Passed index is out of sub elements vector "
                                         "range. Index: 0; vector size: 0"))
      << description(e);
    // A reverse search limited to position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(description(e).rfind("Exception: Element(", 0), 0u) << description(e);
  }
}

TEST(SDElement, CreateElementAndPlainAccess)
{
  Element::Pointer element = Element::createElement("Tag", "1.2.3");
  EXPECT_EQ(element->getTag(), "Tag");
  EXPECT_EQ(element->getValue(), "1.2.3");
  element->setTag("Other");
  // The explicit length keeps the zero byte and what follows it; built from the literal alone, the
  // string would end after "a".
  element->setValue(std::string("a\0b", 3));
  EXPECT_EQ(element->getTag(), "Other");
  EXPECT_EQ(element->getValue(), std::string("a\0b", 3));
}

TEST(SDElement, AddSubElementReturnsIndexes)
{
  Element::Pointer parent = Element::New();
  // The returned index is the position of the new child, so the first one gets 0 and the next 1.
  EXPECT_EQ(parent->addSubElement(Element::createElement("A", "")), 0u);
  EXPECT_EQ(parent->addSubElement(Element::createElement("B", "")), 1u);
  EXPECT_EQ(parent->getSubElement(1)->getTag(), "B");
  // Goes through a const pointer so that the const overload of getSubElement is covered, including
  // its range check.
  const Element* constParent = parent.GetPointer();
  EXPECT_EQ(constParent->getSubElement(0)->getTag(), "A");
  EXPECT_THROW(constParent->getSubElement(2), crg::core::OutOfRangeException);
}

TEST(SDElement, ChildrenAreSharedNotCopied)
{
  Element::Pointer parent = Element::New();
  Element::Pointer child = Element::createElement("C", "");
  parent->addSubElement(child);
  // The same child may be added twice; both positions then refer to one object, and a change made
  // through any pointer to it shows at both.
  parent->addSubElement(child);
  child->setValue("changed");
  EXPECT_EQ(parent->getSubElement(0)->getValue(), "changed");
  EXPECT_EQ(parent->getSubElement(1), child.GetPointer());

  // Removing drops only the parent's reference.
  const int before = child->GetReferenceCount();
  // The second position and the local pointer still hold the child, so the count falls by exactly
  // one and the object lives on.
  parent->removeSubElement(0);
  EXPECT_EQ(child->GetReferenceCount(), before - 1);
}

// One failing call with its expected outcome. The outOfRange flag says which of the two exception
// handlers must catch it, and text is the required end of the description.
struct NullOrRangeCase
{
  const char* name;
  std::function<void(Element*)> call;
  bool outOfRange;
  const char* text;
};

TEST(SDElement, FailuresOfChildOperations)
{
  // Each call runs on a parent with two children, so 0 and 1 are valid indexes and 2 is the first
  // bad one. Inserting at index 2 is refused as well: appending needs addSubElement or the end
  // iterator. With both a null element and a bad index, the index error wins.
  const std::vector<NullOrRangeCase> cases = {
    { "add null", [](Element* e) { e->addSubElement(nullptr); }, false,
      "Error. Cannot add new element. Passed element pointer is NULL." },
    { "insert null at iterator", [](Element* e) { e->insertSubElement(nullptr, e->getSubElementEnd()); }, false,
      "Error. Cannot insert new element. Passed element pointer is NULL." },
    { "insert null at valid index", [](Element* e) { e->insertSubElement(nullptr, Element::SubElementIndexType(1)); },
      false, "Error. Cannot insert new element. Passed element pointer is NULL." },
    { "insert at count",
      [](Element* e) { e->insertSubElement(Element::New(), Element::SubElementIndexType(2)); }, true,
      "Error. Cannot insert element. Passed index is out of sub elements vector range. Index: 2; vector size: 2" },
    { "insert null beyond count: index tested first",
      [](Element* e) { e->insertSubElement(nullptr, Element::SubElementIndexType(5)); }, true,
      "Error. Cannot insert element. Passed index is out of sub elements vector range. Index: 5; vector size: 2" },
    { "remove at count", [](Element* e) { e->removeSubElement(Element::SubElementIndexType(2)); }, true,
      "Error. Cannot remove element. Passed index is out of sub elements vector range. Index: 2; vector size: 2" },
    { "get at count", [](Element* e) { e->getSubElement(2); }, true,
      "Error. Cannot get element. Passed index is out of sub elements vector range. Index: 2; vector size: 2" },
  };

  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    // A new parent for each case, so that no case depends on what an earlier one did.
    Element::Pointer parent = withChildren({ "A", "B" });
    // Handlers are tried in order, so the range exception is listed before the general one. Each
    // handler then checks that it was the expected kind.
    try
    {
      c.call(parent);
      ADD_FAILURE() << "no exception";
    }
    catch (const crg::core::OutOfRangeException& e)
    {
      EXPECT_TRUE(c.outOfRange);
      EXPECT_TRUE(crg::testing::endsWith(description(e), c.text)) << description(e);
    }
    catch (const crg::core::ExceptionObject& e)
    {
      EXPECT_FALSE(c.outOfRange);
      EXPECT_TRUE(crg::testing::endsWith(description(e), c.text)) << description(e);
    }
    // A failing call changes nothing.
    ASSERT_EQ(parent->getSubElementsCount(), 2u);
    // The count alone would miss a replaced or reordered child, so both tags are compared too.
    EXPECT_EQ(parent->getSubElement(0)->getTag(), "A");
    EXPECT_EQ(parent->getSubElement(1)->getTag(), "B");
  }
}

TEST(SDElement, InsertAndRemove)
{
  Element::Pointer parent = withChildren({ "A", "B" });

  // Inserting at the end iterator appends, and the returned iterator refers to the new child. It
  // is read at once, since a later insertion may invalidate it.
  auto appended = parent->insertSubElement(Element::createElement("End", ""), parent->getSubElementEnd());
  EXPECT_EQ((*appended)->getTag(), "End");
  EXPECT_EQ(parent->getSubElementsCount(), 3u);
  EXPECT_EQ(parent->getSubElement(2)->getTag(), "End");

  // The begin iterator is fetched again for the comparison because the one passed in may no longer
  // be valid after the insertion.
  auto front = parent->insertSubElement(Element::createElement("Front", ""), parent->getSubElementBegin());
  EXPECT_EQ(front, parent->getSubElementBegin());

  // The new child takes the given index and pushes the rest back: Front, A, B, End becomes Front,
  // A, Mid, B, End.
  parent->insertSubElement(Element::createElement("Mid", ""), Element::SubElementIndexType(2));
  std::vector<std::string> tags;
  for (auto pos = parent->getSubElementBegin(); pos != parent->getSubElementEnd(); ++pos)
  {
    tags.push_back((*pos)->getTag());
  }
  EXPECT_EQ(tags, (std::vector<std::string>{ "Front", "A", "Mid", "B", "End" }));

  // Removing "Mid" closes the gap, so "B" moves from index 3 to index 2.
  parent->removeSubElement(Element::SubElementIndexType(2));
  EXPECT_EQ(parent->getSubElement(2)->getTag(), "B");

  parent->resetSubElements();
  EXPECT_EQ(parent->getSubElementsCount(), 0u);
}

TEST(SDElement, RemoveByIteratorReturnsFollower)
{
  Element::Pointer parent = withChildren({ "A", "B" });
  // The result refers to the child after the removed one, which lets a loop remove children and
  // carry on from there.
  auto next = parent->removeSubElement(parent->getSubElementBegin());
  EXPECT_EQ((*next)->getTag(), "B");
  EXPECT_EQ(parent->getSubElement(0)->getTag(), "B");
  // With no follower left the result is the end iterator, so it must be compared before it is
  // dereferenced.
  auto afterLast = parent->removeSubElement(parent->getSubElementBegin());
  EXPECT_EQ(afterLast, parent->getSubElementEnd());
}

TEST(SDElement, AttributesAreSortedByByteOrder)
{
  Element::Pointer element = Element::New();
  // Set in an order that is neither sorted nor reversed. Upper case comes first in the result
  // because "C" is byte 67 and "a" is byte 97.
  element->setAttribute("b", "1");
  element->setAttribute("a", "2");
  element->setAttribute("C", "3");
  EXPECT_EQ(element->getAttributeNames(), (std::vector<std::string>{ "C", "a", "b" }));

  // Bytes above 127 sort after ASCII (unsigned comparison).
  element->setAttribute("\xc3\xa4", "4");
  // The name is a two-byte UTF-8 character starting with byte 195. Compared as signed chars that
  // byte would be negative and the name would come first instead of last.
  EXPECT_EQ(element->getAttributeNames().back(), "\xc3\xa4");
}

TEST(SDElement, SetAttributeReportsPreviousExistence)
{
  Element::Pointer element = Element::New();
  // The result tells whether the name existed before the call, not whether the call succeeded; the
  // value is stored in both cases.
  EXPECT_FALSE(element->setAttribute("Name", "first", false));
  EXPECT_TRUE(element->setAttribute("Name", "second", false));
  EXPECT_EQ(element->getAttribute("Name"), "second");
  EXPECT_TRUE(element->attributeExists("Name"));
  // Attribute names are case-sensitive.
  EXPECT_FALSE(element->attributeExists("name"));

  // An empty value is a value.
  EXPECT_FALSE(element->setAttribute("Empty", "", false));
  // Existence depends on the name alone, so an attribute set to an empty string still counts.
  EXPECT_TRUE(element->attributeExists("Empty"));
}

TEST(SDElement, RecursiveSetAndRemove)
{
  Element::Pointer root = Element::createElement("R", "");
  Element::Pointer child1 = Element::createElement("C1", "");
  Element::Pointer child2 = Element::createElement("C2", "");
  Element::Pointer grandchild = Element::createElement("G", "");
  root->addSubElement(child1);
  root->addSubElement(child2);
  child2->addSubElement(grandchild);
  // Only the deepest element has "x" at first. The recursive call must therefore report true for a
  // hit below the root, and replace the old value there.
  grandchild->setAttribute("x", "old");

  EXPECT_TRUE(root->setAttribute("x", "new", true));
  for (const Element* e : { root.GetPointer(), child1.GetPointer(), child2.GetPointer(), grandchild.GetPointer() })
  {
    EXPECT_EQ(e->getAttribute("x"), "new") << e->getTag();
  }

  // False means that no element had "y" before; it is still set on all of them. That is why child1
  // holds two attributes, "x" and "y", a few lines further down.
  EXPECT_FALSE(root->setAttribute("y", "v", true));

  // Non-recursive removal of a missing name changes nothing.
  EXPECT_FALSE(child1->removeAttribute("missing", false));
  EXPECT_EQ(child1->getAttributeNames().size(), 2u);

  child1->removeAttribute("x", false);
  // Without the recursive flag only the root loses "x"; its children are left alone.
  root->removeAttribute("x", false);
  EXPECT_TRUE(root->removeAttribute("x", true)); // still on child2 and grandchild
  EXPECT_FALSE(grandchild->attributeExists("x"));
  // Nothing is left to remove in the whole tree, so the same call now reports false.
  EXPECT_FALSE(root->removeAttribute("x", true));
}

TEST(SDElement, MissingAttributeThrows)
{
  Element::Pointer element = Element::New();
  try
  {
    // Reading a missing attribute throws rather than returning an empty string, because an empty
    // string is a legal value. Callers that are unsure test attributeExists first.
    element->getAttribute("Dimensions");
    FAIL() << "no exception";
  }
  catch (const crg::core::MissingIdentifierException& e)
  {
    EXPECT_TRUE(crg::testing::endsWith(description(e), "Error. Requested attribute does not exist. Attribute name: Dimensions"))
      << description(e);
  }
}

TEST(SDElement, FindNextSubElement)
{
  // The children stand at fixed indexes that the table below refers to: 0 is the direct kernel, 1
  // the tag, 2 the inverse kernel and 3 a kernel whose ID is empty.
  Element::Pointer parent = Element::New();
  Element::Pointer direct = Element::createElement("Kernel", "");
  direct->setAttribute("ID", "direct");
  Element::Pointer tag = Element::createElement("Tag", "");
  Element::Pointer inverse = Element::createElement("Kernel", "");
  inverse->setAttribute("ID", "inverse");
  Element::Pointer emptyId = Element::createElement("Kernel", "");
  emptyId->setAttribute("ID", "");
  for (const auto& child : { direct, tag, inverse, emptyId })
  {
    parent->addSubElement(child);
  }

  struct Case
  {
    const char* tag;
    const char* attributeName;
    const char* attributeValue;
    long expectedIndex; // -1: end
  };
  // An empty attribute name turns the attribute test off, so "Kernel" alone finds index 0. With a
  // name given, an empty value is compared literally: the search skips the IDs "direct" and
  // "inverse" and finds index 3. An element without the attribute does not match an empty value,
  // so the "Tag" and "Other" rows find nothing. Tags and values are case-sensitive.
  const Case cases[] = {
    { "Kernel", "ID", "inverse", 2 }, { "Kernel", "", "", 0 },       { "Kernel", "ID", "", 3 },
    { "kernel", "", "", -1 },         { "Missing", "", "", -1 },     { "Kernel", "ID", "Direct", -1 },
    { "Tag", "ID", "", -1 },          { "Kernel", "Other", "", -1 },
  };

  const Element* constParent = parent.GetPointer();
  for (const auto& c : cases)
  {
    SCOPED_TRACE(std::string(c.tag) + "/" + c.attributeName + "/" + c.attributeValue);
    auto found = findNextSubElement(parent->getSubElementBegin(), parent->getSubElementEnd(), c.tag,
                                    c.attributeName, c.attributeValue);
    // The same search with const iterators, which must give the same position as the mutable one.
    auto constFound = findNextSubElement(constParent->getSubElementBegin(), constParent->getSubElementEnd(),
                                         c.tag, c.attributeName, c.attributeValue);
    if (c.expectedIndex < 0)
    {
      EXPECT_EQ(found, parent->getSubElementEnd());
      EXPECT_EQ(constFound, constParent->getSubElementEnd());
    }
    else
    {
      // The distance from the start turns the iterator back into an index.
      EXPECT_EQ(found - parent->getSubElementBegin(), c.expectedIndex);
      EXPECT_EQ(constFound - constParent->getSubElementBegin(), c.expectedIndex);
    }
  }

  // Continuing after a match finds the next one.
  auto first = findNextSubElement(parent->getSubElementBegin(), parent->getSubElementEnd(), "Kernel", "", "");
  // The search includes its starting position, so it has to begin one past the last match or it
  // would find that again. From index 1 on, the tag is skipped and the result is 2. Adding 1 is
  // valid here because first is a real match and not the end.
  auto second = findNextSubElement(first + 1, parent->getSubElementEnd(), "Kernel", "", "");
  EXPECT_EQ(second - parent->getSubElementBegin(), 2);

  // Empty range.
  EXPECT_EQ(findNextSubElement(parent->getSubElementEnd(), parent->getSubElementEnd(), "Kernel", "", ""),
            parent->getSubElementEnd());
}

TEST(SDElement, ResetKeepsTag)
{
  Element::Pointer element = withChildren({ "A" });
  element->setValue("v");
  element->setAttribute("a", "1");
  // Clears value, attributes and children, but the element keeps its tag and so remains the same
  // kind of node.
  element->reset();
  EXPECT_EQ(element->getTag(), "Parent");
  EXPECT_EQ(element->getValue(), "");
  EXPECT_TRUE(element->getAttributeNames().empty());
  EXPECT_EQ(element->getSubElementsCount(), 0u);

  element->setAttribute("a", "1");
  // Clears the attributes alone. One is set again first, since reset had already emptied the list.
  element->resetAttributes();
  EXPECT_TRUE(element->getAttributeNames().empty());
}

TEST(SDElement, CloneIsDeep)
{
  Element::Pointer source = Element::createElement("Root", "value");
  source->setAttribute("b", "2");
  source->setAttribute("a", "1");
  // One object placed at two positions tests whether the copy keeps the sharing or splits it.
  Element::Pointer shared = Element::createElement("Shared", "s");
  source->addSubElement(shared);
  source->addSubElement(shared);

  Element::Pointer copy = source->clone();
  // The copy must be a separate object; the checks that follow compare its contents.
  EXPECT_NE(copy.GetPointer(), source.GetPointer());
  EXPECT_EQ(copy->getTag(), "Root");
  EXPECT_EQ(copy->getValue(), "value");
  EXPECT_EQ(copy->getAttributeNames(), source->getAttributeNames());
  EXPECT_EQ(copy->getAttribute("a"), "1");
  ASSERT_EQ(copy->getSubElementsCount(), 2u);

  // A child shared twice in the source is copied twice.
  EXPECT_NE(copy->getSubElement(0), copy->getSubElement(1));
  // Changes one of the two copies. Neither the original child nor the other copy may show the
  // change, which proves that all three are independent.
  copy->getSubElement(0)->setValue("changed");
  copy->getSubElement(0)->setAttribute("new", "x");
  EXPECT_EQ(shared->getValue(), "s");
  EXPECT_FALSE(shared->attributeExists("new"));
  EXPECT_EQ(copy->getSubElement(1)->getValue(), "s");
}

TEST(SDElement, PrintSelf)
{
  Element::Pointer element = Element::createElement("Tag", "1.2.3");
  element->setAttribute("b", "2");
  element->setAttribute("Name", "RegistrationUID");
  // The child's value serves as a marker: the printout gives the number of children but not their
  // contents, so this text must not appear.
  element->addSubElement(Element::createElement("Child", "not printed"));

  std::ostringstream stream;
  stream << *element;
  const std::string text = stream.str();

  // Attributes are printed in byte order, so "Name" precedes "b" although it was set later.
  const std::string expected = "  Tag: Tag\n"
                               "  Value: 1.2.3\n"
                               "  Attributes: (2)\n"
                               "    Name = 'RegistrationUID'\n"
                               "    b = '2'\n"
                               "  Sub elements: (1)\n";
  // Searched for as a part of the text, because ITK prints the class name, the address and other
  // object data around it.
  EXPECT_NE(text.find(expected), std::string::npos) << text;
  EXPECT_EQ(text.find("not printed"), std::string::npos);
  EXPECT_NE(text.find("Element"), std::string::npos);
}
