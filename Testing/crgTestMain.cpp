#include "crgTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include <unistd.h>

namespace crg::testing
{
  std::string& workingDirectoryStorage();
}

int main(int argc, char** argv)
{
  ::testing::InitGoogleTest(&argc, argv);

  std::string pattern = (std::filesystem::temp_directory_path() / "crgtest-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0)
  {
    std::cerr << "cannot create a temporary working directory" << std::endl;
    return 2;
  }
  crg::testing::workingDirectoryStorage() = pattern;

  const int result = RUN_ALL_TESTS();

  if (std::getenv("CRG_KEEP_TEST_DIRS") == nullptr)
  {
    // Stay in the directory: entries written late in process exit (the
    // logbook flushes then) must not land in a shared folder.
    std::error_code ec;
    std::filesystem::remove_all(pattern, ec);
  }
  return result;
}
