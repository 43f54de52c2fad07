/*
 * Tests barrier constraints at two levels. The first tests check the penalties and the editing of
 * the checker alone; the later ones hand a checker to the Levenberg-Marquardt functor and look at
 * where the constrained fit ends. Signals come from the model itself at known parameters, mostly
 * chosen so that the barrier excludes the free minimum and must take effect. Expected results are
 * computed independently of the functor: by enumerating active barriers for hard constraints, and
 * by a one-dimensional search for soft ones.
 */
#include <vrexExponentialDecayModelParameterizer.h>
#include <vrexGenericParamModelParameterizer.h>
#include <vrexLevenbergMarquardtModelFitFunctor.h>
#include <vrexLinearModelParameterizer.h>
#include <vrexSimpleBarrierConstraintChecker.h>

#include "vrexModelFitTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
using vrex::testing::MakeArray;
using vrex::testing::MakeGrid;
using Checker = vrex::SimpleBarrierConstraintChecker;

// Each row sets one barrier on parameter 0 and reads its penalty for one value. The penalty is
// zero outside the zone, grows logarithmically within it and becomes the failed value at the
// barrier.
TEST(SimpleBarrierConstraintChecker, PenaltyTable)
{
  struct Case
  {
    double value;
    double barrier;
    // Zero makes a hard barrier: the barrier itself is then still allowed, while with a positive
    // width a value on the barrier already fails.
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
  // Walks from 0.99 down to about 0.09, so the first penalty, -ln(0.99), is already above the
  // initial previous of 0.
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
    // The value 0, like the sum over no parameters, violates both barriers (0 > -2 and 0 < 2). A
    // zero penalty therefore shows that the emptied constraint is skipped and not compared as a
    // sum of 0.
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
  // Writes through the returned reference, so the stored constraint itself changes.
  checker->GetConstraint(0).barrier = -1.0;
  EXPECT_EQ(checker->GetConstraint(0).barrier, -1.0);
  // Cloned after the edit and before the deletion: the clone must carry the barrier of -1 and keep
  // all three constraints when the original loses one.
  auto clone = checker->Clone();
  checker->DeleteConstraint(0);
  EXPECT_EQ(checker->GetNumberOfConstraints(), 2u);
  EXPECT_EQ(clone->GetNumberOfConstraints(), 3u);
  EXPECT_EQ(clone->GetConstraint(0).barrier, -1.0);
  EXPECT_THROW(checker->GetConstraint(5), vrex::Exception);
  // Two constraints remain, with indices 0 and 1, so 2 is the first index out of range.
  EXPECT_THROW(checker->DeleteConstraint(2), vrex::Exception);
  EXPECT_THROW(checker->SetLowerBarrier(0, 1.0, -1.0), vrex::Exception);
  EXPECT_THROW(checker->SetLowerSumBarrier({}, 1.0), vrex::Exception);
  // A constraint on a parameter the model does not have counts as failed.
  EXPECT_EQ(clone->GetPenalties(MakeArray({ 2.0 }))[1], Checker::DefaultFailedConstraintValue);
}

// The signal has slope 1, but the barrier demands at least 2, so the fit must stop at the barrier
// instead of reaching the truth, for a hard and a soft barrier.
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
    // A soft barrier keeps the result off the barrier, so the bound grows with the width: 2.1 for
    // width 0, 2.6 for width 0.5.
    EXPECT_LT(result[0], 2.0 + width + 0.1) << "width " << width;
    // The criterion holds no penalty: it is the plain sum of squares.
    const auto curve = model->GetSignal(MakeArray({ result[0], result[1] }));
    double chiSquare = 0.0;
    for (unsigned int i = 0; i < signal.GetSize(); ++i)
      chiSquare += (signal[i] - curve[i]) * (signal[i] - curve[i]);
    // The tolerance can be relative because the barrier keeps the curve away from the signal, so
    // the sum of squares is well above 0.
    EXPECT_NEAR(result[3], chiSquare, 1e-9 * chiSquare);
  }
}

