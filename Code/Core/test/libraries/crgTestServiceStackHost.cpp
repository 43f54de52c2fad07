#include "crgTestServiceStack.h"

#include <atomic>

// The one process-wide instance of the test stack.
crgDefineStaticServiceStackMacro(crg::testing::TestStaticServiceStack)

namespace crg
{
  namespace testing
  {
    namespace
    {
      std::atomic<int> loadRuns{ 0 };
    }

    void TestLoadPolicy::doLoading()
    {
      ++loadRuns;
      addProvider(TestProvider::New("even"));
      addProvider(TestProvider::New("large"));
    }

    int testLoadPolicyRuns()
    {
      return loadRuns.load();
    }
  } // namespace testing
} // namespace crg
