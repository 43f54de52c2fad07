#ifndef CRG_KERNEL_TEST_SUPPORT_H
#define CRG_KERNEL_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>

namespace crg
{
  namespace testing
  {
    /** The description of the exception of class TException (or a subclass)
     * that the action throws. Any other outcome fails the calling test and
     * gives an empty text. */
    template <class TException>
    std::string failureDescription(const std::function<void()>& action)
    {
      try
      {
        action();
      }
      catch (const TException& e)
      {
        return e.GetDescription();
      }
      catch (const std::exception& e)
      {
        ADD_FAILURE() << "exception of another class: " << e.what();
        return {};
      }
      ADD_FAILURE() << "no exception";
      return {};
    }
  } // namespace testing
} // namespace crg

#endif
