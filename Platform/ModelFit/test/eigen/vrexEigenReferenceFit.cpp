/*
 * Fits a curve to points by least squares with Eigen, as a reference for the fit tests. Residuals
 * turns the caller's curve into a residual vector, NumericalDiff derives the Jacobian from it by
 * finite differences, and the solver minimises the sum of squares.
 */
#include "vrexEigenReferenceFit.h"

#include <Eigen/Core>
#include <unsupported/Eigen/LevenbergMarquardt>
#include <unsupported/Eigen/NumericalDiff>

namespace vrex::testing
{
namespace
{
// Holds references only, so x, y and the curve must outlive the solver. y needs an entry for each
// x.
struct Residuals : Eigen::DenseFunctor<double>
{
  Residuals(const std::vector<double>& x, const std::vector<double>& y, const ReferenceCurve& curve, int parameters)
    : Eigen::DenseFunctor<double>(parameters, static_cast<int>(x.size()))
    , m_X(x)
    , m_Y(y)
    , m_Curve(curve)
  {
  }
  int operator()(const Eigen::VectorXd& p, Eigen::VectorXd& residuals) const
  {
    const std::vector<double> parameters(p.data(), p.data() + p.size());
    for (std::size_t i = 0; i < m_X.size(); ++i)
      residuals[static_cast<Eigen::Index>(i)] = m_Y[i] - m_Curve(m_X[i], parameters);
    // Eigen takes a negative return value as a request to stop.
    return 0;
  }
  const std::vector<double>& m_X;
  const std::vector<double>& m_Y;
  const ReferenceCurve& m_Curve;
};
} // namespace

std::vector<double> FitWithEigen(const std::vector<double>& x,
                                 const std::vector<double>& y,
                                 const ReferenceCurve& curve,
                                 const std::vector<double>& start)
{
  Residuals residuals(x, y, curve, static_cast<int>(start.size()));
  Eigen::NumericalDiff<Residuals> numerical(residuals);
  Eigen::LevenbergMarquardt<Eigen::NumericalDiff<Residuals>> solver(numerical);
  solver.setFtol(1e-14);
  solver.setXtol(1e-14);
  solver.setGtol(0);
  solver.setMaxfev(20000);
  Eigen::VectorXd p = Eigen::Map<const Eigen::VectorXd>(start.data(), static_cast<Eigen::Index>(start.size()));
  // Overwrites p with the solution; start itself stays unchanged because p is a copy.
  solver.minimize(p);
  return std::vector<double>(p.data(), p.data() + p.size());
}
} // namespace vrex::testing
