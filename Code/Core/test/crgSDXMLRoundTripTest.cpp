/*
 * Round-trip checks for the XML writers and readers: a tree is written, read back and compared
 * node by node with the original. The same text also goes through a bare expat parse, so a mistake
 * shared by the framework's writer and reader would still show. Both comparisons work out the
 * expected value from the original tree and the layout, because indentation adds white space to
 * elements with children. One hand-made tree covers chosen characters, and seeded random trees
 * cover combinations of them.
 */
#include "crgSDXMLFileReader.h"
#include "crgSDXMLFileWriter.h"
#include "crgSDXMLStrReader.h"
#include "crgSDXMLStrWriter.h"

#include "crgTestSupport.h"

#include <gtest/gtest.h>

#include <expat.h>

#include <map>
#include <memory>
#include <random>
#include <vector>

using crg::structuredData::Element;
using crg::structuredData::XMLFileReader;
using crg::structuredData::XMLFileWriter;
using crg::structuredData::XMLStrReader;
using crg::structuredData::XMLStrWriter;

namespace
{
  /** A document node as a plain expat parse gives it, built without the
   * framework's reader. */
  struct PlainNode
  {
    std::string tag;
    std::map<std::string, std::string> attributes;
    std::string text;
    std::vector<std::unique_ptr<PlainNode>> children;
  };

  // The document owns the tree from the root down, while the stack holds plain pointers to the
  // elements still open, innermost last. The pointers stay valid because nodes live on the heap
  // and are never removed during a parse.
  struct PlainParse
  {
    std::unique_ptr<PlainNode> document;
    std::vector<PlainNode*> stack;
  };

  void XMLCALL plainStart(void* data, const XML_Char* name, const XML_Char** attributes)
  {
    auto* parse = static_cast<PlainParse*>(data);
    auto node = std::make_unique<PlainNode>();
    node->tag = name;
    // Expat passes names and values alternately and ends the array with a null pointer, hence the
    // step of two.
    for (int i = 0; attributes[i]; i += 2)
    {
      node->attributes[attributes[i]] = attributes[i + 1];
    }
    // The plain pointer has to be taken before the move below, which leaves the unique pointer
    // empty.
    PlainNode* raw = node.get();
    if (parse->stack.empty())
    {
      parse->document = std::move(node);
    }
    else
    {
      parse->stack.back()->children.push_back(std::move(node));
    }
    parse->stack.push_back(raw);
  }

  void XMLCALL plainEnd(void* data, const XML_Char*)
  {
    static_cast<PlainParse*>(data)->stack.pop_back();
  }

  void XMLCALL plainText(void* data, const XML_Char* text, int length)
  {
    // Expat may deliver one text in several pieces, for instance around character references, so
    // the pieces are appended. Text before, between and after children gathers in the parent,
    // which is the form indentedValue predicts.
    static_cast<PlainParse*>(data)->stack.back()->text.append(text, length);
  }

