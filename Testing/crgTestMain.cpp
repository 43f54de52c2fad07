/*
 * Runs a plain GoogleTest program's tests inside a fresh temporary working directory.
 */
#include "crgTestSupport.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  return crg::testing::runInTemporaryDirectory([](const std::string&) { return RUN_ALL_TESTS(); });
}
