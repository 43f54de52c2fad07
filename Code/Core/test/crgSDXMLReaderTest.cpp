/*
 * Checks how XML text and files become trees of Element, and how parse and file errors are
 * reported. read() returns an artificial element tagged ROOT whose only child is the document
 * element, while readXMLContent() and the file reader's getXMLContent() give the document element
 * itself. The readers add sdInternal attributes that tell where an element came from. Several
 * tests reuse one reader to show that a failed read neither spoils later reads nor replaces the
 * file reader's last tree. The file tests write their input into the working directory first.
 */
#include "crgSDXMLFileReader.h"
#include "crgSDXMLStrReader.h"
#include "crgSDStreamingInterface.h"

#include "crgExceptionObject.h"

#include "crgSDTestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using crg::structuredData::decodeForXml;
using crg::structuredData::decodeForXmlChar;
using crg::structuredData::Element;
using crg::structuredData::StreamingInterface;
using crg::structuredData::XMLFileReader;
using crg::structuredData::XMLStrReader;

namespace
{
  /** The single document element of a parse of text. */
  Element::Pointer documentOf(const std::string& text)
  {
    Element::Pointer root = XMLStrReader::New()->read(text);
    EXPECT_EQ(root->getSubElementsCount(), 1u);
    // Returned as an Element::Pointer, so that the caller holds its own reference once the local
    // root is gone.
    return root->getSubElement(0);
  }

  // The least a StreamingInterface needs for testing the reading side: it records the element
  // handed to it. Writing is not exercised, so that override returns null.
  class Streamable : public StreamingInterface
  {
  public:
    // An owning pointer, because the test looks at the element after read() has returned and its
    // result has been dropped.
    Element::ConstPointer received;

  protected:
    Element::Pointer streamToSDInternal() const override { return nullptr; }
    void streamFromSDInternal(const Element* element) override { received = element; }
  };
} // namespace

TEST(SDXMLReader, DecodeForXml)
{
  struct Case
  {
    const char* input;
    const char* expected;
  };
  // Each entity is decoded in one pass over the text: "&amp;amp;" becomes "&amp;" and is not
  // reduced further to "&". Without its semicolon, "&lt" is no entity and stays.
  const Case cases[] = {
    { "plain", "plain" },
    { "&apos;&quot;&gt;&lt;&amp;", "'\"><&" },
    { "a &amp;lt; b", "a &lt; b" }, // "&lt;" is replaced before "&amp;" produces it
    { "&amp;amp;", "&amp;" },
    { "&lt", "&lt" },
    { "", "" },
  };
  for (const auto& c : cases)
  {
    EXPECT_EQ(decodeForXml(c.input), c.expected) << c.input;
  }

  // The scan continues after an inserted replacement.
  EXPECT_EQ(decodeForXmlChar("aXbX", "X", "XX"), "aXXbXX");
  // Text without the searched sequence comes back unchanged.
  EXPECT_EQ(decodeForXmlChar("abc", "&amp;", "&"), "abc");
}

TEST(SDXMLReader, ValuesChildrenAndInternalAttributes)
{
  XMLStrReader::Pointer reader = XMLStrReader::New();
  EXPECT_STREQ(reader->GetNameOfClass(), "XMLStrReader");

  Element::Pointer root = reader->read("<A>x<B>y</B>z</A>");
  EXPECT_EQ(root->getTag(), "ROOT");
  EXPECT_EQ(root->getValue(), "");
  ASSERT_EQ(root->getSubElementsCount(), 1u);
  // a and b are plain pointers into the tree and stay valid only while root holds it.
  const Element* a = root->getSubElement(0);
  EXPECT_EQ(a->getTag(), "A");
  // The text before and after the child is joined into one value, so the position of B within the
  // text is not kept.
  EXPECT_EQ(a->getValue(), "xz");
  ASSERT_EQ(a->getSubElementsCount(), 1u);
  const Element* b = a->getSubElement(0);
  EXPECT_EQ(b->getValue(), "y");
  // The casts give the list a single element type; a braced list mixing Element* and const
  // Element* would not compile in a range-based for.
  for (const Element* e : { static_cast<const Element*>(root.GetPointer()), a, b })
  {
    EXPECT_EQ(e->getAttribute("sdInternal:SourceReader"), "string");
    EXPECT_EQ(e->getAttribute("sdInternal:SourceFormat"), "xml");
    // Text input has no location, so the attribute is absent rather than empty.
    EXPECT_FALSE(e->attributeExists("sdInternal:SourceURI"));
  }

  // The reader keeps no state: it can be used again.
  EXPECT_EQ(reader->read("<Other/>")->getSubElement(0)->getTag(), "Other");
}

