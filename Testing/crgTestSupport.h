#ifndef CRG_TEST_SUPPORT_H
#define CRG_TEST_SUPPORT_H

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace crg::testing
{
  /** The fresh temporary directory the test process started in. */
  const std::string& testWorkingDirectory();

  /** Reads a whole file; throws std::runtime_error when it cannot be opened. */
  std::string readFile(const std::string& path);

  /** Redirects std::cout into a string for the life of the object. */
  class CoutCapture
  {
  public:
    CoutCapture();
    ~CoutCapture();
    CoutCapture(const CoutCapture&) = delete;
    CoutCapture& operator=(const CoutCapture&) = delete;

    std::string Text() const;
    /** Text() split at line ends (without them). */
    std::vector<std::string> Lines() const;

  private:
    std::ostringstream m_Buffer;
    std::streambuf* m_Previous;
  };
}

#endif
