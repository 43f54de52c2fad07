/*
 * Checks the mapping between time points and time steps for two kinds of time geometry: one with a
 * first time point and a constant step duration, and one with separate bounds for each step. Both
 * give a shared boundary to the later step and send times outside the range to the nearest end
 * step. The tests also cover rounding at large values, refused input that must leave the old state
 * in place, and which geometry objects the steps own or share.
 */
#include "vrexArbitraryTimeGeometry.h"
#include "vrexException.h"
#include "vrexGeometry3D.h"
#include "vrexProportionalTimeGeometry.h"

#include <gtest/gtest.h>

namespace
{
// A cube from 0 to size on each axis; the bounds are pairs of minimum and maximum.
vrex::Geometry3D::Pointer Box(double size)
{
  auto geometry = vrex::Geometry3D::New();
  const double bounds[6] = { 0, size, 0, size, 0, size };
  geometry->SetBounds(bounds);
  return geometry;
}

// The start of every step maps back to the step, whatever the rounding of
// first + duration * step; checked for ordinary origins and durations (in
// ms), and for an arbitrary geometry with the same bounds.
TEST(vrexProportionalTimeGeometry, EveryStepStartMapsToItsStep)
{
  // Each of the 16 combinations makes 1 + 2 + ... + 1000 = 500500 lookups, since the steps are
  // checked again after each growth.
  for (const double origin : { 0.0, 0.51, 10.0, 1e6 })
    for (const double duration : { 1.0, 3.7, 100.1, 1e-3 })
    {
      auto time = vrex::ProportionalTimeGeometry::New();
      time->Initialize(Box(1), 1);
      time->SetFirstTimePoint(origin);
      time->SetStepDuration(duration);
      auto arbitrary = vrex::ArbitraryTimeGeometry::New();
      for (vrex::TimeStepType steps = 1; steps <= 1000; ++steps)
      {
        time->Expand(steps);
        // Takes over the computed bounds unchanged. The end of a step may not lie beyond the start
        // of the next one, or the append would throw for an overlap.
        arbitrary->AppendNewTimeStepClone(Box(1), time->GetMinimumTimePoint(steps - 1),
                                          time->GetMaximumTimePoint(steps - 1));
        // Dividing the rounded start by the duration can land just below s, and plain truncation
        // would then give s - 1.
        for (vrex::TimeStepType s = 0; s < steps; ++s)
          ASSERT_EQ(s, time->TimePointToTimeStep(time->GetMinimumTimePoint(s)))
            << "origin " << origin << ", duration " << duration << ", " << steps << " steps";
      }
      for (vrex::TimeStepType s = 0; s < 1000; ++s)
        ASSERT_EQ(s, arbitrary->TimePointToTimeStep(arbitrary->GetMinimumTimePoint(s)))
          << "origin " << origin << ", duration " << duration;
    }
}

// A duration that the first time point absorbs leaves every step empty.
TEST(vrexProportionalTimeGeometry, StepsWithoutLengthAreRefused)
{
  auto time = vrex::ProportionalTimeGeometry::New();
  time->Initialize(Box(1), 3);
  // The duration has to come first: next to 1e20 the default duration of 1 would vanish and the
  // time point would be refused.
  time->SetStepDuration(1e6);
  time->SetFirstTimePoint(1e20);
  EXPECT_EQ(1u, time->TimePointToTimeStep(time->GetMinimumTimePoint(1)));
  // Neighbouring doubles near 1e20 are 16384 apart. Adding 1e6 still moves the value, adding 1
  // does not, so the setter throws and keeps the old duration.
  EXPECT_THROW(time->SetStepDuration(1.0), vrex::Exception);
  EXPECT_EQ(1e6, time->GetStepDuration());
  // The order is reversed on the way back, because a duration of 1 is only accepted once the first
  // time point is small again.
  time->SetFirstTimePoint(0.0);
  time->SetStepDuration(1.0);
  // Near 1e17 doubles are 16 apart, so a step of 1 has no length there, while the 1024 used below
  // spans 64 such gaps.
  EXPECT_THROW(time->SetFirstTimePoint(1e17), vrex::Exception);
  EXPECT_EQ(0.0, time->GetFirstTimePoint());
  // Set together, a far first time point takes the duration it comes with.
  time->SetFirstTimePointAndStepDuration(1e17, 1024);
  EXPECT_EQ(1e17 + 2048, time->GetMinimumTimePoint(2));
  EXPECT_EQ(2u, time->TimePointToTimeStep(1e17 + 2048));
  EXPECT_THROW(time->SetFirstTimePointAndStepDuration(1e20, 1024), vrex::Exception);
  EXPECT_THROW(time->SetFirstTimePointAndStepDuration(0, -1), vrex::Exception);
  // The two refused calls changed neither value; a half-applied pair would show up here.
  EXPECT_EQ(1e17, time->GetFirstTimePoint());
  EXPECT_EQ(1024, time->GetStepDuration());
}

TEST(vrexProportionalTimeGeometry, StepsAndTimePoints)
{
  auto time = vrex::ProportionalTimeGeometry::New();
  time->Initialize(Box(2), 4);
  time->SetFirstTimePoint(10);
  time->SetStepDuration(2.5);
  EXPECT_EQ(4u, time->CountTimeSteps());
  EXPECT_EQ(10.0, time->GetMinimumTimePoint());
  EXPECT_EQ(20.0, time->GetMaximumTimePoint());
  EXPECT_EQ(12.5, time->GetMinimumTimePoint(1));
  EXPECT_EQ(15.0, time->GetMaximumTimePoint(1));
  // Steps start at 10, 12.5, 15 and 17.5. The boundary 12.5 belongs to step 1, 17.6 falls into
  // step 3, the end 20 counts as the last step, and 0 and 99 are clamped to the ends.
  const struct
  {
    double tp;
    vrex::TimeStepType step;
  } cases[] = { { 0, 0 }, { 10, 0 }, { 12.49, 0 }, { 12.5, 1 }, { 17.6, 3 }, { 20, 3 }, { 99, 3 } };
  for (const auto& c : cases)
    EXPECT_EQ(c.step, time->TimePointToTimeStep(c.tp)) << c.tp;
  EXPECT_EQ(15.0, time->TimeStepToTimePoint(2));
  EXPECT_TRUE(time->IsValidTimePoint(20));
  EXPECT_FALSE(time->IsValidTimePoint(9.9));
  EXPECT_FALSE(time->IsValidTimeStep(4));
  // For a step past the end, the geometry getter answers with null whereas the time point getter
  // throws.
  EXPECT_EQ(nullptr, time->GetGeometryForTimeStep(4));
  EXPECT_THROW(time->GetMinimumTimePoint(4), vrex::Exception);
  EXPECT_THROW(time->SetStepDuration(0), vrex::Exception);
  // Defaults.
  auto plain = vrex::ProportionalTimeGeometry::New();
  plain->Initialize(1);
  EXPECT_EQ(0.0, plain->GetMinimumTimePoint(0));
  EXPECT_EQ(1.0, plain->GetMaximumTimePoint(0));
}

TEST(vrexProportionalTimeGeometry, StepsOwnTheirGeometries)
{
  auto time = vrex::ProportionalTimeGeometry::New();
  auto geometry = Box(2);
  time->Initialize(geometry, 3);
  // Initialize gives each step its own clone, so neither the caller's geometry nor that of a
  // neighbouring step is shared.
  EXPECT_NE(geometry.GetPointer(), time->GetGeometryForTimeStep(0).GetPointer());
  EXPECT_NE(time->GetGeometryForTimeStep(0), time->GetGeometryForTimeStep(1));
  auto replacement = Box(5);
  time->SetTimeStepGeometry(replacement, 1);
  // SetTimeStepGeometry stores the very object it is given, unlike Initialize. That is why moving
  // the replacement below also moves step 1.
  EXPECT_EQ(replacement.GetPointer(), time->GetGeometryForTimeStep(1).GetPointer());
  EXPECT_THROW(time->SetTimeStepGeometry(replacement, 7), vrex::Exception);
  EXPECT_THROW(time->SetTimeStepGeometry(nullptr, 0), vrex::Exception);
  // A change inside a step's geometry makes the time geometry newer.
  const auto t0 = time->GetMTime();
  replacement->SetOrigin(vrex::Point3D(1, 1, 1));
  EXPECT_GT(time->GetMTime(), t0);
  time->Update();
  const auto box = time->GetBoundingBoxInWorld();
  // The box covers all steps together: the minimum 0 comes from the steps that stayed at the
  // origin.
  EXPECT_EQ(0.0, box[0]);
  EXPECT_EQ(6.0, box[1]); // step 1: origin 1, extent 5
  time->Expand(5);
  EXPECT_EQ(5u, time->CountTimeSteps());
  // Five steps of the default duration 1, starting at 0.
  EXPECT_EQ(5.0, time->GetMaximumTimePoint());
  time->ReplaceTimeStepGeometries(Box(1));
  // Step 4 was added by Expand, so the replacement reaches the later steps too.
  EXPECT_EQ(1.0, time->GetGeometryForTimeStep(4)->GetExtent(0));
}

TEST(vrexArbitraryTimeGeometry, BoundsAndLookup)
{
  auto time = vrex::ArbitraryTimeGeometry::New();
  time->AppendNewTimeStepClone(Box(1), 2, 3.5);
  time->AppendNewTimeStepClone(Box(1), 3.5, 10);
  time->AppendNewTimeStepClone(Box(1), 10, 12);
  EXPECT_EQ(3u, time->CountTimeSteps());
  EXPECT_EQ(2.0, time->GetMinimumTimePoint());
  EXPECT_EQ(12.0, time->GetMaximumTimePoint());
  // The steps last 1.5, 6.5 and 2. At 3.5 step 0 ends and step 1 begins, and the later step wins;
  // 0 and 50 lie outside and go to the first and last step.
  const struct
  {
    double tp;
    vrex::TimeStepType step;
  } cases[] = { { 0, 0 }, { 2, 0 }, { 3.49, 0 }, { 3.5, 1 }, { 9.99, 1 }, { 10, 2 }, { 12, 2 }, { 50, 2 } };
  for (const auto& c : cases)
    EXPECT_EQ(c.step, time->TimePointToTimeStep(c.tp)) << c.tp;
  EXPECT_EQ(3.5, time->GetTimeBounds(1)[0]);
  EXPECT_EQ(10.0, time->GetTimeBounds(1)[1]);

  // Clones keep every step's bounds and own copies of the geometries.
  vrex::TimeGeometry::Pointer clone = time->Clone();
  ASSERT_EQ(3u, clone->CountTimeSteps());
  for (vrex::TimeStepType t = 0; t < 3; ++t)
  {
    EXPECT_EQ(time->GetTimeBounds(t), clone->GetTimeBounds(t));
    EXPECT_NE(time->GetGeometryForTimeStep(t), clone->GetGeometryForTimeStep(t));
  }
  // The last step runs from 10 to 12, so the added one runs from 12 to 14.
  time->Expand(4);
  EXPECT_EQ(14.0, time->GetMaximumTimePoint(3)); // as long as the last step
}

TEST(vrexArbitraryTimeGeometry, RefusesBoundsThatDoNotIncrease)
{
  auto time = vrex::ArbitraryTimeGeometry::New();
  time->AppendNewTimeStepClone(Box(1), 0, 1);
  EXPECT_THROW(time->AppendNewTimeStepClone(Box(1), 0.5, 2), vrex::Exception); // overlaps
  EXPECT_THROW(time->AppendNewTimeStepClone(Box(1), 2, 2), vrex::Exception);   // empty
  EXPECT_THROW(time->AppendNewTimeStepClone(Box(1), 3, 2), vrex::Exception);   // reversed
  EXPECT_THROW(time->AppendNewTimeStep(nullptr, 1, 2), vrex::Exception);
  // The four refused calls added no step.
  EXPECT_EQ(1u, time->CountTimeSteps());
  time->AppendNewTimeStepClone(Box(1), 1.5, 2); // a gap is fine
  EXPECT_EQ(2u, time->CountTimeSteps());
  time->ClearAllGeometries();
  EXPECT_EQ(0u, time->CountTimeSteps());
  EXPECT_FALSE(time->IsValid());
}
} // namespace
