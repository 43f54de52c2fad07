// A library loaded and closed at run time, built like an algorithm library
// (hidden visibility, only its entry point exported): it is the first user of
// the process-wide kernel-inverter and kernel-combinator stacks.
#include "crgKernelStackScenario.h"

#include <cstring>

extern "C"
{
  /** Runs the kernel-stack scenario; copies its failure lines (empty when all
   * checks hold) into the buffer and answers whether all checks held. */
  __attribute__((visibility("default"))) bool crgKernelStackTestRunScenario(char* failures, std::size_t size)
  {
    std::string text;
    try
    {
      text = crg::testing::exerciseKernelStacks();
    }
    catch (const std::exception& e)
    {
      text = std::string("exception: ") + e.what();
    }
    if (size > 0)
    {
      std::strncpy(failures, text.c_str(), size - 1);
      failures[size - 1] = '\0';
    }
    return text.empty();
  }
}