// The true parameters sum to 5 and the barrier allows 1, so the constraint acts on the sum while
// each parameter stays free by itself.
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
    // The start has a sum of 0.4, so passing this bound means that the fit has moved towards the
    // barrier.
    EXPECT_GT(result[0] + result[1], 0.5) << "width " << width;
  }
}

// The start slope of 0.5 lies below the barrier of 2. Only finiteness is required here; where such
// a fit ends is checked by the stop condition tests.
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
// The constrained least-squares minimum of a model that is linear in its two
// parameters, by trying every set of barriers as equalities (with the
// design matrix read off the model) and keeping the best allowed solution.
itk::Array<double> LinearConstrainedMinimum(const vrex::ModelBase* model, const itk::Array<double>& signal,
                                           const Checker* checker)
{
  // The signal at zero parameters is the model's constant part. Subtracting it from the signal at
  // each unit vector leaves the design matrix columns.
  const auto zero = model->GetSignal(MakeArray({ 0.0, 0.0 }));
  itk::Array<double> columns[2] = { model->GetSignal(MakeArray({ 1.0, 0.0 })),
                                    model->GetSignal(MakeArray({ 0.0, 1.0 })) };
  for (auto& column : columns)
    for (unsigned int i = 0; i < column.GetSize(); ++i)
      column[i] -= zero[i];
  const unsigned int constraints = checker->GetNumberOfConstraints();
  double best = std::numeric_limits<double>::infinity();
  itk::Array<double> bestParameters(2);
  // Stays NaN if no subset gives an allowed solution, which the caller detects with isfinite.
  bestParameters.Fill(std::numeric_limits<double>::quiet_NaN());
  // Bit c of subset makes constraint c an equality. With two constraints, 0 is the free minimum, 1
  // and 2 hold one barrier each, and 3 holds both.
  for (unsigned int subset = 0; subset < (1u << constraints); ++subset)
  {
    // Normal equations with up to two equality rows c'p = d (Lagrange).
    double m[4][4] = {};
    double rhs[4] = {};
    for (int a = 0; a < 2; ++a)
    {
      for (int b = 0; b < 2; ++b)
        for (unsigned int i = 0; i < signal.GetSize(); ++i)
          m[a][b] += columns[a][i] * columns[b][i];
      for (unsigned int i = 0; i < signal.GetSize(); ++i)
        rhs[a] += columns[a][i] * (signal[i] - zero[i]);
    }
    int size = 2;
    for (unsigned int c = 0; c < constraints && size <= 4; ++c)
    {
      if (!(subset & (1u << c)))
        continue;
      // Two equalities already fix both parameters, and the arrays have room for no more. Size 5
      // marks such a subset, which is then skipped.
      if (size == 4)
      {
        size = 5;
        break;
      }
      const auto& constraint = checker->GetConstraint(c);
      // Fills the row c' and the matching column of its multiplier. Indices must be 0 or 1, as the
      // system has only two parameter columns.
      for (const auto index : constraint.parameters)
        m[size][index] = m[index][size] = 1.0;
      rhs[size] = constraint.barrier;
      ++size;
    }
    if (size > 4)
      continue;
    // Gaussian elimination with pivoting on the small system.
    double x[4] = {};
    bool singular = false;
    for (int col = 0; col < size && !singular; ++col)
    {
      int pivot = col;
      for (int row = col + 1; row < size; ++row)
        if (std::abs(m[row][col]) > std::abs(m[pivot][col]))
          pivot = row;
      // Happens when two equalities concern the same parameter, such as slope = 0 and slope = 0.8
      // from the box case: their rows are identical, so no unique solution exists.
      if (std::abs(m[pivot][col]) < 1e-12)
      {
        singular = true;
        break;
      }
      std::swap(m[pivot], m[col]);
      std::swap(rhs[pivot], rhs[col]);
      for (int row = col + 1; row < size; ++row)
      {
        const double f = m[row][col] / m[col][col];
        for (int k = col; k < size; ++k)
          m[row][k] -= f * m[col][k];
        rhs[row] -= f * rhs[col];
      }
    }
    if (singular)
      continue;
    // Back substitution, from the last unknown upwards, because each row needs the x values after
    // it.
    for (int row = size - 1; row >= 0; --row)
    {
      double v = rhs[row];
      for (int k = row + 1; k < size; ++k)
        v -= m[row][k] * x[k];
      x[row] = v / m[row][row];
    }
    // The entries after the first two are Lagrange multipliers. Their signs need no check, since
    // the candidates are compared by feasibility and sum of squares.
    const auto candidate = MakeArray({ x[0], x[1] });
    bool allowed = true;
    for (unsigned int c = 0; c < constraints; ++c)
    {
      const auto& constraint = checker->GetConstraint(c);
      double value = 0.0;
      for (const auto index : constraint.parameters)
        value += candidate[index];
      // The slack of 1e-12 keeps solutions that lie on a barrier from being rejected through
      // rounding.
      allowed = allowed && (constraint.upperBarrier ? value <= constraint.barrier + 1e-12
                                                     : value >= constraint.barrier - 1e-12);
    }
    if (!allowed)
      continue;
    const auto curve = model->GetSignal(candidate);
    double squares = 0.0;
    for (unsigned int i = 0; i < signal.GetSize(); ++i)
      squares += (signal[i] - curve[i]) * (signal[i] - curve[i]);
    if (squares < best)
    {
      best = squares;
      bestParameters = candidate;
    }
  }
  return bestParameters;
}

