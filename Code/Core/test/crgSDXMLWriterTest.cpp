/*
 * Pins down the exact text the XML writers produce and the way they fail. The first tests cover
 * character encoding, which the layout tests then build on for the compact and the indented string
 * writer. The file writer tests compare whole files, made of a declaration, an optional stylesheet
 * line and the indented text, and check that a failed write leaves an existing target as it was.
 * File tests use relative paths and some compare the complete directory listing, so they need a
 * working directory that starts out empty.
 */
#include "crgSDXMLFileWriter.h"
#include "crgSDXMLStrWriter.h"
#include "crgSDStreamingInterface.h"

#include "crgExceptionObject.h"
#include "crgXMLLogger.h"
#include "crgTestSupport.h"

#include "crgSDTestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <csignal>
#include <sys/resource.h>

using crg::structuredData::Element;
using crg::structuredData::encodeForXml;
using crg::structuredData::StreamingInterface;
using crg::structuredData::XMLFileWriter;
using crg::structuredData::XMLIntendedStrWriter;
using crg::structuredData::XMLInvalidCharacterPolicy;
using crg::structuredData::XMLStrWriter;

namespace fs = std::filesystem;

namespace
{
  /** The example registration-like tree used throughout. */
  Element::Pointer exampleTree()
  {
    Element::Pointer root = Element::createElement("Registration", "");
    Element::Pointer tag = Element::createElement("Tag", "1.2.3");
    tag->setAttribute("Name", "RegistrationUID");
    root->addSubElement(tag);
    Element::Pointer kernel = Element::createElement("Kernel", "");
    kernel->setAttribute("ID", "direct");
    kernel->addSubElement(Element::createElement("KernelType", "NullRegistrationKernel"));
    root->addSubElement(kernel);
    Element::Pointer note = Element::createElement("Note", "");
    // Internal attributes are not written, so this element must come out as a bare "<Note/>".
    note->setAttribute("sdInternal:SourceURI", "/some/file.crgr");
    root->addSubElement(note);
    root->addSubElement(Element::createElement("Text", "a<b & c's"));
    return root;
  }

  // Has to be kept in step with exampleTree. Each level adds two blanks, an element without
  // children stays on one line, and the text ends with a line feed.
  const char* const exampleIndented = "<Registration>\n"
                                      "  <Tag Name='RegistrationUID'>1.2.3</Tag>\n"
                                      "  <Kernel ID='direct'>\n"
                                      "    <KernelType>NullRegistrationKernel</KernelType>\n"
                                      "  </Kernel>\n"
                                      "  <Note/>\n"
                                      "  <Text>a&lt;b &amp; c&apos;s</Text>\n"
                                      "</Registration>\n";

  const char* const declaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";

  std::vector<std::string> directoryEntries(const fs::path& dir)
  {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
    {
      // The logbook writes its file into the working directory on every raise.
      if (entry.path().filename() != "Coregis.log")
      {
        names.push_back(entry.path().filename().string());
      }
    }
    // The directory iterator promises no order, so the names are sorted to make them comparable
    // with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Hands out whatever tree the test has set and records the element it is given. A new object has
  // a null tree, which the failure test uses as an object without data. The received pointer does
  // not own the element.
  class WritableStreamable : public StreamingInterface
  {
  public:
    Element::Pointer tree;
    const Element* received = nullptr;

  protected:
    Element::Pointer streamToSDInternal() const override { return tree; }
    void streamFromSDInternal(const Element* element) override { received = element; }
  };
} // namespace

struct EncodeCase
{
  // Shown through SCOPED_TRACE so that a failure names its table row.
  const char* name;
  // A std::string rather than a character pointer, because one input contains a zero byte.
  std::string input;
  std::string expected;
};

TEST(SDXMLWriter, EncodeForXml)
{
  // Expected references hold the decimal code point, not the single bytes. For "\xc3\xa4" that is
  // 3 * 64 + 36 = 228, and for "\xe2\x82\xac" it is 2 * 4096 + 2 * 64 + 44 = 8364.
  const std::vector<EncodeCase> cases = {
    { "plain", "abc 123", "abc 123" },
    { "five specials", "\"&'<>", "&quot;&amp;&apos;&lt;&gt;" },
    { "tab, line feed, carriage return", "a\tb\nc\rd", "a&#9;b&#10;c&#13;d" },
    { "byte 127 stays", "\x7f", "\x7f" },
    { "two-byte UTF-8 is one reference", "\xc3\xa4", "&#228;" },
    { "three-byte UTF-8", "\xe2\x82\xac", "&#8364;" },
    { "four-byte UTF-8", "\xf0\x9f\x98\x80", "&#128512;" },
    { "mixed", "Gr\xc3\xb6\xc3\x9f" "e <1>", "Gr&#246;&#223;e &lt;1&gt;" },
    { "empty", "", "" },
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encodeForXml(c.input), c.expected);
    // The policy matters only for input that cannot be encoded, so here both calls must give the
    // same text.
    EXPECT_EQ(encodeForXml(c.input, XMLInvalidCharacterPolicy::Replace), c.expected);
    EXPECT_TRUE(crg::structuredData::canEncodeForXml(c.input));
  }
}