  /** Parses with expat directly; fails the test on a parse error. */
  std::unique_ptr<PlainNode> parseWithExpat(const std::string& text)
  {
    PlainParse parse;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &parse);
    XML_SetElementHandler(parser, plainStart, plainEnd);
    XML_SetCharacterDataHandler(parser, plainText);
    // The whole text is handed over in one call and marked as final, so an unclosed element counts
    // as an error too.
    const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
    // The error details belong to the parser and must be read before it is freed.
    EXPECT_TRUE(ok) << XML_ErrorString(XML_GetErrorCode(parser)) << " at " << XML_GetCurrentLineNumber(parser) << ":"
                    << XML_GetCurrentColumnNumber(parser);
    XML_ParserFree(parser);
    return std::move(parse.document);
  }

  // Attributes starting with "sdInternal:" are left out because the writers do not write them.
  // Searching backwards from position 0 can match at the very start only, so a name that merely
  // contains the prefix is kept.
  std::map<std::string, std::string> writtenAttributes(const Element* element)
  {
    std::map<std::string, std::string> result;
    for (const auto& name : element->getAttributeNames())
    {
      if (name.rfind("sdInternal:", 0) != 0)
      {
        result[name] = element->getAttribute(name);
      }
    }
    return result;
  }

  /** The text the indented layout gives an element with children at the
   * given level: its own value, then the line ends and indentation around
   * the children. */
  std::string indentedValue(const Element* element, unsigned long level)
  {
    if (element->getSubElementsCount() == 0)
    {
      return element->getValue();
    }
    // For value "v", one child and level 0 the result is "v\n  \n": the value and its line end,
    // two blanks before the child and the line end after it, then no indentation before the end
    // tag. This matches the text parts of "<A>v\n  <B/>\n</A>".
    std::string result = element->getValue() + "\n";
    for (unsigned long i = 0; i < element->getSubElementsCount(); ++i)
    {
      result += std::string(2 * (level + 1), ' ') + "\n";
    }
    return result + std::string(2 * level, ' ');
  }

  enum class Layout
  {
    Compact,
    Indented
  };

  std::string expectedValue(const Element* original, unsigned long level, Layout layout)
  {
    return layout == Layout::Compact ? original->getValue() : indentedValue(original, level);
  }

  // The level must grow by one per recursion, since it sets the expected indentation. The check of
  // the child count is an ASSERT because the loop indexes both trees by the original's count; it
  // leaves this call only, so siblings are still compared.
  void expectEqualTrees(const Element* original, const Element* read, unsigned long level, Layout layout)
  {
    SCOPED_TRACE("element " + original->getTag() + " at level " + std::to_string(level));
    EXPECT_EQ(read->getTag(), original->getTag());
    EXPECT_EQ(writtenAttributes(read), writtenAttributes(original));
    EXPECT_EQ(read->getValue(), expectedValue(original, level, layout));
    ASSERT_EQ(read->getSubElementsCount(), original->getSubElementsCount());
    for (unsigned long i = 0; i < original->getSubElementsCount(); ++i)
    {
      expectEqualTrees(original->getSubElement(i), read->getSubElement(i), level + 1, layout);
    }
  }

  void expectEqualTrees(const Element* original, const PlainNode* parsed, unsigned long level, Layout layout)
  {
    SCOPED_TRACE("expat node " + original->getTag() + " at level " + std::to_string(level));
    // A failed parse may leave no document, and the checks below dereference the node.
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(parsed->tag, original->getTag());
    EXPECT_EQ(parsed->attributes, writtenAttributes(original));
    EXPECT_EQ(parsed->text, expectedValue(original, level, layout));
    ASSERT_EQ(parsed->children.size(), original->getSubElementsCount());
    for (unsigned long i = 0; i < original->getSubElementsCount(); ++i)
    {
      expectEqualTrees(original->getSubElement(i), parsed->children[i].get(), level + 1, layout);
    }
  }

  /** A registration-like tree whose texts hold markup characters, quotes,
   * entity-like text, control characters XML allows and non-ASCII letters. */
  Element::Pointer demandingTree()
  {
    // The order of the children matters: the file test addresses Entities, Umlaut and Whitespace
    // by the indices 1, 2 and 4.
    Element::Pointer root = Element::createElement("Registration", "");
    Element::Pointer tag = Element::createElement("Tag", "a<b & \"c\" 'd' > e");
    tag->setAttribute("Name", "Quotes ' and \" and <&>");
    root->addSubElement(tag);
    root->addSubElement(Element::createElement("Entities", "&lt; &amp; &#10; &quot;"));
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows, and "\x9fe" would be read as one escape.
    root->addSubElement(Element::createElement("Umlaut", "Gr\xc3\xb6\xc3\x9f" "e M\xc3\xa4rz \xc3\x86sir"));
    root->addSubElement(Element::createElement("Wide", "\xe2\x82\xac \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80"));
    root->addSubElement(Element::createElement("Whitespace", " \tline1\nline2\r\nline3 "));
    Element::Pointer field = Element::createElement("FieldPath", "/daten/M\xc3\xbcller/reg_D_field.nrrd");
    field->setAttribute("Comment", "caf\xc3\xa9\t\n");
    root->addSubElement(field);
    // A value together with children is the case where the indented layout changes what is read
    // back, so this element exercises the value rule of indentedValue.
    Element::Pointer kernel = Element::createElement("Kernel", "mixed value");
    kernel->setAttribute("ID", "direct");
    kernel->setAttribute("sdInternal:SourceURI", "not written");
    kernel->addSubElement(Element::createElement("KernelType", "ExpandedFieldKernel"));
    kernel->addSubElement(Element::createElement("Empty", ""));
    kernel->addSubElement(Element::createElement("Blanks", "   "));
    root->addSubElement(kernel);
    root->addSubElement(Element::createElement("Delete", "\x7f"));
    return root;
  }

  /** Random trees over an alphabet of the characters that matter. */
  class RandomTrees
  {
  public:
    explicit RandomTrees(unsigned int seed) : _random(seed) {}

    // Each call draws zero to three children and passes on a smaller depth, so make(3) ends after
    // four levels with at most 1 + 3 + 9 + 27 = 40 elements.
    Element::Pointer make(int depth)
    {
      static const char* const tags[] = { "A", "b", "Kernel", "x.y", "_z", "n-1", "ns:t", "\xc3\xa4" "g" };
      Element::Pointer element = Element::createElement(pick(tags), text());
      const int attributes = below(4);
      for (int i = 0; i < attributes; ++i)
      {
        static const char* const names[] = { "ID", "Name", "a", "B", "x:y", "\xc3\xb6" };
        element->setAttribute(pick(names), text());
      }
      const int children = depth > 0 ? below(4) : 0;
      for (int i = 0; i < children; ++i)
      {
        element->addSubElement(make(depth - 1));
      }
      return element;
    }

  private:
    // Taking the array by reference lets the compiler deduce its length, so lists can grow without
    // a count to maintain.
    template <std::size_t N>
    const char* pick(const char* const (&items)[N])
    {
      return items[below(static_cast<int>(N))];
    }

    // Both bounds of the distribution are inclusive, so the result lies in 0 to n - 1 and n must
    // be at least 1.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(_random); }

    std::string text()
    {
      // Each multi-byte character is one whole piece, so any concatenation remains valid UTF-8 and
      // the writers have no reason to refuse it.
      static const char* const pieces[] = { "a", "Z", "0", " ", "<", ">", "&", "\"", "'", "&amp;", "&lt;",
                                            "\t", "\n", "\r", "]]>", "\xc3\xa4", "\xe2\x82\xac",
                                            "\xf0\x9f\x98\x80", "\x7f", "?>", "<!--" };
      std::string result;
      const int length = below(8);
      for (int i = 0; i < length; ++i)
      {
        result += pick(pieces);
      }
      return result;
    }

    std::mt19937 _random;
  };
} // namespace