TEST(SimpleBarrierConstraintChecker, StopConditionsTellWhetherTheConstrainedMinimumWasReached)
{
  using Functor = vrex::LevenbergMarquardtModelFitFunctor;
  const auto grid = MakeGrid(20, 0.0, 1.0);
  auto linear = vrex::LinearModelParameterizer::New();
  linear->SetDefaultTimeGrid(grid);
  auto formula = vrex::GenericParamModelParameterizer::New();
  formula->SetNumberOfParameters(2);
  formula->SetFunctionString("a*exp(-x/4) + b");
  formula->SetDefaultTimeGrid(grid);
  struct Case
  {
    const char* name;
    // Not owned: linear and formula above keep the parameterizers alive until the test ends.
    vrex::ModelParameterizerBase* parameterizer;
    itk::Array<double> truth, start;
    std::function<void(Checker*)> barriers;
  };
  // Every unconstrained minimum lies outside the barriers.
  const Case cases[] = {
    { "slope >= 2", linear, MakeArray({ 1.0, 5.0 }), MakeArray({ 3.0, 0.0 }),
      [](Checker* c) { c->SetLowerBarrier(0, 2.0); } },
    { "offset <= 3", linear, MakeArray({ 1.0, 5.0 }), MakeArray({ -4.0, -2.0 }),
      [](Checker* c) { c->SetUpperBarrier(1, 3.0); } },
    { "slope >= 2, offset <= 3 (both active)", linear, MakeArray({ 1.0, 5.0 }), MakeArray({ 10.0, -10.0 }),
      [](Checker* c) {
        c->SetLowerBarrier(0, 2.0);
        c->SetUpperBarrier(1, 3.0);
      } },
    { "box on both, one active", linear, MakeArray({ 1.0, 5.0 }), MakeArray({ 0.5, 0.5 }),
      [](Checker* c) {
        c->SetLowerBarrier(0, 0.0);
        c->SetUpperBarrier(0, 0.8);
        c->SetLowerBarrier(1, 0.0);
        c->SetUpperBarrier(1, 100.0);
      } },
    { "a + b <= 1", formula, MakeArray({ 3.0, 2.0 }), MakeArray({ 0.2, 0.2 }),
      [](Checker* c) { c->SetUpperSumBarrier({ 0, 1 }, 1.0); } },
    { "a + b <= 1, b >= 0.5", formula, MakeArray({ 3.0, 2.0 }), MakeArray({ -5.0, 0.6 }),
      [](Checker* c) {
        c->SetUpperSumBarrier({ 0, 1 }, 1.0);
        c->SetLowerBarrier(1, 0.5);
      } },
    { "start beyond: slope >= 2 from slope -3", linear, MakeArray({ 1.0, 5.0 }), MakeArray({ -3.0, 0.0 }),
      [](Checker* c) { c->SetLowerBarrier(0, 2.0); } },
    { "start beyond: a + b <= 1 from (4, 4)", formula, MakeArray({ 3.0, 2.0 }), MakeArray({ 4.0, 4.0 }),
      [](Checker* c) { c->SetUpperSumBarrier({ 0, 1 }, 1.0); } },
  };
  for (const auto& entry : cases)
  {
    SCOPED_TRACE(entry.name);
    auto model = entry.parameterizer->GenerateParameterizedModel();
    // The fixed seed gives the same signal in each run, and the noise keeps even the free minimum
    // from fitting exactly.
    const auto signal = vrex::testing::AddNoise(model->GetSignal(entry.truth), 0.1, 7);
    auto checker = Checker::New();
    entry.barriers(checker);
    const auto expected = LinearConstrainedMinimum(model, signal, checker);
    // Rules out the NaN of a reference without an allowed solution before anything is compared
    // with it.
    ASSERT_TRUE(std::isfinite(expected[0]));

    auto functor = Functor::New();
    functor->SetConstraintChecker(checker);
    functor->SetDebugParameterMaps(true);
    const auto result = functor->Compute(signal, model, entry.start);
    // The stop condition is read as the last value of the result; 1 to 4 count as having reached
    // the minimum.
    const double stop = result[result.GetSize() - 1];
    EXPECT_GE(stop, 1.0);
    EXPECT_LE(stop, 4.0);
    for (unsigned int j = 0; j < 2; ++j)
      EXPECT_NEAR(result[j], expected[j], 1e-6 * (1.0 + std::abs(expected[j]))) << j;
    // On the barriers that hold the minimum: exactly for one parameter,
    // to rounding for a sum.
    const auto penalties = checker->GetPenalties(MakeArray({ result[0], result[1] }));
    for (unsigned int c = 0; c < checker->GetNumberOfConstraints(); ++c)
    {
      // These barriers are hard, so a penalty is either 0 or the failed value, and 0 means the
      // result is allowed.
      EXPECT_EQ(penalties[c], 0.0) << "constraint " << c;
      const auto& constraint = checker->GetConstraint(c);
      double value = 0.0, expectedValue = 0.0;
      for (const auto index : constraint.parameters)
        value += result[index], expectedValue += expected[index];
      // The reference decides which barriers are active. In the box case only slope <= 0.8 is, as
      // the true slope is 1 and the offset stays inside its limits.
      if (std::abs(expectedValue - constraint.barrier) < 1e-9)
      {
        if (constraint.parameters.size() == 1)
          EXPECT_EQ(value, constraint.barrier) << "constraint " << c;
        else
          EXPECT_NEAR(value, constraint.barrier, 1e-12) << "constraint " << c;
      }
    }

    // Crippled to one iteration, the fit stops short and says so.
    functor->SetIterations(1);
    const auto crippled = functor->Compute(signal, model, entry.start);
    const double crippledStop = crippled[crippled.GetSize() - 1];
    EXPECT_TRUE(crippledStop == 5.0 || crippledStop == Functor::StopConditionConstrainedMinimumNotReached)
      << crippledStop;
    // Even a fit cut short must return usable parameters, neither NaN nor run off to huge values.
    for (unsigned int j = 0; j < 2; ++j)
      EXPECT_TRUE(std::isfinite(crippled[j]) && std::abs(crippled[j]) < 1e3) << crippled[j];
  }
}