TEST(SDXMLWriter, EncodeForXmlRefusesWhatXmlCannotCarry)
{
  // Under the Replace policy each offending byte becomes its own reference to U+FFFD (65533), so a
  // rejected three-byte sequence yields three of them. The bytes f4 90 80 80 would decode to
  // 0x110000, one above the highest code point. The zero byte needs the explicit length 3, as the
  // literal would otherwise end after "a".
  const std::vector<EncodeCase> cases = {
    { "byte 0", std::string("a\0b", 3), "a&#65533;b" },
    { "byte 1", "a\x01" "b", "a&#65533;b" },
    { "escape 27", "\x1b[0m", "&#65533;[0m" },
    { "lone continuation byte", "\x80", "&#65533;" },
    { "Latin-1 byte", "caf\xe9", "caf&#65533;" },
    { "truncated sequence", "\xc3", "&#65533;" },
    { "overlong slash", "\xc0\xaf", "&#65533;&#65533;" },
    { "surrogate", "\xed\xa0\x80", "&#65533;&#65533;&#65533;" },
    { "above U+10FFFF", "\xf4\x90\x80\x80", "&#65533;&#65533;&#65533;&#65533;" },
    { "U+FFFE", "\xef\xbf\xbe", "&#65533;&#65533;&#65533;" },
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encodeForXml(c.input, XMLInvalidCharacterPolicy::Replace), c.expected);
    EXPECT_FALSE(crg::structuredData::canEncodeForXml(c.input));
    // Without a policy argument the same input has to throw; descriptionOf turns the exception
    // into text for the comparison.
    const std::string text = crg::testing::descriptionOf([&]() { encodeForXml(c.input); });
    // Finding the phrase at position 0 makes this a prefix test, so the rest of the message is
    // free to change.
    EXPECT_EQ(text.rfind("Exception: Error. Cannot encode text for XML.", 0), 0u) << text;
  }
}

TEST(SDXMLWriter, EscapeSpecialXMLCharactersEncodesWithoutEverThrowing)
{
  EXPECT_EQ(crg::core::escapeSpecialXMLCharacters("a<b & \"c\" 'd'>"), "a&lt;b &amp; &quot;c&quot; &apos;d&apos;&gt;");
  EXPECT_EQ(crg::core::escapeSpecialXMLCharacters("caf\xc3\xa9"), encodeForXml("caf\xc3\xa9"));
  // The Latin-1 byte e9 is no valid UTF-8 on its own and is replaced, where encodeForXml would
  // throw by default.
  EXPECT_EQ(crg::core::escapeSpecialXMLCharacters("caf\xe9"), "caf&#65533;");
}

TEST(SDXMLWriter, CompactExample)
{
  XMLStrWriter::Pointer writer = XMLStrWriter::New();
  EXPECT_STREQ(writer->GetNameOfClass(), "XMLStrWriter");
  // No line feed or indentation appears between the elements, which is what makes the compact form
  // free of added text.
  EXPECT_EQ(writer->write(exampleTree()),
            "<Registration><Tag Name='RegistrationUID'>1.2.3</Tag><Kernel ID='direct'><KernelType>"
            "NullRegistrationKernel</KernelType></Kernel><Note/><Text>a&lt;b &amp; c&apos;s</Text></Registration>");
}

