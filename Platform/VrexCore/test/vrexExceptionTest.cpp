/*
 * Checks that exceptions thrown through the macros carry the streamed text, file, line and class
 * name, and that they can be caught as their own type or as ITK and standard exceptions.
 */
#include "vrexAccessByItkException.h"
#include "vrexException.h"

#include <gtest/gtest.h>

namespace
{
class ParseException : public vrex::Exception
{
public:
  vrexExceptionClassMacro(ParseException, vrex::Exception);
};

TEST(vrexException, ThrowMacroRecordsPositionAndBareDescription)
{
  // The throw has to stay exactly three lines below this one, or the comparison with GetLine
  // fails.
  const unsigned int line = __LINE__ + 3;
  try
  {
    vrexThrow() << "Cannot read " << 3 << " files: " << 0.5;
  }
  catch (const vrex::Exception& e)
  {
    EXPECT_STREQ("Cannot read 3 files: 0.5", e.what());
    EXPECT_STREQ("Cannot read 3 files: 0.5", e.GetDescription());
    EXPECT_STREQ("unknown", e.GetLocation());
    EXPECT_STREQ(__FILE__, e.GetFile());
    EXPECT_EQ(line, e.GetLine());
    EXPECT_STREQ("Exception", e.GetNameOfClass());
    // Leaves the test on success, so FAIL is reached only when nothing was thrown.
    return;
  }
  FAIL() << "nothing thrown";
}

TEST(vrexException, IsAnItkAndStandardException)
{
  EXPECT_THROW(vrexThrow() << "x", itk::ExceptionObject);
  EXPECT_THROW(vrexThrow() << "x", std::exception);
  try
  {
    vrexThrow() << "plain";
  }
  catch (const std::exception& e)
  {
    EXPECT_STREQ("plain", e.what());
  }
  // Without text the description is empty.
  vrex::Exception empty(__FILE__, 1);
  EXPECT_STREQ("", empty.what());
}

TEST(vrexException, SubclassMacroKeepsTheThrownClass)
{
  try
  {
    // Has to throw the subclass itself: an exception thrown as the base type would miss the first
    // handler, land in the catch-all and reach FAIL.
    vrexThrowException(ParseException) << "bad token " << 7;
  }
  catch (const ParseException& e)
  {
    EXPECT_STREQ("bad token 7", e.what());
    EXPECT_STREQ("ParseException", e.GetNameOfClass());
    return;
  }
  catch (...)
  {
  }
  FAIL() << "ParseException not caught as itself";
}

TEST(vrexAccessByItkException, IsARuntimeError)
{
  try
  {
    throw vrex::AccessByItkException("Dimension 4 is not in (2)(3)");
  }
  catch (const std::runtime_error& e)
  {
    EXPECT_STREQ("Dimension 4 is not in (2)(3)", e.what());
  }
}
} // namespace
