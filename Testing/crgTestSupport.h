#ifndef CRG_TEST_SUPPORT_H
#define CRG_TEST_SUPPORT_H

#include <functional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace crg::testing
{
  /**
   * Creates a fresh temporary directory, makes it the working directory, runs
   * the tests (given the directory) and removes the directory afterwards
   * unless $CRG_KEEP_TEST_DIRS is set. The shared body of the test mains.
   */
  int runInTemporaryDirectory(const std::function<int(const std::string& directory)>& runTests);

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
