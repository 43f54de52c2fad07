/*
 * Checks that the public iteration getters call their do-operation only when the matching
 * has-query says yes, and return 0 otherwise. A scripted subclass supplies the answers and counts
 * the calls, and one test runs it through the four combinations of the two queries.
 */
#include "crgIterativeAlgorithmBase.h"

#include <gtest/gtest.h>

namespace
{
  /** Reports scripted counts and counts how often each do-operation is reached. */
  class ScriptedIterativeAlgorithm : public crg::algorithm::IterativeAlgorithmBase
  {
  public:
    bool hasCurrent = false;
    bool hasMax = false;
    IterationCountType current = 0;
    IterationCountType maximum = 0;
    // Mutable because the do-operations that count here are const.
    mutable int currentCalls = 0;
    mutable int maxCalls = 0;

    bool hasIterationCount() const override
    {
      return hasCurrent;
    }
    bool hasMaxIterationCount() const override
    {
      return hasMax;
    }

  protected:
    IterationCountType doGetCurrentIteration() const override
    {
      ++currentCalls;
      return current;
    }
    IterationCountType doGetMaxIterations() const override
    {
      ++maxCalls;
      return maximum;
    }
  };

  TEST(IterativeAlgorithmBase, GettersAskTheirTestOnEveryCall)
  {
    struct Case
    {
      bool hasCurrent;
      bool hasMax;
    };
    const Case cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& c : cases)
    {
      ScriptedIterativeAlgorithm algorithm;
      // Both values differ from 0, so a value returned despite a negative query cannot pass for
      // the default.
      algorithm.current = 17;
      algorithm.maximum = 0xFFFFFFFFFFull; // wider than 32 bits
      algorithm.hasCurrent = c.hasCurrent;
      algorithm.hasMax = c.hasMax;

      EXPECT_EQ(algorithm.getCurrentIteration(), c.hasCurrent ? 17u : 0u);
      EXPECT_EQ(algorithm.getMaxIterations(), c.hasMax ? 0xFFFFFFFFFFull : 0u);
      // The counters show that a refused query does not reach the do-operation at all.
      EXPECT_EQ(algorithm.currentCalls, c.hasCurrent ? 1 : 0);
      EXPECT_EQ(algorithm.maxCalls, c.hasMax ? 1 : 0);

      // The test is asked again on the next call.
      algorithm.hasCurrent = !c.hasCurrent;
      // For {true, false} the first call gave 17 and this one must give 0; a remembered answer
      // would fail.
      EXPECT_EQ(algorithm.getCurrentIteration(), c.hasCurrent ? 0u : 17u);
    }
  }
} // namespace
