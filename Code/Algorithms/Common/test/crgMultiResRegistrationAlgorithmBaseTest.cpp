/*
 * Checks how a multi-resolution algorithm builds, verifies and stores its pair of schedules, one
 * for the moving and one for the target space. A schedule has one row per level and one column per
 * dimension. setResolutionLevels builds default factors and passes them to the virtual
 * setSchedule, which checks the shapes, lets onScheduleChange adjust the new schedules and then
 * stores them. The tests enter at either method and confirm that a refusal or an exception on this
 * path leaves the former schedules in place.
 */
#include "crgMultiResRegistrationAlgorithmBase.h"

#include "crgExceptionDescription.h"
#include "crgExceptionObject.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
  using ScheduleType = crg::algorithm::MultiResRegistrationAlgorithmBase::ScheduleType;

  /** Multi-resolution facet with configurable dimensions that publishes the protected setters. */
  class TestMultiResAlgorithm : public crg::algorithm::MultiResRegistrationAlgorithmBase
  {
  public:
    unsigned int movingDimensions = 3;
    unsigned int targetDimensions = 3;
    // Switches the answer of hasLevelCount, which decides whether getCurrentLevel consults
    // doGetCurrentLevel at all.
    bool levelKnown = true;
    LevelCountType level = 0;
    mutable int levelCalls = 0;
    int scheduleCalls = 0;
    // Runs inside onScheduleChange. While it is empty, schedule changes pass unmodified, so tests
    // can set up their first levels before installing it.
    std::function<void(const ScheduleType&, ScheduleType&, const ScheduleType&, ScheduleType&)> hook;

    DimensionCountType getMovingResolutionDimensions() const override
    {
      return movingDimensions;
    }
    DimensionCountType getTargetResolutionDimensions() const override
    {
      return targetDimensions;
    }
    bool hasLevelCount() const override
    {
      return levelKnown;
    }

    using MultiResRegistrationAlgorithmBase::setResolutionLevels;

    // Counts the call before forwarding it, so a call that the base refuses is counted too. A
    // count that stays the same therefore means that setSchedule was not reached.
    void setSchedule(const ScheduleType& moving, const ScheduleType& target) override
    {
      ++scheduleCalls;
      MultiResRegistrationAlgorithmBase::setSchedule(moving, target);
    }

  protected:
    LevelCountType doGetCurrentLevel() const override
    {
      ++levelCalls;
      return level;
    }

    // The old schedules are read-only, while the new ones are passed as modifiable references so
    // that a subclass can correct them before they are stored.
    void onScheduleChange(const ScheduleType& oldMoving, ScheduleType& newMoving, const ScheduleType& oldTarget,
                          ScheduleType& newTarget) const override
    {
      if (hook)
      {
        hook(oldMoving, newMoving, oldTarget, newTarget);
      }
    }
  };

  // With zero rows there is nothing to fill, which gives an empty schedule that still has a column
  // count.
  ScheduleType makeSchedule(unsigned int rows, unsigned int cols, unsigned int fill)
  {
    ScheduleType schedule(rows, cols);
    schedule.Fill(fill);
    return schedule;
  }

  using crg::testing::descriptionOf;

  TEST(MultiResRegistrationAlgorithmBase, NewAlgorithmHasNoLevels)
  {
    TestMultiResAlgorithm algorithm;
    EXPECT_EQ(algorithm.getResolutionLevels(), 0u);
    EXPECT_EQ(algorithm.getMovingSchedule().rows(), 0u);
    EXPECT_EQ(algorithm.getTargetSchedule().cols(), 0u);
  }

  TEST(MultiResRegistrationAlgorithmBase, CurrentLevelAsksItsTest)
  {
    TestMultiResAlgorithm algorithm;
    algorithm.level = 2;
    EXPECT_EQ(algorithm.getCurrentLevel(), 2u);
    // The member still holds 2, so the 0 returned next comes from the failed test and not from the
    // implementation. The call count of 1 confirms that the implementation was asked just the
    // first time.
    algorithm.levelKnown = false;
    EXPECT_EQ(algorithm.getCurrentLevel(), 0u);
    EXPECT_EQ(algorithm.levelCalls, 1);
  }

  // Row r of n levels holds 2 to the power n-1-r, so three levels give 4, 2, 1. Cases with
  // different moving and target dimensions show that each schedule takes its columns from its own
  // space. With 32 levels the first factor is 2147483648, the highest power of two that a 32-bit
  // unsigned entry can hold.
  TEST(MultiResRegistrationAlgorithmBase, DefaultSchedulesHalveTowardsTheLastLevel)
  {
    struct Case
    {
      unsigned int levels;
      unsigned int movingDims;
      unsigned int targetDims;
    };
    const Case cases[] = {{1, 3, 3}, {3, 3, 3}, {4, 3, 3}, {4, 2, 3}, {32, 3, 2}};
    for (const auto& c : cases)
    {
      TestMultiResAlgorithm algorithm;
      algorithm.movingDimensions = c.movingDims;
      algorithm.targetDimensions = c.targetDims;
      algorithm.setResolutionLevels(c.levels);

      EXPECT_EQ(algorithm.scheduleCalls, 1) << "setSchedule is reached through the virtual table";
      EXPECT_EQ(algorithm.getResolutionLevels(), c.levels);
      const ScheduleType& moving = algorithm.getMovingSchedule();
      const ScheduleType& target = algorithm.getTargetSchedule();
      // The sizes are asserted before the loops, because indexing a smaller matrix would read
      // outside it.
      ASSERT_EQ(moving.rows(), c.levels);
      ASSERT_EQ(moving.cols(), c.movingDims);
      ASSERT_EQ(target.rows(), c.levels);
      ASSERT_EQ(target.cols(), c.targetDims);
      for (unsigned int row = 0; row < c.levels; ++row)
      {
        // The shift runs from levels-1 down to 0 and so stays within 0 to 31 for these cases.
        const unsigned int expected = 1u << (c.levels - 1 - row);
        for (unsigned int col = 0; col < c.movingDims; ++col)
        {
          EXPECT_EQ(moving(row, col), expected) << "levels " << c.levels << " row " << row;
        }
        for (unsigned int col = 0; col < c.targetDims; ++col)
        {
          EXPECT_EQ(target(row, col), expected) << "levels " << c.levels << " row " << row;
        }
      }
    }
  }

  // Compares with written-out factors, so that a mistake shared by the formula in the test above
  // and the implementation would still show.
  TEST(MultiResRegistrationAlgorithmBase, FourLevelsGiveEightFourTwoOne)
  {
    TestMultiResAlgorithm algorithm;
    algorithm.setResolutionLevels(4);
    const unsigned int expected[] = {8, 4, 2, 1};
    for (unsigned int row = 0; row < 4; ++row)
    {
      for (unsigned int col = 0; col < 3; ++col)
      {
        EXPECT_EQ(algorithm.getMovingSchedule()(row, col), expected[row]);
        EXPECT_EQ(algorithm.getTargetSchedule()(row, col), expected[row]);
      }
    }
  }

  // Both limits are tested from outside: 0 is below the smallest count and 33 would need a first
  // factor of 2 to the power 32.
  TEST(MultiResRegistrationAlgorithmBase, RefusedLevelCountsKeepTheSchedules)
  {
    TestMultiResAlgorithm algorithm;
    algorithm.setResolutionLevels(2);

    EXPECT_EQ(descriptionOf([&] { algorithm.setResolutionLevels(0); }),
              "Exception: Error. Cannot set resolution level; passed level is 0.");
    // Factors of more than 32 levels do not fit the unsigned 32-bit entries.
    EXPECT_NE(descriptionOf([&] { algorithm.setResolutionLevels(33); }).find("exceeds the maximum of 32"),
              std::string::npos);

    EXPECT_EQ(algorithm.getResolutionLevels(), 2u);
    EXPECT_EQ(algorithm.getMovingSchedule()(0, 0), 2u);
    // The one call stems from the accepted two levels, so both bad counts are refused before
    // setSchedule is reached.
    EXPECT_EQ(algorithm.scheduleCalls, 1);
  }

  // Columns of the moving schedule are checked first, then those of the target schedule, then the
  // equality of the row counts. The third case breaks both column counts and must report the
  // moving one; the last has correct columns, so the row check is reached.
  TEST(MultiResRegistrationAlgorithmBase, ScheduleChecksInOrder)
  {
    struct Case
    {
      const char* label;
      ScheduleType moving;
      ScheduleType target;
      std::string expected;
    };
    const Case cases[] = {
      {"moving columns", makeSchedule(3, 2, 1), makeSchedule(3, 3, 1),
       "Exception: Error. Schedule of moving information space has wrong dimension (column count). Dimension: 3; "
       "columns: 2"},
      {"target columns", makeSchedule(3, 3, 1), makeSchedule(3, 4, 1),
       "Exception: Error. Schedule of target information space has wrong dimension (column count). Dimension: 3; "
       "columns: 4"},
      {"moving before target", makeSchedule(3, 1, 1), makeSchedule(3, 5, 1),
       "Exception: Error. Schedule of moving information space has wrong dimension (column count). Dimension: 3; "
       "columns: 1"},
      {"row counts", makeSchedule(3, 3, 1), makeSchedule(2, 3, 1),
       "Exception: Error. Schedules have different level count (rows). moving: 3; 2"},
    };
    for (const auto& c : cases)
    {
      TestMultiResAlgorithm algorithm;
      // A valid one-level state gives the checks after the refusal something to find unchanged.
      algorithm.setResolutionLevels(1);
      int hookCalls = 0;
      // Installed after the setup call, so the counter covers the refused call alone. It must stay
      // 0, as the hook comes after the checks.
      algorithm.hook = [&](const ScheduleType&, ScheduleType&, const ScheduleType&, ScheduleType&) { ++hookCalls; };

      EXPECT_EQ(descriptionOf([&] { algorithm.setSchedule(c.moving, c.target); }), c.expected) << c.label;
      EXPECT_EQ(hookCalls, 0) << c.label;
      EXPECT_EQ(algorithm.getResolutionLevels(), 1u) << c.label;
      EXPECT_EQ(algorithm.getTargetSchedule().rows(), 1u) << c.label;
    }
  }

  // Zero rows on both sides are equal row counts, and three columns match the dimensions, so the
  // schedules are accepted. The level count becomes 0 this way, although setResolutionLevels
  // refuses 0.
  TEST(MultiResRegistrationAlgorithmBase, EmptySchedulesPassTheChecks)
  {
    TestMultiResAlgorithm algorithm;
    algorithm.setResolutionLevels(3);
    algorithm.setSchedule(makeSchedule(0, 3, 1), makeSchedule(0, 3, 1));
    EXPECT_EQ(algorithm.getResolutionLevels(), 0u);
  }

  TEST(MultiResRegistrationAlgorithmBase, HookSeesOldSchedulesAndMayAdjustNewOnes)
  {
    TestMultiResAlgorithm algorithm;
    algorithm.setResolutionLevels(2);
    algorithm.hook = [](const ScheduleType& oldMoving, ScheduleType& newMoving, const ScheduleType& oldTarget,
                        ScheduleType& newTarget) {
      // The two former levels hold the factors 2 and 1, which is why the old target schedule
      // starts with 2.
      EXPECT_EQ(oldMoving.rows(), 2u);
      EXPECT_EQ(oldTarget(0, 0), 2u);
      // Each new schedule is changed in a different entry, so a mix-up of the two would show in
      // the stored values.
      newMoving(0, 0) = 7;
      newTarget(1, 2) = 9;
    };
    const ScheduleType moving = makeSchedule(3, 3, 1);
    const ScheduleType target = makeSchedule(3, 3, 1);
    algorithm.setSchedule(moving, target);

    EXPECT_EQ(moving(0, 0), 1u) << "the caller's schedule is not touched";
    EXPECT_EQ(algorithm.getResolutionLevels(), 3u);
    EXPECT_EQ(algorithm.getMovingSchedule()(0, 0), 7u);
    EXPECT_EQ(algorithm.getTargetSchedule()(1, 2), 9u);
    EXPECT_EQ(algorithm.getTargetSchedule()(0, 0), 1u);
  }

  TEST(MultiResRegistrationAlgorithmBase, ThrowingHookKeepsTheSchedules)
  {
    TestMultiResAlgorithm algorithm;
    algorithm.setResolutionLevels(2);
    algorithm.hook = [](const ScheduleType&, ScheduleType& newMoving, const ScheduleType&, ScheduleType&) {
      // Changes the new schedule before throwing. If the hook worked on the stored schedule
      // directly, the first entry would be 5 afterwards instead of 2.
      newMoving.Fill(5);
      throw std::runtime_error("refused");
    };
    // The exception travels from the hook through setSchedule and setResolutionLevels to the
    // caller without being converted.
    EXPECT_THROW(algorithm.setResolutionLevels(4), std::runtime_error);
    EXPECT_EQ(algorithm.getResolutionLevels(), 2u);
    EXPECT_EQ(algorithm.getMovingSchedule()(0, 0), 2u);
  }
} // namespace
