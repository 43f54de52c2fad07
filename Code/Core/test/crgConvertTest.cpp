/*
 * Pins down the conversions in crg::core::convert: values to text, checks whether a text is a
 * number, lenient and strict parsing, and reading a whole file into a string. Most expectations
 * sit in tables whose rows mark the border between accepted and refused texts. The tests share no
 * fixture, but two reach beyond themselves: one changes process-wide locales and restores them,
 * the other writes files into the working directory.
 */
#include "crgConvert.h"
#include "crgExceptionObject.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <climits>
#include <clocale>
#include <cstdio>
#include <fstream>
#include <vector>

using namespace crg::core::convert;

TEST(Convert, FloatingPointToStrMatchesPrintfWithShowPoint)
{
  // The precision counts significant digits, not decimals: at 10, 1.0 has nine digits after the
  // point but 0.5 has ten, because its leading zero is not significant.
  EXPECT_EQ("1.000000000", toStr(1.0, 10));
  EXPECT_EQ("0.5000000000", toStr(0.5, 10));
  const double values[] = { 0.0, -0.0, 1.0 / 3.0, -2.5, 1e-12, 123456789012.0, 1e300, -DBL_MAX, 0.1 };
  for (const double value : values)
  {
    for (const int precision : { 1, 6, 10, 17 })
    {
      // The longest text here is that of -DBL_MAX at 17 digits, which takes 24 characters with
      // sign and exponent.
      char expected[128];
      std::snprintf(expected, sizeof(expected), "%#.*g", precision, value);
      EXPECT_EQ(expected, toStr(value, precision)) << value << " at " << precision;
      const float f = static_cast<float>(value);
      std::snprintf(expected, sizeof(expected), "%#.*g", precision, static_cast<double>(f));
      // 1e300 and -DBL_MAX exceed the range of float and become infinite, so they are compared as
      // double only.
      if (std::isfinite(f))
      {
        EXPECT_EQ(expected, toStr(f, precision)) << f << " at " << precision;
      }
    }
  }
}

TEST(Convert, IntegralAndBooleanToStr)
{
  EXPECT_EQ("1", toStr(true));
  EXPECT_EQ("0", toStr(false));
  EXPECT_EQ("-12", toStr(-12));
  EXPECT_EQ("4294967295", toStr(4294967295u));
  // This line and the next expect a platform whose long has 64 bits.
  EXPECT_EQ("-9223372036854775808", toStr(LONG_MIN));
  EXPECT_EQ("18446744073709551615", toStr(ULONG_MAX));
  EXPECT_EQ("1234567", toStr(1234567)); // no grouping
  EXPECT_EQ("a b", toStr(std::string("a b")));
}

TEST(Convert, TextTests)
{
  struct TestCase
  {
    std::string text;
    bool isInt;
    bool isLong;
    bool isDouble;
  };
  // The integer checks want the plain spelling, so 007, +5 and -0 count as doubles only. Leading
  // blanks are fine for a double, trailing ones are not. 2147483648 is one above the largest int
  // and is a long only; the row of twenty nines exceeds long as well.
  const std::vector<TestCase> cases = {
    { "-12", true, true, true },       { "007", false, false, true },   { "+5", false, false, true },
    { " 5", false, false, true },      { "-0", false, false, true },    { "5 ", false, false, false },
    { "1.5", false, false, true },     { "1.5 ", false, false, false }, { "", false, false, false },
    { "abc", false, false, false },    { "2147483647", true, true, true },
    { "2147483648", false, true, true }, { "99999999999999999999", false, false, true },
    { "1e3", false, false, true },     { ".5", false, false, true },
  };
  for (const TestCase& c : cases)
  {
    EXPECT_EQ(c.isInt, isAInt(c.text)) << "'" << c.text << "'";
    EXPECT_EQ(c.isLong, isALong(c.text)) << "'" << c.text << "'";
    EXPECT_EQ(c.isDouble, isADouble(c.text)) << "'" << c.text << "'";
  }
}

