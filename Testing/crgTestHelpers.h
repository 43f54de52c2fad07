#ifndef CRG_TEST_HELPERS_H
#define CRG_TEST_HELPERS_H

// Header-only helpers for test code: text checks, writing fixture files and
// what a thrown exception describes.

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <fstream>
#include <string>

namespace crg::testing
{
  inline bool startsWith(const std::string& text, const std::string& prefix)
  {
    return text.compare(0, prefix.size(), prefix) == 0;
  }

  inline bool endsWith(const std::string& text, const std::string& suffix)
  {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
  }

  /** Writes the text as the whole file (bytes as given); fails the calling
   * test when the file cannot be written. */
  inline void writeTextFile(const std::string& path, const std::string& text)
  {
    std::ofstream stream(path, std::ios::binary);
    stream << text;
    stream.close();
    EXPECT_FALSE(stream.fail()) << "cannot write " << path;
  }

  /** Bytes this process has read from files so far (Linux's rchar of
   * /proc/self/io: every read call, whatever it reads); 0 where not told. A
   * difference of two calls shows how often a file was read. */
  inline std::uint64_t bytesReadByThisProcess()
  {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
    {
      if (key == "rchar:")
      {
        return value;
      }
    }
    return 0;
  }

  /** The description (GetDescription()) of the exception of class TException
   * or a subclass that the call throws. Any other outcome (no exception, an
   * exception of another class) fails the calling test and gives an empty
   * text. */
  template <class TException, class TCall>
  std::string thrownDescription(TCall&& call)
  {
    try
    {
      call();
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
}

#endif
