/*
 * Checks that the public queries of an optimizer control reach their protected implementations
 * only if the matching test method allows it. A control with six switches and six call counters is
 * run through all switch combinations. A closed switch must give a neutral result, such as false,
 * 0 or an empty array, and leave its counter at 0.
 */
#include "crgOptimizerControlInterface.h"

#include <gtest/gtest.h>

namespace
{
  using crg::algorithm::OptimizerControlInterface;

  /** Control whose tests are switches and whose implementations count their calls. */
  class SwitchableControl : public OptimizerControlInterface
  {
  public:
    bool stopPossible = false;
    bool iterationKnown = false;
    bool maxKnown = false;
    bool valueKnown = false;
    bool positionKnown = false;
    bool scalesKnown = false;
    // Indexed as stop, current iteration, maximum iterations, value, position, scales. The mask
    // bits and the tests array below follow the same order, so all three must change together.
    mutable int calls[6] = {0, 0, 0, 0, 0, 0};

    bool canStop() const override
    {
      return stopPossible;
    }
    bool hasIterationCount() const override
    {
      return iterationKnown;
    }
    bool hasMaxIterationCount() const override
    {
      return maxKnown;
    }
    bool canMinimize() const override
    {
      return true;
    }
    bool canMaximize() const override
    {
      return false;
    }
    bool isMinimizer() const override
    {
      return true;
    }
    bool isMaximizer() const override
    {
      return false;
    }
    // The direction setters do nothing, so the fixed direction answers above hold whatever is set.
    void setMinimize(bool) override {}
    void setMaximize(bool) override {}
    bool hasCurrentValue() const override
    {
      return valueKnown;
    }
    bool hasCurrentPosition() const override
    {
      return positionKnown;
    }
    bool hasScales() const override
    {
      return scalesKnown;
    }
    std::string getStopConditionDescription() const override
    {
      return "scripted";
    }

  protected:
    bool doStop() override
    {
      // Returns true, so the result of stop() depends on the switch alone.
      ++calls[0];
      return true;
    }
    IterationCountType doGetCurrentIteration() const override
    {
      ++calls[1];
      return 42;
    }
    IterationCountType doGetMaxIterations() const override
    {
      ++calls[2];
      // Needs more than 32 bits; a count narrowed to 32 bits on the way would arrive as 0.
      return 1ull << 40;
    }
    OptimizerMeasureType doGetCurrentValue() const override
    {
      ++calls[3];
      return {1.5, -2.5};
    }
    OptimizerPositionType doGetCurrentPosition() const override
    {
      ++calls[4];
      // Three entries here against two for the scales, so swapped results would differ in size.
      OptimizerPositionType position(3);
      position.Fill(0.25);
      return position;
    }
    OptimizerScalesType doGetScales() const override
    {
      ++calls[5];
      OptimizerScalesType scales(2);
      scales.Fill(4.0);
      return scales;
    }
  };

  // Six switches give 64 masks. Mask 33, for example, opens stop and scales and must end with the
  // counters 1, 0, 0, 0, 0, 2.
  TEST(OptimizerControlInterface, ImplementationsAreReachedOnlyThroughTheirTests)
  {
    for (int mask = 0; mask < 64; ++mask)
    {
      SwitchableControl control;
      control.stopPossible = mask & 1;
      control.iterationKnown = mask & 2;
      control.maxKnown = mask & 4;
      control.valueKnown = mask & 8;
      control.positionKnown = mask & 16;
      control.scalesKnown = mask & 32;

      EXPECT_EQ(control.stop(), control.stopPossible);
      EXPECT_EQ(control.getCurrentIteration(), control.iterationKnown ? 42u : 0u);
      EXPECT_EQ(control.getMaxIterations(), control.maxKnown ? (1ull << 40) : 0u);
      const auto value = control.getCurrentValue();
      EXPECT_EQ(value, control.valueKnown ? (std::vector<double>{1.5, -2.5}) : std::vector<double>());
      EXPECT_EQ(control.getCurrentPosition().size(), control.positionKnown ? 3u : 0u);
      EXPECT_EQ(control.getScales().size(), control.scalesKnown ? 2u : 0u);
      if (control.scalesKnown)
      {
        EXPECT_DOUBLE_EQ(control.getScales()[1], 4.0);
      }

      const bool tests[6] = {control.stopPossible, control.iterationKnown, control.maxKnown,
                             control.valueKnown,   control.positionKnown,  control.scalesKnown};
      for (int i = 0; i < 6; ++i)
      {
        // The scales are queried a second time above when they are known, hence 2 for index 5.
        const int expectedCalls = tests[i] ? (i == 5 ? 2 : 1) : 0;
        EXPECT_EQ(control.calls[i], expectedCalls) << "mask " << mask << " operation " << i;
      }
    }
  }
} // namespace
