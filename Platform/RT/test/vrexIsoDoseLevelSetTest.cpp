/*
 * Checks single iso-dose levels and the sorted set that holds them. The helpers build levels and
 * read a set back as plain vectors of doses and reds, so that one comparison covers count, order
 * and content. A table of steps drives one set through insertions, replacements and deletions, and
 * the other tests cover rounding of summed doses, independence of copies and sorting of random
 * input.
 */
#include "vrexException.h"
#include "vrexIsoDoseLevelSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
vrex::Color MakeColor(float r, float g, float b)
{
  vrex::Color color;
  color.Set(r, g, b);
  return color;
}

// Turns the colour wash off, unlike the default of a new level, so a copy that lost its flags
// would show; red is the mark by which tests tell levels of equal dose apart.
vrex::IsoDoseLevel::Pointer MakeLevel(vrex::DoseValueRel dose, float red = 0.0f)
{
  return vrex::IsoDoseLevel::New(dose, MakeColor(red, 0.5f, 1.0f), true, false);
}

std::vector<vrex::DoseValueRel> DosesOf(const vrex::IsoDoseLevelSet* set)
{
  std::vector<vrex::DoseValueRel> doses;
  for (vrex::IsoDoseLevelSet::SizeType i = 0; i < set->Size(); ++i)
    doses.push_back(set->GetIsoDoseLevel(i)->GetDoseValue());
  return doses;
}

// Doses alone cannot show whether a level of exactly equal dose was replaced or kept; the reds
// can.
std::vector<float> RedsOf(const vrex::IsoDoseLevelSet* set)
{
  std::vector<float> reds;
  for (vrex::IsoDoseLevelSet::SizeType i = 0; i < set->Size(); ++i)
    reds.push_back(set->GetIsoDoseLevel(i)->GetColor().GetRed());
  return reds;
}
} // namespace

TEST(IsoDoseLevel, NewLevelsCarryTheirValuesAndDefaults)
{
  const auto plain = vrex::IsoDoseLevel::New();
  EXPECT_EQ(plain->GetDoseValue(), 0.0);
  EXPECT_EQ(plain->GetColor(), MakeColor(0, 0, 0));
  EXPECT_TRUE(plain->GetVisibleIsoLine());
  EXPECT_TRUE(plain->GetVisibleColorWash());

  const auto level = vrex::IsoDoseLevel::New(0.95, MakeColor(1.0f, 0.25f, 0.0f), false, true);
  EXPECT_EQ(level->GetDoseValue(), 0.95);
  EXPECT_EQ(level->GetColor(), MakeColor(1.0f, 0.25f, 0.0f));
  EXPECT_FALSE(level->GetVisibleIsoLine());
  EXPECT_TRUE(level->GetVisibleColorWash());
  EXPECT_STREQ(level->GetNameOfClass(), "IsoDoseLevel");
}

TEST(IsoDoseLevel, ACloneChangesWithoutTouchingTheOriginal)
{
  const auto original = vrex::IsoDoseLevel::New(0.5, MakeColor(0.1f, 0.2f, 0.3f), true, false);
  const auto clone = original->Clone();
  // Stops here if both pointers name one object, since the independence checks below would then
  // mean nothing.
  ASSERT_NE(clone.GetPointer(), original.GetPointer());
  EXPECT_EQ(clone->GetDoseValue(), 0.5);
  EXPECT_EQ(clone->GetColor(), MakeColor(0.1f, 0.2f, 0.3f));
  EXPECT_TRUE(clone->GetVisibleIsoLine());
  EXPECT_FALSE(clone->GetVisibleColorWash());

  // Gives each field a value other than the original's, so that any state shared between the two
  // would show in the original.
  clone->SetDoseValue(0.7);
  clone->SetColor(MakeColor(0.9f, 0.8f, 0.7f));
  clone->SetVisibleIsoLine(false);
  clone->SetVisibleColorWash(true);
  EXPECT_EQ(original->GetDoseValue(), 0.5);
  EXPECT_EQ(original->GetColor(), MakeColor(0.1f, 0.2f, 0.3f));
  EXPECT_TRUE(original->GetVisibleIsoLine());
  EXPECT_FALSE(original->GetVisibleColorWash());
  EXPECT_EQ(clone->GetDoseValue(), 0.7);
  EXPECT_EQ(clone->GetColor(), MakeColor(0.9f, 0.8f, 0.7f));
}