TEST(SDXMLWriter, IndentedExample)
{
  XMLIntendedStrWriter::Pointer writer = XMLIntendedStrWriter::New();
  EXPECT_STREQ(writer->GetNameOfClass(), "XMLIntendedStrWriter");
  EXPECT_EQ(writer->write(exampleTree()), exampleIndented);

  // Value then children: the value follows the start tag directly.
  Element::Pointer a = Element::createElement("A", "v");
  a->addSubElement(Element::createElement("B", ""));
  EXPECT_EQ(writer->write(a), "<A>v\n  <B/>\n</A>\n");

  // Through the base class pointer the derived layout applies.
  const XMLStrWriter* base = writer.GetPointer();
  EXPECT_EQ(base->write(a), "<A>v\n  <B/>\n</A>\n");
}

struct LayoutCase
{
  const char* name;
  // A factory instead of a finished tree, so each element is built inside the loop under the trace
  // of its own case.
  std::function<Element::Pointer()> make;
  const char* compact;
  const char* indented;
};

TEST(SDXMLWriter, ElementLayouts)
{
  const std::vector<LayoutCase> cases = {
    { "attributes only is empty",
      []() {
        auto e = Element::createElement("E", "");
        // The attributes are set as b, then a, while the expected text lists a first: output
        // follows the order of names, not of insertion.
        e->setAttribute("b", "2");
        e->setAttribute("a", "1");
        return e;
      },
      "<E a='1' b='2'/>", "<E a='1' b='2'/>\n" },
    { "blank value is not empty", []() { return Element::createElement("E", "  "); }, "<E>  </E>", "<E>  </E>\n" },
    { "only internal attributes: no blank after tag",
      []() {
        auto e = Element::createElement("E", "");
        // Both attributes are dropped from the output, so the blank that normally separates tag
        // and attributes must be dropped with them.
        e->setAttribute("sdInternal:SourceFormat", "xml");
        e->setAttribute("sdInternal:SourceReader", "string");
        return e;
      },
      "<E/>", "<E/>\n" },
    { "single quote in attribute value",
      []() {
        auto e = Element::createElement("E", "");
        // Values are enclosed in single quotes, so an unescaped apostrophe would end the value
        // early. The double quote is escaped as well.
        e->setAttribute("path", "it's \"here\"");
        return e;
      },
      "<E path='it&apos;s &quot;here&quot;'/>", "<E path='it&apos;s &quot;here&quot;'/>\n" },
    { "line feed and tab in value", []() { return Element::createElement("E", "a\n\tb"); }, "<E>a&#10;&#9;b</E>",
      "<E>a&#10;&#9;b</E>\n" },
    { "ROOT container is written as an element",
      []() {
        auto root = Element::createElement("ROOT", "");
        root->addSubElement(Element::createElement("Doc", ""));
        return root;
      },
      "<ROOT><Doc/></ROOT>", "<ROOT>\n  <Doc/>\n</ROOT>\n" },
    { "non-ASCII names accepted by the reader",
      []() {
        // XML allows no character references inside names, so name bytes are written as they are,
        // unlike those in values.
        auto e = Element::createElement("Gr\xc3\xb6\xc3\x9f" "e", "");
        e->setAttribute("L\xc3\xa4nge", "1");
        return e;
      },
      "<Gr\xc3\xb6\xc3\x9f" "e L\xc3\xa4nge='1'/>", "<Gr\xc3\xb6\xc3\x9f" "e L\xc3\xa4nge='1'/>\n" },
  };
  XMLStrWriter::Pointer compact = XMLStrWriter::New();
  XMLIntendedStrWriter::Pointer indented = XMLIntendedStrWriter::New();
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    Element::Pointer e = c.make();
    EXPECT_EQ(compact->write(e), c.compact);
    EXPECT_EQ(indented->write(e), c.indented);
  }
}

