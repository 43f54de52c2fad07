/*
 * Gives a test process a directory of its own and offers small helpers for reading files and
 * capturing std::cout. The path is stored before the tests run, so testWorkingDirectory() is empty
 * until then. CoutCapture swaps the stream buffer of std::cout and restores the old one at its
 * end, so nested captures must end in reverse order.
 */
#include "crgTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include <unistd.h>

namespace crg::testing
{
  std::string& workingDirectoryStorage()
  {
    static std::string dir;
    return dir;
  }

  int runInTemporaryDirectory(const std::function<int(const std::string& directory)>& runTests)
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "crgtest-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real path from here on.
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0)
    {
      std::cerr << "cannot create a temporary working directory" << std::endl;
      return 2;
    }
    workingDirectoryStorage() = pattern;

    const int result = runTests(pattern);

    if (std::getenv("CRG_KEEP_TEST_DIRS") == nullptr)
    {
      // Stay in the directory: entries written late in process exit (the
      // logbook flushes then) must not land in a shared folder.
      std::error_code ec;
      // The error_code overload does not throw, so a failed removal leaves the test result as it
      // is.
      std::filesystem::remove_all(pattern, ec);
    }
    return result;
  }

  const std::string& testWorkingDirectory()
  {
    return workingDirectoryStorage();
  }

  std::string readFile(const std::string& path)
  {
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
      throw std::runtime_error("cannot open " + path);
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  CoutCapture::CoutCapture() : m_Previous(std::cout.rdbuf(m_Buffer.rdbuf())) {}

  CoutCapture::~CoutCapture()
  {
    std::cout.rdbuf(m_Previous);
  }

  std::string CoutCapture::Text() const
  {
    return m_Buffer.str();
  }

  std::vector<std::string> CoutCapture::Lines() const
  {
    std::vector<std::string> lines;
    std::istringstream in(m_Buffer.str());
    std::string line;
    // A last line without a line end still counts; a final line end adds no empty line.
    while (std::getline(in, line))
    {
      lines.push_back(line);
    }
    return lines;
  }
}