// Uses a decay with true parameters 10 and 8. Starts outside satisfiable barriers must still lead
// to a result, while barriers that nothing can satisfy must give NaN parameters and a stop
// condition of their own.
TEST(SimpleBarrierConstraintChecker, StartsOutsideAreMovedInsideOrFailWithTheirOwnStop)
{
  using Functor = vrex::LevenbergMarquardtModelFitFunctor;
  auto parameterizer = vrex::ExponentialDecayModelParameterizer::New();
  parameterizer->SetDefaultTimeGrid(MakeGrid(30, 0.0, 1.0));
  auto model = parameterizer->GenerateParameterizedModel();
  const auto signal = model->GetSignal(MakeArray({ 10.0, 8.0 }));
  struct Case
  {
    const char* name;
    std::function<void(Checker*)> barriers;
    itk::Array<double> start;
    int stop; // 0: converged to the truth, -1: a finite allowed result
  };
  const Case cases[] = {
    { "lambda >= 2 from -3", [](Checker* c) { c->SetLowerBarrier(1, 2.0); }, MakeArray({ 5.0, -3.0 }), 0 },
    // lambda = 0 is where the model is not defined: the start goes a little
    // further inside (where the curve is flat: the fit may stay there).
    { "lambda >= 0 from -3", [](Checker* c) { c->SetLowerBarrier(1, 0.0); }, MakeArray({ 5.0, -3.0 }), -1 },
    { "lambda >= 0.5 (soft) from 0.1", [](Checker* c) { c->SetLowerBarrier(1, 0.5, 0.1); }, MakeArray({ 5.0, 0.1 }),
      0 },
    { "lambda <= 2 and >= 3", [](Checker* c) {
        c->SetUpperBarrier(1, 2.0);
        c->SetLowerBarrier(1, 3.0);
      },
      MakeArray({ 5.0, 2.5 }), Functor::StopConditionNoAllowedParameters },
    { "barrier on a missing parameter", [](Checker* c) { c->SetLowerBarrier(4, 0.0); }, MakeArray({ 5.0, 2.5 }),
      Functor::StopConditionNoAllowedParameters },
    { "an emptied constraint constrains nothing", [](Checker* c) {
        Checker::Constraint constraint;
        constraint.barrier = 1.0;
        c->SetLowerBarrier(0, -100.0);
        // Replaces the barrier just set by one without parameters; SetConstraint needs an existing
        // entry at index 0 here.
        c->SetConstraint(0, constraint);
      },
      MakeArray({ 5.0, 2.5 }), 0 },
  };
  for (const auto& entry : cases)
  {
    SCOPED_TRACE(entry.name);
    auto checker = Checker::New();
    entry.barriers(checker);
    auto functor = Functor::New();
    functor->SetConstraintChecker(checker);
    functor->SetDebugParameterMaps(true);
    const auto result = functor->Compute(signal, model, entry.start);
    const double stop = result[result.GetSize() - 1];
    if (entry.stop == 0)
    {
      EXPECT_GE(stop, 1.0);
      EXPECT_LE(stop, 4.0);
      EXPECT_NEAR(result[0], 10.0, 1e-6);
      EXPECT_NEAR(result[1], 8.0, 1e-6);
    }
    else if (entry.stop == -1)
    {
      EXPECT_TRUE(std::isfinite(result[0]) && std::isfinite(result[1]));
      EXPECT_GT(result[1], 0.0);
    }
    else
    {
      EXPECT_EQ(stop, entry.stop);
      EXPECT_TRUE(std::isnan(result[0]) && std::isnan(result[1]));
    }
    // The failed value is a marker for the optimiser and must not leak into any output, including
    // those of failed fits.
    for (unsigned int i = 0; i < result.GetSize(); ++i)
      EXPECT_NE(result[i], Checker::DefaultFailedConstraintValue) << i;
  }
}
// A soft barrier that holds the minimum: the fit ends inside the barrier's
// zone, where the error's pull equals the penalty's, from starts far before
// the zone, inside it and beyond the barrier, within few evaluations. The
// minimum is found independently: for each slope the best offset is the
// closed-form least squares one, and the slope minimises the profile by
// golden-section search over the zone.
TEST(SimpleBarrierConstraintChecker, SoftBarrierFitsEndAtTheMinimumInsideTheZone)
{
  using Functor = vrex::LevenbergMarquardtModelFitFunctor;
  const auto grid = MakeGrid(20, 0.0, 1.0);
  auto linear = vrex::LinearModelParameterizer::New();
  linear->SetDefaultTimeGrid(grid);
  auto model = linear->GenerateParameterizedModel();
  const auto signal = vrex::testing::AddNoise(model->GetSignal(MakeArray({ 1.0, 5.0 })), 0.1, 3);
  for (const double width : { 0.001, 0.5 })
  {
    SCOPED_TRACE(width);
    auto checker = Checker::New();
    checker->SetLowerBarrier(0, 2.0, width); // slope >= 2, the free slope is about 1
    // Profiles the offset out: for a fixed slope the best offset is the mean of signal - slope*x.
    // The penalty enters squared, like another residual; at width 0.5 and slope 2.25 it adds
    // ln(0.5)^2, about 0.48. The slope must be above 2 for the logarithm to be finite.
    const auto objective = [&](double slope, double& offset) {
      double mean = 0.0;
      for (unsigned int i = 0; i < grid.GetSize(); ++i)
        mean += (signal[i] - slope * grid[i]) / grid.GetSize();
      offset = mean;
      double sum = 0.0;
      for (unsigned int i = 0; i < grid.GetSize(); ++i)
        sum += (signal[i] - slope * grid[i] - offset) * (signal[i] - slope * grid[i] - offset);
      const double distance = slope - 2.0;
      if (distance < width)
        sum += std::log(distance / width) * std::log(distance / width);
      return sum;
    };
    double low = 2.0 + 1e-300, high = 2.0 + width, offset = 0.0;
    const double golden = (std::sqrt(5.0) - 1.0) / 2.0;
    // Each pass keeps about 0.618 of the interval, so 200 passes narrow it to the limit of double
    // precision.
    for (int k = 0; k < 200; ++k)
    {
      const double a = high - golden * (high - low), b = low + golden * (high - low);
      if (objective(a, offset) < objective(b, offset))
        high = b;
      else
        low = a;
    }
    const double slope = 0.5 * (low + high);
    // Must come after the search: the call also sets offset to the value that belongs to the final
    // slope, which the loop below compares with.
    const double minimum = objective(slope, offset);

    // For width 0.5 the starts are 5, 2.25 and 0: before the zone, inside it and beyond the
    // barrier.
    for (const double startSlope : { 5.0, 2.0 + 0.5 * width, 0.0 })
    {
      SCOPED_TRACE(startSlope);
      auto functor = Functor::New();
      functor->SetConstraintChecker(checker);
      functor->SetDebugParameterMaps(true);
      const auto result = functor->Compute(signal, model, MakeArray({ startSlope, 0.0 }));
      const double stop = result[result.GetSize() - 1];
      EXPECT_GE(stop, 1.0);
      EXPECT_LE(stop, 4.0);
      // The value before the stop condition is read as the number of evaluations.
      EXPECT_LE(result[result.GetSize() - 2], 100.0) << "evaluations";
      double ignored = 0.0;
      // Also fails for a slope at or below 2, where the objective is infinite or NaN. The separate
      // ignored variable keeps the reference offset from being overwritten.
      EXPECT_LE(objective(result[0], ignored), minimum * (1.0 + 1e-9));
      EXPECT_NEAR(result[0], slope, 1e-3 * width);
      // The grid's mean is 9.5, so a slope error shifts the best offset 9.5 times as far; the
      // factor of 10 allows for that.
      EXPECT_NEAR(result[1], offset, 1e-3 * width * 10.0);
    }
  }
}

} // namespace
