/*
 * Evaluates an arterial input function, taken as piecewise linear between its samples, at
 * arbitrary times, either directly or convolved with a decaying exponential. CheckAIF states the
 * conditions the other two functions rely on but do not test: equal lengths, at least two samples,
 * finite numbers and strictly increasing times. Rates and times must use matching units, such as
 * 1/s with seconds.
 */
#include "vrexAIFConvolution.h"

#include <vrexException.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vrex
{
namespace
{
// ∫_0^d (a + b s) e^{-k (d - s)} ds, stable for small k·d.
double SegmentIntegral(double a, double b, double d, double k)
{
  const double x = k * d;
  // The closed form below divides by k and subtracts nearly equal numbers, so small x, including k
  // = 0, takes the series. With a = 2, b = 1, d = 3 and k = 0 it gives 2*3 + 9*0.5 = 10.5.
  if (std::abs(x) < 1e-4)
  {
    // Series of the two terms to fourth order in x.
    const double first = d * (1.0 - x / 2.0 + x * x / 6.0 - x * x * x / 24.0);
    const double second = d * d * (0.5 - x / 6.0 + x * x / 24.0 - x * x * x / 120.0);
    return a * first + b * second;
  }
  const double oneMinusE = -std::expm1(-x);
  return a * oneMinusE / k + b * (d - oneMinusE / k) / k;
}
} // namespace

void CheckAIF(const itk::Array<double>& aif, const itk::Array<double>& aifGrid)
{
  if (aif.GetSize() != aifGrid.GetSize())
    vrexThrow() << "The arterial input function has " << aif.GetSize() << " values but a time grid of "
                << aifGrid.GetSize() << " points.";
  if (aif.GetSize() < 2)
    vrexThrow() << "The arterial input function needs at least 2 samples, not " << aif.GetSize() << ".";
  for (unsigned int i = 0; i < aif.GetSize(); ++i)
  {
    if (!std::isfinite(aif[i]) || !std::isfinite(aifGrid[i]))
      vrexThrow() << "The arterial input function has a non-finite value or time at sample " << i << ".";
    // Equal neighbouring times would make the slope and weight divisions below divide by zero.
    if (i > 0 && !(aifGrid[i] > aifGrid[i - 1]))
      vrexThrow() << "The time grid of the arterial input function does not increase strictly at sample " << i
                  << ".";
  }
}

itk::Array<double> InterpolateAIF(const itk::Array<double>& aif,
                                  const itk::Array<double>& aifGrid,
                                  const itk::Array<double>& grid)
{
  itk::Array<double> values(grid.GetSize());
  const unsigned int n = aifGrid.GetSize();
  for (unsigned int i = 0; i < grid.GetSize(); ++i)
  {
    const double t = grid[i];
    // The input counts as zero before its first sample and keeps its last value after the final
    // one.
    if (t < aifGrid[0])
      values[i] = 0.0;
    else if (t >= aifGrid[n - 1])
      values[i] = aif[n - 1];
    else
    {
      // Finds the last sample at or before t. On the grid 0, 10, 20 with t = 10, upper_bound
      // points to index 2, so k = 1 and w = 0. Since t lies before the last sample, k + 1 stays in
      // range.
      const unsigned int k = static_cast<unsigned int>(
        std::upper_bound(aifGrid.begin(), aifGrid.end(), t) - aifGrid.begin() - 1);
      const double w = (t - aifGrid[k]) / (aifGrid[k + 1] - aifGrid[k]);
      values[i] = aif[k] + w * (aif[k + 1] - aif[k]);
    }
  }
  return values;
}

itk::Array<double> ConvoluteAIFWithExponential(const itk::Array<double>& aif,
                                               const itk::Array<double>& aifGrid,
                                               double rate,
                                               const itk::Array<double>& grid)
{
  // The breakpoints of the AIF and the signal times, in time order; the
  // convolution is carried from point to point.
  const unsigned int n = aifGrid.GetSize();
  itk::Array<double> result(grid.GetSize());
  std::vector<unsigned int> order(grid.GetSize());
  for (unsigned int i = 0; i < order.size(); ++i)
    order[i] = i;
  // The running value can only move forward in time, so the signal times are visited in ascending
  // order; results still go to their original positions.
  std::stable_sort(order.begin(), order.end(), [&grid](unsigned int a, unsigned int b) { return grid[a] < grid[b]; });

  double time = aifGrid[0];
  double value = 0.0; // the convolution at time
  unsigned int next = 1; // the next AIF breakpoint after time
  const auto advance = [&](double target) {
    while (time < target)
    {
      // Stops at the next breakpoint so that one step never spans two linear pieces.
      const double end = next < n ? std::min(target, aifGrid[next]) : target;
      const double d = end - time;
      double a, b;
      if (next < n)
      {
        const double slope = (aif[next] - aif[next - 1]) / (aifGrid[next] - aifGrid[next - 1]);
        a = aif[next - 1] + slope * (time - aifGrid[next - 1]);
        b = slope;
      }
      else
      {
        a = aif[n - 1];
        b = 0.0;
      }
      // The history decays over d and the new piece is added. A constant input of 1 with rate 0.1
      // gives (1 - e^-1)/0.1, about 6.32, after 10 time units.
      value = value * std::exp(-rate * d) + SegmentIntegral(a, b, d, rate);
      time = end;
      if (next < n && time >= aifGrid[next])
        ++next;
    }
  };
  for (const unsigned int i : order)
  {
    if (grid[i] <= aifGrid[0])
    {
      result[i] = 0.0;
      continue;
    }
    // A repeated signal time leaves the state untouched and receives the same value.
    advance(grid[i]);
    result[i] = value;
  }
  return result;
}
} // namespace vrex