TEST(SDXMLWriter, RefusesWhatTheReaderWouldRefuse)
{
  // The start of the message tells the two kinds of refusal apart: bad text is reported by the
  // encoding function without a class name, a bad name by the writer with its own class name.
  struct Case
  {
    const char* name;
    std::function<Element::Pointer()> make;
    const char* descriptionStart;
  };
  const std::vector<Case> cases = {
    { "control byte in value", []() { return Element::createElement("E", "a\x01"); },
      "Exception: Error. Cannot encode text for XML." },
    { "byte 0 in attribute",
      []() {
        auto e = Element::createElement("E", "");
        // The length is given explicitly because the literal alone would produce an empty string.
        e->setAttribute("a", std::string("\0", 1));
        return e;
      },
      "Exception: Error. Cannot encode text for XML." },
    { "Latin-1 byte in nested value",
      []() {
        auto e = Element::createElement("E", "");
        // The bad byte sits in a child, so the refusal has to come through the recursion and not
        // just from the root.
        e->addSubElement(Element::createElement("F", "caf\xe9"));
        return e;
      },
      "Exception: Error. Cannot encode text for XML." },
    { "empty tag", []() { return Element::New(); }, "Exception: XMLStrWriter(" },
    { "tag with blank", []() { return Element::createElement("a b", ""); }, "Exception: XMLStrWriter(" },
    { "tag starting with digit", []() { return Element::createElement("1a", ""); }, "Exception: XMLStrWriter(" },
    { "tag with markup", []() { return Element::createElement("a x='1'", ""); }, "Exception: XMLStrWriter(" },
    { "non-ASCII tag the parser refuses", []() { return Element::createElement("a\xe2\x80\xbf", ""); },
      "Exception: XMLStrWriter(" },
    { "attribute name with quote",
      []() {
        auto e = Element::createElement("E", "");
        e->setAttribute("a'", "1");
        return e;
      },
      "Exception: XMLStrWriter(" },
  };
  // One writer serves all cases, so a refusal must not keep it from handling the next element.
  XMLStrWriter::Pointer writer = XMLStrWriter::New();
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    Element::Pointer e = c.make();
    const std::string text = crg::testing::descriptionOf([&]() { writer->write(e); });
    EXPECT_EQ(text.rfind(c.descriptionStart, 0), 0u) << text;
  }
}

TEST(SDXMLWriter, NullElementIsRefused)
{
  XMLStrWriter::Pointer writer = XMLStrWriter::New();
  const std::string text = crg::testing::descriptionOf([&]() { writer->write(nullptr); });
  // Class name and closing phrase are checked separately because the object's address stands
  // between them and differs from run to run.
  EXPECT_EQ(text.rfind("Exception: XMLStrWriter(", 0), 0u) << text;
  EXPECT_TRUE(crg::testing::endsWith(text, "): Error. Cannot convert structured element to string. Passed element pointer is NULL."))
    << text;

  XMLIntendedStrWriter::Pointer indented = XMLIntendedStrWriter::New();
  // The derived writer must report its own class name here, not that of its base class.
  EXPECT_EQ(crg::testing::descriptionOf([&]() { indented->write(nullptr); }).rfind("Exception: XMLIntendedStrWriter(", 0), 0u);
}

TEST(SDXMLWriter, FileWriterWritesDeclarationAndIndentedText)
{
  XMLFileWriter::Pointer writer = XMLFileWriter::New();
  EXPECT_STREQ(writer->GetNameOfClass(), "XMLFileWriter");
  EXPECT_EQ(writer->getXSLTFile(), "");

  writer->write("example.crgr", exampleTree());
  // The declared ISO-8859-1 fits because names are ASCII here and other characters in values would
  // be written as references.
  EXPECT_EQ(crg::testing::readFile("example.crgr"), std::string(declaration) + exampleIndented);

  writer->setXSLTFile("style.xsl");
  EXPECT_EQ(writer->getXSLTFile(), "style.xsl");
  // Writing to the same path replaces the earlier document; the stylesheet line belongs between
  // declaration and root element.
  writer->write("example.crgr", exampleTree());
  EXPECT_EQ(crg::testing::readFile("example.crgr"),
            std::string(declaration) + "<?xml-stylesheet type=\"text/xsl\" href=\"style.xsl\"?>\n" + exampleIndented);

  writer->setXSLTFile("");
  // This document is shorter than the one it replaces, so the comparison would also expose
  // leftover bytes of the longer file.
  writer->write("example.crgr", exampleTree());
  EXPECT_EQ(crg::testing::readFile("example.crgr"), std::string(declaration) + exampleIndented);

  // Only the target remains: no temporary files are left behind.
  EXPECT_EQ(directoryEntries("."), (std::vector<std::string>{ "example.crgr" }));
}