TEST(Convert, TextToValues)
{
  // Lenient parsing reads as far as the number goes and ignores the rest; where no number starts,
  // the result is 0.
  EXPECT_DOUBLE_EQ(1.5, toDouble("1.5abc"));
  EXPECT_DOUBLE_EQ(0.0, toDouble("abc"));
  EXPECT_DOUBLE_EQ(-2e-3, toDouble("  -2e-3"));
  EXPECT_FLOAT_EQ(2.25f, toFloat("2.25 rest"));
  EXPECT_EQ(0u, toUInt(""));
  EXPECT_EQ(42u, toUInt("42x"));
  // The minus sign is applied in unsigned arithmetic, so -1 wraps round to 2^32 - 1.
  EXPECT_EQ(4294967295u, toUInt("-1"));
  EXPECT_EQ(-7L, toLong("-7"));
  EXPECT_EQ(0L, toLong("x7"));
  EXPECT_EQ(12UL, toULong("12"));
  // The fraction is cut off, not rounded: rounding would give -4.
  EXPECT_EQ(-3, toInt("-3.9"));
  EXPECT_EQ(0, toInt("x"));

  struct BoolCase
  {
    const char* text;
    bool value;
  };
  // Only 0 and three spellings of false are false. Everything else is true, even an empty text or
  // a 0 after a blank.
  const BoolCase bools[] = { { "0", false },   { "false", false }, { "FALSE", false }, { "False", false },
                             { "no", true },   { "", true },        { "1", true },      { "fAlse", true },
                             { " 0", true } };
  for (const BoolCase& b : bools)
  {
    EXPECT_EQ(b.value, toBool(b.text)) << "'" << b.text << "'";
  }
}

TEST(Convert, GenericConversion)
{
  EXPECT_DOUBLE_EQ(0.25, toValueGeneric<double>("0.25"));
  EXPECT_EQ(0, toValueGeneric<int>("no number"));
  EXPECT_EQ(12, toValueGeneric<int>("12abc"));
  EXPECT_EQ("with blanks", toValueGeneric<std::string>("with blanks"));

  // In contrast to toValueGeneric, the whole text must be used up here; only leading blanks are
  // tolerated.
  double value = 7.0;
  EXPECT_TRUE(tryToValueGeneric("  1.5 ", value));
  EXPECT_DOUBLE_EQ(1.5, value);
  for (const char* bad : { "", "1.5x", "x", "1.5 2" })
  {
    // Set anew before each attempt, so that a failed conversion that still wrote to its target
    // would show.
    value = 7.0;
    EXPECT_FALSE(tryToValueGeneric(bad, value)) << bad;
    EXPECT_DOUBLE_EQ(7.0, value);
  }
  unsigned int count = 3;
  EXPECT_TRUE(tryToValueGeneric("10", count));
  EXPECT_EQ(10u, count);
}

namespace
{
  // Punctuation under which a stream writes 1234567 as 1.234.567 and one half with a comma. The
  // std::locale that is given an instance owns it and deletes it.
  struct DecimalComma : std::numpunct<char>
  {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character with the value 3, not the digit: groups of three, repeated to the left.
    std::string do_grouping() const override { return "\3"; }
  };
} // namespace

TEST(Convert, DecimalCommaLocaleDoesNotChangeNumbers)
{
  // An application may set a global locale with decimal comma and grouping.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new DecimalComma));
  // New streams pick up the global locale, so a conversion that relied on it would write a comma
  // here.
  EXPECT_EQ("0.5000000000", toStr(0.5, 10));
  EXPECT_EQ("1234567", toStr(1234567));
  EXPECT_DOUBLE_EQ(0.5, toValueGeneric<double>("0.5"));
  EXPECT_FLOAT_EQ(0.5f, toFloat("0.5"));
  EXPECT_EQ(1234567L, toLong("1234567"));
  std::locale::global(previous);

  // The C library's numeric locale, where one with decimal comma is installed.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  // Null means that the locale is not installed; nothing has changed then and the checks are
  // skipped.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr)
  {
    EXPECT_DOUBLE_EQ(0.5, toDouble("0.5"));
    EXPECT_TRUE(isADouble("0.5"));
    // The old name was copied into a string because later setlocale calls may overwrite the buffer
    // they return.
    std::setlocale(LC_NUMERIC, saved.c_str());
  }
}

TEST(Convert, FileContent)
{
  // The length is given because the constructor would otherwise stop at the nul. The 22 bytes
  // cover the nul and the start of the text after it.
  const std::string content("line 1\nline 2 \xC3\xA4\0 after nul", 22);
  {
    std::ofstream out("content.txt", std::ios::binary);
    out << content;
  }
  EXPECT_EQ(content, fileContentToStr("content.txt"));
  {
    std::ofstream out("empty.txt");
  }
  EXPECT_EQ("", fileContentToStr("empty.txt"));

  // A missing file or a directory is no empty file.
  for (const char* path : { "missing.txt", "." })
  {
    try
    {
      fileContentToStr(path);
      FAIL() << "no exception for " << path;
    }
    catch (const crg::core::ExceptionObject& e)
    {
      EXPECT_EQ(std::string("Exception: Cannot open specified file to read its content. File path: ") + path,
                e.GetDescription());
    }
  }
}
