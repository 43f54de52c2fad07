/*
 * Builds small arrays, grids and noisy signals for the fit tests, and offers a relative error and
 * a closed-form line fit to compare results with.
 */
#ifndef VREXMODELFITTESTHELPERS_H
#define VREXMODELFITTESTHELPERS_H

#include <vrexModelBase.h>

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <random>

namespace vrex::testing
{
inline itk::Array<double> MakeArray(std::initializer_list<double> values)
{
  itk::Array<double> array(static_cast<unsigned int>(values.size()));
  unsigned int i = 0;
  for (const double value : values)
    array[i++] = value;
  return array;
}

// n points first, first + step, ...
inline itk::Array<double> MakeGrid(unsigned int n, double first, double step)
{
  itk::Array<double> grid(n);
  for (unsigned int i = 0; i < n; ++i)
    grid[i] = first + step * i;
  return grid;
}

// Leaves the input untouched; the same seed repeats the same noise, so tests stay reproducible.
inline itk::Array<double> AddNoise(const itk::Array<double>& values, double sigma, unsigned int seed)
{
  std::mt19937 generator(seed);
  std::normal_distribution<double> noise(0.0, sigma);
  itk::Array<double> noisy = values;
  for (unsigned int i = 0; i < noisy.GetSize(); ++i)
    noisy[i] += noise(generator);
  return noisy;
}

// The floor of 1e-12 avoids a division by zero when expected is 0.
inline double RelativeError(double value, double expected)
{
  return std::abs(value - expected) / std::max(std::abs(expected), 1e-12);
}

// Closed-form least squares of y = offset + slope*x.
inline std::pair<double, double> LinearLeastSquares(const itk::Array<double>& x, const itk::Array<double>& y)
{
  const double n = x.GetSize();
  double sx = 0, sy = 0;
  for (unsigned int i = 0; i < x.GetSize(); ++i)
    sx += x[i], sy += y[i];
  const double mx = sx / n, my = sy / n;
  double sxy = 0, sxx = 0;
  for (unsigned int i = 0; i < x.GetSize(); ++i)
    sxy += (x[i] - mx) * (y[i] - my), sxx += (x[i] - mx) * (x[i] - mx);
  // Needs at least two different x values, otherwise sxx is 0. For x = 0, 1, 2 and y = 1, 3, 5:
  // sxy = 4, sxx = 2, slope 2, offset 1.
  const double slope = sxy / sxx;
  return { slope, my - slope * mx };
}
} // namespace vrex::testing

#endif
