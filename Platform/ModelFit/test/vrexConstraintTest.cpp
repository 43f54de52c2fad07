#include <vrexGenericParamModelParameterizer.h>
#include <vrexLevenbergMarquardtModelFitFunctor.h>
#include <vrexLinearModelParameterizer.h>
#include <vrexSimpleBarrierConstraintChecker.h>

#include "vrexModelFitTestHelpers.h"

#include <gtest/gtest.h>

namespace
{
using vrex::testing::MakeArray;
using vrex::testing::MakeGrid;
using Checker = vrex::SimpleBarrierConstraintChecker;

TEST(SimpleBarrierConstraintChecker, PenaltyTable)
{
  struct Case
  {
    double value;
    double barrier;
    double width;
    bool upper;
    double expected;
  };
  const double failed = Checker::DefaultFailedConstraintValue;
  const Case cases[] = {
    // outside the zone
    { 5.0, 2.0, 1.0, false, 0.0 },
    { 3.0, 2.0, 1.0, false, 0.0 },
    { -5.0, 2.0, 1.0, true, 0.0 },
    // inside the width: -ln(d/w)
    { 2.5, 2.0, 1.0, false, -std::log(0.5) },
    { 2.1, 2.0, 1.0, false, -std::log(0.1) },
    { 1.75, 2.0, 1.0, true, -std::log(0.25) },
    // at and beyond the barrier
    { 2.0, 2.0, 1.0, false, failed },
    { 1.0, 2.0, 1.0, false, failed },
    { 3.0, 2.0, 1.0, true, failed },
    // hard barriers
    { 2.0, 2.0, 0.0, false, 0.0 },
    { 2.0001, 2.0, 0.0, false, 0.0 },
    { 1.9999, 2.0, 0.0, false, failed },
    { 2.0001, 2.0, 0.0, true, failed },
    { std::nan(""), 2.0, 0.0, true, failed },
  };
  for (const auto& entry : cases)
  {
    auto checker = Checker::New();
    if (entry.upper)
      checker->SetUpperBarrier(0, entry.barrier, entry.width);
    else
      checker->SetLowerBarrier(0, entry.barrier, entry.width);
    const auto penalties = checker->GetPenalties(MakeArray({ entry.value }));
    ASSERT_EQ(penalties.GetSize(), 1u);
    EXPECT_DOUBLE_EQ(penalties[0], entry.expected)
      << entry.value << (entry.upper ? " <= " : " >= ") << entry.barrier << " width " << entry.width;
  }
  // Penalties rise towards the barrier inside the zone.
  auto checker = Checker::New();
  checker->SetLowerBarrier(0, 0.0, 1.0);
  double previous = 0.0;
  for (double value = 0.99; value > 0.0; value -= 0.1)
  {
    const double penalty = checker->GetPenalties(MakeArray({ value }))[0];
    EXPECT_GT(penalty, previous);
    previous = penalty;
  }
  // A constraint whose parameter list was emptied afterwards (the constraint editor can do that)
  // constrains nothing, whatever side its barrier is on.
  for (const bool upper : { false, true })
  {
    auto emptied = Checker::New();
    if (upper)
      emptied->SetUpperBarrier(0, -2.0, 0.5);
    else
      emptied->SetLowerBarrier(0, 2.0, 0.5);
    auto constraint = emptied->GetConstraint(0);
    constraint.parameters.clear();
    emptied->SetConstraint(0, constraint);
    EXPECT_EQ(emptied->GetPenalties(MakeArray({ 0.0 }))[0], 0.0) << (upper ? "upper" : "lower");
  }
}

TEST(SimpleBarrierConstraintChecker, EditingAndClone)
{
  auto checker = Checker::New();
  checker->SetLowerBarrier(0, 1.0);
  checker->SetUpperSumBarrier({ 0, 1 }, 5.0, 0.5);
  checker->SetUpperBarrier(1, 3.0);
  ASSERT_EQ(checker->GetNumberOfConstraints(), 3u);
  EXPECT_EQ(checker->GetConstraint(1).parameters, (std::vector<unsigned int>{ 0, 1 }));
  EXPECT_TRUE(checker->GetConstraint(1).upperBarrier);
  checker->GetConstraint(0).barrier = -1.0;
  EXPECT_EQ(checker->GetConstraint(0).barrier, -1.0);
  auto clone = checker->Clone();
  checker->DeleteConstraint(0);
  EXPECT_EQ(checker->GetNumberOfConstraints(), 2u);
  EXPECT_EQ(clone->GetNumberOfConstraints(), 3u);
  EXPECT_EQ(clone->GetConstraint(0).barrier, -1.0);
  EXPECT_THROW(checker->GetConstraint(5), vrex::Exception);
  EXPECT_THROW(checker->DeleteConstraint(2), vrex::Exception);
  EXPECT_THROW(checker->SetLowerBarrier(0, 1.0, -1.0), vrex::Exception);
  EXPECT_THROW(checker->SetLowerSumBarrier({}, 1.0), vrex::Exception);
  // A constraint on a parameter the model does not have counts as failed.
  EXPECT_EQ(clone->GetPenalties(MakeArray({ 2.0 }))[1], Checker::DefaultFailedConstraintValue);
}

TEST(SimpleBarrierConstraintChecker, LowerBarrierHoldsAgainstTheTruth)
{
  const auto grid = MakeGrid(20, 0.0, 1.0);
  auto parameterizer = vrex::LinearModelParameterizer::New();
  parameterizer->SetDefaultTimeGrid(grid);
  auto model = parameterizer->GenerateParameterizedModel();
  const auto signal = model->GetSignal(MakeArray({ 1.0, 5.0 }));
  for (const double width : { 0.0, 0.5 })
  {
    auto checker = Checker::New();
    checker->SetLowerBarrier(0, 2.0, width);
    auto functor = vrex::LevenbergMarquardtModelFitFunctor::New();
    functor->SetConstraintChecker(checker);
    const auto result = functor->Compute(signal, model, MakeArray({ 3.0, 0.0 }));
    EXPECT_GE(result[0], 2.0) << "width " << width;
    EXPECT_LT(result[0], 2.0 + width + 0.1) << "width " << width;
    // The criterion holds no penalty: it is the plain sum of squares.
    const auto curve = model->GetSignal(MakeArray({ result[0], result[1] }));
    double chiSquare = 0.0;
    for (unsigned int i = 0; i < signal.GetSize(); ++i)
      chiSquare += (signal[i] - curve[i]) * (signal[i] - curve[i]);
    EXPECT_NEAR(result[3], chiSquare, 1e-9 * chiSquare);
  }
}

TEST(SimpleBarrierConstraintChecker, UpperSumBarrierHolds)
{
  const auto grid = MakeGrid(20, 0.0, 1.0);
  auto parameterizer = vrex::GenericParamModelParameterizer::New();
  parameterizer->SetNumberOfParameters(2);
  parameterizer->SetFunctionString("a*exp(-x/4) + b");
  parameterizer->SetDefaultTimeGrid(grid);
  auto model = parameterizer->GenerateParameterizedModel();
  const auto signal = model->GetSignal(MakeArray({ 3.0, 2.0 }));
  for (const double width : { 0.0, 0.2 })
  {
    auto checker = Checker::New();
    checker->SetUpperSumBarrier({ 0, 1 }, 1.0, width);
    auto functor = vrex::LevenbergMarquardtModelFitFunctor::New();
    functor->SetConstraintChecker(checker);
    const auto result = functor->Compute(signal, model, MakeArray({ 0.2, 0.2 }));
    EXPECT_LE(result[0] + result[1], 1.0) << "width " << width;
    EXPECT_GT(result[0] + result[1], 0.5) << "width " << width;
  }
}

TEST(SimpleBarrierConstraintChecker, StartBeyondAHardBarrierGivesFiniteValues)
{
  const auto grid = MakeGrid(20, 0.0, 1.0);
  auto parameterizer = vrex::LinearModelParameterizer::New();
  parameterizer->SetDefaultTimeGrid(grid);
  auto model = parameterizer->GenerateParameterizedModel();
  auto checker = Checker::New();
  checker->SetLowerBarrier(0, 2.0);
  auto functor = vrex::LevenbergMarquardtModelFitFunctor::New();
  functor->SetConstraintChecker(checker);
  const auto result = functor->Compute(model->GetSignal(MakeArray({ 1.0, 5.0 })), model, MakeArray({ 0.5, 1.0 }));
  for (unsigned int i = 0; i < result.GetSize(); ++i)
    EXPECT_TRUE(std::isfinite(result[i])) << i;
}
} // namespace
