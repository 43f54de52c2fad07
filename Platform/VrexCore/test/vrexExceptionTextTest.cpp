// What a user is told of an exception: without the source locations and
// object addresses of its full text, and never longer than a person reads,
// whatever the length of the text (a file's value it quotes).
#include "vrexException.h"
#include "vrexExceptionText.h"
#include "vrexReadableText.h"

#include <itkMacro.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace
{
const std::string Ellipsis = "\xE2\x80\xA6";

bool EndsWith(const std::string& text, const std::string& end)
{
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Whether text is whole UTF-8: no sequence cut.
bool WholeUtf8(const std::string& text)
{
  std::size_t i = 0;
  while (i < text.size())
  {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size())
      return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0u) != 0x80u)
        return false;
    i += length;
  }
  return true;
}

TEST(vrexExceptionText, TheUserTextHasNoSourceLocationsOrAddresses)
{
  const struct
  {
    const char* full;
    const char* user;
  } cases[] = {
    { "/src/ITK/Modules/IO/ImageBase/include/itkImageFileReader.hxx:106:\nitk::ERROR: ImageFileReader(0x55d0a1b2c3d0): "
      "Could not create IO object.",
      "Could not create IO object." },
    { "Cannot read \"a.xml\": Exception: XMLStrReaderImpl(0x7ffe12ab): a damaged tag", "Cannot read \"a.xml\": a damaged tag" },
    { "ITK ERROR: itk::ImageFileReader<itk::Image<float, 3>>(0xdeadbeef): no such file", "no such file" },
    { "Exception:\n  Reader(0x1f): cut short", "cut short" },
    { "Exception: the file ends early", "the file ends early" },
    { "Cannot read x: /a/b/file.cpp:12: it is empty", "Cannot read x: it is empty" },
    // Look-alikes stay.
    { "values (0x12) and f(0xZZ): kept", "values (0x12) and f(0xZZ): kept" },
    { "version 1.2:3 of file.txt:4", "version 1.2:3 of file.txt:4" },
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.user, vrex::UserTextOf(std::runtime_error(c.full))) << c.full;
  EXPECT_EQ("a bad header", vrex::UserTextOf(itk::ExceptionObject("/src/x.cxx", 7, "a bad header", "Reader")));
}

// Texts of one run of a character, of 64 KB and 64 MB (the most a reader
// process may send): the user's text is cut to MostReadableTextBytes, whole
// UTF-8 with a "…", beginning and ending as the text does.
TEST(vrexExceptionText, ALongTextIsCutToWhatAPersonReads)
{
  const std::string runs[] = { "a", ".", ":", "(", "0", "\xC3\xA9" /* é */, "\xE2\x82\xAC" /* € */ };
  for (const std::size_t bytes : { std::size_t(64) << 10, std::size_t(64) << 20 })
    for (const std::string& run : runs)
    {
      // The scans' look at each character is the same for 64 MB: three of
      // the runs suffice there.
      if (bytes > (std::size_t(64) << 10) && run != "a" && run != "." && run != "\xE2\x82\xAC")
        continue;
      std::string text;
      text.reserve(bytes);
      while (text.size() + run.size() <= bytes)
        text += run;
      const std::string head = "Cannot read the file \"" + text.substr(0, 30 * run.size()) + "\": ";
      const std::string tail = "\" does not exist.";
      for (const std::string& full : { text, head + text, "Exception: Reader(0x1): " + text + tail })
      {
        const std::string user = vrex::UserTextOf(std::runtime_error(full));
        const std::string start = full == head + text ? head : text.substr(0, 30 * run.size());
        const std::string end = full == head + text || full == text ? text.substr(0, 30 * run.size()) : tail;
        EXPECT_LE(user.size(), vrex::MostReadableTextBytes) << run << " " << bytes;
        EXPECT_NE(std::string::npos, user.find(Ellipsis)) << run << " " << bytes;
        EXPECT_TRUE(WholeUtf8(user)) << run << " " << bytes;
        EXPECT_EQ(0u, user.find(start)) << run << " " << bytes;
        EXPECT_TRUE(EndsWith(user, end)) << run << " " << bytes;
      }
    }
}

TEST(vrexExceptionText, ATextAPersonReadsStaysWhole)
{
  const std::string fits(vrex::MostReadableTextBytes, 'x');
  EXPECT_EQ(fits, vrex::ReadableText(fits));
  EXPECT_EQ("", vrex::ReadableText(""));
  const std::string cut = vrex::ReadableText(fits + "y");
  EXPECT_EQ(vrex::MostReadableTextBytes, cut.size());
  const std::size_t tail = vrex::MostReadableTextBytes / 4;
  const std::string note = Ellipsis + " (4097 bytes in all) ";
  EXPECT_EQ(fits.substr(0, vrex::MostReadableTextBytes - note.size() - tail) + note + fits.substr(0, tail - 1) + "y",
            cut);
}
// Control bytes of a text from a file or a reader (an escape sequence, a
// carriage return, a backspace, a NUL, DEL, a C1 control character) are
// written out, so that a terminal shows rather than acts on them and no NUL
// ends the text early; a line's end, a tab and other UTF-8 stay.
TEST(vrexExceptionText, AReadableTextShowsItsControlBytes)
{
  struct Case
  {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
    { "\x1b[2Jcleared", "\\x1b[2Jcleared" },
    { "over\rwritten", "over\\x0dwritten" },
    { "back\bspace", "back\\x08space" },
    { std::string("before\0after", 12), "before\\x00after" },
    { "del\x7f", "del\\x7f" },
    { "c1 \xC2\x9B" "31m", "c1 \\u009b31m" },
    { "two\nlines\tand a tab, \xC3\xA9 \xE2\x82\xAC", "two\nlines\tand a tab, \xC3\xA9 \xE2\x82\xAC" },
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.shown, vrex::ReadableText(c.text)) << c.shown;
}

// A text of 16 MB of control bytes, or a name of 16 MB (a DICOM Series
// Description): cut to its bound (a name's is a few hundred bytes), with
// its length, in a few milliseconds' work.
TEST(vrexExceptionText, ALongTextIsCutWithItsLength)
{
  const std::string escapes(std::size_t(16) << 20, '\x1b');
  const std::string cut = vrex::ReadableText(escapes);
  EXPECT_LE(cut.size(), vrex::MostReadableTextBytes);
  EXPECT_EQ(std::string::npos, cut.find('\x1b'));
  EXPECT_NE(std::string::npos, cut.find(Ellipsis + " (16777216 bytes in all) "));
  const std::string name = vrex::ReadableText(std::string(std::size_t(16) << 20, 'n'), vrex::MostReadableNameBytes);
  EXPECT_EQ(vrex::MostReadableNameBytes, name.size());
  EXPECT_EQ(0u, name.find("nnnn"));
  EXPECT_NE(std::string::npos, name.find(Ellipsis + " (16777216 bytes in all) "));
  EXPECT_EQ("short name", vrex::ReadableText("short name", vrex::MostReadableNameBytes));
  std::string accents;
  for (int i = 0; i < 1000; ++i)
    accents += "\xC3\xA9";
  const std::string accentName = vrex::ReadableText(accents, vrex::MostReadableNameBytes);
  EXPECT_LE(accentName.size(), vrex::MostReadableNameBytes);
  EXPECT_TRUE(WholeUtf8(accentName)) << accentName;
}
} // namespace
