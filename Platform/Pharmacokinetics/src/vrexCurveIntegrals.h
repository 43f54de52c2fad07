#ifndef VREXCURVEINTEGRALS_H
#define VREXCURVEINTEGRALS_H

#include <itkArray.h>

namespace vrex
{
namespace detail
{
// Trapezoid rule of y (firstMoment: of x·y) over x.
inline double Trapezoid(const itk::Array<double>& y, const itk::Array<double>& x, bool firstMoment)
{
  double sum = 0.0;
  for (unsigned int i = 1; i < y.GetSize(); ++i)
  {
    const double a = firstMoment ? x[i - 1] * y[i - 1] : y[i - 1];
    const double b = firstMoment ? x[i] * y[i] : y[i];
    sum += 0.5 * (a + b) * (x[i] - x[i - 1]);
  }
  return sum;
}

// Index of the first maximum.
inline unsigned int IndexOfMaximum(const itk::Array<double>& y)
{
  unsigned int best = 0;
  for (unsigned int i = 1; i < y.GetSize(); ++i)
    if (y[i] > y[best])
      best = i;
  return best;
}
} // namespace detail
} // namespace vrex

#endif
