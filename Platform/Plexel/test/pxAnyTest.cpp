/*
 * Pins down the behaviour of px::Any: text form, emptiness, exact-type casts, copying, swapping
 * and equality. The enums and structs at the top supply value types with and without a usable
 * stream operator. The tests build their own values and do not depend on each other; the locale
 * test changes the process-wide locale and resets it at its end.
 */
#include "pxAny.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace
{
// An unscoped enum converts implicitly to an integer, so Seventh prints as "7".
enum PlainEnum
{
  First = 0,
  Seventh = 7
};

// A scoped enum has no such conversion and so no text of its own.
enum class ScopedEnum
{
  A
};

struct NotStreamable
{
  int v = 3;
};

struct Streamable
{
  int v = 3;
};
std::ostream& operator<<(std::ostream& os, const Streamable& s)
{
  return os << "S(" << s.v << ")";
}

struct TextCase
{
  const char* label;
  px::Any value;
  std::string expected;
};

TEST(pxAny, TextFormsTable)
{
  // Floating-point text has six significant digits: 1234567.0f becomes 1.23457e+06. Values below
  // 0.0001 switch to exponent form, so 0.00001f gives 1e-05.
  const std::vector<TextCase> cases = {
    { "text", std::string("Linear"), "Linear" },
    { "literal", "a b", "a b" },
    { "empty text", std::string(), "" },
    { "true", true, "1" },
    { "false", false, "0" },
    { "int", 42, "42" },
    { "negative int", -5, "-5" },
    { "float short", 0.5f, "0.5" },
    { "float six digits", 3.14159265f, "3.14159" },
    { "float integral", 2.0f, "2" },
    { "float large", 1234567.0f, "1.23457e+06" },
    { "float small", 0.0001f, "0.0001" },
    { "float tiny", 0.00001f, "1e-05" },
    { "double", 2.718281828, "2.71828" },
    { "string list", std::vector<std::string>{ "a", "b", "c" }, "[a,b,c]" },
    { "empty list", std::vector<std::string>{}, "[]" },
    { "one item list", std::vector<std::string>{ "x y" }, "[x y]" },
    { "plain enum", Seventh, "7" },
    { "streamable", Streamable{}, "S(3)" },
    { "unsigned", 7u, "7" },
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, c.value.ToString()) << c.label;
}

TEST(pxAny, NonStreamableTypesPrintTheirTypeName)
{
  px::Any a = NotStreamable{};
  EXPECT_NE(std::string::npos, a.ToString().find("NotStreamable"));
  px::Any b = ScopedEnum::A;
  EXPECT_NE(std::string::npos, b.ToString().find("ScopedEnum"));
}

TEST(pxAny, FloatTextIgnoresGlobalLocale)
{
  // A decimal-comma locale must not leak into the text form.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // Copied at once, because later setlocale calls may overwrite the string that the pointer refers
  // to.
  std::string saved = previous ? previous : "C";
  std::locale::global(std::locale::classic());
  // Where this locale is not installed, setlocale returns null and the check below simply runs
  // under the classic locale.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8"))
  {
    try
    {
      std::locale::global(std::locale("de_DE.UTF-8"));
    }
    catch (const std::runtime_error&)
    {
    }
  }
  EXPECT_EQ("0.5", px::Any(0.5).ToString());
  std::locale::global(std::locale::classic());
  // Must follow std::locale::global, which also sets the C locale when given a named locale and
  // would overwrite the restored one.
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(pxAny, EmptyHolder)
{
  px::Any a;
  EXPECT_TRUE(a.Empty());
  EXPECT_EQ(typeid(void), a.Type());
  EXPECT_EQ("", a.ToString());
  // The pointer form reports a mismatch as null; the value form throws.
  EXPECT_EQ(nullptr, px::any_cast<int>(&a));
  EXPECT_THROW(px::any_cast<int>(a), px::BadAnyCastException);
}

TEST(pxAny, BadCastTextAndBase)
{
  px::Any a = std::string("x");
  try
  {
    px::any_cast<std::vector<std::string>>(a);
    FAIL() << "no exception";
  }
  catch (const std::bad_cast& e)
  {
    EXPECT_STREQ("Failed to convert between Any types", e.what());
  }
  // Types are matched exactly: no numeric conversions.
  EXPECT_THROW(px::any_cast<int>(px::Any(1.0f)), px::BadAnyCastException);
  EXPECT_THROW(px::any_cast<float>(px::Any(1.0)), px::BadAnyCastException);
}

TEST(pxAny, CastsAndCopies)
{
  px::Any a = std::vector<std::string>{ "a" };
  EXPECT_EQ(typeid(std::vector<std::string>), a.Type());
  px::Any b = a; // deep copy
  // Changing b through the pointer must leave a at one item.
  px::any_cast<std::vector<std::string>>(&b)->push_back("b");
  EXPECT_EQ("[a]", a.ToString());
  EXPECT_EQ("[a,b]", b.ToString());

  const px::Any c = 3;
  const int* p = px::any_cast<int>(&c);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(3, *p);
  EXPECT_EQ(nullptr, px::any_cast<float>(&c));
  EXPECT_EQ(3, px::any_cast<const int&>(c));
  px::Any* nullAny = nullptr;
  EXPECT_EQ(nullptr, px::any_cast<int>(nullAny));

  // A literal is held as std::string, not as a pointer to characters.
  px::Any d = "lit";
  EXPECT_EQ(typeid(std::string), d.Type());
  EXPECT_EQ("lit", px::any_cast<std::string>(d));

  a.Swap(d);
  EXPECT_EQ("lit", a.ToString());
  EXPECT_EQ("[a]", d.ToString());

  px::Any moved = std::move(a);
  EXPECT_EQ("lit", moved.ToString());

  moved = 5;
  EXPECT_EQ(5, px::any_cast<int>(moved));
  moved = b;
  EXPECT_EQ("[a,b]", moved.ToString());
}

TEST(pxAny, Equality)
{
  EXPECT_EQ(px::Any(), px::Any());
  EXPECT_EQ(px::Any(1), px::Any(1));
  EXPECT_NE(px::Any(1), px::Any(2));
  // Equal numbers of different types, here int and unsigned, are not equal.
  EXPECT_NE(px::Any(1), px::Any(1u));
  EXPECT_NE(px::Any(1), px::Any());
  EXPECT_EQ(px::Any("a"), px::Any(std::string("a")));
  // NotStreamable has no operator==, yet holders of two alike objects compare equal.
  EXPECT_EQ(px::Any(NotStreamable{}), px::Any(NotStreamable{}));
}
} // namespace
