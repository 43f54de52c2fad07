// The memory check before large allocations: sizes beyond what the process
// may still allocate are refused with the size and the limit, others pass.
#include "vrexMemoryLimit.h"

#include "vrexException.h"

#include <crgAddressSpaceLimit.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <algorithm>
#include <fstream>
#include <limits>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
std::string RefusalOf(double bytes)
{
  try
  {
    vrex::CheckMemoryFor(bytes, "The test data");
  }
  catch (const vrex::Exception& e)
  {
    return e.GetDescription();
  }
  return std::string();
}

TEST(vrexMemoryLimit, SizesNoMachineHoldsAreRefusedWithTheSize)
{
  const struct
  {
    double bytes;
    const char* text;
  } cases[] = {
    { 1e30, "The test data would need 1000000000000000019884624838656 bytes, more than the " },
    { -1.0, "The test data would need -1 bytes" },
    { std::numeric_limits<double>::infinity(), "The test data would need inf bytes" },
    { std::numeric_limits<double>::quiet_NaN(), "The test data would need nan bytes" },
  };
  for (const auto& c : cases)
  {
    const std::string text = RefusalOf(c.bytes);
    EXPECT_EQ(0u, text.find(c.text)) << text;
  }
  EXPECT_EQ("", RefusalOf(0.0));
  EXPECT_EQ("", RefusalOf(1e6));
}

// Without a limit, what is left is the physical memory the machine still has
// available, as /proc/meminfo tells it, and the figures say so.
TEST(vrexMemoryLimit, WhatIsLeftIsAtMostThePhysicalMemoryAvailable)
{
  std::ifstream meminfo("/proc/meminfo");
  std::uint64_t availableKilobytes = 0;
  for (std::string key; meminfo >> key;)
    if (key == "MemAvailable:" && (meminfo >> availableKilobytes))
      break;
  if (availableKilobytes == 0)
    GTEST_SKIP() << "the kernel tells no available memory";
  const vrex::MemoryFigures figures = vrex::CurrentMemoryFigures();
  ASSERT_GT(figures.physicalAvailable, 0u);
  EXPECT_LE(figures.physicalAvailable, figures.physical);
  // The machine's available memory moves while other programs run: what is
  // left is measured between two looks at it.
  const std::uint64_t left = vrex::MemoryLeftBytes();
  EXPECT_LE(left, std::max(figures.physicalAvailable, vrex::CurrentMemoryFigures().physicalAvailable));
  if (figures.processLimit == 0)
  {
    // "(<digits> bytes of physical memory available)"
    const std::string text = vrex::MemoryFiguresText();
    const std::string tail = " bytes of physical memory available)";
    ASSERT_GT(text.size(), tail.size() + 1) << text;
    EXPECT_EQ('(', text.front()) << text;
    EXPECT_EQ(tail, text.substr(text.size() - tail.size())) << text;
    EXPECT_EQ(std::string::npos, text.substr(1, text.size() - tail.size() - 1).find_first_not_of("0123456789"))
      << text;
  }
  // The kernel's figure moves with every other program; within a gigabyte.
  const double kernel = static_cast<double>(availableKilobytes) * 1024.0;
  EXPECT_LT(std::abs(static_cast<double>(figures.physicalAvailable) - kernel), 1e9);
}

// A child process limited to 1 GiB of address space beyond what it holds:
// 2 GB are refused as more than the program may still take, 100 MB pass.
TEST(vrexMemoryLimit, TheAddressSpaceLimitLeavesWhatTheProcessDoesNotHold)
{
  if (crg::testing::underSanitizer)
    GTEST_SKIP() << "a sanitizer's shadow memory needs an unlimited address space";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0)
  {
    if (!crg::testing::limitAddressSpace(std::uint64_t(1) << 30))
      _exit(2);
    const std::string refused = RefusalOf(2e9);
    const bool refusedRight =
      refused.find("The test data would need 2000000000 bytes, more than the ") == 0 &&
      refused.find(" bytes of memory this program may still take (its address-space limit of ") != std::string::npos;
    // What is left is the limit less what the process holds, whatever the
    // machine's memory.
    const vrex::MemoryFigures figures = vrex::CurrentMemoryFigures();
    const std::uint64_t left = vrex::MemoryLeftBytes();
    const bool leftRight = figures.processLimit > figures.addressSpace &&
                           left <= figures.processLimit - figures.addressSpace &&
                           (figures.physicalAvailable == 0 || left <= figures.physicalAvailable) &&
                           left >= (std::uint64_t(1) << 29);
    _exit(refusedRight && leftRight && RefusalOf(1e8).empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
}
} // namespace