TEST(IsoDoseLevelSet, SetOperations)
{
  struct Step
  {
    const char* what;
    enum
    {
      Set,
      Delete
    } kind;
    vrex::DoseValueRel dose; // Set: the dose of the new level
    float red;               // Set: its colour's red, to tell levels apart
    std::size_t index;       // Delete: the position
    // The whole expected content after the step, compared exactly and not within the dose
    // tolerance.
    std::vector<vrex::DoseValueRel> doses;
    std::vector<float> reds;
  };
  // The steps run in order on one set, so each row builds on the result of the row before. In the
  // row for 0.8 + 0.9e-9 the new level takes over position 2 and its slightly different dose is
  // stored as well. A dose 2e-9 above 1.1 is outside the tolerance and becomes a fifth level,
  // which the next row deletes at index 4.
  const std::vector<Step> steps = {
    {"first level", Step::Set, 0.5, 0.1f, 0, {0.5}, {0.1f}},
    {"below the first", Step::Set, 0.2, 0.2f, 0, {0.2, 0.5}, {0.2f, 0.1f}},
    {"above all", Step::Set, 1.1, 0.3f, 0, {0.2, 0.5, 1.1}, {0.2f, 0.1f, 0.3f}},
    {"in between", Step::Set, 0.8, 0.4f, 0, {0.2, 0.5, 0.8, 1.1}, {0.2f, 0.1f, 0.4f, 0.3f}},
    {"replace 0.5", Step::Set, 0.5, 0.5f, 0, {0.2, 0.5, 0.8, 1.1}, {0.2f, 0.5f, 0.4f, 0.3f}},
    {"replace 0.8 within 1e-9", Step::Set, 0.8 + 0.9e-9, 0.6f, 0, {0.2, 0.5, 0.8 + 0.9e-9, 1.1},
     {0.2f, 0.5f, 0.6f, 0.3f}},
    {"2e-9 off is another dose", Step::Set, 1.1 + 2e-9, 0.7f, 0, {0.2, 0.5, 0.8 + 0.9e-9, 1.1, 1.1 + 2e-9},
     {0.2f, 0.5f, 0.6f, 0.3f, 0.7f}},
    {"delete the last", Step::Delete, 0, 0, 4, {0.2, 0.5, 0.8 + 0.9e-9, 1.1}, {0.2f, 0.5f, 0.6f, 0.3f}},
    {"delete the first", Step::Delete, 0, 0, 0, {0.5, 0.8 + 0.9e-9, 1.1}, {0.5f, 0.6f, 0.3f}},
    {"delete beyond the end", Step::Delete, 0, 0, 3, {0.5, 0.8 + 0.9e-9, 1.1}, {0.5f, 0.6f, 0.3f}},
  };
  const auto set = vrex::IsoDoseLevelSet::New();
  EXPECT_EQ(set->Size(), 0u);
  for (const Step& step : steps)
  {
    SCOPED_TRACE(step.what);
    if (step.kind == Step::Set)
      set->SetIsoDoseLevel(MakeLevel(step.dose, step.red));
    else
      set->DeleteIsoDoseLevel(step.index);
    EXPECT_EQ(DosesOf(set), step.doses);
    EXPECT_EQ(RedsOf(set), step.reds);
  }
  // A null level must leave the three levels of the last step in place.
  set->SetIsoDoseLevel(nullptr);
  EXPECT_EQ(set->Size(), 3u);

  // Index 2 is the last valid position of three levels and index 3 the first invalid one.
  EXPECT_NO_THROW(set->GetIsoDoseLevel(2));
  EXPECT_THROW(set->GetIsoDoseLevel(3), vrex::Exception);
  // The pointer to const selects the const overload, which has to throw as well.
  const vrex::IsoDoseLevelSet* constSet = set;
  EXPECT_THROW(constSet->GetIsoDoseLevel(99), vrex::Exception);

  set->Reset();
  EXPECT_EQ(set->Size(), 0u);
  EXPECT_THROW(set->GetIsoDoseLevel(0), vrex::Exception);
}

