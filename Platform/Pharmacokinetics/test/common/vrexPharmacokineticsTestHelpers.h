#ifndef VREXPHARMACOKINETICSTESTHELPERS_H
#define VREXPHARMACOKINETICSTESTHELPERS_H

#include <itkArray.h>

#include <cmath>
#include <vector>

namespace vrex::testing
{
// A bi-exponential plasma curve C_p(t) = Σ a_i·e^{-m_i·t} for t >= 0 (0
// before), t in s, and the closed forms of the models for it, written here
// independently of the library.
struct BiExponentialAIF
{
  double a[2] = { 3.99, 4.78 };
  double m[2] = { 0.144 / 60.0, 0.0111 / 60.0 }; // 1/s

  double Plasma(double t) const { return t < 0 ? 0.0 : a[0] * std::exp(-m[0] * t) + a[1] * std::exp(-m[1] * t); }
  // ∫_0^t C_p(τ)·e^{-k (t-τ)} dτ, k in 1/s.
  double Convolution(double t, double k) const
  {
    if (t <= 0)
      return 0.0;
    double sum = 0.0;
    for (int i = 0; i < 2; ++i)
      sum += a[i] * (std::exp(-m[i] * t) - std::exp(-k * t)) / (k - m[i]);
    return sum;
  }
  // Ktrans in 1/min.
  double StandardTofts(double t, double ktrans, double ve) const
  {
    return ktrans / 60.0 * Convolution(t, ktrans / 60.0 / ve);
  }
  double ExtendedTofts(double t, double ktrans, double ve, double vp) const
  {
    return StandardTofts(t, ktrans, ve) + vp * Plasma(t);
  }
  itk::Array<double> Sample(const itk::Array<double>& grid) const
  {
    itk::Array<double> values(grid.GetSize());
    for (unsigned int i = 0; i < grid.GetSize(); ++i)
      values[i] = Plasma(grid[i]);
    return values;
  }
};

inline itk::Array<double> Grid(unsigned int n, double step, double first = 0.0)
{
  itk::Array<double> grid(n);
  for (unsigned int i = 0; i < n; ++i)
    grid[i] = first + i * step;
  return grid;
}

// Brix closed form (t in s, tau in min, rates in 1/min).
inline double Brix(double t, double s0, double a, double kep, double kel, double tau)
{
  const double tp = std::max(0.0, t / 60.0 - tau);
  return s0 * (1.0 + a * kep * (std::exp(-kel * tp) - std::exp(-kep * tp)) / (kep - kel));
}
} // namespace vrex::testing

#endif
