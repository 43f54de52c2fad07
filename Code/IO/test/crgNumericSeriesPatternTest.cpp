// Which numbered-series patterns are safe to hand to a printf-style formatter.
#include "crgNumericSeriesPattern.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
  // One integer conversion is required, with optional flags, width, precision and length modifier.
  // A doubled percent sign is literal text and does not count, so "100%%_%d.png" passes.
  TEST(NumericSeriesPattern, AcceptsExactlyOneIntegerConversion)
  {
    const char* valid[] = {"s%d.png",     "slice%03d.png", "%d",         "s%i.png",       "s%u.png",
                           "s%5d.png",    "s%-5d.png",     "s%+d.png",   "s% d.png",      "s%#x.png",
                           "s%X.png",     "s%o.png",       "s%ld.png",   "s%lld.png",     "s%lu.png",
                           "s%hd.png",    "s%hhd.png",     "s%zu.png",   "s%jd.png",      "s%.4d.png",
                           "100%%_%d.png", "dir%%/s%d%%", "/data/p_%04d.dcm"};
    for (const char* pattern : valid)
    {
      EXPECT_TRUE(crg::io::isValidNumericSeriesPattern(pattern)) << pattern;
    }
  }

  TEST(NumericSeriesPattern, RefusesEverythingElse)
  {
    // Among these, "s%%d.png" has no conversion at all, "s%*d.png" would take a second argument
    // for its width, and "s%5.png" reads as a pointer conversion "p" with width 5.
    const char* invalid[] = {"",           "s.png",       "s%%d.png",   "s%d%d.png",   "s%s.png",
                             "s%n.png",    "s%d%n.png",   "s%f.png",    "s%p.png",     "s%c.png",
                             "s%*d.png",   "s%.*d.png",   "s%1$d.png",  "s%",          "s%d%",
                             "s%l.png",    "s%lls.png",   "s%Ld.png",   "s%qd.png",    "s%S.png",
                             "s%ls.png",   "s%5.png",     "s%d%x.png",  "%s%d"};
    for (const char* pattern : invalid)
    {
      EXPECT_FALSE(crg::io::isValidNumericSeriesPattern(pattern)) << pattern;
    }
    // The length 6 keeps the text behind the embedded null character; without it the string would
    // end as "s%d", which is valid. The whole string must be examined, not just its C string part.
    EXPECT_FALSE(crg::io::isValidNumericSeriesPattern(std::string("s%d\0%s", 6)));
  }

  TEST(NumericSeriesPattern, MessageNamesThePattern)
  {
    const std::string message = crg::io::invalidNumericSeriesPatternMessage("s%s.png");
    // rfind() with position 0 can match at the very start only, so this tests the beginning of the
    // message.
    EXPECT_EQ(message.rfind("Image reader is not correctly configured. Invalid numeric series pattern", 0), 0u);
    EXPECT_NE(message.find("Pattern: s%s.png"), std::string::npos);
  }
} // namespace