TEST(SDXMLReader, WhitespaceIsKept)
{
  Element::Pointer p = documentOf("<P>\n  <C> c </C>\n</P>");
  // The text before C ("\n  ") and after it ("\n") is kept and joined, so indentation in a
  // document becomes part of the parent's value.
  EXPECT_EQ(p->getValue(), "\n  \n");
  EXPECT_EQ(p->getSubElement(0)->getValue(), " c ");
}

TEST(SDXMLReader, AttributesAndNames)
{
  // The sdInternal prefix is never declared, yet the document is accepted: names are taken as
  // plain text including the colon, without namespace lookup.
  Element::Pointer e = documentOf("<a:b z='1' a=\"2\" xmlns:a='urn:x' sdInternal:SourceFormat='other'/>");
  EXPECT_EQ(e->getTag(), "a:b");
  // The names come back sorted, not in document order, where z stands first.
  EXPECT_EQ(e->getAttributeNames(),
            (std::vector<std::string>{ "a", "sdInternal:SourceFormat", "sdInternal:SourceReader", "xmlns:a", "z" }));
  // The reader's own entry wins over an attribute of the same name in the document, so 'other' is
  // replaced.
  EXPECT_EQ(e->getAttribute("sdInternal:SourceFormat"), "xml");
  EXPECT_EQ(e->getAttribute("a"), "2");
  EXPECT_EQ(e->getAttribute("xmlns:a"), "urn:x");
}

