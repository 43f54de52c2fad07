#ifndef CRG_TEST_SUPPORT_H
#define CRG_TEST_SUPPORT_H

#include <string>

namespace crg::testing
{
  /** The fresh temporary directory the test process started in. */
  const std::string& testWorkingDirectory();

  /** Reads a whole file; throws std::runtime_error when it cannot be opened. */
  std::string readFile(const std::string& path);
}

#endif