TEST(SDXMLWriter, FileWriterDeclaresUTF8ForNonASCIINames)
{
  // The non-ASCII tag is written as raw UTF-8 bytes, so the file must declare UTF-8. The value is
  // still written as the reference &#228;, since references work under either encoding.
  Element::Pointer e = Element::createElement("Gr\xc3\xb6\xc3\x9f" "e", "\xc3\xa4");
  XMLFileWriter::Pointer writer = XMLFileWriter::New();
  writer->write("names.xml", e);
  EXPECT_EQ(crg::testing::readFile("names.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Gr\xc3\xb6\xc3\x9f" "e>&#228;</Gr\xc3\xb6\xc3\x9f" "e>\n");
}

TEST(SDXMLWriter, FileWriterFailuresLeaveExistingFileUntouched)
{
  crg::testing::writeTextFile("keep.xml", "previous content");
  XMLFileWriter::Pointer writer = XMLFileWriter::New();

  // The message is compared at its end because the beginning holds the writer's address.
  struct Case
  {
    const char* name;
    std::function<void()> call;
    const char* descriptionEnd;
  };
  WritableStreamable nullTreeObject;
  // The casts choose the overload: a bare nullptr would fit both pointer types and be ambiguous.
  // The third case passes a valid object whose tree is null, so the complaint concerns the element
  // and not the interface.
  const std::vector<Case> cases = {
    { "null element", [&]() { writer->write("keep.xml", static_cast<const Element*>(nullptr)); },
      "): Error, cannot write passed StructuredData element to an xml file. Passed element is NULL." },
    { "null object", [&]() { writer->write("keep.xml", static_cast<const StreamingInterface*>(nullptr)); },
      "): Error, cannot write passed object to an xml file. Passed interface is NULL." },
    { "object without tree", [&]() { writer->write("keep.xml", &nullTreeObject); },
      "): Error, cannot write passed StructuredData element to an xml file. Passed element is NULL." },
    { "unwritable value", [&]() { writer->write("keep.xml", Element::createElement("E", "\x02")); },
      "only tab, line feed, carriage return, printable characters and valid UTF-8 are allowed)." },
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string text = crg::testing::descriptionOf(c.call);
    EXPECT_TRUE(crg::testing::endsWith(text, c.descriptionEnd)) << text;
    // Checked after every case, so the first failure that touches the file is the one reported.
    EXPECT_EQ(crg::testing::readFile("keep.xml"), "previous content");
  }
  EXPECT_EQ(directoryEntries("."), (std::vector<std::string>{ "keep.xml" }));
}

TEST(SDXMLWriter, FileWriterCannotOpen)
{
  fs::create_directory("adir");
  XMLFileWriter::Pointer writer = XMLFileWriter::New();
  // The paths stand for three reasons an open can fail: the target is a directory, its parent
  // directory does not exist, and no name is given.
  for (const std::string path : { std::string("adir"), std::string("missing/dir/file.xml"), std::string() })
  {
    SCOPED_TRACE(path);
    const std::string text = crg::testing::descriptionOf([&]() { writer->write(path, exampleTree()); });
    EXPECT_EQ(text.rfind("Exception: XMLFileWriter(", 0), 0u) << text;
    EXPECT_TRUE(crg::testing::endsWith(text, "): Cannot open or create specified file to save. File path: " + path)) << text;
  }
  // The directory must neither be replaced by a file nor keep a temporary file from the attempt.
  EXPECT_TRUE(fs::is_directory("adir"));
  EXPECT_TRUE(fs::is_empty("adir"));
}

TEST(SDXMLWriter, FileWriterReportsWriteErrorsAndKeepsPreviousFile)
{
  // Limit the size of files this process may write, so that writing the
  // document fails half-way as on a full disk.
  crg::testing::writeTextFile("target.xml", "previous content");
  // 64 KiB of text is far above the limit of 4096 bytes set below, so the document cannot be
  // written completely.
  Element::Pointer big = Element::createElement("Big", std::string(64 * 1024, 'x'));

  struct sigaction ignore = {};
  // Exceeding the file size limit raises SIGXFSZ, which by default ends the process. With the
  // signal ignored the write call returns an error instead, and the writer can report it.
  ignore.sa_handler = SIG_IGN;
  struct sigaction previousAction = {};
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previousAction), 0);
  struct rlimit previousLimit = {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previousLimit), 0);
  // Copying the old values keeps the hard limit. Only the soft limit is lowered, which an ordinary
  // process may raise again afterwards.
  struct rlimit limit = previousLimit;
  limit.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);

  XMLFileWriter::Pointer writer = XMLFileWriter::New();
  // The exception is caught inside descriptionOf, so the lines restoring the limit and the signal
  // action are reached even though the write fails.
  const std::string text = crg::testing::descriptionOf([&]() { writer->write("target.xml", big); });

  // Limit and signal action apply to the whole process, so they are restored before any check
  // runs. The limit goes first, so that the default action never meets the small limit.
  setrlimit(RLIMIT_FSIZE, &previousLimit);
  sigaction(SIGXFSZ, &previousAction, nullptr);

  EXPECT_TRUE(crg::testing::endsWith(text, "): Error while writing xml file. The file was left unchanged. File path: target.xml"))
    << text;
  EXPECT_EQ(crg::testing::readFile("target.xml"), "previous content");
  EXPECT_EQ(directoryEntries("."), (std::vector<std::string>{ "target.xml" }));
}