TEST(SDXMLReader, ReferencesAreResolvedOnce)
{
  struct Case
  {
    const char* name;
    std::string document;
    std::string value;
  };
  // Decoding a second time would turn "&amp;lt;" into "<" instead of "&lt;". Values are UTF-8
  // whatever the input encoding: &#195; is code point U+00C3 and gives the two bytes C3 83. A
  // carriage return survives only as a reference, since raw line ends are normalised to a line
  // feed.
  const std::vector<Case> cases = {
    { "escaped entity stays literal", "<a>&amp;lt;</a>", "&lt;" },
    { "escaped ampersand", "<a>&amp;amp;</a>", "&amp;" },
    { "plain entities", "<a>&lt;&gt;&amp;&quot;&apos;</a>", "<>&\"'" },
    { "CDATA", "<a><![CDATA[a&lt;b]]></a>", "a&lt;b" },
    { "CDATA with markup", "<a><![CDATA[<x>&]]></a>", "<x>&" },
    { "line feed reference", "<a>&#10;</a>", "\n" },
    { "carriage return reference", "<a>x&#13;y</a>", "x\ry" },
    { "raw carriage return line feed is normalised", "<a>x\r\ny</a>", "x\ny" },
    { "reference above 127 gives UTF-8", "<a>&#195;</a>", "\xc3\x83" },
    { "hex reference", "<a>&#xE4;</a>", "\xc3\xa4" },
    { "raw UTF-8", "<a>\xc3\xa4</a>", "\xc3\xa4" },
    { "Latin-1 document", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xe4</a>", "\xc3\xa4" },
    { "comments and processing instructions leave no trace", "<a>x<!-- c --><?pi y?>z</a>", "xz" },
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(documentOf(c.document)->getValue(), c.value);
  }

  // Attribute values come as the parser delivers them.
  Element::Pointer e = documentOf("<a v='&amp;lt;&#9;&#10;&apos;'/>");
  // Tab and line feed survive because they are written as references; XML turns raw ones in an
  // attribute value into spaces.
  EXPECT_EQ(e->getAttribute("v"), "&lt;\t\n'");
}

TEST(SDXMLReader, SeveralTopLevelChildrenAreRefusedByTheParser)
{
  // ROOT is added to the result and not wrapped around the input, so the text must still be a
  // document with a single top element.
  const std::string text = crg::testing::descriptionOf([]() { XMLStrReader::New()->read("<a/><b/>"); });
  EXPECT_TRUE(crg::testing::startsWith(text, "Exception: XMLStrReaderImpl(")) << text;
  EXPECT_NE(text.find("): Expat error while parsing raw string. Error: "), std::string::npos) << text;
}

TEST(SDXMLReader, ParserErrors)
{
  struct Case
  {
    const char* name;
    std::string document;
    const char* position;
  };
  // Positions are line:column, with lines counted from 1 and columns from 0. In "<a>&nbsp;</a>"
  // the ampersand is at column 3. For the mismatched tag, 2:5 points at the name after "</" in the
  // second line.
  const std::vector<Case> cases = {
    { "empty text", "", "; Error position: 1:0" },
    { "mismatched tag", "<a>\n<b></a>", "; Error position: 2:5" },
    { "undefined entity", "<a>&nbsp;</a>", "; Error position: 1:3" },
    { "forbidden reference", "<a>&#1;</a>", "; Error position: 1:3" },
    { "text after the document", "<a/>x", "; Error position: 1:4" },
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string text = crg::testing::descriptionOf([&]() { XMLStrReader::New()->read(c.document); });
    EXPECT_TRUE(crg::testing::startsWith(text, "Exception: XMLStrReaderImpl(")) << text;
    // Only the fixed part of the message is compared; the wording that follows comes from Expat.
    EXPECT_NE(text.find("): Expat error while parsing raw string. Error: "), std::string::npos) << text;
    EXPECT_TRUE(crg::testing::endsWith(text, c.position)) << text;
  }
}

TEST(SDXMLReader, ReadXMLContent)
{
  XMLStrReader::Pointer reader = XMLStrReader::New();
  Element::Pointer content = reader->readXMLContent("<Profile><Description>d</Description></Profile>");
  // The result is the document element itself, with no ROOT around it, and it carries the same
  // source attributes.
  EXPECT_EQ(content->getTag(), "Profile");
  EXPECT_EQ(content->getAttribute("sdInternal:SourceReader"), "string");
  EXPECT_EQ(content->getAttribute("sdInternal:SourceFormat"), "xml");
  EXPECT_EQ(content->getSubElement(0)->getAttribute("sdInternal:SourceFormat"), "xml");

  const std::string text = crg::testing::descriptionOf([&]() { reader->readXMLContent(""); });
  EXPECT_NE(text.find("Expat error while parsing raw string. Error: "), std::string::npos) << text;
}

TEST(SDXMLReader, FileReader)
{
  crg::testing::writeTextFile("doc.xml", "<?xml version=\"1.0\"?>\n<Registration><Tag Name='x'>1</Tag></Registration>\n");
  XMLFileReader::Pointer reader = XMLFileReader::New();
  EXPECT_STREQ(reader->GetNameOfClass(), "XMLFileReader");
  // Before the first successful read there is no content, so callers have to expect a null
  // pointer.
  EXPECT_TRUE(reader->getXMLContent().IsNull());

  Element::Pointer root = reader->read("doc.xml");
  EXPECT_EQ(root->getTag(), "ROOT");
  Element::Pointer content = reader->getXMLContent();
  ASSERT_TRUE(content.IsNotNull());
  // Pointer equality: getXMLContent() gives the very element inside the returned tree, not a copy,
  // so a change through one is seen through the other.
  EXPECT_EQ(content, root->getSubElement(0));
  EXPECT_EQ(content->getTag(), "Registration");
  // Looks at root, document element and nested child in turn, to show that the source attributes
  // are set at all three levels.
  for (const Element* e : { static_cast<const Element*>(root.GetPointer()), static_cast<const Element*>(content.GetPointer()), static_cast<const Element*>(content->getSubElement(0)) })
  {
    EXPECT_EQ(e->getAttribute("sdInternal:SourceReader"), "file");
    EXPECT_EQ(e->getAttribute("sdInternal:SourceURI"), "doc.xml");
    EXPECT_EQ(e->getAttribute("sdInternal:SourceFormat"), "xml");
  }
  EXPECT_EQ(content->getSubElement(0)->getAttribute("Name"), "x");

  // A path is kept as passed, not made absolute.
  std::filesystem::create_directory("sub");
  crg::testing::writeTextFile("sub/other.xml", "<Other/>");
  reader->read("./sub/other.xml");
  EXPECT_EQ(reader->getXMLContent()->getAttribute("sdInternal:SourceURI"), "./sub/other.xml");
}

TEST(SDXMLReader, FileReaderFailuresKeepLastTree)
{
  crg::testing::writeTextFile("good.xml", "<Good/>");
  crg::testing::writeTextFile("empty.xml", "");
  crg::testing::writeTextFile("broken.xml", "<Broken>");
  std::filesystem::create_directory("adir");

  // One reader serves all the cases below, so "Good" has to survive the whole series of failures
  // and not just one.
  XMLFileReader::Pointer reader = XMLFileReader::New();
  reader->read("good.xml");

  struct Case
  {
    const char* path;
    std::string expectedPart;
  };
  // The first three cases fail on opening and name the path; the last two open but fail in the
  // parser. A directory gets the opening error as well, although on some platforms a file stream
  // can open one and fails only when reading.
  const Case cases[] = {
    { "missing.xml", "): Cannot open or create specified file to load. File path: missing.xml" },
    { "adir", "): Cannot open or create specified file to load. File path: adir" },
    { "", "): Cannot open or create specified file to load. File path: " },
    { "empty.xml", "): Expat error while parsing raw string. Error: " },
    { "broken.xml", "): Expat error while parsing raw string. Error: " },
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.path);
    const std::string text = crg::testing::descriptionOf([&]() { reader->read(c.path); });
    EXPECT_NE(text.find(c.expectedPart), std::string::npos) << text;
    // Stops the test on null, since the next line dereferences the content.
    ASSERT_TRUE(reader->getXMLContent().IsNotNull());
    EXPECT_EQ(reader->getXMLContent()->getTag(), "Good");
  }
  EXPECT_TRUE(crg::testing::startsWith(crg::testing::descriptionOf([&]() { reader->read("missing.xml"); }), "Exception: XMLFileReader("));
}