TEST(SDXMLRoundTrip, FileWriterToFileReaderKeepsTheTree)
{
  Element::Pointer tree = demandingTree();
  XMLFileWriter::New()->write("roundtrip.crgr", tree);

  XMLFileReader::Pointer reader = XMLFileReader::New();
  reader->read("roundtrip.crgr");
  Element::Pointer read = reader->getXMLContent();
  ASSERT_TRUE(read.IsNotNull());
  expectEqualTrees(tree, read, 0, Layout::Indented);

  // Leaf values come back byte for byte, including the carriage return.
  EXPECT_EQ(read->getSubElement(4)->getValue(), " \tline1\nline2\r\nline3 ");
  EXPECT_EQ(read->getSubElement(2)->getValue(), "Gr\xc3\xb6\xc3\x9f" "e M\xc3\xa4rz \xc3\x86sir");
  EXPECT_EQ(read->getSubElement(1)->getValue(), "&lt; &amp; &#10; &quot;");
}

TEST(SDXMLRoundTrip, WrittenFileIsWellFormedForPlainExpat)
{
  Element::Pointer tree = demandingTree();
  XMLFileWriter::New()->write("checked.crgr", tree);
  const std::string text = crg::testing::readFile("checked.crgr");

  // Values are pure ASCII after escaping, so the declared ISO-8859-1 is true.
  for (const char c : text)
  {
    // Without the cast, a platform with signed char would see bytes from 0x80 upwards as negative
    // numbers.
    ASSERT_LT(static_cast<unsigned char>(c), 0x80u);
  }
  auto parsed = parseWithExpat(text);
  expectEqualTrees(tree, parsed.get(), 0, Layout::Indented);
}

TEST(SDXMLRoundTrip, CompactStringIsLossless)
{
  Element::Pointer tree = demandingTree();
  const std::string text = XMLStrWriter::New()->write(tree);
  Element::Pointer read = XMLStrReader::New()->readXMLContent(text);
  expectEqualTrees(tree, read, 0, Layout::Compact);
  expectEqualTrees(tree, parseWithExpat(text).get(), 0, Layout::Compact);
}

TEST(SDXMLRoundTrip, RandomTrees)
{
  RandomTrees trees(20240611);
  // Writers and readers are shared by all iterations, so state left over from one tree would show
  // up in the next.
  XMLFileWriter::Pointer fileWriter = XMLFileWriter::New();
  XMLFileReader::Pointer fileReader = XMLFileReader::New();
  XMLStrWriter::Pointer strWriter = XMLStrWriter::New();
  XMLStrReader::Pointer strReader = XMLStrReader::New();
  for (int i = 0; i < 200; ++i)
  {
    SCOPED_TRACE("tree " + std::to_string(i));
    Element::Pointer tree = trees.make(3);

    fileWriter->write("random.xml", tree);
    fileReader->read("random.xml");
    expectEqualTrees(tree, fileReader->getXMLContent(), 0, Layout::Indented);
    expectEqualTrees(tree, parseWithExpat(crg::testing::readFile("random.xml")).get(), 0, Layout::Indented);

    const std::string compact = strWriter->write(tree);
    expectEqualTrees(tree, strReader->readXMLContent(compact), 0, Layout::Compact);
    // Failures inside the helper do not end this test, so the loop stops itself after the first
    // bad tree instead of flooding the output.
    if (HasFailure())
    {
      break;
    }
  }
}

TEST(SDXMLRoundTrip, ReadTreeIsWrittenWithoutInternalAttributes)
{
  // Whatever internal attributes the reader adds to the tree must not reach the text, so the
  // output has to equal the input exactly.
  Element::Pointer read = XMLStrReader::New()->readXMLContent("<A x='1'><B/></A>");
  EXPECT_EQ(XMLStrWriter::New()->write(read), "<A x='1'><B/></A>");
}