TEST(SDXMLWriter, FileWriterFollowsSymbolicLinks)
{
  fs::create_directory("real");
  crg::testing::writeTextFile("real/file.xml", "old");
  // The link target is relative to the directory that holds the link, here the working directory.
  fs::create_symlink("real/file.xml", "link.xml");
  XMLFileWriter::Pointer writer = XMLFileWriter::New();
  writer->write("link.xml", Element::createElement("E", ""));
  // Renaming a finished file onto the given path would replace the link itself, so both the link
  // and the content of its target are checked.
  EXPECT_TRUE(fs::is_symlink("link.xml"));
  EXPECT_EQ(crg::testing::readFile("real/file.xml"), std::string(declaration) + "<E/>\n");
}

TEST(SDXMLWriter, FileWriterRefusesUnwritableStylesheetPath)
{
  XMLFileWriter::Pointer writer = XMLFileWriter::New();
  // Each path would break the stylesheet line in its own way: "?>" ends the processing
  // instruction, the double quote ends the href value, and byte 1 is not allowed in XML at all.
  for (const std::string path : { std::string("a?>b.xsl"), std::string("a\"b.xsl"), std::string("a\x01.xsl") })
  {
    SCOPED_TRACE(path);
    writer->setXSLTFile(path);
    const std::string text = crg::testing::descriptionOf([&]() { writer->write("style.xml", exampleTree()); });
    EXPECT_NE(text.find("The stylesheet path cannot be written"), std::string::npos) << text;
    // The refusal has to come before the target is created, so not even an empty file may appear.
    EXPECT_FALSE(fs::exists("style.xml"));
  }
}

TEST(SDXMLWriter, StreamingInterface)
{
  WritableStreamable object;
  object.tree = exampleTree();
  // Pointers are compared, so the interface must hand on the very tree the object supplied and not
  // an equal copy.
  EXPECT_EQ(object.streamToStructuredData(), object.tree);

  XMLFileWriter::Pointer writer = XMLFileWriter::New();
  // Passing the object's address selects the overload for streamable objects, which must produce
  // the same file as writing the tree directly.
  writer->write("object.xml", &object);
  EXPECT_EQ(crg::testing::readFile("object.xml"), std::string(declaration) + exampleIndented);

  Element::Pointer element = Element::New();
  object.streamFromStructuredData(element);
  EXPECT_EQ(object.received, element.GetPointer());

  // Static form of the message: no class name and address.
  EXPECT_EQ(crg::testing::descriptionOf([&]() { object.streamFromStructuredData(nullptr); }),
            "Exception: Error. Cannot stream from StructuredData element. Passed element pointer is NULL.");
}