TEST(SDXMLReader, FileReaderStreamsObjects)
{
  crg::testing::writeTextFile("object.xml", "<Descriptor Dimensions='3'/>");
  XMLFileReader::Pointer reader = XMLFileReader::New();
  Streamable object;
  reader->read("object.xml", &object);
  // The object receives the document element Descriptor, not the ROOT around it.
  ASSERT_TRUE(object.received.IsNotNull());
  EXPECT_EQ(object.received->getTag(), "Descriptor");
  EXPECT_EQ(object.received->getAttribute("Dimensions"), "3");

  // The file exists and parses, so the null object is the only cause of the error.
  EXPECT_TRUE(crg::testing::endsWith(crg::testing::descriptionOf([&]() { reader->read("object.xml", nullptr); }),
                       "): Error, cannot read passed object from xml file. Passed interface is NULL."));
}

TEST(SDXMLReader, ReaderStaysUsableAfterFailures)
{
  XMLStrReader::Pointer reader = XMLStrReader::New();
  // Alternates a failing and a good parse on one reader, many times over.
  for (int i = 0; i < 50; ++i)
  {
    EXPECT_THROW(reader->read("<a><b></a>"), crg::core::ExceptionObject);
    // Elements left open by the failed parse would show up here as a wrong tree or a wrong number
    // of children.
    EXPECT_EQ(reader->read("<a><b/></a>")->getSubElement(0)->getSubElementsCount(), 1u);
  }
}