TEST(IsoDoseLevelSet, SummedStepsOfOnePercentMeetTheTypedPercent)
{
  // Six steps of 0.01 give 0.060000000000000005, a typed 6 % gives 0.06.
  vrex::DoseValueRel summed = 0.0;
  for (int step = 0; step < 6; ++step)
    summed += 0.01;
  // Guards the premise: if the sum were exactly 0.06, the checks below would pass without needing
  // the tolerance.
  ASSERT_NE(summed, 0.06);
  const auto set = vrex::IsoDoseLevelSet::New();
  set->SetIsoDoseLevel(MakeLevel(summed, 0.1f));
  EXPECT_TRUE(set->DoseLevelExists(0.06));
  EXPECT_TRUE(set->DoseLevelExists(summed));
  // This dose lies 0.999e-9 below 0.06, just inside the tolerance, while the one at 2e-9 above is
  // outside it.
  EXPECT_TRUE(set->DoseLevelExists(0.06 - 1e-9 + 1e-12));
  EXPECT_FALSE(set->DoseLevelExists(0.061));
  EXPECT_FALSE(set->DoseLevelExists(0.06 + 2e-9));

  // The typed dose replaces the summed one instead of joining it, and the stored dose becomes
  // exactly 0.06.
  set->SetIsoDoseLevel(MakeLevel(0.06, 0.9f));
  ASSERT_EQ(set->Size(), 1u);
  EXPECT_EQ(set->GetIsoDoseLevel(0)->GetDoseValue(), 0.06);
  EXPECT_EQ(set->GetIsoDoseLevel(0)->GetColor().GetRed(), 0.9f);
}

TEST(IsoDoseLevelSet, StoresCopies)
{
  const auto set = vrex::IsoDoseLevelSet::New();
  const auto level = MakeLevel(0.5, 0.1f);
  set->SetIsoDoseLevel(level);
  // Changes the caller's level after handing it over; the set must still show the values from the
  // time of the call.
  level->SetDoseValue(0.9);
  level->SetVisibleColorWash(true);
  EXPECT_EQ(set->GetIsoDoseLevel(0)->GetDoseValue(), 0.5);
  EXPECT_FALSE(set->GetIsoDoseLevel(0)->GetVisibleColorWash());

  const auto clone = set->Clone();
  // Changes a level inside the cloned set and then adds another, which tests both that the levels
  // were cloned and that the vectors are separate.
  clone->GetIsoDoseLevel(0)->SetDoseValue(0.6);
  clone->SetIsoDoseLevel(MakeLevel(0.1));
  EXPECT_EQ(set->Size(), 1u);
  EXPECT_EQ(set->GetIsoDoseLevel(0)->GetDoseValue(), 0.5);
  EXPECT_EQ(DosesOf(clone), (std::vector<vrex::DoseValueRel>{0.1, 0.6}));
}

TEST(IsoDoseLevelSet, RandomDosesComeOutSorted)
{
  // The fixed seed makes a failure repeatable with the same standard library.
  std::mt19937 generator(60);
  std::uniform_real_distribution<vrex::DoseValueRel> distribution(0.0, 1.5);
  std::vector<vrex::DoseValueRel> doses(200);
  const auto set = vrex::IsoDoseLevelSet::New();
  for (vrex::DoseValueRel& dose : doses)
  {
    dose = distribution(generator);
    set->SetIsoDoseLevel(MakeLevel(dose));
  }
  std::sort(doses.begin(), doses.end());
  // Two doses within the tolerance would merge into one level and make the set shorter than the
  // list. After sorting, checking neighbours is enough to rule that out.
  ASSERT_EQ(std::adjacent_find(doses.begin(), doses.end(),
                               [](double a, double b) { return vrex::AreEqualDoses(a, b); }),
            doses.end());
  EXPECT_EQ(DosesOf(set), doses);
}
